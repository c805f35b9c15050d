// The output never mixes past what a deck's feeder has delivered while waiting costs nothing:
// silence mixed into the middle of the server's queue would be heard as a break that nothing
// mends.
#include "Mixer.h"
#include "TopUpAmount.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kRate = 48000;

void deliver(DeckChannel &channel, size_t frames)
{
    const std::vector<float> sound(2 * frames, 0.25F);
    ASSERT_EQ(channel.ring().write(sound.data(), frames), frames);
}

} // namespace

TEST(FeederLead, TheMixerCountsOnlyTheSoundItsPlayingDecksHave)
{
    Mixer mixer(kRate);
    DeckChannel &deck = mixer.channel(0);
    DeckChannel &other = mixer.channel(1);
    // Nobody plays: there is nothing to wait for.
    EXPECT_EQ(mixer.framesReady(4096), 4096U);

    // A new segment asked for and started with one chunk of its sound, as a feeder does it.
    deck.requestSegment(1);
    deck.setPlaying(true);
    EXPECT_EQ(mixer.framesReady(4096), 0U) << "not started by its feeder yet";
    deck.publishSegment(1, deck.ring().writeIndex());
    deliver(deck, 1000);
    EXPECT_EQ(mixer.framesReady(4096), 1000U);
    EXPECT_EQ(mixer.framesReady(600), 600U);

    // What is mixed is no longer ahead; going back to its start finds it all again.
    std::vector<float> out(2 * 256);
    mixer.render(out.data(), 256);
    EXPECT_EQ(mixer.framesReady(4096), 744U);
    EXPECT_TRUE(mixer.readyToMix(0, 1000));
    EXPECT_FALSE(mixer.readyToMix(0, 1001)) << "the feeder has not delivered that far";

    // A second deck asked to play with nothing delivered holds everything up...
    other.requestSegment(1);
    other.setPlaying(true);
    EXPECT_EQ(mixer.framesReady(4096), 0U);
    // ...and one whose segment is all queued, however short, holds up nothing.
    other.publishSegment(1, other.ring().writeIndex());
    deliver(other, 10);
    other.publishEnd(1, other.ring().writeIndex());
    EXPECT_EQ(mixer.framesReady(4096), 744U);

    deck.publishEnd(1, deck.ring().writeIndex());
    EXPECT_EQ(mixer.framesReady(4096), 4096U);
    EXPECT_TRUE(mixer.readyToMix(0, 5000));

    // A deck that is not asked to play is not waited for, whatever it holds.
    deck.requestSegment(2);
    EXPECT_EQ(mixer.framesReady(4096), 0U);
    deck.setPlaying(false);
    EXPECT_EQ(mixer.framesReady(4096), 4096U);
}

TEST(FeederLead, ATopUpWaitsForAFeederWhileTheQueueHoldsEnough)
{
    struct Case
    {
        const char *name;
        TopUpNeed need;
        uint64_t frames;
    };
    constexpr uint64_t kWanted = 400;
    constexpr uint64_t kFloor = 150;
    const auto need = [](uint64_t queued, uint64_t ready, bool started, bool waitOver = false) {
        return TopUpNeed {queued, kWanted, kFloor, ready, started, waitOver};
    };
    const std::vector<Case> cases = {
        {"a full queue takes nothing", need(400, 1000, true), 0},
        {"more than full takes nothing", need(450, 1000, true), 0},
        {"a steady top-up fills the queue", need(325, 75, true), 75},
        {"a feeder behind: only what it has", need(325, 30, true), 30},
        {"a feeder with nothing: nothing yet", need(200, 0, true), 0},
        {"at the floor the decks' sound first...", need(100, 80, true), 80},
        {"...and silence only to keep the floor", need(100, 10, true), 50},
        {"an empty queue keeps the floor", need(0, 0, true), kFloor},
        {"a new stream waits for its first sound", need(0, 93, false), 0},
        {"a new stream takes the whole queue once there", need(0, 400, false), 400},
        {"a new stream waits no longer than its start allows", need(0, 93, false, true), kFloor},
        {"...and then goes on as any other", need(150, 93, false, true), 93},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(framesToTopUp(c.need), c.frames) << c.name;
    }
}
