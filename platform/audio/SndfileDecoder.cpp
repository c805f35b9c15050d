#include "SndfileDecoder.h"

#include <algorithm>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

constexpr int kScratchFrames = 1024;
// libsndfile 1.2's Ogg seek may keep the decoder's state from before it: the first block after
// the new position then comes out wrong, up to 2000 frames of it at full scale, on about one seek
// in four. A seek lands this far before its target, a whole Vorbis block at most, and reads up to
// it, so the wrong block is left behind.
constexpr sf_count_t kOggSeekPreroll = 8192;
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

// Where reading in order from a little before `found` stops: the end of a compressed file whose
// length the search below could only bound. libsndfile's Ogg seek past the end of a cut file
// leaves it where a later seek into the last packet lands at that packet's start and reads
// nothing, so the search stops up to a packet short of frames that read in order (920 of them in
// a cut 5-second Vorbis file), as libvorbisfile and ffmpeg decode them too. `found` stands if
// the file cannot be read there.
sf_count_t endReadInOrder(SNDFILE *file, sf_count_t found, int channels)
{
    const sf_count_t from = std::max<sf_count_t>(found - kOggSeekPreroll, 0);
    if (sf_seek(file, from, SEEK_SET) != from) {
        return found;
    }
    std::vector<float> block(static_cast<size_t>(kScratchFrames * channels));
    sf_count_t end = from;
    for (sf_count_t got = 0; end < kMaxSourceFrames
         && (got = sf_readf_float(file, block.data(), kScratchFrames)) > 0;) {
        end += got;
    }
    return std::min<sf_count_t>(end, kMaxSourceFrames);
}

// A header may claim more frames than the file holds (a cut download, a 4 GB placeholder).
// For uncompressed data, bound the claim by the file's size and then find the last frame that
// really reads: a handful of seeks, however large the claim. A compressed file's claim stands,
// unless it is more than a deck can count, as SF_COUNT_MAX is: libsndfile's word for a length
// it could not find, which it gives for an Ogg file cut short. Its end is searched for the same
// way, up to the longest length a deck takes, and then read up to in order.
sf_count_t readableLength(SNDFILE *file, const SF_INFO &info, qint64 fileSize, int channels)
{
    const int sampleBytes = bytesPerSample(info.format);
    if (sampleBytes == 0 && info.frames <= kMaxSourceFrames) {
        return info.frames;
    }
    std::vector<float> scratch(static_cast<size_t>(channels));
    sf_count_t high = std::min<sf_count_t>(info.frames, kMaxSourceFrames);
    if (sampleBytes > 0) {
        high = std::min<sf_count_t>(high, fileSize / (sampleBytes * channels));
    }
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
    // Uncompressed data ends where its seeks do: libsndfile gives the last block of a 24-bit PAF
    // file only to a read that takes all of its rest at once, which a deck's reads need not do.
    return sampleBytes > 0 ? low : endReadInOrder(file, low, channels);
}

// The file of `descriptor` opened again at its start, through a descriptor of its own that
// libsndfile closes.
SNDFILE *openFromStart(int descriptor)
{
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return nullptr;
    }
    SF_INFO info {};
    return sf_open_fd(own, SFM_READ, &info, SF_TRUE);
}

} // namespace

bool SndfileDecoder::holdsMpeg(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || sub == SF_FORMAT_MPEG_LAYER_I
        || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(PlainFile plain)
{
    // libsndfile takes the descriptor's position for the start of the file. It closes the
    // descriptor, whether it opens the file or not.
    if (!plain.rewind()) {
        return nullptr;
    }
    const qint64 fileSize = plain.size();
    // Kept for a format that cannot seek, to open the file again at its start.
    int spare = ::fcntl(plain.descriptor(), F_DUPFD_CLOEXEC, 0);
    SF_INFO info {};
    SNDFILE *file = sf_open_fd(plain.release(), SFM_READ, &info, SF_TRUE);
    const auto closeSpare = [&spare] {
        if (spare >= 0) {
            ::close(spare);
            spare = -1;
        }
    };
    if (!file) {
        closeSpare();
        return nullptr;
    }
    if (holdsMpeg(info.format) || info.channels < 1 || info.channels > kMaxChannels
        || info.samplerate < kMinSourceRate || info.samplerate > kMaxSourceRate) {
        sf_close(file);
        closeSpare();
        return nullptr;
    }
    const sf_count_t length = readableLength(file, info, fileSize, info.channels);
    if (length <= 0) {
        sf_close(file);
        closeSpare();
        return nullptr;
    }
    // A format libsndfile cannot seek in (GSM 6.10) still reads from its start: the decoder keeps
    // a descriptor of its own to open the file there again, and seeks by reading forward.
    int rewind = -1;
    if (sf_seek(file, 0, SEEK_SET) != 0) {
        std::swap(rewind, spare);
        sf_close(file);
        file = rewind < 0 ? nullptr : openFromStart(rewind);
        if (!file) {
            if (rewind >= 0) {
                ::close(rewind);
            }
            return nullptr;
        }
    }
    closeSpare();
    auto decoder
        = std::unique_ptr<SndfileDecoder>(new SndfileDecoder(file, info.samplerate, info.channels,
            length, (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ? kOggSeekPreroll : 0));
    decoder->m_rewind = rewind;
    return decoder;
}

SndfileDecoder::SndfileDecoder(
    SNDFILE *file, int rate, int channels, int64_t length, int64_t seekPreroll)
    : m_file(file)
    , m_rate(rate)
    , m_channels(channels)
    , m_length(length)
    , m_seekPreroll(seekPreroll)
{
    if (channels != 2) {
        m_scratch.resize(static_cast<size_t>(kScratchFrames * channels));
    }
}

SndfileDecoder::~SndfileDecoder()
{
    sf_close(m_file);
    if (m_rewind >= 0) {
        ::close(m_rewind);
    }
}

int SndfileDecoder::read(float *stereo, int frames)
{
    // The length is what readableLength's seeks found; a format whose last frames read in order
    // but not after a seek (24-bit PAF) would otherwise give more than it said it held.
    frames = static_cast<int>(std::clamp<int64_t>(m_length - m_position, 0, frames));
    const int delivered = readFrames(stereo, frames);
    m_position += delivered;
    return delivered;
}

int SndfileDecoder::readFrames(float *stereo, int frames)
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
    if (m_rewind >= 0) {
        if (frame < m_position) {
            SNDFILE *again = openFromStart(m_rewind);
            if (!again) {
                return false;
            }
            sf_close(m_file);
            m_file = again;
            m_position = 0;
        }
    } else {
        const int64_t from = std::max<int64_t>(frame - m_seekPreroll, 0);
        if (sf_seek(m_file, from, SEEK_SET) != from) {
            return false;
        }
        m_position = from;
    }
    std::vector<float> skipped(m_position < frame ? 2 * kScratchFrames : 0);
    while (m_position < frame) {
        const auto want = static_cast<int>(std::min<int64_t>(frame - m_position, kScratchFrames));
        const int got = readFrames(skipped.data(), want);
        m_position += got;
        if (got < want) {
            return false;
        }
    }
    return true;
}
