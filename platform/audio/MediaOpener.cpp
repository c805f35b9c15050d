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
#include <vector>

namespace {

// One walk through a playlist and the playlists it names.
class PlaylistWalk
{
public:
    std::vector<M3uMedia::Entry> entries;

    void expand(const QString &path, int depth)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || depth > MediaOpener::kMaxNesting || m_bytesLeft <= 0) {
            return;
        }
        // Only a plain file is read: a named pipe would wait for a writer for ever. It is opened
        // once and known by that descriptor's device and inode, so one that names itself through
        // a hard link, a symbolic link or another spelling of its path is not followed again.
        PlainFile plain = PlainFile::open(canonical);
        if (!plain.isOpen()) {
            return;
        }
        const FileIdentity identity {plain.device(), plain.inode()};
        if (std::find(m_open.begin(), m_open.end(), identity) != m_open.end()) {
            return;
        }
        QFile file;
        if (!file.open(plain.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            return;
        }
        // One budget of bytes for the whole walk, so a playlist that names a large one many
        // times is read only as far as the budget goes.
        const qint64 readable = std::min<qint64>(
            {plain.size(), m_bytesLeft, static_cast<qint64>(MediaOpener::kMaxPlaylistBytes)});
        const QByteArray text = file.read(readable);
        m_bytesLeft -= std::max<qint64>(text.size(), 1);
        file.close();
        const QStringList lines = m3u_parser::parse(text, m3u_parser::encodingFor(path),
            QFileInfo(canonical).absolutePath(), m_entriesLeft);
        m_open.push_back(identity);
        for (const QString &entry : lines) {
            if (m_entriesLeft <= 0 || entries.size() >= MediaOpener::kMaxEntriesPlayed) {
                break;
            }
            --m_entriesLeft;
            if (m3u_parser::isPlaylistPath(entry)) {
                expand(entry, depth + 1);
            } else {
                add(entry);
            }
        }
        m_open.pop_back();
    }

private:
    void add(const QString &path)
    {
        auto known = m_measured.constFind(path);
        if (known == m_measured.constEnd()) {
            M3uMedia::Entry entry {path, 0, 0};
            if (auto decoder = openAudioFile(path)) {
                entry.sampleRate = decoder->sampleRate();
                entry.length = decoder->length();
            }
            known = m_measured.insert(path, entry);
        }
        if (known->length > 0) {
            entries.push_back(*known);
        }
    }

    struct FileIdentity
    {
        dev_t device;
        ino_t inode;
        bool operator==(const FileIdentity &) const = default;
    };
    std::vector<FileIdentity> m_open;
    qint64 m_bytesLeft = MediaOpener::kMaxPlaylistBytes;
    QHash<QString, M3uMedia::Entry> m_measured;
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

std::unique_ptr<Decoder> MediaOpener::openPlaylist(const QString &path) const
{
    PlaylistWalk walk;
    walk.expand(path, 0);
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
