#include "SoakRun.h"

#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The CI run: a handful of fixed seeds, 12 500 events each, 100 000 in all.
constexpr quint64 kCiSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34};
constexpr long long kCiEventsPerSeed = 12500;

std::string figures(const SoakOutcome &outcome)
{
    const SoakStats &s = outcome.stats;
    return QStringLiteral(
        "%1 events in %2 episodes: %3 ticks, %4 fades, %5 hand-overs, %6 stops at "
        "the end of the list, %7 commands in the last second, %8 removes of the "
        "playing entry, %9 clicks on disabled buttons, %10 entries passed over, %11 pauses, "
        "%12 double clicks, %13 removes of the incoming entry")
        .arg(s.events)
        .arg(outcome.episodes)
        .arg(s.ticks)
        .arg(s.fadesStarted)
        .arg(s.handOvers)
        .arg(s.endOfListStops)
        .arg(s.lastSecondCommands)
        .arg(s.removesOfThePlayingEntry)
        .arg(s.disabledClicks)
        .arg(s.entriesSkipped)
        .arg(s.pauses)
        .arg(s.doubleClicks)
        .arg(s.incomingRemoved)
        .toStdString();
}

class SoakCi : public testing::TestWithParam<quint64>
{ };

TEST_P(SoakCi, EveryRuleHoldsAfterEveryEvent)
{
    const SoakOutcome outcome = runSoak(GetParam(), kCiEventsPerSeed);
    std::printf("%s\n", figures(outcome).c_str());
    ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
    // A soak that never reaches the states where faults live proves nothing: each seed must get
    // through fades, hand-overs, the end of the list, commands given in its last second,
    // unplayable entries, pauses, double clicks and the incoming entry removed in a fade.
    const SoakStats &s = outcome.stats;
    EXPECT_EQ(s.events, kCiEventsPerSeed);
    EXPECT_GT(s.fadesStarted, 0);
    EXPECT_GT(s.handOvers, 0);
    EXPECT_GT(s.endOfListStops, 0);
    EXPECT_GT(s.lastSecondCommands, 0);
    EXPECT_GT(s.removesOfThePlayingEntry, 0);
    EXPECT_GT(s.entriesSkipped, 0);
    EXPECT_GT(s.pauses, 0);
    EXPECT_GT(s.doubleClicks, 0);
    EXPECT_GT(s.incomingRemoved, 0);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SoakCi, testing::ValuesIn(kCiSeeds));

// The long run, from the environment:
//   VELODECK_SOAK_EVENTS=10000000 VELODECK_SOAK_SEED=42 soak_test
//   --gtest_filter=Soak.FromTheEnvironment
// Without VELODECK_SOAK_SEED the seed comes from the clock and is printed.
TEST(Soak, FromTheEnvironment)
{
    const QByteArray events = qgetenv("VELODECK_SOAK_EVENTS");
    const QByteArray seedText = qgetenv("VELODECK_SOAK_SEED");
    if (events.isEmpty() && seedText.isEmpty()) {
        GTEST_SKIP() << "set VELODECK_SOAK_EVENTS and VELODECK_SOAK_SEED for a long run";
    }
    bool ok = true;
    const long long total = events.isEmpty() ? 1000000 : events.toLongLong(&ok);
    ASSERT_TRUE(ok && total > 0) << "VELODECK_SOAK_EVENTS is not a count: " << events.constData();
    const quint64 seed = seedText.isEmpty()
        ? quint64(std::chrono::system_clock::now().time_since_epoch().count())
        : seedText.toULongLong(&ok);
    ASSERT_TRUE(ok) << "VELODECK_SOAK_SEED is not a number: " << seedText.constData();
    std::printf("soak: seed %llu, %lld events\n", static_cast<unsigned long long>(seed), total);

    const auto started = std::chrono::steady_clock::now();
    const SoakOutcome outcome = runSoak(seed, total, [&](const SoakStats &s) {
        const auto elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
        std::printf("soak: %lld events, %.0f s\n", s.events, elapsed.count());
        std::fflush(stdout);
    });
    std::printf("%s\n", figures(outcome).c_str());
    ASSERT_FALSE(outcome.failure) << outcome.failure->toStdString();
}

} // namespace
