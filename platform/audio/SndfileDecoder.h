#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"
#include "PlainFile.h"

#include <memory>
#include <vector>

struct sf_private_tag;

// WAV, AIFF, FLAC, Ogg and the other formats libsndfile reads. MPEG audio is left to Mp3Decoder.
// More than two channels: the first two are played.
class SndfileDecoder : public Decoder
{
public:
    // nullptr when libsndfile cannot read the file, or when what it found is MPEG audio. The
    // decoder reads the file from its start through the descriptor it is given, and keeps it.
    static std::unique_ptr<SndfileDecoder> open(PlainFile file);
    ~SndfileDecoder() override;

    SndfileDecoder(const SndfileDecoder &) = delete;
    SndfileDecoder &operator=(const SndfileDecoder &) = delete;

    int sampleRate() const override { return m_rate; }
    int64_t length() const override { return m_length; }
    int read(float *stereo, int frames) override;
    bool seek(int64_t frame) override;

    // libsndfile found MPEG audio in the file (possibly inside a WAV container).
    static bool holdsMpeg(int format);

private:
    SndfileDecoder(
        sf_private_tag *file, int rate, int channels, int64_t length, int64_t seekPreroll);

    int readFrames(float *stereo, int frames);

    sf_private_tag *m_file;
    int m_rate;
    int m_channels;
    int64_t m_length;
    int64_t m_position = 0;
    int64_t m_seekPreroll; // frames a seek lands before its target
    // A seek lands below this frame and reads on to a later target: the first of an Ogg file's
    // last page, where libsndfile's seek lands late.
    int64_t m_seekBelow = kMaxSourceFrames;
    std::vector<float> m_scratch;
    // For a file libsndfile cannot seek in: a descriptor to open it again at its start; else -1.
    int m_rewind = -1;
};
