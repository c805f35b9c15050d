/*
 * Feeds argument lists to parseCommandLine and holds every field of the result against a table
 * row, then checks the usage and version texts. The lists start with the first real argument, with
 * no program name in front.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

struct Case
{
    QStringList arguments;
    Action action;
    bool enqueue;
    QStringList files;
    QString error;
};

TEST(CommandLine, ReadsFilesAndOptionsAsACommandLineProgramDoes)
{
    // The first of help and version wins, so "-v --help" is Version, but an unknown option beats
    // both wherever it stands. With two unknown options the first is named, and files given beside
    // one are still listed. After "--" even "-e" is a file.
    const Case kCases[] = {
        {{}, Action::Run, false, {}, {}},
        {{"a.wav", "b.mp3"}, Action::Run, false, {"a.wav", "b.mp3"}, {}},
        {{"--enqueue", "c.wav"}, Action::Run, true, {"c.wav"}, {}},
        {{"c.wav", "-e"}, Action::Run, true, {"c.wav"}, {}},
        {{"--help"}, Action::Help, false, {}, {}},
        {{"-h", "a.wav"}, Action::Help, false, {"a.wav"}, {}},
        {{"--version"}, Action::Version, false, {}, {}},
        {{"-v", "--help"}, Action::Version, false, {}, {}},
        {{"-h", "--version"}, Action::Help, false, {}, {}},
        {{"--", "-e", "--help"}, Action::Run, false, {"-e", "--help"}, {}},
        {{"-"}, Action::Run, false, {"-"}, {}},
        {{"--shuffle", "a.wav"}, Action::Error, false, {"a.wav"},
            "velodeck: unknown option '--shuffle' (try 'velodeck --help')"},
        {{"-x", "-y"}, Action::Error, false, {},
            "velodeck: unknown option '-x' (try 'velodeck --help')"},
        {{"--enqueue=yes"}, Action::Error, false, {},
            "velodeck: unknown option '--enqueue=yes' (try 'velodeck --help')"},
        {{"-x", "--help"}, Action::Error, false, {},
            "velodeck: unknown option '-x' (try 'velodeck --help')"},
        {{"--help", "-x"}, Action::Error, false, {},
            "velodeck: unknown option '-x' (try 'velodeck --help')"},
        {{"Сон.mp3", "with space.wav"}, Action::Run, false, {"Сон.mp3", "with space.wav"}, {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.enqueue, c.enqueue);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.error, c.error);
        // The message carries no line end of its own, unlike the usage and version texts.
        EXPECT_FALSE(line.error.contains(QLatin1Char('\n')));
    }
}

TEST(CommandLine, HelpAndVersionSayWhatTheProgramIs)
{
    EXPECT_TRUE(usageText().startsWith(QStringLiteral("Usage: velodeck [OPTION]... [FILE]...\n")));
    EXPECT_TRUE(usageText().contains(QStringLiteral("--enqueue")));
    // VELODECK_VERSION must be a string literal macro, because it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(versionText(), QStringLiteral("velodeck " VELODECK_VERSION "\n"));
}

} // namespace
