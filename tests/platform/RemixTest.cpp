// The output mixes ahead of the listener and, on a change, mixes again what nobody has heard yet.
// Here a hand-driven engine stands in for the sound server: sound is mixed a second ahead, the
// listener has heard a quarter of it, and then something changes.
#include "DeckRig.h"
#include "Mixer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

using namespace fixtures;

namespace {

constexpr int kRate = 48000;
constexpr int kAhead = kRate; // mixed, as a server would hold it
constexpr int kHeard = kRate / 4; // of which the listener has heard this much
constexpr int kDeclick = DeckChannel::kDeclickFrames;

// Every frame its own value, exactly representable: where in the file a sample came from shows.
float pattern(int64_t frame, int channel)
{
    return static_cast<float>((frame % 8192) + 1) / 16384.0F + (channel == 0 ? 0.0F : 0.25F);
}

struct Change
{
    const char *name;
    std::function<void(DeckRig &)> apply;
    // The file frame the new sound starts with, or -1 for silence.
    int64_t newSource;
    // Frames from the remix's start within which the new sound must have taken over: the old
    // one's short fade, and for a new segment the rest of the block it ends in and the new one's
    // fade-in.
    int takeOverFrames;
};

float mixedAt(const std::vector<float> &mix, int64_t frame, int channel)
{
    return mix[2 * static_cast<size_t>(frame) + static_cast<size_t>(channel)];
}

} // namespace

TEST(Remix, WhatIsNotYetHeardIsMixedAgainFromTheListenersFrame)
{
    const std::vector<Change> changes = {
        {"Stop", [](DeckRig &rig) { rig.deck().Stop(); }, -1, kDeclick},
        {"a seek", [](DeckRig &rig) { rig.deck().setCurrentPosition(3.0); }, 3 * kRate,
            kDeclick + Mixer::kBlockFrames + kDeclick},
        {"the master level down to nothing",
            [](DeckRig &rig) { rig.engine.volumeComponent().SetLevel(QStringLiteral("0")); }, -1,
            Mixer::kMasterRampFrames},
        {"a new file",
            [](DeckRig &rig) {
                rig.deck().setFileName(pathFor(QStringLiteral("remix-other.wav")));
                rig.deck().Play();
            },
            4096, kDeclick + Mixer::kBlockFrames + kDeclick},
    };
    const QString track = pathFor(QStringLiteral("remix.wav"));
    ASSERT_TRUE(writeSound(track, kRate, 2, 10 * kRate, pattern));
    // The other file is the same pattern 4096 frames on, so that it can be told from the first.
    ASSERT_TRUE(writeSound(pathFor(QStringLiteral("remix-other.wav")), kRate, 2, 10 * kRate,
        [](int64_t frame, int channel) { return pattern(frame + 4096, channel); }));

    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        DeckRig rig;
        rig.deck().setFileName(track);
        rig.deck().setVolume(0);
        rig.deck().Play();
        std::vector<float> ahead(2 * static_cast<size_t>(kAhead));
        rig.engine.renderAhead(ahead.data(), kAhead);
        rig.engine.hear(kHeard);
        // The deck is where the listener is, not where mixing is.
        EXPECT_EQ(rig.engine.heardFrame(), static_cast<uint64_t>(kHeard));
        EXPECT_EQ(rig.deck().CurrentPosition(), static_cast<double>(kHeard) / kRate);

        change.apply(rig);
        std::vector<float> remix;
        const uint64_t from = rig.engine.remixUnheard(remix);
        ASSERT_GE(from, static_cast<uint64_t>(kHeard)) << "sound already heard was mixed again";
        ASSERT_LT(from, static_cast<uint64_t>(kHeard + Mixer::kBlockFrames));
        const auto frames = static_cast<int64_t>(remix.size() / 2);
        ASSERT_EQ(static_cast<int64_t>(from) + frames, kAhead) << "the queue changed its length";

        // The splice is seamless: the new mix takes up the old one's very sample.
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(mixedAt(remix, 0, channel),
                mixedAt(ahead, static_cast<int64_t>(from), channel), 0.02F);
        }
        // After the short change, only the new mix: nothing of the old one remains. A new sound
        // runs on from its first frame, wherever within the change it came in.
        const int64_t newFrom = change.takeOverFrames;
        int64_t offset = -1;
        if (change.newSource >= 0) {
            for (int64_t frame = 0; frame <= change.takeOverFrames && offset < 0; ++frame) {
                // The pattern repeats only every 8192 frames: one sample tells the offset.
                const int64_t candidate = change.newSource - frame;
                if (std::abs(mixedAt(remix, newFrom, 0) - pattern(candidate + newFrom, 0))
                    < 1e-5F) {
                    offset = candidate;
                }
            }
            ASSERT_GE(offset, change.newSource - change.takeOverFrames)
                << "the new sound had not taken over in time";
        }
        int wrong = 0;
        for (int64_t frame = newFrom; frame < frames; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                const float expected = offset < 0 ? 0.0F : pattern(offset + frame, channel);
                if (std::abs(mixedAt(remix, frame, channel) - expected) > 1e-5F) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "samples of the new mix that are not what the change asks for";
        // And the fade itself has no step larger than a declick's.
        double largest = 0;
        for (int64_t frame = 1; frame < std::min<int64_t>(frames, 2 * change.takeOverFrames);
             ++frame) {
            largest = std::max<double>(
                largest, std::abs(mixedAt(remix, frame, 0) - mixedAt(remix, frame - 1, 0)));
        }
        EXPECT_LT(largest, 0.01) << "a click at the change";
    }
}

// The end of a track comes when its last frame is heard, not when it is mixed.
TEST(Remix, TheEndComesWhenTheLastFrameIsHeard)
{
    const QString track = pathFor(QStringLiteral("remix-short.wav"));
    ASSERT_TRUE(writeSound(track, kRate, 2, kRate / 2, pattern));
    DeckRig rig;
    rig.deck().setFileName(track);
    rig.deck().Play();
    std::vector<float> ahead(2 * static_cast<size_t>(kAhead));
    rig.engine.renderAhead(ahead.data(), kAhead);
    rig.engine.hear(kRate / 2 - 1);
    EXPECT_LT(rig.deck().CurrentPosition(), rig.deck().Duration());
    EXPECT_EQ(rig.deck().CurrentPosition(), static_cast<double>(kRate / 2 - 1) / kRate);
    rig.engine.hear(1);
    EXPECT_EQ(rig.deck().CurrentPosition(), rig.deck().Duration());
}
