#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <sys/types.h>

// A regular file opened for reading with one open() that never waits, its type and size taken
// from the open descriptor. Whatever is checked is then the file that is read: a name swapped for
// a named pipe between a check by name and an open by name would hold the reader in open() until
// some writer came. A named pipe or a device is opened without blocking and let go at once.
class PlainFile
{
public:
    PlainFile() = default;
    ~PlainFile();
    PlainFile(PlainFile &&other) noexcept;
    PlainFile &operator=(PlainFile &&other) noexcept;
    PlainFile(const PlainFile &) = delete;
    PlainFile &operator=(const PlainFile &) = delete;

    // Not open unless `nativeName` names a regular file this process may read.
    static PlainFile open(const QByteArray &nativeName);
    static PlainFile open(const QString &path);

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    qint64 size() const { return m_size; }
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

    // Another descriptor of the same open file (sharing its offset), for a reader that closes
    // what it is given while this one is still needed.
    PlainFile duplicate() const;
    // Back to the start, as a reader handed the descriptor expects.
    bool rewind() const;
    // The descriptor, now the caller's to close.
    int release();

private:
    int m_descriptor = -1;
    qint64 m_size = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
