#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"
#include "PlainFile.h"

#include <memory>

struct mpg123_handle_struct;

// MPEG audio through libmpg123, gapless, with the exact length: from the encoder's tag when the
// tag accounts for the whole file, otherwise counted by a full scan of the file's frames.
class Mp3Decoder : public Decoder
{
public:
    enum class Length { FromTag, Scan };

    // nullptr when the file holds no decodable MPEG audio. The decoder reads the file from its
    // start through the descriptor it is given, and keeps it.
    static std::unique_ptr<Mp3Decoder> open(PlainFile file, Length length = Length::Scan);
    ~Mp3Decoder() override;

    Mp3Decoder(const Mp3Decoder &) = delete;
    Mp3Decoder &operator=(const Mp3Decoder &) = delete;

    int sampleRate() const override { return m_rate; }
    int64_t length() const override { return m_length; }
    int read(float *stereo, int frames) override;
    bool seek(int64_t frame) override;

private:
    Mp3Decoder(mpg123_handle_struct *handle, PlainFile file, int rate, int64_t length);

    mpg123_handle_struct *m_handle;
    PlainFile m_file; // read by m_handle, which does not close it
    int m_rate;
    int64_t m_length;
    int64_t m_position = 0; // frames delivered since the start or the last seek's target
    bool m_finished = false;
};
