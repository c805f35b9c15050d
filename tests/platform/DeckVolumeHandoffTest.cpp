/*
 * Checks how a deck's level passes through one 64-bit word to the reader that mixes, and whether
 * the gain then jumps or glides. A put records a level and whether the deck was stopped or
 * playing. A take sets the word against the one the reader last took, moves its DecibelRamp and
 * brings its copy of the word up to date. That ramp and that copy are all the reader keeps, so the
 * tests hold both themselves and read word() before the first put.
 */
#include "DeckVolumeHandoff.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using DeckIs = DeckVolumeHandoff::DeckIs;

// Long enough for a glide to be still under way at the checks, as no test steps the ramp more than
// once after a take.
constexpr int kGlideFrames = 100;
constexpr int kStart = kInitialDeckVolume;

struct Put
{
    int level;
    DeckIs deck;
};

// Each put carries the deck's state as the setter saw it; `playing` and `heard` are the output's
// view at the take. Where the two disagree, the output's view decides.
struct RuleCase
{
    const char *name;
    bool alreadyGliding; // towards -1000, from kStart, when the puts come
    std::vector<Put> puts; // all before the reader looks
    bool playing;
    bool heard;
    int expectedLevel; // where the gain stands once taken
    int expectedTarget;
    bool expectedGliding;
};

const RuleCase kRules[] = {
    {"a stopped deck takes a level at once", false, {{-500, DeckIs::Stopped}}, false, false, -500,
        -500, false},
    {"a playing deck glides there", false, {{-500, DeckIs::Playing}}, true, false, kStart, -500,
        true},
    {"a level put while stopped, then one while playing: the first at once, then a glide", false,
        {{-2000, DeckIs::Stopped}, {-500, DeckIs::Playing}}, true, false, -2000, -500, true},
    {"put while stopped, but still heard fading out: it glides", false, {{-500, DeckIs::Stopped}},
        false, true, kStart, -500, true},
    {"put while playing, but the output has it stopped already: at once", false,
        {{-500, DeckIs::Playing}}, false, false, -500, -500, false},
    {"a new level turns a glide where it stands", true, {{-2000, DeckIs::Playing}}, true, false,
        kStart, -2000, true},
    {"nothing new, and the deck fell silent: the glide lands", true, {}, false, false, -1000, -1000,
        false},
    {"nothing new while it sounds: the glide goes on", true, {}, true, false, kStart, -1000, true},
    {"the level it glides to, put again: the glide goes on", true, {{-1000, DeckIs::Playing}}, true,
        false, kStart, -1000, true},
    {"a level below the range is held to its floor", false, {{-10000, DeckIs::Stopped}}, false,
        false, kMinDeckVolume, kMinDeckVolume, false},
    {"a level above full is full", false, {{700, DeckIs::Stopped}}, false, false, kMaxDeckVolume,
        kMaxDeckVolume, false},
};

} // namespace

TEST(DeckVolumeHandoff, OneRuleSaysWhetherALevelGlidesOrJumps)
{
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.name);
        DeckVolumeHandoff handoff(kStart);
        DecibelRamp gain(kGlideFrames, DeckVolumeHandoff::gainFor(kStart));
        uint64_t taken = handoff.word();
        // The level is put as Playing and taken while playing, so it starts a glide. The ramp is
        // not stepped, so its gain still stands at kStart when the case's own puts come.
        if (c.alreadyGliding) {
            handoff.put(-1000, DeckIs::Playing);
            handoff.take(gain, taken, true, false);
            ASSERT_TRUE(gain.gliding());
        }
        for (const Put &put : c.puts) {
            handoff.put(put.level, put.deck);
        }
        handoff.take(gain, taken, c.playing, c.heard);
        // With -2000 put while stopped and then -500 while playing, the gain stands at -2000 and
        // its target is -500. Exact comparison holds because both sides come from gainFor().
        EXPECT_EQ(gain.current(), DeckVolumeHandoff::gainFor(c.expectedLevel));
        EXPECT_EQ(gain.target(), DeckVolumeHandoff::gainFor(c.expectedTarget));
        EXPECT_EQ(gain.gliding(), c.expectedGliding);
        // Holds even when nothing new was put; a reader left on an older word would take the same
        // levels again.
        EXPECT_EQ(taken, handoff.word());
    }
}

// A reader put back to an earlier word (the output mixing again what nobody heard yet) takes the
// levels put since as it took them the first time.
TEST(DeckVolumeHandoff, AReaderPutBackTakesTheSameLevelsAgain)
{
    DeckVolumeHandoff handoff(kStart);
    DecibelRamp gain(kGlideFrames, DeckVolumeHandoff::gainFor(kStart));
    uint64_t taken = handoff.word();
    const DecibelRamp savedGain = gain;
    const uint64_t savedTaken = taken;
    handoff.put(-2500, DeckIs::Stopped);
    handoff.put(-400, DeckIs::Playing);
    handoff.take(gain, taken, true, false);
    const double first = gain.next();

    // Both must go back together: with only the gain restored, the word would hold nothing new and
    // the jump to -2500 would be lost.
    gain = savedGain;
    taken = savedTaken;
    handoff.take(gain, taken, true, false);
    EXPECT_EQ(gain.next(), first);
    // next() gives the gain before it steps, so the first value is exactly where the jump landed.
    EXPECT_EQ(first, DeckVolumeHandoff::gainFor(-2500));
    EXPECT_EQ(gain.target(), DeckVolumeHandoff::gainFor(-400));
}

TEST(DeckVolumeHandoff, TheWordCarriesEveryLevelAndCountWhole)
{
    // The levels mix both ends of the range, and the counts include 65535 (all 16 bits) and 32768
    // (the top bit alone), so a lost sign or a field spilling into its neighbour shows.
    const DeckVolumeHandoff::Word words[] = {
        {kMinDeckVolume, kMinDeckVolume, 0},
        {kMaxDeckVolume, kMinDeckVolume, 65535},
        {kMinDeckVolume, kMaxDeckVolume, 1},
        {-1, -3999, 32768},
        {kInitialDeckVolume, kMaxDeckVolume, 0},
    };
    for (const DeckVolumeHandoff::Word &word : words) {
        SCOPED_TRACE(
            testing::Message() << word.latest << ' ' << word.atOnce << ' ' << word.atOnceCount);
        const DeckVolumeHandoff::Word back
            = DeckVolumeHandoff::unpack(DeckVolumeHandoff::pack(word));
        EXPECT_EQ(back.latest, word.latest);
        EXPECT_EQ(back.atOnce, word.atOnce);
        EXPECT_EQ(back.atOnceCount, word.atOnceCount);
    }
}

// The count of levels put while stopped wraps round after 65535 of them; a level put while stopped
// still applies at once.
TEST(DeckVolumeHandoff, ALevelPutWhileStoppedAppliesAtOnceAfterTheCountWraps)
{
    DeckVolumeHandoff handoff(kStart);
    DecibelRamp gain(kGlideFrames, DeckVolumeHandoff::gainFor(kStart));
    uint64_t taken = handoff.word();
    for (int i = 0; i < 65535; ++i) {
        handoff.put(-100 * (i % 40), DeckIs::Stopped);
    }
    // Leaves the reader at 65535, so the next stopped put is seen as a change of count although 0
    // is the smaller number.
    handoff.take(gain, taken, false, false);
    EXPECT_EQ(DeckVolumeHandoff::unpack(taken).atOnceCount, 65535);
    handoff.put(-700, DeckIs::Stopped); // the count goes round to 0
    handoff.put(-200, DeckIs::Playing);
    // Taken as playing, so only the changed count can make the gain jump to -700; the later -200
    // is left as the glide's target.
    handoff.take(gain, taken, true, false);
    EXPECT_EQ(DeckVolumeHandoff::unpack(taken).atOnceCount, 0);
    EXPECT_EQ(gain.current(), DeckVolumeHandoff::gainFor(-700));
    EXPECT_EQ(gain.target(), DeckVolumeHandoff::gainFor(-200));
}
