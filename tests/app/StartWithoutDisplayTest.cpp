// The program started where no display can be opened says so in one line and exits with status 1,
// instead of aborting.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Starting and giving up takes a fraction of a second; the bound holds on a loaded machine.
constexpr int kExitWithinMs = 30000;

struct NoDisplay
{
    const char *what;
    const char *display; // nullptr: no DISPLAY at all
};

void PrintTo(const NoDisplay &row, std::ostream *out)
{
    *out << row.what;
}

class StartWithoutDisplay : public testing::TestWithParam<NoDisplay>
{ };

} // namespace

TEST_P(StartWithoutDisplay, PrintsOneLineAndExitsWithStatusOne)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    if (GetParam().display) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(GetParam().display));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELODECK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(kExitWithinMs));
    ASSERT_TRUE(program.waitForFinished(kExitWithinMs)) << "still running";
    const QByteArray said = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(said, "velodeck: no display could be opened\n");
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, StartWithoutDisplay,
    testing::Values(
        NoDisplay {"NoDisplayNamed", nullptr}, NoDisplay {"DisplayThatIsNotThere", ":98765"}),
    [](const testing::TestParamInfo<NoDisplay> &info) { return std::string(info.param.what); });
