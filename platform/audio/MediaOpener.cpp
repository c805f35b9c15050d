#include "MediaOpener.h"

#include "AudioFileOpener.h"
#include "M3uMedia.h"
#include "M3uParser.h"
#include "PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// One walk through a playlist and the playlists it names.
class PlaylistWalk
{
public:
    std::vector<M3uMedia::Entry> entries;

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
            if (m_entriesLeft <= 0 || entries.size() >= MediaOpener::kMaxEntriesPlayed) {
                break;
            }
            --m_entriesLeft;
            // The line's own bytes name the file first; the name its text makes, second.
            if (m3u_parser::isPlaylistPath(entry.path)) {
                if (entry.ownName.isEmpty() || !expand(entry.ownName, depth + 1)) {
                    expand(QFile::encodeName(entry.path), depth + 1);
                }
            } else if (entry.ownName.isEmpty() || !add(entry.ownName)) {
                add(QFile::encodeName(entry.path));
            }
        }
        m_open.pop_back();
        return true;
    }

private:
    // Whether the file is playable; it is then the walk's next entry.
    bool add(const QByteArray &name)
    {
        auto known = m_measured.constFind(name);
        if (known == m_measured.constEnd()) {
            M3uMedia::Entry entry {name, 0, 0};
            if (auto decoder = openAudioFile(name)) {
                entry.sampleRate = decoder->sampleRate();
                entry.length = decoder->length();
            }
            known = m_measured.insert(name, entry);
        }
        if (known->length <= 0) {
            return false;
        }
        entries.push_back(*known);
        return true;
    }

    struct FileIdentity
    {
        dev_t device;
        ino_t inode;
        bool operator==(const FileIdentity &) const = default;
    };
    std::vector<FileIdentity> m_open;
    qint64 m_bytesLeft = MediaOpener::kMaxPlaylistBytes;
    QHash<QByteArray, M3uMedia::Entry> m_measured;
    int m_entriesLeft = MediaOpener::kMaxEntriesRead;
};

} // namespace

MediaOpener::MediaOpener(int outputRate)
    : m_outputRate(outputRate)
{ }

std::unique_ptr<Decoder> MediaOpener::open(const QString &path) const
{
    if (path.isEmpty()) {
        return nullptr;
    }
    if (m3u_parser::isPlaylistPath(path)) {
        return openPlaylist(path);
    }
    return openAudioFile(path);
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
    if (walk.entries.empty()) {
        return nullptr;
    }
    const int firstRate = walk.entries.front().sampleRate;
    const bool oneRate = std::all_of(walk.entries.begin(), walk.entries.end(),
        [firstRate](const M3uMedia::Entry &entry) { return entry.sampleRate == firstRate; });
    auto media
        = std::make_unique<M3uMedia>(std::move(walk.entries), oneRate ? firstRate : m_outputRate);
    if (media->length() <= 0) {
        return nullptr;
    }
    return media;
}
