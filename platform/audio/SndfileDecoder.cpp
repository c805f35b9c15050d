#include "SndfileDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

// Ogg's page checksum: a CRC-32 of polynomial 0x04c11db7, most significant bit first, over the
// whole page with the checksum's own four bytes taken as zero.
uint32_t oggChecksum(const unsigned char *page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint32_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc ^= byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04c11db7U : crc << 1;
        }
    }
    return crc;
}

uint64_t littleEndian(const unsigned char *bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// libsndfile 1.2's Ogg seek puts a position that its page search finds on the last page of the
// file too late, by the padding that page's granule position trims off the last packet (71 and
// 236 frames seen): from there on it gives the sound of later frames, and the end comes early.
// The last page starts where the sound page before it ends: that page's granule position, found
// among the whole pages with a sound checksum in the file's last two pages' worth of bytes (for
// a stream whose granule positions start at 0, as encoders write them). -1 where there is none,
// or where the bytes hold so many false page starts that checking them would hold the open.
int64_t lastOggPageStart(int descriptor, qint64 fileSize)
{
    constexpr qint64 kLongestPage = 27 + 255 + 255 * 255;
    size_t checksumBudget = 16 * kLongestPage;
    const qint64 start = std::max<qint64>(fileSize - 2 * kLongestPage, 0);
    std::vector<unsigned char> tail(static_cast<size_t>(fileSize - start));
    size_t have = 0;
    while (have < tail.size()) {
        const ssize_t got = ::pread(descriptor, tail.data() + have, tail.size() - have,
            static_cast<off_t>(start + static_cast<qint64>(have)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    int64_t last = -1;
    int64_t before = -1;
    for (size_t at = 0; at + 27 <= have;) {
        const unsigned char *page = tail.data() + at;
        size_t size = 27 + page[26];
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0 || size > have - at) {
            ++at;
            continue;
        }
        for (int i = 0; i < page[26]; ++i) {
            size += page[27 + i];
        }
        if (size > have - at) {
            ++at;
            continue;
        }
        if (size > checksumBudget) {
            return -1;
        }
        checksumBudget -= size;
        if (oggChecksum(page, size) != littleEndian(page + 22, 4)) {
            ++at;
            continue;
        }
        // -1: no packet ends on this page.
        const auto granule = static_cast<int64_t>(littleEndian(page + 6, 8));
        if (granule >= 0) {
            before = last;
            last = granule;
        }
        at += size;
    }
    return before;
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
// the file cannot be read there. The reading starts before the last page, where a seek lands
// true.
sf_count_t endReadInOrder(SNDFILE *file, sf_count_t found, sf_count_t lastPageStart, int channels)
{
    const sf_count_t from
        = std::max<sf_count_t>(std::min(found, lastPageStart) - kOggSeekPreroll, 0);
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
sf_count_t readableLength(
    SNDFILE *file, const SF_INFO &info, qint64 fileSize, int channels, sf_count_t lastPageStart)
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
    return sampleBytes > 0 ? low : endReadInOrder(file, low, lastPageStart, channels);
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
    const bool ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    const int64_t lastPage = ogg && spare >= 0 ? lastOggPageStart(spare, fileSize) : -1;
    const int64_t seekBelow = lastPage >= 0 ? lastPage : kMaxSourceFrames;
    const sf_count_t length = readableLength(file, info, fileSize, info.channels, seekBelow);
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
    auto decoder = std::unique_ptr<SndfileDecoder>(new SndfileDecoder(
        file, info.samplerate, info.channels, length, ogg ? kOggSeekPreroll : 0));
    decoder->m_rewind = rewind;
    decoder->m_seekBelow = seekBelow;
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
        // Never onto an Ogg file's last page, where libsndfile's seek lands late: a target there
        // is read up to from the page before.
        const int64_t from = std::max<int64_t>(std::min(frame, m_seekBelow) - m_seekPreroll, 0);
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
