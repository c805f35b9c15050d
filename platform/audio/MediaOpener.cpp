#include "MediaOpener.h"

#include "AudioFileOpener.h"
#include "M3uMedia.h"
#include "M3uParser.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {

// One walk through a playlist and the playlists it names.
class PlaylistWalk
{
public:
    std::vector<M3uMedia::Entry> entries;

    void expand(const QString &path, int depth)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A playlist that names itself, directly or further down, is not followed again.
        if (canonical.isEmpty() || depth > MediaOpener::kMaxNesting || m_open.contains(canonical)) {
            return;
        }
        QFile file(canonical);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QStringList lines = m3u_parser::parse(file.read(MediaOpener::kMaxPlaylistBytes),
            m3u_parser::encodingFor(path), QFileInfo(canonical).absolutePath(), m_entriesLeft);
        file.close();
        m_open << canonical;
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
        m_open.removeLast();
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

    QStringList m_open;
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
