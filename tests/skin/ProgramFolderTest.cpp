/*
 * Checks that skinFolder and programFolder follow the running executable and not the working
 * directory, by comparing them with a path read from /proc, for skinFolder both before and after
 * the directory changes.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The executable's own folder as the kernel reports it, worked out independently of Qt.
QString executableFolder()
{
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    return QString::fromStdString(exe.parent_path().string());
}

// Restores the working directory even when an assertion leaves the test early, since it is shared
// by the whole process.
class WorkingDirectoryGuard
{
public:
    WorkingDirectoryGuard()
        : m_saved(QDir::currentPath())
    { }
    ~WorkingDirectoryGuard() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

TEST(ProgramFolderTest, SkinFolderLiesBesideTheExecutableWhateverTheWorkingDirectory)
{
    const QString expected = QDir(executableFolder()).filePath(QStringLiteral("btns"));
    EXPECT_EQ(QDir::cleanPath(skinFolder()), QDir::cleanPath(expected));

    WorkingDirectoryGuard guard;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // A decoy: a path relative to the working directory would find this folder.
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("btns")));
    EXPECT_EQ(QDir::cleanPath(skinFolder()), QDir::cleanPath(expected));
    EXPECT_TRUE(QFileInfo(skinFolder()).isAbsolute());
    EXPECT_EQ(QDir::cleanPath(programFolder()), QDir::cleanPath(executableFolder()));
}

} // namespace
