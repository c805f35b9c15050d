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

// The install rules' layout relative to a prefix, as CMake was told it: the program in
// lib/velodeck and its skin in share/velodeck/btns by default.
const QString kProgramDir = QStringLiteral(VELODECK_INSTALL_PROGRAM_DIR);
const QString kSkinDir = QStringLiteral(VELODECK_INSTALL_SKIN_DIR);

// An installed tree without a btns folder beside the program finds the skin the rules installed
// under the same prefix, wherever that prefix is: the package's /usr, `cmake --install`'s
// /usr/local, or a folder the package was unpacked into. Nothing under the first two needs to
// exist: the rule is worked out from the path alone.
TEST(ProgramFolderTest, AnInstalledProgramFindsTheSkinInstalledUnderItsOwnPrefix)
{
    QTemporaryDir unpacked;
    ASSERT_TRUE(unpacked.isValid());
    ASSERT_TRUE(QDir(unpacked.path()).mkpath(QStringLiteral("usr/") + kProgramDir));
    ASSERT_TRUE(QDir(unpacked.path()).mkpath(QStringLiteral("usr/") + kSkinDir));
    for (const QString &prefix : {QStringLiteral("/usr"), QStringLiteral("/usr/local"),
             unpacked.path() + QStringLiteral("/usr")}) {
        SCOPED_TRACE(prefix.toStdString());
        EXPECT_EQ(skinFolderFor(prefix + QLatin1Char('/') + kProgramDir),
            QDir::cleanPath(prefix + QLatin1Char('/') + kSkinDir));
    }
}

// The package's layout, spelled out: what the real install and the package test rely on.
TEST(ProgramFolderTest, ThePackagedProgramFindsTheSkinUnderUsrShare)
{
    if (kProgramDir != QStringLiteral("lib/velodeck")
        || kSkinDir != QStringLiteral("share/velodeck/btns")) {
        GTEST_SKIP() << "configured with another layout";
    }
    EXPECT_EQ(skinFolderFor(QStringLiteral("/usr/lib/velodeck")),
        QStringLiteral("/usr/share/velodeck/btns"));
}

// A skin put beside an installed program is taken before the installed one.
TEST(ProgramFolderTest, ASkinBesideAnInstalledProgramComesFirst)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QDir top(prefix.path());
    ASSERT_TRUE(top.mkpath(kProgramDir + QStringLiteral("/btns")));
    ASSERT_TRUE(top.mkpath(kSkinDir));
    EXPECT_EQ(skinFolderFor(top.filePath(kProgramDir)),
        top.filePath(kProgramDir + QStringLiteral("/btns")));
}

} // namespace
