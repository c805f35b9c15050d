// Whatever the files are, the window keeps answering: no single event on the GUI thread takes long,
// measured by a probe that pings the window as a user's click would.
#include "AnswerProbe.h"
#include "ImageButton.h"
#include "SkinFixtures.h"
#include "SkinPicture.h"

#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The window must answer within 50 ms, held against what the GUI thread spent of each wait itself
// (ownNs()); the largest picture allowed takes 15 to 22 ms to show, in either build.
constexpr qint64 kAnswerLimitMs = 50;
// The same waits as the clock saw them, queueing for a CPU included: loose, for a machine with
// every core busy, but a window held this long while its thread only yields or sleeps is caught.
constexpr qint64 kClockLimitMs = 4 * kAnswerLimitMs;
constexpr QSize kButton {60, 23};

struct SkinFile
{
    const char *what;
    std::function<QByteArray()> content;
    bool shown; // false: unreadable, so the button keeps the picture it had
};

void PrintTo(const SkinFile &file, std::ostream *out)
{
    *out << file.what;
}

class SkinPictureClicks : public testing::TestWithParam<SkinFile>
{ };

} // namespace

TEST_P(SkinPictureClicks, KeepTheWindowAnswering)
{
    const SkinFile &c = GetParam();
    QTemporaryDir dir;
    const QString builtIn = dir.filePath(QStringLiteral("builtin.jpg"));
    writeSolidJpeg(builtIn, kButton, Qt::red);
    writeBytes(dir.filePath(QStringLiteral("clr_over.jpg")), c.content());
    QWidget window;
    window.resize(350, 250);
    auto *button = new ImageButton(QStringLiteral("clr"), builtIn, dir.path(), &window);
    window.show();
    const QImage before = button->picture().toImage();
    ASSERT_EQ(before.size(), kButton);

    AnswerProbe probe;
    QEventLoop loop;
    QTimer::singleShot(50, button, [button] { QTest::mousePress(button, Qt::LeftButton); });
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 longestMs = probe.longestWaitMs();
    const qint64 longestClockMs = probe.longestClockWaitMs();
    RecordProperty("longest_wait_ms", static_cast<int>(longestMs));
    RecordProperty("longest_clock_wait_ms", static_cast<int>(longestClockMs));
    EXPECT_GT(probe.answered(), 0);
    EXPECT_LT(longestMs, kAnswerLimitMs);
    EXPECT_LT(longestClockMs, kClockLimitMs);
    EXPECT_EQ(button->picture().toImage() != before, c.shown);
    QTest::mouseRelease(button, Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(Table, SkinPictureClicks,
    testing::Values(SkinFile {"ScanBomb4096SquareOf20000Scans",
                        [] {
                            return progressiveJpeg({4096, 4096}, 20000);
                        },
                        false},
        SkinFile {"Progressive4096SquareOfNoise",
            [] {
                return progressiveJpeg({4096, 4096}, 10, true);
            },
            false},
        SkinFile {"ButtonOf20000Scans", [] { return progressiveJpeg(kButton, 20000); }, false},
        SkinFile {"ProgressiveOfNoiseAtTheLimits",
            [] {
                return progressiveJpeg({512, 512}, int(kMaxSkinJpegScanPixels / (512 * 512)), true);
            },
            true}),
    [](const testing::TestParamInfo<SkinFile> &info) { return std::string(info.param.what); });
