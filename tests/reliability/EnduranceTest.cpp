// A thousand short tracks auto-mixed by the real window through the real decks, rendered by hand:
// every track is handed over, the player stops after the last, and the memory it holds stays flat.
#include "AudioFixtures.h"
#include "ImageButton.h"
#include "ListBox.h"
#include "MainWindow.h"
#include "Playlist.h"
#include "RealDeckWindow.h"
#include "ResidentMemory.h"
#include "SanitizerBuild.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kRate = 16000;
constexpr int kTracks = 1000;
constexpr int kEarlyTracks = 100;
// What the resident set may grow by between the first hundred tracks and the last.
constexpr int64_t kAllowedGrowthKb = 4 * 1024;

struct TrackKind
{
    const char *name;
    int rate;
    double seconds;
    double frequency;
    bool mp3;
};

// A few files, each used many times: two of them are resampled to the engine's rate, one is
// decoded by the MP3 decoder.
constexpr TrackKind kKinds[] = {
    {"half.wav", kRate, 0.5, 500, false},
    {"resampled.wav", 22050, 0.75, 700, false},
    {"tone.mp3", 32000, 1.25, 900, true},
    {"two.wav", kRate, 2.0, 1100, false},
};

QString makeTrack(const TrackKind &kind)
{
    const QString name = QStringLiteral("endurance/") + QString::fromLatin1(kind.name);
    if (kind.mp3) {
        return fixtures::haveLame()
            ? fixtures::mp3Tone(name, kind.rate, kind.seconds, kind.frequency)
            : QString();
    }
    const QString path = fixtures::pathFor(name);
    const auto frames = static_cast<int64_t>(std::llround(kind.seconds * kind.rate));
    return fixtures::writeSound(
               path, kind.rate, 2, frames, fixtures::sine(kind.frequency, kind.rate))
        ? path
        : QString();
}

bool allFiniteAndInRange(const std::vector<float> &samples)
{
    return std::all_of(samples.begin(), samples.end(),
        [](float s) { return std::isfinite(s) && std::abs(s) <= 1.0F; });
}

} // namespace

TEST(Endurance, AThousandShortTracksAreAllHandedOverAndMemoryStaysFlat)
{
    QStringList files;
    for (const TrackKind &kind : kKinds) {
        const QString path = makeTrack(kind);
        if (!path.isEmpty()) {
            files << path;
        }
    }
    ASSERT_GE(files.size(), 3);

    RealDeckWindow player(AudioEngine::Output::HandDriven, kRate);
    AudioEngine &audio = player.audio();
    Форма1 &window = player.window();
    // Neighbours differ in length and kind all through the list.
    for (int i = 0; i < kTracks; ++i) {
        player.add(files[(i * 3 + i / files.size()) % files.size()]);
    }
    ASSERT_EQ(window.playlist().count(), kTracks);
    window.Текст2->setText(QStringLiteral("2"));

    // Play selects the first entry and each hand-over the next one.
    std::vector<int> selected;
    QObject::connect(window.list1->selectionModel(), &QItemSelectionModel::currentRowChanged,
        [&selected](const QModelIndex &current) { selected.push_back(current.row()); });

    player.pressPlay();
    fixtures::render(audio, kRate / 2);
    window.Часы1_Timer();

    int64_t earlyKb = -1;
    int ticks = 0;
    bool outputSane = true;
    // Each track takes a tick or two; a run that goes on much longer has lost its way.
    for (; ticks < 4 * kTracks && player.playing(); ++ticks) {
        outputSane = allFiniteAndInRange(fixtures::render(audio, kRate)) && outputSane;
        window.Часы1_Timer();
        if (earlyKb < 0 && selected.size() > kEarlyTracks) {
            earlyKb = residentKb();
        }
    }
    const int64_t lateKb = residentKb();

    EXPECT_FALSE(player.playing()) << "the player should stop after the last track";
    EXPECT_TRUE(outputSane) << "a sample was not finite or beyond full scale";
    ASSERT_EQ(selected.size(), size_t(kTracks));
    for (int i = 0; i < kTracks; ++i) {
        ASSERT_EQ(selected[size_t(i)], i) << "hand-over " << i;
    }
    for (int i = 0; i < kTracks; ++i) {
        ASSERT_FALSE(window.playlist().entryText(i).startsWith(Playlist::kMarker)) << i;
    }
    // Stopped means silent.
    const std::vector<float> after = fixtures::render(audio, kRate);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0F; }));

    RecordProperty("ticks", ticks);
    RecordProperty("rss_after_100_tracks_kb", static_cast<int>(earlyKb));
    RecordProperty("rss_after_last_track_kb", static_cast<int>(lateKb));
    if (kAddressSanitizer) {
        // Freed blocks sit in AddressSanitizer's quarantine (the resident set doubles over the
        // run), so growth says nothing of leaks here; LeakSanitizer looks for those at exit.
        return;
    }
    ASSERT_GT(earlyKb, 0);
    ASSERT_GT(lateKb, 0);
    EXPECT_LE(lateKb - earlyKb, kAllowedGrowthKb)
        << "resident set after " << kEarlyTracks << " tracks: " << earlyKb << " kB, after "
        << kTracks << ": " << lateKb << " kB";
}
