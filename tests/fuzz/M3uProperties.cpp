/*
 * Writes a fuzz input as a playlist beside known WAVs and checks what the parser and the opener
 * make of it, giving the first broken property in words. The parser's output is checked on its own
 * first. ExpectedWalk then works out which WAVs should play, and the opened media must match that
 * in entries, rate and length, then frame by frame, read through once and again after seeks. The
 * fixed files are written once per process by Fixture and shared by later inputs; the fuzzed
 * playlist is replaced each time.
 */
#include "M3uProperties.h"

#include "FrameMath.h"
#include "FuzzReport.h"
#include "FuzzScratch.h"
#include "M3uMedia.h"
#include "M3uParser.h"
#include "MediaOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOutputRate = 48000;
constexpr int kMaxChunk = 4096;

std::string shown(const QString &text)
{
    QString out = text.left(120);
    if (text.size() > 120) {
        out += QStringLiteral("...");
    }
    return '"' + out.toStdString() + '"';
}

using fuzz_report::text;

// A WAV of one constant level, exactly representable in its sample format.
struct Wav
{
    const char *name;
    int rate;
    int channels;
    int bits; // 8 (unsigned) or 16
    int frames;
    float level;
};

// The levels differ, so a frame taken from the wrong entry shows. The 44100 Hz file forces
// resampling when it is chained with a 48000 Hz one, and the accented name is stored as UTF-8
// bytes.
constexpr Wav kWavs[] = {
    {"a.wav", 48000, 2, 16, 480, 0.25F},
    {"b.wav", 44100, 1, 16, 441, -0.5F},
    {"caf\xc3\xa9.wav", 48000, 1, 8, 240, 0.125F},
};

// Low byte first: 0x1234 in 2 bytes gives 34 12. `bytes` may be at most 4, as a shift by 32 or
// more is undefined for a quint32.
QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

QByteArray wavBytes(const Wav &wav)
{
    const int frameBytes = wav.channels * wav.bits / 8;
    QByteArray data;
    for (int i = 0; i < wav.frames * wav.channels; ++i) {
        if (wav.bits == 8) {
            // 8-bit WAV samples are unsigned around 128, so level 0.125 is stored as 128 + 16 =
            // 144.
            data += static_cast<char>(128 + static_cast<int>(wav.level * 128));
        } else {
            // Going through int first keeps negative levels defined: -0.5 becomes -16384, then
            // 0xC000 as a quint16.
            data += littleEndian(static_cast<quint16>(static_cast<int>(wav.level * 32768)), 2);
        }
    }
    QByteArray format = littleEndian(1, 2) + littleEndian(wav.channels, 2)
        + littleEndian(wav.rate, 4) + littleEndian(wav.rate * frameBytes, 4)
        + littleEndian(frameBytes, 2) + littleEndian(wav.bits, 2);
    // The RIFF size counts everything after itself: "WAVE", the two chunk headers, the 16 format
    // bytes and the samples. For b.wav that is 36 + 882 = 918.
    return "RIFF" + littleEndian(4 + 8 + 16 + 8 + data.size(), 4) + "WAVE" + "fmt "
        + littleEndian(16, 4) + format + "data" + littleEndian(data.size(), 4) + data;
}

// Playlists beside the WAVs: one that loops back to the fuzzed playlist and to itself, a chain
// deeper than a deck follows, one longer than a deck plays and one of many bytes.
QHash<QString, QByteArray> fixedPlaylists()
{
    QHash<QString, QByteArray> lists;
    lists[QStringLiteral("inner.m3u")]
        = "#EXTM3U\r\na.wav\r\n../list.m3u\r\n../list.m3u8\r\ninner.m3u\r\nb.wav\r\n";
    // When the fuzzed list names deep1.m3u, that one is at depth 1 and the last of the chain would
    // be at kMaxNesting + 1, so its a.wav stays out. An input that starts at deep2.m3u does reach
    // it. The accent is written as the single Latin-1 byte E9, which is not valid UTF-8 and
    // differs from the bytes of the file's name.
    for (int i = 1; i <= MediaOpener::kMaxNesting + 1; ++i) {
        lists[QStringLiteral("deep%1.m3u").arg(i)] = i <= MediaOpener::kMaxNesting
            ? QStringLiteral("deep%1.m3u\ncaf\xe9.wav\n").arg(i + 1).toLatin1()
            : QByteArray("a.wav\n");
    }
    lists[QStringLiteral("many.m3u8")]
        = QByteArray("a.wav\n").repeated(MediaOpener::kMaxEntriesPlayed + 200);
    // A quarter of a walk's byte budget and more, its one entry at the end.
    const QByteArray comment = '#' + QByteArray(1022, 'x') + '\n';
    // A comment line is 1024 bytes, so ten more lines than a quarter needs put the list clearly
    // over it. By its fourth reading in one walk the budget cuts it off before a.wav.
    lists[QStringLiteral("big.m3u")]
        = comment.repeated(MediaOpener::kMaxPlaylistBytes / 4 / comment.size() + 10) + "a.wav\n";
    return lists;
}

// What one playable entry should give: its constant level, its own rate and its frames at that
// rate, before any resampling.
struct Known
{
    float level = 0;
    int rate = 0;
    int64_t frames = 0;
};

// The scratch folder's fixed files, by their canonical paths.
struct Fixture
{
    QString folder; // canonical
    QHash<QString, Known> wavs;
    QHash<QString, QByteArray> lists;

    // Built on the first call and only read afterwards. The wavs folder has to be made before
    // put(), which opens files but creates no folders. Canonical paths are taken after writing,
    // since a file that does not exist has none; as keys they let different spellings of a path
    // meet.
    static const Fixture &get()
    {
        static const Fixture fixture = [] {
            Fixture made;
            made.folder = QDir(fuzz_scratch::folder()).canonicalPath();
            QDir(made.folder).mkpath(QStringLiteral("wavs"));
            for (const Wav &wav : kWavs) {
                const QString name = QStringLiteral("wavs/") + QString::fromUtf8(wav.name);
                const QString path = fuzz_scratch::put(name, wavBytes(wav));
                made.wavs[QFileInfo(path).canonicalFilePath()] = {wav.level, wav.rate, wav.frames};
            }
            const QHash<QString, QByteArray> lists = fixedPlaylists();
            for (auto it = lists.begin(); it != lists.end(); ++it) {
                const QString path = fuzz_scratch::put(QStringLiteral("wavs/") + it.key(), *it);
                made.lists[QFileInfo(path).canonicalFilePath()] = *it;
            }
            return made;
        }();
        return fixture;
    }
};

bool namesPlaylist(const QString &path)
{
    return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

// The playlist rules over the fixture's files, written out again: every entry that names
// something counts against one budget for the whole walk, and every byte of a playlist read
// against another; nested playlists are followed to a fixed depth and never while they are open
// further up, and the media stops growing at its cap.
class ExpectedWalk
{
public:
    explicit ExpectedWalk(const QHash<QString, QByteArray> &lists)
        : m_lists(lists)
    { }

    std::vector<Known> played;

    // Adds to `played` what the playlist at `path` should contribute, in playing order; the fuzzed
    // list itself is depth 0. A playlist that is too deep, unknown, already open or past the byte
    // budget adds nothing, though the entry naming it has been counted.
    void expand(const QString &path, int depth)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (depth > MediaOpener::kMaxNesting || !m_lists.contains(canonical)
            || m_open.contains(canonical) || m_bytesLeft <= 0) {
            return;
        }
        const QByteArray text = m_lists[canonical].left(
            std::min<qint64>(m_bytesLeft, MediaOpener::kMaxPlaylistBytes));
        // An empty playlist still costs one byte, so naming empty ones over and over uses up the
        // budget too.
        m_bytesLeft -= std::max<qint64>(text.size(), 1);
        const QString folder = QFileInfo(canonical).absolutePath();
        const QList<m3u_parser::Entry> entries = m3u_parser::parseEntries(
            text, m3u_parser::encodingFor(path), folder, QFile::encodeName(folder), m_left);
        m_open << canonical;
        for (const m3u_parser::Entry &entry : entries) {
            // Checked for every entry because a nested expand() lowers m_left and lengthens
            // `played` while this loop is under way.
            if (m_left == 0 || played.size() == MediaOpener::kMaxEntriesPlayed) {
                break;
            }
            --m_left;
            // The line's own bytes name the file first, the name its text makes second.
            const QString own
                = entry.ownName.isEmpty() ? QString() : QFile::decodeName(entry.ownName);
            if (namesPlaylist(entry.path)) {
                // The raw bytes win only if they name an existing file; otherwise the decoded path
                // is followed.
                expand(!own.isEmpty() && QFileInfo::exists(own) ? own : entry.path, depth + 1);
                continue;
            }
            const auto &wavs = Fixture::get().wavs;
            // A file that does not exist has an empty canonical path, which is no key of the map,
            // so the lookup falls through to the decoded name.
            auto wav = own.isEmpty() ? wavs.end() : wavs.find(QFileInfo(own).canonicalFilePath());
            if (wav == wavs.end()) {
                wav = wavs.find(QFileInfo(entry.path).canonicalFilePath());
            }
            if (wav != wavs.end()) {
                played.push_back(*wav);
            }
        }
        // Closing the list lets a later entry follow it again: naming inner.m3u twice in a row
        // plays it twice, and only a loop is cut.
        m_open.removeLast();
    }

private:
    // Held by reference, so the map must outlive the walk.
    const QHash<QString, QByteArray> &m_lists;
    QStringList m_open;
    qsizetype m_left = MediaOpener::kMaxEntriesRead;
    qint64 m_bytesLeft = MediaOpener::kMaxPlaylistBytes;
};

std::optional<std::string> checkParser(const QByteArray &content, const QString &folder)
{
    // An upper bound on the entries: "a\nb" has one newline and so at most two.
    const qsizetype lines = content.count('\n') + 1;
    QByteArray bare = content;
    if (bare.startsWith("\xEF\xBB\xBF")) {
        bare.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bare); // only the decoding itself tells of an error
    const bool validUtf8 = !utf8.hasError();
    QStringList asUtf8;
    // Utf8 has to come first: its entries are kept in asUtf8 for the second pass to compare with.
    for (const auto encoding : {m3u_parser::Encoding::Utf8, m3u_parser::Encoding::Utf8OrLatin1}) {
        const QStringList entries = m3u_parser::parse(content, encoding, folder);
        if (entries.size() > lines) {
            return text("%lld entries from %lld lines", entries.size(), lines);
        }
        for (const QString &entry : entries) {
            if (!entry.startsWith(u'/') || QDir::cleanPath(entry) != entry
                || entry.contains(QChar(0)) || entry.contains(u'\n')) {
                return "the entry " + shown(entry) + " is no clean absolute path";
            }
        }
        // A limit from 0 to 7, fixed by the content. The limited parse must give exactly the first
        // entries of the full one, and none at all for 0.
        const auto limit = static_cast<qsizetype>(fuzz_scratch::hash(content) % 8);
        if (m3u_parser::parse(content, encoding, folder, limit) != entries.mid(0, limit)) {
            return text("with a limit of %lld, other entries than the first ones", limit);
        }
        if (encoding == m3u_parser::Encoding::Utf8) {
            asUtf8 = entries;
        } else if (validUtf8 && entries != asUtf8) {
            return std::string("valid UTF-8 reads otherwise in a .m3u than in a .m3u8");
        }
    }
    return std::nullopt;
}

// The level a frame of the chain holds: exactly the entry's own where it plays at its own rate;
// near it where it is resampled, away from its edges and from where reading began (the
// resampler starts afresh there), and never beyond it.
std::optional<std::string> checkFrames(const float *stereo, int frames, int64_t at, int64_t from,
    const std::vector<Known> &entries, const std::vector<int64_t> &starts, int rate)
{
    // Finds the last start at or before `at`. With starts {0, 480, 960}, frame 479 is in entry 0
    // and frame 480 in entry 1. At the very end the index equals entries.size(), which does no
    // harm because no frames are left to look at.
    size_t index = static_cast<size_t>(
        std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
    for (int i = 0; i < frames; ++i, ++at) {
        // One chunk can run across several short entries, so the index moves on within the loop.
        while (index + 1 < entries.size() && at >= starts[index + 1]) {
            ++index;
        }
        const Known &entry = entries[index];
        const int64_t length = starts[index + 1] - starts[index];
        const int64_t into = at - starts[index];
        for (int channel = 0; channel < 2; ++channel) {
            const float sample = stereo[2 * i + channel];
            bool right = sample == entry.level;
            if (entry.rate != rate) {
                // For b.wav stretched to 480 frames, the middle is frames 121 to 359 of the entry,
                // and more than 120 frames must have been read since reading began.
                const bool middle
                    = into > length / 4 && into < length - length / 4 && at - from > length / 4;
                // Outside the middle the sample may fade towards zero or overshoot by a fifth, so
                // -0.5 may reach -0.6, but it may not change sign.
                right = std::isfinite(sample)
                    && (middle ? std::abs(sample - entry.level) < 0.01F
                               : std::abs(sample) <= std::abs(entry.level) * 1.2F
                                && sample * entry.level >= 0);
            }
            if (!right) {
                char buffer[200];
                std::snprintf(buffer, sizeof buffer,
                    "frame %lld (%lld into entry %zu of %zu, level %g at %d Hz) holds %g",
                    static_cast<long long>(at), static_cast<long long>(into), index, entries.size(),
                    double(entry.level), entry.rate, double(sample));
                return std::string(buffer);
            }
        }
    }
    return std::nullopt;
}

// Reads from `from` to the end, or `most` frames at least.
std::optional<std::string> checkReading(Decoder &media, int64_t from, int64_t most,
    const std::vector<Known> &entries, const std::vector<int64_t> &starts, quint64 bits)
{
    std::vector<float> buffer;
    int64_t at = from;
    while (at - from < most) {
        // A xorshift step: the same seed gives the same chunk sizes, from 1 to kMaxChunk, so a
        // replayed input reads in the same pieces.
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        const int ask = 1 + static_cast<int>(bits % kMaxChunk);
        // Frames that read() counts but does not write stay NaN and fail checkFrames.
        buffer.assign(static_cast<size_t>(ask) * 2, NAN);
        // Asks for a capacity no larger than the chunk, so that a write past its end can leave the
        // allocation, where a sanitizer sees it.
        buffer.shrink_to_fit();
        const int got = media.read(buffer.data(), ask);
        // Only the end of the media may shorten a read: at frame 900 of 1000, asking for 300 must
        // give exactly 100.
        const int wanted = static_cast<int>(std::min<int64_t>(ask, media.length() - at));
        if (got != wanted) {
            return text("at frame %lld, read(%lld) gave %lld frames", at, ask, got);
        }
        if (auto broken
            = checkFrames(buffer.data(), got, at, from, entries, starts, media.sampleRate())) {
            return broken;
        }
        at += got;
        // At the end `at` no longer moves, so without this a `most` beyond the end would loop
        // forever.
        if (got == 0) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> brokenM3uProperty(QByteArrayView input)
{
    const Fixture &fixture = Fixture::get();
    // The low bit of the first byte picks the extension and the rest is the playlist: 'A' (0x41)
    // makes a .m3u8, 'B' (0x42) a .m3u. An empty input is an empty .m3u.
    const bool utf8 = !input.isEmpty() && (static_cast<quint8>(input[0]) & 1) != 0;
    const QByteArray content = input.isEmpty() ? QByteArray() : input.sliced(1).toByteArray();
    const QString name = utf8 ? QStringLiteral("list.m3u8") : QStringLiteral("list.m3u");
    // Only one of the two names exists at a time, so an input never reaches what an earlier one
    // left behind.
    QFile::remove(
        fixture.folder + (utf8 ? QStringLiteral("/list.m3u") : QStringLiteral("/list.m3u8")));
    const QString path = fuzz_scratch::put(name, content);

    if (auto broken = checkParser(content, fixture.folder)) {
        return broken;
    }

    // A copy, so the shared fixture stays as it was for the next input. The fuzzed list is added
    // because nested lists name it too.
    QHash<QString, QByteArray> lists = fixture.lists;
    lists[QFileInfo(path).canonicalFilePath()] = content;
    ExpectedWalk walk(lists);
    walk.expand(path, 0);
    const std::vector<Known> &entries = walk.played;
    const int firstRate = entries.empty() ? 0 : entries.front().rate;
    const bool oneRate = std::all_of(entries.begin(), entries.end(),
        [firstRate](const Known &entry) { return entry.rate == firstRate; });
    // Entries of one rate play at that rate, unresampled; mixed ones play at the output rate. Two
    // b.wav give 44100 Hz and starts {0, 441, 882}; a.wav and b.wav give 48000 Hz and {0, 480,
    // 960}. With no entries the rate is 0, but nothing is divided by it.
    const int rate = oneRate ? firstRate : kOutputRate;
    // One element more than there are entries: the last is the total length, which checkFrames
    // needs to measure the final entry.
    std::vector<int64_t> starts {0};
    for (const Known &entry : entries) {
        starts.push_back(starts.back() + frame_math::mulDivRound(entry.frames, rate, entry.rate));
    }

    const MediaOpener opener(kOutputRate);
    const std::unique_ptr<Decoder> media = opener.open(path);
    // Opening may fail only where the walk found nothing to play.
    if (!media) {
        return entries.empty() ? std::nullopt
                               : std::optional(text("nothing to play, not %lld entries of %lld "
                                                    "frames",
                                   static_cast<int64_t>(entries.size()), starts.back()));
    }
    // Even a playlist of a single WAV has to come back as an M3uMedia.
    const auto *chain = dynamic_cast<const M3uMedia *>(media.get());
    if (!chain || chain->entryCount() != entries.size() || media->sampleRate() != rate
        || media->length() != starts.back()) {
        return text("media of %lld entries and %lld frames, not %lld entries",
                   chain ? static_cast<int64_t>(chain->entryCount()) : -1, media->length(),
                   static_cast<int64_t>(entries.size()))
            + text(" of %lld frames at %lld Hz", starts.back(), rate);
    }
    // Opened a second time while the first is still open; both must agree on the length.
    const std::unique_ptr<Decoder> again = opener.open(path);
    if (!again || again->length() != media->length()) {
        return text(
            "opened as %lld frames, then as %lld", media->length(), again ? again->length() : -1);
    }

    const quint64 seed = fuzz_scratch::hash(input);
    const int64_t length = media->length();
    if (auto broken = checkReading(*media, 0, length, entries, starts, seed)) {
        return broken;
    }
    // Back to the start (a deck's first seek), to anywhere and to the end, reading a while after
    // each: every entry opens again when reading reaches it, and a thousand of them take time.
    const int64_t middle = static_cast<int64_t>(seed % static_cast<quint64>(length + 1));
    // The seek to the end asks for one frame and must get none. The read from the start stops once
    // it has all its frames, so it does not try this.
    const struct
    {
        int64_t from;
        int64_t most;
    } seeks[] = {{0, 2 * kMaxChunk}, {middle, 2 * kMaxChunk}, {length, 1}};
    for (const auto &seek : seeks) {
        if (!media->seek(seek.from)) {
            return text("seek(%lld) failed on media of %lld frames", seek.from, length);
        }
        // The shifted seed gives other chunk sizes than the first read through had.
        if (auto broken = checkReading(*media, seek.from, seek.most, entries, starts, seed >> 1)) {
            return "after a seek: " + *broken;
        }
    }
    // Positions from 0 to length, both included, are valid; the nearest ones outside must be
    // refused.
    if (media->seek(-1) || media->seek(length + 1)) {
        return std::string("a seek outside the media succeeded");
    }
    return std::nullopt;
}
