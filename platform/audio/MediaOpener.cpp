#include "MediaOpener.h"

#include "AudioFileOpener.h"
#include "FrameMath.h"
#include "M3uMedia.h"
#include "M3uParser.h"
#include "PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

// One walk through a playlist and the playlists it names.
class PlaylistWalk
{
public:
    // The names each line naming a file stands for, in the order they play.
    std::vector<M3uMedia::Names> entries;

    // Whether anything is found under `name`; a playlist found is followed unless it is too
    // deep, already open or past the budget.
    bool expand(const QByteArray &name, int depth)
    {
        char *resolved = ::realpath(name.constData(), nullptr);
        if (!resolved) {
            return false;
        }
        const QByteArray canonical(resolved);
        std::free(resolved);
        if (depth > MediaOpener::kMaxNesting || m_bytesLeft <= 0) {
            return true;
        }
        // Only a plain file is read: a named pipe would wait for a writer for ever. It is opened
        // once and known by that descriptor's device and inode, so one that names itself through
        // a hard link, a symbolic link or another spelling of its path is not followed again.
        PlainFile plain = PlainFile::open(canonical);
        if (!plain.isOpen()) {
            return true;
        }
        const FileIdentity identity {plain.device(), plain.inode()};
        if (std::find(m_open.begin(), m_open.end(), identity) != m_open.end()) {
            return true;
        }
        QFile file;
        if (!file.open(plain.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            return true;
        }
        // One budget of bytes for the whole walk, so a playlist that names a large one many
        // times is read only as far as the budget goes.
        const qint64 readable = std::min<qint64>(
            {plain.size(), m_bytesLeft, static_cast<qint64>(MediaOpener::kMaxPlaylistBytes)});
        const QByteArray text = file.read(readable);
        m_bytesLeft -= std::max<qint64>(text.size(), 1);
        file.close();
        plain = PlainFile();
        const qsizetype slash = canonical.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? canonical.left(slash) : QByteArray("/");
        // The extension alone tells the encoding, and it is ASCII whatever the rest of the name.
        const QList<m3u_parser::Entry> lines
            = m3u_parser::parseEntries(text, m3u_parser::encodingFor(QString::fromLatin1(name)),
                QFile::decodeName(folder), folder, m_entriesLeft);
        m_open.push_back(identity);
        for (const m3u_parser::Entry &entry : lines) {
            if (m_entriesLeft <= 0) {
                break;
            }
            --m_entriesLeft;
            // The line's own bytes name the file first; the name its text makes, second.
            if (m3u_parser::isPlaylistPath(entry.path)) {
                if (entry.ownName.isEmpty() || !expand(entry.ownName, depth + 1)) {
                    expand(QFile::encodeName(entry.path), depth + 1);
                }
            } else if (entry.ownName.isEmpty()) {
                entries.push_back({QFile::encodeName(entry.path)});
            } else {
                entries.push_back({entry.ownName, QFile::encodeName(entry.path)});
            }
        }
        m_open.pop_back();
        return true;
    }

private:
    struct FileIdentity
    {
        dev_t device;
        ino_t inode;
        bool operator==(const FileIdentity &) const = default;
    };
    std::vector<FileIdentity> m_open;
    qint64 m_bytesLeft = MediaOpener::kMaxPlaylistBytes;
    int m_entriesLeft = MediaOpener::kMaxEntriesRead;
};

} // namespace

MediaOpener::MediaOpener(int outputRate, BackgroundWork *background)
    : m_outputRate(outputRate)
    , m_background(background)
{ }

std::unique_ptr<Decoder> MediaOpener::open(const QString &path) const
{
    if (path.isEmpty()) {
        return nullptr;
    }
    qint64 scanBytes = kScanAtOnceBytes;
    std::unique_ptr<Decoder> media = m3u_parser::isPlaylistPath(path)
        ? openPlaylist(path)
        : openAudioFile(QFile::encodeName(path), m_background ? &scanBytes : nullptr);
    if (media) {
        if (std::function<void()> work = media->takeLengthWork()) {
            if (m_background) {
                m_background->run(std::move(work));
            } else {
                work();
            }
        }
    }
    return media;
}

Deck::MediaProblem MediaOpener::problemWith(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return Deck::MediaProblem::NotFound;
    }
    if (info.isFile() && !info.isReadable()) {
        return Deck::MediaProblem::Unreadable;
    }
    return m3u_parser::isPlaylistPath(path) ? Deck::MediaProblem::NothingPlayable
                                            : Deck::MediaProblem::NotAudio;
}

std::unique_ptr<Decoder> MediaOpener::openPlaylist(const QString &path) const
{
    PlaylistWalk walk;
    walk.expand(QFile::encodeName(path), 0);
    // The entries are measured here while that costs little, and always up to the first that
    // plays, so the deck knows at once whether there is anything to play; the others are
    // measured in the background.
    std::vector<M3uMedia::Found> found;
    M3uMedia::Measured measured;
    qint64 scanBytes = m_background ? kScanAtOnceBytes : std::numeric_limits<qint64>::max();
    int filesLeft = m_background ? kFilesOpenedAtOnce : std::numeric_limits<int>::max();
    size_t playable = 0;
    std::vector<int> rates;
    M3uMedia::Found firstUnmeasured; // an estimate only
    for (const M3uMedia::Names &names : walk.entries) {
        if (playable >= M3uMedia::kMaxEntriesPlayed || (playable > 0 && filesLeft <= 0)) {
            break;
        }
        M3uMedia::Found entry;
        bool exact = true;
        for (size_t i = 0; i < names.size() && entry.length <= 0; ++i) {
            auto known = measured.constFind(names[i]);
            if (known == measured.constEnd()) {
                // A name that finds nothing costs next to nothing.
                filesLeft -= ::access(names[i].constData(), F_OK) == 0 ? 1 : 0;
                M3uMedia::Found file;
                if (auto decoder = openAudioFile(names[i], &scanBytes)) {
                    file = {decoder->sampleRate(), decoder->length(), 0};
                    exact = decoder->lengthIsExact();
                }
                if (!exact) {
                    rates.push_back(file.sampleRate);
                    firstUnmeasured = file;
                    break;
                }
                known = measured.insert(names[i], file);
            }
            entry = {known->sampleRate, known->length, static_cast<int>(i)};
        }
        if (!exact) {
            // Counting it would cost the caller too long: it and all after it wait for the
            // background.
            ++playable;
            break;
        }
        found.push_back(entry);
        if (entry.length > 0) {
            ++playable;
            rates.push_back(entry.sampleRate);
        }
    }
    if (playable == 0) {
        return nullptr;
    }
    const bool complete = found.size() == walk.entries.size();
    // Known entries of one rate play at that rate; others, and any entry measured later that
    // differs, are converted.
    const bool oneRate = std::all_of(
        rates.begin(), rates.end(), [&rates](int rate) { return rate == rates.front(); });
    const int rate = oneRate ? rates.front() : m_outputRate;
    const int64_t later = firstUnmeasured.length > 0
        ? std::max<int64_t>(
            1, frame_math::mulDivRound(firstUnmeasured.length, rate, firstUnmeasured.sampleRate))
        : 0;
    auto media = std::make_unique<M3uMedia>(
        std::move(walk.entries), found, rate, later, std::move(measured));
    if (complete && media->length() <= 0) {
        return nullptr;
    }
    return media;
}
