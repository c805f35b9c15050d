#include "SndfileDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sndfile.h>

namespace {

constexpr int kScratchFrames = 1024;
// libsndfile reads up to this many channels; more would make a header's claim a memory bomb.
constexpr int kMaxChannels = 256;

// The stored size of one sample where the file stores samples as they are, or 0.
int bytesPerSample(int format)
{
    // FLAC and Ogg name the sample width they decode to, but store far fewer bytes.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return 0;
    default:
        break;
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool frameReadable(SNDFILE *file, sf_count_t frame, std::vector<float> &scratch)
{
    return sf_seek(file, frame, SEEK_SET) == frame && sf_readf_float(file, scratch.data(), 1) == 1;
}

// A header may claim more frames than the file holds (a cut download, a 4 GB placeholder).
// For uncompressed data, bound the claim by the file's size and then find the last frame that
// really reads: a handful of seeks, however large the claim.
sf_count_t readableLength(SNDFILE *file, const SF_INFO &info, qint64 fileSize, int channels)
{
    const int sampleBytes = bytesPerSample(info.format);
    if (sampleBytes == 0) {
        return info.frames;
    }
    std::vector<float> scratch(static_cast<size_t>(channels));
    sf_count_t high = std::min<sf_count_t>(info.frames, fileSize / (sampleBytes * channels));
    if (high <= 0 || frameReadable(file, high - 1, scratch)) {
        return std::max<sf_count_t>(high, 0);
    }
    // Invariant: frames below `low` read, the frame at `high - 1` does not.
    sf_count_t low = 0;
    while (low < high - 1) {
        const sf_count_t middle = low + (high - low) / 2;
        if (frameReadable(file, middle - 1, scratch)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

bool SndfileDecoder::holdsMpeg(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || sub == SF_FORMAT_MPEG_LAYER_I
        || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(const QString &path)
{
    SF_INFO info {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        return nullptr;
    }
    if (holdsMpeg(info.format) || info.channels < 1 || info.channels > kMaxChannels
        || info.samplerate < kMinSourceRate || info.samplerate > kMaxSourceRate) {
        sf_close(file);
        return nullptr;
    }
    const sf_count_t length = readableLength(file, info, QFileInfo(path).size(), info.channels);
    if (length <= 0 || sf_seek(file, 0, SEEK_SET) != 0) {
        sf_close(file);
        return nullptr;
    }
    return std::unique_ptr<SndfileDecoder>(
        new SndfileDecoder(file, info.samplerate, info.channels, length));
}

SndfileDecoder::SndfileDecoder(SNDFILE *file, int rate, int channels, int64_t length)
    : m_file(file)
    , m_rate(rate)
    , m_channels(channels)
    , m_length(length)
{
    if (channels != 2) {
        m_scratch.resize(static_cast<size_t>(kScratchFrames * channels));
    }
}

SndfileDecoder::~SndfileDecoder()
{
    sf_close(m_file);
}

int SndfileDecoder::read(float *stereo, int frames)
{
    if (m_channels == 2) {
        return static_cast<int>(std::max<sf_count_t>(sf_readf_float(m_file, stereo, frames), 0));
    }
    int delivered = 0;
    while (delivered < frames) {
        const int want = std::min(frames - delivered, kScratchFrames);
        const auto got = static_cast<int>(
            std::max<sf_count_t>(sf_readf_float(m_file, m_scratch.data(), want), 0));
        float *out = stereo + 2 * delivered;
        for (int i = 0; i < got; ++i) {
            const float *in = m_scratch.data() + static_cast<size_t>(i * m_channels);
            out[2 * i] = in[0];
            out[2 * i + 1] = m_channels == 1 ? in[0] : in[1];
        }
        delivered += got;
        if (got < want) {
            break;
        }
    }
    return delivered;
}

bool SndfileDecoder::seek(int64_t frame)
{
    return sf_seek(m_file, frame, SEEK_SET) == frame;
}
