#include "AudioFileOpener.h"

#include "Mp3Decoder.h"
#include "MpegSniffer.h"
#include "PlainFile.h"
#include "SndfileDecoder.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// How far past any ID3 tag junk may run before the first MPEG frame (mpg123 itself gives up
// after about as much).
constexpr qsizetype kMpegSearch = 64 * 1024;
constexpr int kMaxTags = 4;

// The first bytes of the containers libsndfile reads. Anything else is not handed to it, so its
// own guessing never runs over junk (it would even try junk as MPEG, noisily).
constexpr std::array<const char *, 16> kSoundFileMagics {"RIFF", "RIFX", "RF64", "BW64", "riff",
    "FORM", "fLaC", "OggS", "caff", ".snd", "dns.", "NIST", "Crea", "2BIT", " paf", "fap "};

bool startsLikeSoundFile(QByteArrayView head)
{
    return std::any_of(kSoundFileMagics.begin(), kSoundFileMagics.end(),
        [head](const char *magic) { return head.startsWith(QByteArrayView(magic, 4)); });
}

struct Sniffed
{
    bool mpegAtStart = false; // an ID3 tag or frames right at the start
    bool mpegAnywhere = false; // frames somewhere in the first stretch, after junk
    bool soundFile = false; // a container libsndfile knows, possibly after an ID3 tag
    bool tagCoversFile = false; // an encoder's tag gives the stream's size, and it is all there
};

Sniffed sniff(const PlainFile &plain)
{
    QFile file;
    if (!file.open(plain.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return {};
    }
    Sniffed result;
    result.soundFile = startsLikeSoundFile(file.peek(4));
    qint64 offset = 0;
    // Tags can be stacked; each is skipped by its own size, never read whole.
    for (int i = 0; i < kMaxTags; ++i) {
        file.seek(offset);
        const qsizetype tag = mpeg_sniffer::id3v2Size(file.peek(10));
        if (tag == 0) {
            break;
        }
        offset += tag;
        result.mpegAtStart = true;
    }
    if (!file.seek(offset)) {
        return result;
    }
    const QByteArray window = file.read(kMpegSearch + 8 * 1024);
    result.soundFile = result.soundFile || startsLikeSoundFile(window);
    const bool endOfFile = file.atEnd();
    const qsizetype frames = mpeg_sniffer::findFrames(window, kMpegSearch, endOfFile);
    result.mpegAnywhere = frames >= 0;
    const qint64 streamBytes = mpeg_sniffer::taggedStreamBytes(window, frames);
    result.tagCoversFile = streamBytes > 0 && plain.size() - offset - frames >= streamBytes;
    result.mpegAtStart = result.mpegAtStart || frames == 0;
    // An ID3 tag followed by no frames at all is no MPEG audio.
    result.mpegAtStart = result.mpegAtStart && result.mpegAnywhere;
    return result;
}

} // namespace

std::unique_ptr<Decoder> openAudioFile(const QString &path)
{
    return openAudioFile(QFile::encodeName(path));
}

namespace {

std::unique_ptr<Decoder> openFile(
    const QByteArray &nativeName, qint64 *scanBytes, const std::atomic<bool> *cancel)
{
    // The file is opened once; what is sniffed and decoded is what was opened, even if the name
    // is given to another file meanwhile.
    PlainFile file = PlainFile::open(nativeName);
    if (!file.isOpen() || file.size() == 0) {
        return nullptr;
    }
    const Sniffed sniffed = sniff(file);
    // A file cut short is counted frame by frame; one its tag fully accounts for is not.
    auto length = sniffed.tagCoversFile ? Mp3Decoder::Length::FromTag : Mp3Decoder::Length::Scan;
    if (length == Mp3Decoder::Length::Scan && scanBytes) {
        if (file.size() <= *scanBytes) {
            *scanBytes -= file.size();
        } else {
            length = Mp3Decoder::Length::Estimate;
        }
    }
    if (sniffed.mpegAtStart) {
        return Mp3Decoder::open(std::move(file), length, cancel);
    }
    if (sniffed.soundFile) {
        if (!sniffed.mpegAnywhere) {
            return SndfileDecoder::open(std::move(file));
        }
        // libsndfile closes what it is given: a copy, while MPEG audio may still be found here.
        if (auto decoder = SndfileDecoder::open(file.duplicate())) {
            return decoder;
        }
    }
    // MPEG audio after a container header (a WAV wrapping MP3) or some junk.
    return sniffed.mpegAnywhere ? Mp3Decoder::open(std::move(file), length, cancel) : nullptr;
}

} // namespace

std::unique_ptr<Decoder> openAudioFile(
    const QByteArray &nativeName, qint64 *scanBytes, const std::atomic<bool> *cancel)
{
    std::unique_ptr<Decoder> decoder = openFile(nativeName, scanBytes, cancel);
    // A tag that cannot be right leaves an estimate even where a count was asked for.
    if (decoder && !scanBytes && !decoder->lengthIsExact()) {
        if (std::function<void()> work = decoder->takeLengthWork()) {
            work();
        }
        if (cancel && cancel->load(std::memory_order_acquire)) {
            return nullptr;
        }
    }
    return decoder;
}
