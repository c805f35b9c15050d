#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"
#include "PlainFile.h"

#include <atomic>
#include <memory>
#include <sys/types.h>

struct mpg123_handle_struct;
class MediaLength;

// MPEG audio through libmpg123, gapless, with the exact length: from the encoder's tag when the
// tag accounts for the whole file, otherwise counted by a full scan of the file's frames, either
// at once or, for a long file, in the background after a first estimate from the frame headers.
class Mp3Decoder : public Decoder
{
public:
    enum class Length {
        FromTag, // the tag's figure, which accounts for the whole file
        Scan, // counted before open() returns
        Estimate, // estimated now; takeLengthWork() gives the count
    };

    // nullptr when the file holds no decodable MPEG audio. The decoder reads the file through the
    // descriptor it is given, and keeps it. A scan gives up, and open() gives nullptr, once
    // `cancel` turns true.
    static std::unique_ptr<Mp3Decoder> open(
        PlainFile file, Length length = Length::Scan, const std::atomic<bool> *cancel = nullptr);
    ~Mp3Decoder() override;

    Mp3Decoder(const Mp3Decoder &) = delete;
    Mp3Decoder &operator=(const Mp3Decoder &) = delete;

    int sampleRate() const override { return m_rate; }
    int64_t length() const override;
    bool lengthIsExact() const override;
    std::shared_ptr<MediaLength> sharedLength() const override { return m_length; }
    std::function<void()> takeLengthWork() override;
    int read(float *stereo, int frames) override;
    bool seek(int64_t frame) override;

    // The length of the MPEG audio in `file` as a decoder opened with Length::Estimate gives it,
    // counted frame by frame; -1 when there is none or `cancel` turned true meanwhile. Reads
    // through its own offset: the descriptor may be shared with a decoder.
    static int64_t count(const PlainFile &file, const std::atomic<bool> *cancel = nullptr);

    // Where the handle reads: at its own offset, so that two handles can share one descriptor.
    struct Reader
    {
        int descriptor = -1;
        off_t position = 0;
        const std::atomic<bool> *cancel = nullptr;
    };

private:
    Mp3Decoder(mpg123_handle_struct *handle, std::unique_ptr<Reader> reader, PlainFile file,
        int rate, std::shared_ptr<MediaLength> length);

    mpg123_handle_struct *m_handle;
    std::unique_ptr<Reader> m_reader; // m_handle's
    std::shared_ptr<PlainFile> m_file; // read by m_handle, and by a count in the background
    int m_rate;
    std::shared_ptr<MediaLength> m_length;
    bool m_counted = false; // the count's work has been handed out
    int64_t m_position = 0; // frames delivered since the start or the last seek's target
    bool m_finished = false;
};
