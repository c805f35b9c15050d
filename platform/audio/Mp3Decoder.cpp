#include "Mp3Decoder.h"

#include <algorithm>
#include <mpg123.h>
#include <mutex>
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

} // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(PlainFile file, Length lengthFrom)
{
    initialiseLibrary();
    if (!file.rewind()) {
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    if (!handle) {
        return nullptr;
    }
    // Gapless trimming gives the encoder's true length; quiet keeps broken files off stderr.
    // Nothing of the ID3v2 tags is used, and a tag may hold a quarter of a gigabyte: it is
    // skipped, never read into memory.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    mpg123_param(handle, MPG123_PREFRAMES, kSeekPreframes, 0);
    // Stereo float at the stream's own rate; a stream that changes its format midway ends there
    // (MPG123_NO_FRANKENSTEIN), so the length from the scan stays true.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN, 0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_format_none(handle) != MPG123_OK
        || mpg123_format2(handle, 0, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_open_fd(handle, file.descriptor()) != MPG123_OK
        || mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK
        || rate < kMinSourceRate || rate > kMaxSourceRate || channels != 2
        || encoding != MPG123_ENC_FLOAT_32 || mpg123_format_none(handle) != MPG123_OK
        || mpg123_format(handle, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    // A tag's length cannot be trusted on a cut file, nor a guess from the size on an untagged
    // one: count the frames that are there. Seeks stay exact either way.
    if (lengthFrom == Length::Scan && mpg123_scan(handle) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    off_t length = mpg123_length(handle);
    // A tag whose byte count fits the file may still claim any number of frames: one claiming
    // more than a deck can count is broken, and the frames that are there are counted instead.
    if (lengthFrom == Length::FromTag && length > kMaxSourceFrames
        && mpg123_scan(handle) == MPG123_OK) {
        length = mpg123_length(handle);
    }
    if (length <= 0 || length > kMaxSourceFrames || mpg123_seek(handle, 0, SEEK_SET) < 0) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<Mp3Decoder>(
        new Mp3Decoder(handle, std::move(file), static_cast<int>(rate), length));
}

Mp3Decoder::Mp3Decoder(mpg123_handle *handle, PlainFile file, int rate, int64_t length)
    : m_handle(handle)
    , m_file(std::move(file))
    , m_rate(rate)
    , m_length(length)
{ }

Mp3Decoder::~Mp3Decoder()
{
    mpg123_delete(m_handle);
}

int Mp3Decoder::read(float *stereo, int frames)
{
    constexpr size_t kFrameBytes = 2 * sizeof(float);
    // The length is what the scan found; a stream that decodes to more after a lying tag or a
    // broken frame never gives more than that.
    frames = static_cast<int>(std::clamp<int64_t>(m_length - m_position, 0, frames));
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
