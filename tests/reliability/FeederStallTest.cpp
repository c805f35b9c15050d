// The sound output on a sound server of the test's own, playing one deck that the test feeds by
// hand and holds up as a busy machine holds up a feeder: while the server's queue holds enough,
// the output waits for the sound rather than put silence in the middle of it; when it must play
// silence, the sound goes on from where it stopped, none of it skipped.
//
// The deck's tone names each of its frames, so the recording tells which frame was heard where:
// what is judged is where the sound stops and goes on, which a busy machine cannot move, not how
// much of it came out in all (the frames mixed on the silent clock while a new stream is opened
// are never heard, and a busy machine opens it later).
#include "AudioFixtures.h"
#include "DeckChannel.h"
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
// The left channel is a sine of 48 frames to a period (1 kHz), the right one of 61 (a prime):
// the two together name a frame among 2928, whatever the level and its glide, from one frame and
// the next. A fault that skips or repeats sound would have to move it by a multiple of 2928 frames
// to go unseen, and no block of the program's is one.
constexpr int kShortPeriod = 48;
constexpr int kLongPeriod = 61;
constexpr int64_t kCycle = int64_t {kShortPeriod} * kLongPeriod;
// A fade-in from silence starts at a gain of 0, so its first frame is silence in the recording.
constexpr int64_t kFadeInSilentFrames = 1;
// A frame is named this far inside a stretch of sound, past any fade at its ends.
constexpr int64_t kInside = 2 * DeckChannel::kDeclickFrames;
// A feeder's chunk: what a deck has when its feeder is held up right after starting.
constexpr int kChunk = 4096;
// Digital silence this long inside the sound is a break; a sine is never this long at zero.
constexpr int kBreakFrames = kRate / 1000;

// The sound of one deck, fed by hand into its channel.
class HandFedDeck
{
public:
    explicit HandFedDeck(Mixer &mixer)
        : m_channel(mixer.channel(0))
    {
        m_channel.setVolume(0, DeckVolumeHandoff::DeckIs::Playing);
        m_channel.requestSegment(1);
        m_channel.publishSegment(1, m_channel.ring().writeIndex());
        m_channel.setPlaying(true);
    }

    // The sound that follows what was delivered.
    std::vector<float> next(int64_t frames) const
    {
        std::vector<float> sound(2 * static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                sound[2 * static_cast<size_t>(i) + static_cast<size_t>(channel)]
                    = toneAt(m_delivered + i, channel);
            }
        }
        return sound;
    }
    void deliver(const std::vector<float> &sound)
    {
        const size_t frames = sound.size() / 2;
        ASSERT_EQ(m_channel.ring().write(sound.data(), frames), frames);
        m_delivered += static_cast<int64_t>(frames);
    }
    void deliver(int64_t frames) { deliver(next(frames)); }
    void end() { m_channel.publishEnd(1, m_channel.ring().writeIndex()); }
    int64_t delivered() const { return m_delivered; }

private:
    static float toneAt(int64_t frame, int channel)
    {
        const int period = channel == 0 ? kShortPeriod : kLongPeriod;
        return static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * static_cast<double>(frame % period) / period));
    }

    DeckChannel &m_channel;
    int64_t m_delivered = 0;
};

// Where a sine of `period` frames to a period stands at the recording's frame i, from that frame
// and the next: whatever the level, x0 = a sin p and x1 = a sin (p + w).
int64_t phaseFrame(const std::vector<float> &stereo, size_t i, int channel, int period)
{
    const double w = 2 * std::numbers::pi / period;
    const double x0 = stereo[2 * i + static_cast<size_t>(channel)];
    const double x1 = stereo[2 * (i + 1) + static_cast<size_t>(channel)];
    const auto frame = std::llround(std::atan2(x0 * std::sin(w), x1 - x0 * std::cos(w)) / w);
    return ((frame % period) + period) % period;
}

// The deck's frame heard at the recording's frame i, among kCycle.
int64_t deckFrameAt(const std::vector<float> &stereo, size_t i)
{
    const int64_t shortPart = phaseFrame(stereo, i, 0, kShortPeriod);
    int64_t frame = phaseFrame(stereo, i, 1, kLongPeriod);
    while (frame % kShortPeriod != shortPart && frame < kCycle) {
        frame += kLongPeriod;
    }
    return frame;
}

// How far the frame `heard` is from `expected`, among the kCycle frames the tone tells apart:
// 0 where they are the same.
int64_t offBy(int64_t heard, int64_t expected)
{
    const int64_t apart = ((heard - expected) % kCycle + kCycle) % kCycle;
    return apart > kCycle / 2 ? apart - kCycle : apart;
}

// A stretch of sound between two breaks, and the deck's frames it holds.
struct Stretch
{
    size_t from = 0; // in the recording
    size_t to = 0;
    int64_t firstFrame = -1; // of the deck, among kCycle
    int64_t lastFrame = -1;
};

// The stretches of sound in a recording: digital silence this long inside it is a break.
std::vector<Stretch> listen(const std::vector<float> &stereo)
{
    const size_t frames = stereo.size() / 2;
    const auto silent = [&](size_t i) {
        return std::abs(stereo[2 * i]) < 1e-6F && std::abs(stereo[2 * i + 1]) < 1e-6F;
    };
    std::vector<Stretch> stretches;
    size_t i = 0;
    while (i < frames) {
        while (i < frames && silent(i)) {
            ++i;
        }
        if (i == frames) {
            break;
        }
        Stretch stretch {i, i};
        size_t run = 0;
        for (; i < frames && run < kBreakFrames; ++i) {
            run = silent(i) ? run + 1 : 0;
            if (run == 0) {
                stretch.to = i + 1;
            }
        }
        stretches.push_back(stretch);
    }
    for (Stretch &stretch : stretches) {
        if (stretch.to - stretch.from > 2 * kInside) {
            // Named among kCycle: a stretch whose sound began near the end of a cycle (a start
            // lost while the stream opened) names its first frame at the end of the one before.
            const auto named = [](int64_t frame) { return (frame % kCycle + kCycle) % kCycle; };
            stretch.firstFrame = named(deckFrameAt(stereo, stretch.from + kInside) - kInside);
            stretch.lastFrame = named(deckFrameAt(stereo, stretch.to - 1 - kInside) + kInside);
        }
    }
    return stretches;
}

// Every stretch plays its frames one after another, and goes on from the frame the one before
// it stopped at: no sound skipped or played twice.
void expectContinuous(const std::vector<Stretch> &stretches)
{
    for (size_t k = 0; k < stretches.size(); ++k) {
        const Stretch &stretch = stretches[k];
        ASSERT_GE(stretch.firstFrame, 0) << "stretch " << k << " is too short to name a frame";
        EXPECT_EQ(offBy(stretch.lastFrame,
                      stretch.firstFrame + static_cast<int64_t>(stretch.to - stretch.from) - 1),
            0)
            << "frames skipped (+) or repeated (-) inside stretch " << k;
        if (k > 0) {
            // The sound fades in after a break from a gain of 0: its first frame is silent.
            const int64_t off = offBy(stretch.firstFrame, stretches[k - 1].lastFrame + 1);
            EXPECT_TRUE(off == 0 || off == kFadeInSilentFrames)
                << off << " frames skipped (+) or repeated (-) over break " << k << " of "
                << stretch.from - stretches[k - 1].to << " frames";
        }
    }
}

// The frames heard in all from stretch `first` on.
int64_t heardFrom(const std::vector<Stretch> &stretches, size_t first)
{
    int64_t frames = 0;
    for (size_t k = first; k < stretches.size(); ++k) {
        frames += static_cast<int64_t>(stretches[k].to - stretches[k].from);
    }
    return frames;
}

class FeederStall : public PrivateServerTest
{
protected:
    // Plays until the listener has heard everything delivered, and a little silence after it.
    void playToTheEnd(HandFedDeck &deck)
    {
        deck.end();
        const auto end = static_cast<uint64_t>(deck.delivered() + kRate / 2);
        EXPECT_TRUE(pollUntil([&] { return mixer.heardFrame() >= end; }, 15000, 10))
            << "heard " << mixer.heardFrame() << " of " << end;
        QThread::msleep(300); // the recorder's own latency
    }

    Mixer mixer {kRate};
};

} // namespace

// A new stream asks for its whole queue at once; a feeder held up after its first chunk has only
// that much. The stream's start waits for the rest instead of playing the chunk and a break.
TEST_F(FeederStall, ANewStreamWaitsForAFeederHeldUpAfterItsFirstChunk)
{
    HandFedDeck deck(mixer);
    deck.deliver(kChunk);
    PulseOutput output(mixer, kRate);
    output.start();
    const std::vector<float> rest = deck.next(kRate * 3 / 2 - kChunk);
    // The start waits from when the stream is open, which a busy machine makes late: it opened
    // after the last look that found it closed.
    QElapsedTimer clock;
    clock.start();
    qint64 closedAtMs = 0;
    while (!output.isPlayingToServer()) {
        ASSERT_LT(clock.elapsed(), 10000) << "the stream never opened";
        closedAtMs = clock.elapsed();
        QThread::msleep(1);
    }
    // Well within what the start waits.
    QThread::msleep(PulseOutput::kStartWaitMs / 3);
    deck.deliver(rest);
    const qint64 deliveredAfterMs = clock.elapsed() - closedAtMs;
    playToTheEnd(deck);

    const std::vector<Stretch> sound = listen(server.recording());
    RecordProperty("delivered_after_open_ms", static_cast<int>(deliveredAfterMs));
    if (deliveredAfterMs >= PulseOutput::kStartWaitMs / 2) {
        // The rest came so late that the output itself, on a machine this busy, may not have
        // looked again before the start's wait was over: there is nothing to judge.
        GTEST_SKIP() << "the machine held this test's own feeder for " << deliveredAfterMs
                     << " ms of the " << PulseOutput::kStartWaitMs << " ms a stream's start waits";
    }
    ASSERT_FALSE(sound.empty()) << "nothing was heard";
    RecordProperty("first_frame_heard", static_cast<int>(sound.front().firstFrame));
    EXPECT_EQ(sound.size(), 1U) << "a break of " << sound[1].from - sound[0].to << " frames, "
                                << sound[0].to - sound[0].from << " frames into the sound";
    expectContinuous(sound);
    EXPECT_EQ(offBy(sound.back().lastFrame, deck.delivered() - 1), 0) << "the end of the sound";
}

// A feeder that falls behind for longer than the queue lasts: the server must play silence,
// and then the sound goes on from the frame where it stopped.
TEST_F(FeederStall, AFeederBehindForLongerThanTheQueueLastsLosesNoSound)
{
    HandFedDeck deck(mixer);
    deck.deliver(kRate / 2);
    PulseOutput output(mixer, kRate);
    output.start();
    // Everything delivered is mixed and most of it heard; then nothing comes for a while.
    ASSERT_TRUE(pollUntil([&] { return mixer.heardFrame() >= kRate / 2; }, 10000, 10));
    QThread::msleep(400);
    deck.deliver(kRate);
    playToTheEnd(deck);

    const std::vector<Stretch> sound = listen(server.recording());
    ASSERT_FALSE(sound.empty()) << "nothing was heard";
    RecordProperty("first_frame_heard", static_cast<int>(sound.front().firstFrame));
    ASSERT_GT(sound.size(), 1U) << "the queue ran dry: silence must have been played";
    EXPECT_EQ(offBy(sound.front().lastFrame, kRate / 2 - 1), 0) << "the sound before the break";
    expectContinuous(sound);
    EXPECT_EQ(offBy(sound.back().lastFrame, deck.delivered() - 1), 0) << "the end of the sound";
    // From the break on, every frame delivered after it is heard, once.
    EXPECT_NEAR(heardFrom(sound, 1), deck.delivered() - kRate / 2,
        kFadeInSilentFrames * static_cast<int64_t>(sound.size() - 1));
}
