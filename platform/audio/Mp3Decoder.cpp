#include "Mp3Decoder.h"

#include "MediaLength.h"

#include <algorithm>
#include <cerrno>
#include <mpg123.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A layer III frame may take its data from up to 511 bytes back (255 in MPEG 2 and 2.5), and the
// smallest frames of a low-bitrate VBR file hold only a few bytes each: MPEG 1 can reach 9 frames
// back, MPEG 2 far more. libmpg123 decodes only 4 frames ahead of a seek target by default: a seek
// into such a file would come back silent for a few frames before it rejoined the sound.
constexpr long kSeekPreframes = 256;

void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

ssize_t readAt(void *handle, void *buffer, size_t bytes)
{
    auto *reader = static_cast<Mp3Decoder::Reader *>(handle);
    // A cancelled count ends at the next read: libmpg123 takes the error for the end of the file.
    if (reader->cancel && reader->cancel->load(std::memory_order_relaxed)) {
        errno = ECANCELED;
        return -1;
    }
    ssize_t got = 0;
    do {
        got = ::pread(reader->descriptor, buffer, bytes, reader->position);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        reader->position += got;
    }
    return got;
}

off_t seekTo(void *handle, off_t offset, int whence)
{
    auto *reader = static_cast<Mp3Decoder::Reader *>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = reader->position;
    } else if (whence == SEEK_END) {
        struct stat status
        { };
        if (::fstat(reader->descriptor, &status) != 0) {
            return -1;
        }
        base = status.st_size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (offset < -base) {
        errno = EINVAL;
        return -1;
    }
    reader->position = base + offset;
    return reader->position;
}

// A handle reading through `reader`, set up for stereo float at the stream's own rate; nullptr
// when the file holds no MPEG audio it can decode so.
//
// Gapless trimming follows the encoder's tag, and libmpg123 drops it for a file whose frames do
// not match the tag once it has scanned them. A handle that never scans would trim such a file
// all the same: where the length is counted on another handle, neither trims, so what is decoded
// is what was counted (for a file without a tag nothing changes).
mpg123_handle *openHandle(Mp3Decoder::Reader *reader, long &rate, bool gapless)
{
    initialiseLibrary();
    int error = MPG123_OK;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    if (!handle) {
        return nullptr;
    }
    // Gapless trimming gives the encoder's true length; quiet keeps broken files off stderr.
    // Nothing of the ID3v2 tags is used, and a tag may hold a quarter of a gigabyte: it is
    // skipped, never read into memory.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    mpg123_param(handle, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(handle, MPG123_PREFRAMES, kSeekPreframes, 0);
    // Stereo float at the stream's own rate; a stream that changes its format midway ends there
    // (MPG123_NO_FRANKENSTEIN), so the length from the scan stays true.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN, 0);
    int channels = 0;
    int encoding = 0;
    if (mpg123_format_none(handle) != MPG123_OK
        || mpg123_format2(handle, 0, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_replace_reader_handle(handle, readAt, seekTo, nullptr) != MPG123_OK
        || mpg123_open_handle(handle, reader) != MPG123_OK
        || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK
        || rate < kMinSourceRate || rate > kMaxSourceRate || channels != 2
        || encoding != MPG123_ENC_FLOAT_32 || mpg123_format_none(handle) != MPG123_OK
        || mpg123_format(handle, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

// The length from the frame headers: the tag's claim, or the file's size at the first frame's
// bitrate. Only ever a first figure, so anything a deck can count will do.
int64_t estimateLength(mpg123_handle *handle, qint64 fileBytes, long rate)
{
    off_t length = mpg123_length(handle);
    if (length <= 0 || length > kMaxSourceFrames) {
        mpg123_frameinfo info {};
        const long kbps = mpg123_info(handle, &info) == MPG123_OK ? info.bitrate : 0;
        length = kbps > 0 ? static_cast<off_t>(fileBytes / 125 * rate / kbps) : rate;
    }
    return std::clamp<int64_t>(length, 1, kMaxSourceFrames);
}

} // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(
    PlainFile file, Length lengthFrom, const std::atomic<bool> *cancel)
{
    auto reader = std::make_unique<Reader>(Reader {file.descriptor(), 0, cancel});
    long rate = 0;
    mpg123_handle *handle = openHandle(reader.get(), rate, lengthFrom != Length::Estimate);
    if (!handle) {
        return nullptr;
    }
    // A tag's length cannot be trusted on a cut file, nor a guess from the size on an untagged
    // one: count the frames that are there. Seeks stay exact either way.
    if (lengthFrom == Length::Scan
        && (mpg123_scan(handle) != MPG123_OK
            || (cancel && cancel->load(std::memory_order_acquire)))) {
        mpg123_delete(handle);
        return nullptr;
    }
    off_t length = mpg123_length(handle);
    // A tag whose byte count fits the file may still claim any number of frames: one claiming
    // more than a deck can count is broken, and the frames that are there are counted instead.
    if (lengthFrom == Length::FromTag && length > kMaxSourceFrames) {
        mpg123_delete(handle);
        reader->position = 0;
        lengthFrom = Length::Estimate;
        handle = openHandle(reader.get(), rate, false);
        if (!handle) {
            return nullptr;
        }
    }
    std::shared_ptr<MediaLength> known;
    if (lengthFrom == Length::Estimate) {
        known = MediaLength::estimated(estimateLength(handle, file.size(), rate));
    } else if (length > 0 && length <= kMaxSourceFrames) {
        known = MediaLength::exact(length);
    }
    // The count's reads stay with their own handle; this one starts again at the first frame.
    reader->cancel = nullptr;
    if (!known || mpg123_seek(handle, 0, SEEK_SET) < 0) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(
        handle, std::move(reader), std::move(file), static_cast<int>(rate), std::move(known)));
}

int64_t Mp3Decoder::count(const PlainFile &file, const std::atomic<bool> *cancel)
{
    Reader reader {file.descriptor(), 0, cancel};
    long rate = 0;
    mpg123_handle *handle = openHandle(&reader, rate, false);
    if (!handle) {
        return -1;
    }
    const bool scanned = mpg123_scan(handle) == MPG123_OK;
    const off_t length = mpg123_length(handle);
    mpg123_delete(handle);
    const bool cancelled = cancel && cancel->load(std::memory_order_acquire);
    return scanned && !cancelled && length > 0 && length <= kMaxSourceFrames ? length : -1;
}

Mp3Decoder::Mp3Decoder(mpg123_handle *handle, std::unique_ptr<Reader> reader, PlainFile file,
    int rate, std::shared_ptr<MediaLength> length)
    : m_handle(handle)
    , m_reader(std::move(reader))
    , m_file(std::make_shared<PlainFile>(std::move(file)))
    , m_rate(rate)
    , m_length(std::move(length))
{ }

Mp3Decoder::~Mp3Decoder()
{
    mpg123_delete(m_handle);
}

int64_t Mp3Decoder::length() const
{
    return m_length->frames();
}

bool Mp3Decoder::lengthIsExact() const
{
    return m_length->isExact();
}

std::function<void()> Mp3Decoder::takeLengthWork()
{
    if (m_counted || m_length->isExact()) {
        return {};
    }
    m_counted = true;
    // The work holds the file and the figure, never the decoder, which may be gone before it
    // runs. A count that fails leaves the estimate as the figure: decoding that ends early
    // lowers it as it would lower a tag's.
    return [file = m_file, known = m_length] {
        const int64_t counted = count(*file, &known->cancelFlag());
        if (!known->cancelled()) {
            known->settle(counted > 0 ? counted : known->frames());
        }
    };
}

int Mp3Decoder::read(float *stereo, int frames)
{
    constexpr size_t kFrameBytes = 2 * sizeof(float);
    // The length is what the scan found; a stream that decodes to more after a lying tag or a
    // broken frame never gives more than that. While the figure is only an estimate, the stream
    // itself says where it ends.
    const int64_t limit = m_length->isExact() ? m_length->frames() : kMaxSourceFrames;
    frames = static_cast<int>(std::clamp<int64_t>(limit - m_position, 0, frames));
    int delivered = 0;
    int idleRounds = 0;
    while (delivered < frames && !m_finished) {
        size_t done = 0;
        const int result
            = mpg123_read(m_handle, reinterpret_cast<unsigned char *>(stereo + 2 * delivered),
                static_cast<size_t>(frames - delivered) * kFrameBytes, &done);
        delivered += static_cast<int>(done / kFrameBytes);
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
            // A reader that keeps giving nothing is treated as the end, never as a reason to spin.
            idleRounds = done == 0 ? idleRounds + 1 : 0;
            m_finished = idleRounds > 8;
        } else {
            m_finished = true;
        }
    }
    m_position += delivered;
    return delivered;
}

bool Mp3Decoder::seek(int64_t frame)
{
    m_finished = false;
    m_position = frame;
    return mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
}
