// Where the sound output's writes land at the sound server. A change mixed again lands on the very
// frames it was mixed for, from a mixer block at least the remix lead past the frame heard; and on
// a sink that never takes back what it has rendered (this server's null sink, norewinds=1), a Stop
// still fades out as a ramp rather than jumping to silence: sound written over what the sink has
// already played is dropped there, so a remix without its lead is heard from the middle of its
// fade.
//
// The deck plays a signal whose every frame tells which frame it is and how loud it sounds: the
// left channel is the sine, the right the cosine, of a phase that turns once in far longer than a
// test. In the recording of the sink's monitor a frame's level is the length of that pair and the
// deck frame it carries is its angle, both to a small part of a frame, whatever the level.
#include "Mixer.h"
#include "PrivateSoundServer.h"
#include "PulseOutput.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr int kRate = PrivateSoundServer::kRate;
constexpr double kAmplitude = 0.5;
constexpr double kTurnFrames = 20.0 * kRate;
// Delivered before the output starts: more than a test plays, less than a deck's ring holds.
constexpr int64_t kDelivered = kRate * 5 / 2;
// The change is made once this much has been heard: the stream runs steadily by then.
constexpr uint64_t kChangeAt = kRate;
// How far off full level a frame still counts as full, and below which one counts as silent.
constexpr double kLevelTolerance = 1e-4;
constexpr double kSilent = 1e-5;
// How far the frame a recorded frame carries may be from the one it is played at: the angle's
// precision, a small part of the one mixer block a misplaced write would be off by.
constexpr double kSlipTolerance = 0.5;
static_assert(kSlipTolerance < Mixer::kBlockFrames / 8);
constexpr uint64_t kLeadFrames = uint64_t {kRate} * PulseOutput::kRemixLeadMs / 1000;
// The listener's clock the test reads and the stream's clock the output reads agree this well:
// both follow the server's clock, the first on a straight line from its last reading.
constexpr uint64_t kClockSlack = kRate / 500;
// A change lands at most this far past its lead: the output's thread woken, and a block's rounding,
// on a machine as busy as any; well short of the queue, where a write appended to it would land.
constexpr uint64_t kLatestLanding = kRate / 10;
static_assert(kLatestLanding < uint64_t {kRate} * PulseOutput::kQueueFloorMs / 1000);
constexpr int kTakes = 3;

float phasor(int64_t frame, int channel)
{
    const double angle = 2 * std::numbers::pi * static_cast<double>(frame) / kTurnFrames;
    return static_cast<float>(kAmplitude * (channel == 0 ? std::sin(angle) : std::cos(angle)));
}

// Deck 0 fed the whole signal by hand, at full level from its first frame.
void playPhasor(Mixer &mixer)
{
    DeckChannel &channel = mixer.channel(0);
    channel.setVolume(kMaxDeckVolume, DeckVolumeHandoff::DeckIs::Stopped);
    channel.requestSegment(1);
    channel.publishSegment(1, channel.ring().writeIndex());
    std::vector<float> sound(2 * static_cast<size_t>(kDelivered));
    for (int64_t i = 0; i < kDelivered; ++i) {
        for (int side = 0; side < 2; ++side) {
            sound[2 * static_cast<size_t>(i) + static_cast<size_t>(side)] = phasor(i, side);
        }
    }
    ASSERT_EQ(channel.ring().write(sound.data(), sound.size() / 2), sound.size() / 2);
    channel.setPlaying(true);
}

// What the recording shows of the one change made.
struct Change
{
    int64_t lastFull = 0; // the recorded frame where the change begins: the last at full level
    int64_t firstSilent = 0; // the first silent one after it
    int64_t fullBefore = 0; // frames at full level before the change
    double steepestFall = 0; // the largest fall in level from one frame to the next
    bool silentAfter = true; // nothing sounds after the change, to the end of the recording
    // The mixer's frame at `lastFull`, from where the sound before the change was played: the
    // deck's first frame is the mixer's first.
    uint64_t mixerFrame = 0;
    // From a tenth of a second before the change to `checkedAfter` frames past its start: the
    // largest distance, in frames, between the deck frame a recorded frame carries and the one it
    // must, and where it was, counted from the change's start.
    double worstSlip = 0;
    int64_t worstSlipAt = 0;
};

Change findChange(const std::vector<float> &stereo, int64_t checkedAfter)
{
    const auto frames = static_cast<int64_t>(stereo.size() / 2);
    const auto left = [&](int64_t i) { return stereo[2 * static_cast<size_t>(i)]; };
    const auto right = [&](int64_t i) { return stereo[2 * static_cast<size_t>(i) + 1]; };
    const auto level = [&](int64_t i) { return std::hypot(left(i), right(i)) / kAmplitude; };
    const auto carried = [&](int64_t i) {
        return std::atan2(left(i), right(i)) * kTurnFrames / (2 * std::numbers::pi);
    };
    const auto full = [&](int64_t i) { return std::abs(level(i) - 1) < kLevelTolerance; };

    Change change;
    int64_t i = 0;
    while (i < frames && !full(i)) {
        ++i; // the silence before the stream, and the deck's fade-in
    }
    const int64_t steadyFrom = i;
    while (i < frames && full(i)) {
        ++i;
    }
    change.lastFull = i - 1;
    change.fullBefore = i - steadyFrom;
    while (i < frames && level(i) >= kSilent) {
        change.steepestFall = std::max(change.steepestFall, level(i - 1) - level(i));
        ++i;
    }
    change.firstSilent = i;
    if (i < frames) {
        change.steepestFall = std::max(change.steepestFall, level(i - 1) - level(i));
    }
    for (; i < frames; ++i) {
        change.silentAfter = change.silentAfter && level(i) < kSilent;
    }

    const int64_t reference = std::max(steadyFrom, change.lastFull - kRate / 10);
    const double offset = carried(reference) - static_cast<double>(reference);
    change.mixerFrame
        = static_cast<uint64_t>(std::llround(static_cast<double>(change.lastFull) + offset));
    const int64_t checkedUntil = change.lastFull + std::min(checkedAfter, frames);
    for (int64_t at = reference; at < std::min(checkedUntil, change.firstSilent); ++at) {
        const double slip = carried(at) - (static_cast<double>(at) + offset);
        if (std::abs(slip) > std::abs(change.worstSlip)) {
            change.worstSlip = slip;
            change.worstSlipAt = at - change.lastFull;
        }
    }
    return change;
}

class OutputPlacement : public PrivateServerTest
{
protected:
    // Plays the deck on a mixer and output of its own, makes `change` once kChangeAt has been
    // heard, and finds it in what was recorded meanwhile. On a sink without rewinds, a remix that
    // reaches the server later than its lead loses its first frames, as a late write must: an
    // output thread held up for some 10 ms while it mixes, which a machine with more work than
    // cores does now and then, cuts the ramp short. A take cut short is played again, up to
    // kTakes in all; without the lead every take is cut.
    struct Take
    {
        uint64_t heard = 0; // the frame heard when the change was asked for
        Change change;
    };
    Take playAndChange(
        const std::function<void(Mixer &)> &change, int64_t checkedAfter, int rampFrames)
    {
        Take take;
        for (int attempt = 0; attempt < kTakes; ++attempt) {
            const size_t recordedBefore = server.recording().size();
            Mixer mixer(kRate);
            playPhasor(mixer);
            PulseOutput output(mixer, kRate);
            output.start();
            EXPECT_TRUE(pollUntil([&] { return mixer.heardFrame() >= kChangeAt; }, 10000, 5))
                << "heard " << mixer.heardFrame();
            take.heard = mixer.heardFrame();
            change(mixer);
            output.remix();
            EXPECT_TRUE(
                pollUntil([&] { return mixer.heardFrame() >= take.heard + kRate / 2; }, 10000, 5));
            QThread::msleep(300); // the recorder's own latency
            const std::vector<float> recording = server.recording();
            take.change = findChange(
                std::vector<float>(recording.begin() + static_cast<std::ptrdiff_t>(recordedBefore),
                    recording.end()),
                checkedAfter);
            if (take.change.firstSilent - take.change.lastFull == rampFrames) {
                break;
            }
        }
        return take;
    }

    void expectLandedAfterItsLead(const Change &change, uint64_t heard)
    {
        EXPECT_GE(change.mixerFrame + kClockSlack, heard + kLeadFrames)
            << "the change landed " << static_cast<int64_t>(change.mixerFrame - heard)
            << " frames past the frame heard when it was made, short of the remix lead";
        EXPECT_LE(change.mixerFrame, heard + kLeadFrames + kLatestLanding)
            << "the change landed " << static_cast<int64_t>(change.mixerFrame - heard)
            << " frames past the frame heard when it was made";
    }

    void expectRamp(const Change &change, int rampFrames)
    {
        ASSERT_GE(change.fullBefore, kRate / 10) << "the sound before the change is too short";
        EXPECT_EQ(change.firstSilent - change.lastFull, rampFrames)
            << "the level fell from full to silence in this many frames, not in a ramp's";
        EXPECT_LE(change.steepestFall, (1 + 1e-3) / rampFrames)
            << "the level jumped where it should ramp down by 1/" << rampFrames << " a frame";
        EXPECT_TRUE(change.silentAfter) << "sound after the change had faded out";
    }
};

} // namespace

// The master level set to 0: the new mix lands where the output spliced it, each frame of it on
// the frame it was mixed for, and it ramps down from the splice.
TEST_F(OutputPlacement, AMasterLevelChangeLandsOnTheFramesItWasMixedFor)
{
    const auto [heard, change] = playAndChange(
        [](Mixer &mixer) { mixer.setMasterLevel(0); }, kRate, Mixer::kMasterRampFrames);
    EXPECT_LE(std::abs(change.worstSlip), kSlipTolerance)
        << "the sound " << change.worstSlipAt << " frames from the change carries a frame "
        << change.worstSlip << " frames off the one it is played at";
    expectRamp(change, Mixer::kMasterRampFrames);
    expectLandedAfterItsLead(change, heard);
}

// Stop on a sink that drops what is written over sound it has already played: the deck's fade-out
// must have been written ahead of that, and is heard whole.
TEST_F(OutputPlacement, AStopOnASinkWithoutRewindsFadesOutAsARamp)
{
    ASSERT_TRUE(PrivateSoundServer::sinkArguments().contains(QStringLiteral("norewinds=1")));
    // Only the fade's first mixer block is checked for the frames it carries: where the Stop
    // lands is this test's matter, not the sound inside a fade longer than a block.
    const auto [heard, change]
        = playAndChange([](Mixer &mixer) { mixer.channel(0).setPlaying(false); },
            Mixer::kBlockFrames, DeckChannel::kDeclickFrames);
    EXPECT_LE(std::abs(change.worstSlip), kSlipTolerance)
        << "the sound " << change.worstSlipAt << " frames from the Stop carries a frame "
        << change.worstSlip << " frames off the one it is played at";
    expectRamp(change, DeckChannel::kDeclickFrames);
    expectLandedAfterItsLead(change, heard);
}
