#include "LevelRamps.h"

#include "DeckRig.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

constexpr float kLeft = 0.5F;
constexpr float kRight = -0.25F;
constexpr int kSettle = 2000; // past the declick at the start

QString dcWav()
{
    QString path = pathFor(QStringLiteral("dc.wav"));
    writeSound(path, 48000, 2, 5 * 48000, [](int64_t, int c) { return c == 0 ? kLeft : kRight; });
    return path;
}

// Renders `frames` frames in pieces of `piece` frames, as a sound device with odd buffers would.
std::vector<float> renderInPieces(DeckRig &rig, int64_t frames, int piece)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int64_t done = 0; done < frames; done += piece) {
        const int count = static_cast<int>(std::min<int64_t>(piece, frames - done));
        rig.engine.render(out.data() + 2 * done, count);
    }
    return out;
}

struct Steps
{
    double largest = 0;
    bool channelsAlike = true;
    bool monotonic = true;
};

Steps measure(const std::vector<float> &out, bool rising)
{
    Steps steps;
    for (size_t frame = 0; frame < out.size() / 2; ++frame) {
        steps.channelsAlike
            = steps.channelsAlike && out[2 * frame + 1] == out[2 * frame] * (kRight / kLeft);
        if (frame > 0) {
            const double step = out[2 * frame] - out[2 * (frame - 1)];
            steps.largest = std::max(steps.largest, std::abs(step));
            steps.monotonic = steps.monotonic && (rising ? step >= 0 : step <= 0);
        }
    }
    return steps;
}

// One frame's step of a 40 dB glide over a second, at its loud end.
const double kLargestGlideStep = kLeft * (std::pow(10.0, 2.0 / 48000) - 1);

} // namespace

TEST(DecibelRamp, GlidesLinearlyInDecibelsAndLandsExactlyOnTarget)
{
    DecibelRamp ramp(1000, 0.01);
    ramp.glideTo(1.0);
    std::vector<double> gains;
    for (int i = 0; i <= 1000; ++i) {
        gains.push_back(ramp.next());
    }
    EXPECT_EQ(gains.front(), 0.01);
    EXPECT_EQ(gains.back(), 1.0);
    EXPECT_FALSE(ramp.gliding());
    for (int i : {100, 250, 500, 999}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(20 * std::log10(gains[static_cast<size_t>(i)]), -40 + 40.0 * i / 1000, 1e-9);
    }
}

TEST(DecibelRamp, ANewTargetStartsFromWhereTheLevelIs)
{
    DecibelRamp ramp(1000, 1.0);
    ramp.glideTo(0.01);
    for (int i = 0; i < 500; ++i) {
        ramp.next();
    }
    const double halfway = ramp.current();
    EXPECT_NEAR(20 * std::log10(halfway), -20, 1e-9);
    ramp.glideTo(1.0);
    EXPECT_EQ(ramp.next(), halfway);
    for (int i = 0; i < 499; ++i) {
        ramp.next();
    }
    EXPECT_NEAR(20 * std::log10(ramp.current()), -10, 1e-9);
}

class GainRampPieces : public testing::TestWithParam<int>
{ };

// However the output cuts its buffers, a deck's glide is one smooth curve: the largest step between
// samples is the glide's own, both channels move alike, and the target is reached exactly one
// second after the new volume arrived.
TEST_P(GainRampPieces, AGlideIsSmoothAndExactWhateverTheBufferSize)
{
    const int piece = GetParam();
    DeckRig rig;
    rig.deck().setFileName(dcWav());
    rig.deck().setVolume(-4000);
    rig.deck().Play();
    const std::vector<float> before = renderInPieces(rig, kSettle, piece);
    EXPECT_FLOAT_EQ(before[before.size() - 2] / kLeft, 0.01F); // set while stopped: at once

    rig.deck().setVolume(0);
    const std::vector<float> up = renderInPieces(rig, 48000 + 1000, piece);
    const Steps rising = measure(up, true);
    EXPECT_LE(rising.largest, kLargestGlideStep * 1.001);
    EXPECT_TRUE(rising.channelsAlike);
    EXPECT_TRUE(rising.monotonic);
    EXPECT_FLOAT_EQ(up[0] / kLeft, 0.01F);
    EXPECT_LT(up[2 * 47999], kLeft);
    EXPECT_EQ(up[2 * 48000], kLeft);
    EXPECT_EQ(up.back(), kRight);
    EXPECT_NEAR(toDb(up[2 * 24000] / kLeft), -20, 0.01);

    // Back down, cut short halfway by a new value: it turns where it is, without a jump, and
    // glides from there to the new value.
    rig.deck().setVolume(-4000);
    std::vector<float> turn = renderInPieces(rig, 24000, piece);
    EXPECT_NEAR(toDb(turn[turn.size() - 2] / kLeft), -20, 0.01);
    rig.deck().setVolume(-1000);
    const std::vector<float> level = renderInPieces(rig, 48000, piece);
    turn.insert(turn.end(), level.begin(), level.end());
    const Steps turning = measure(turn, false);
    EXPECT_LE(turning.largest, kLargestGlideStep * 1.001);
    EXPECT_TRUE(turning.channelsAlike);
    EXPECT_NEAR(toDb(turn[turn.size() - 2] / kLeft), -10, 0.01);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, GainRampPieces, testing::Values(1, 63, 64, 65, 1025));

TEST(GainRamp, AStoppedDeckTakesANewVolumeAtOnce)
{
    DeckRig rig;
    rig.deck().setFileName(dcWav());
    rig.deck().setVolume(0);
    rig.deck().Play();
    rig.render(kSettle);
    rig.deck().setVolume(-4000); // starts a glide down...
    rig.render(4800);
    rig.deck().Stop(); // ...which the stop completes
    rig.render(4800);
    rig.deck().Play();
    std::vector<float> out = rig.render(kSettle);
    EXPECT_FLOAT_EQ(out[out.size() - 2] / kLeft, 0.01F);

    rig.deck().Stop();
    rig.render(4800);
    rig.deck().setVolume(-1000);
    rig.deck().Play();
    out = rig.render(kSettle);
    EXPECT_FLOAT_EQ(out[out.size() - 2] / kLeft, static_cast<float>(std::pow(10.0, -0.5)));
}

TEST(GainRamp, StartAndStopAreDeclickedWithoutMovingThePosition)
{
    DeckRig rig;
    rig.deck().setFileName(dcWav());
    rig.deck().setVolume(0);
    rig.deck().Play();
    const std::vector<float> start = rig.render(kSettle);
    EXPECT_LE(measure(start, true).largest, kLeft / DeckChannel::kDeclickFrames * 1.001);
    rig.deck().Stop();
    const double stoppedAt = rig.deck().CurrentPosition();
    const std::vector<float> stop = rig.render(kSettle);
    EXPECT_LE(measure(stop, false).largest, kLeft / DeckChannel::kDeclickFrames * 1.001);
    EXPECT_EQ(stop[2 * DeckChannel::kDeclickFrames], 0.0F);
    EXPECT_EQ(rig.deck().CurrentPosition(), stoppedAt);
}
