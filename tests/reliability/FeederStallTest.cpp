// The sound output on a sound server of the test's own, playing one deck that the test feeds by
// hand and holds up as a busy machine holds up a feeder: while the server's queue holds enough,
// the output waits for the sound rather than put silence in the middle of it; when it must play
// silence, the sound goes on from where it stopped, none of it skipped.
#include "AudioFixtures.h"
#include "Mixer.h"
#include "PrivateSoundServer.h"
#include "PulseOutput.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kRate = PrivateSoundServer::kRate;
constexpr double kToneHz = 1000;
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
        , m_tone(fixtures::sine(kToneHz, kRate, 0.5))
    {
        m_channel.setVolume(0, DeckVolumeHandoff::DeckIs::Playing);
        m_channel.requestSegment(1);
        m_channel.publishSegment(1, m_channel.ring().writeIndex());
        m_channel.setPlaying(true);
    }

    void deliver(int64_t frames)
    {
        std::vector<float> sound(2 * static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                sound[2 * static_cast<size_t>(i) + static_cast<size_t>(channel)]
                    = m_tone(m_delivered + i, channel);
            }
        }
        ASSERT_EQ(m_channel.ring().write(sound.data(), static_cast<size_t>(frames)),
            static_cast<size_t>(frames));
        m_delivered += frames;
    }
    void end() { m_channel.publishEnd(1, m_channel.ring().writeIndex()); }
    int64_t delivered() const { return m_delivered; }

private:
    DeckChannel &m_channel;
    fixtures::Signal m_tone;
    int64_t m_delivered = 0;
};

struct Sound
{
    int64_t sounding = 0; // frames from the first sound to the last, less the breaks
    std::vector<int64_t> breaks; // their lengths, in frames
};

Sound listen(const std::vector<float> &stereo)
{
    const size_t frames = stereo.size() / 2;
    const auto silent = [&](size_t i) {
        return std::abs(stereo[2 * i]) < 1e-6F && std::abs(stereo[2 * i + 1]) < 1e-6F;
    };
    size_t first = 0;
    while (first < frames && silent(first)) {
        ++first;
    }
    size_t last = frames;
    while (last > first && silent(last - 1)) {
        --last;
    }
    Sound sound;
    sound.sounding = static_cast<int64_t>(last - first);
    for (size_t i = first; i < last;) {
        size_t run = 0;
        while (i + run < last && silent(i + run)) {
            ++run;
        }
        if (run >= kBreakFrames) {
            sound.breaks.push_back(static_cast<int64_t>(run));
            sound.sounding -= static_cast<int64_t>(run);
        }
        i += std::max<size_t>(run, 1);
    }
    return sound;
}

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

class FeederStall : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateSoundServer::available()) {
            GTEST_SKIP() << "no PulseAudio server installed";
        }
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(server.startRecorder());
    }

    // Plays until the listener has heard everything delivered, and a little silence after it.
    void playToTheEnd(HandFedDeck &deck)
    {
        deck.end();
        const auto end = static_cast<uint64_t>(deck.delivered() + kRate / 2);
        EXPECT_TRUE(runUntil([&] { return mixer.heardFrame() >= end; }, 15000))
            << "heard " << mixer.heardFrame() << " of " << end;
        QThread::msleep(300); // the recorder's own latency
    }

    PrivateSoundServer server;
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
    // Longer than a stream takes to open on a quiet machine, well within what its start waits.
    QThread::msleep(PulseOutput::kStartWaitMs / 3);
    deck.deliver(kRate * 3 / 2 - kChunk);
    playToTheEnd(deck);

    const Sound sound = listen(server.recording());
    EXPECT_TRUE(sound.breaks.empty()) << sound.breaks.size() << " breaks, the first "
                                      << (sound.breaks.empty() ? 0 : sound.breaks[0]) << " frames";
    EXPECT_NEAR(sound.sounding, deck.delivered(), kRate / 100);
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
    ASSERT_TRUE(runUntil([&] { return mixer.heardFrame() >= kRate / 2; }, 10000));
    QThread::msleep(400);
    deck.deliver(kRate);
    playToTheEnd(deck);

    const Sound sound = listen(server.recording());
    EXPECT_FALSE(sound.breaks.empty()) << "the queue ran dry: silence must have been played";
    EXPECT_NEAR(sound.sounding, deck.delivered(), kRate / 100)
        << "sound delivered was skipped or played twice";
}
