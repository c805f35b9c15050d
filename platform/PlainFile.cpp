/*
 * Holds one read-only descriptor, with -1 meaning none, and closes it on destruction unless
 * release() has given it away. Both open() overloads end in the one taking native bytes, which
 * reports failure by returning an object that is not open.
 */
#include "PlainFile.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

PlainFile::~PlainFile()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

PlainFile::PlainFile(PlainFile &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
    , m_device(other.m_device)
    , m_inode(other.m_inode)
{ }

PlainFile &PlainFile::operator=(PlainFile &&other) noexcept
{
    // Moving onto itself would otherwise close the descriptor and then keep its dead number.
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

PlainFile PlainFile::open(const QByteArray &nativeName)
{
    PlainFile file;
    if (nativeName.isEmpty()) {
        return file;
    }
    // O_NOCTTY: a terminal named here never becomes the program's own.
    const int descriptor
        = ::open(nativeName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return file;
    }
    file.m_descriptor = descriptor;
    struct stat status
    { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Returning a fresh object leaves `file` to its destructor, which closes the descriptor.
        return PlainFile();
    }
    // Readers handed the descriptor expect reads that wait for the disk, not EAGAIN.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return PlainFile();
    }
    file.m_size = status.st_size;
    file.m_device = status.st_dev;
    file.m_inode = status.st_ino;
    return file;
}

PlainFile PlainFile::open(const QString &path)
{
    return open(QFile::encodeName(path));
}

PlainFile PlainFile::duplicate() const
{
    PlainFile copy;
    if (m_descriptor >= 0) {
        // If this fails the copy holds -1, so callers must check isOpen() even though the size is
        // filled in.
        copy.m_descriptor = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
        copy.m_size = m_size;
        copy.m_device = m_device;
        copy.m_inode = m_inode;
    }
    return copy;
}

bool PlainFile::rewind() const
{
    // The offset is shared with duplicates, so this moves them too.
    return m_descriptor >= 0 && ::lseek(m_descriptor, 0, SEEK_SET) == 0;
}

int PlainFile::release()
{
    return std::exchange(m_descriptor, -1);
}
