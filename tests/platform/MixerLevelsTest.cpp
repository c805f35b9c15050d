#include "DeckRig.h"
#include "Mixer.h"
#include "OutputVolume.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace fixtures;

namespace {

constexpr double kToneA = 440; // deck 1, a 44.1 kHz file: resampled on the way
constexpr double kToneB = 1000; // deck 2, a 48 kHz file
constexpr double kAmplitude = 0.5;

double levelDb(int fader)
{
    return (fader - 40) * 100 / 100.0;
}

// The mean amplitude over one second of a glide from a to b dB, linear in dB.
double meanGlideDb(double a, double b)
{
    if (a == b) {
        return a;
    }
    const double k = std::numbers::ln10 / 20;
    return toDb((std::exp(k * b) - std::exp(k * a)) / (k * (b - a)));
}

struct FaderStep
{
    int deckA;
    int deckB;
};

} // namespace

// Two tones at different pitches on the two decks, the faders stepped once a second as the
// auto-mix steps them in a cross-fade: in every rendered second each tone's level is the mean of a
// one-second glide in dB from the last value to the new one.
TEST(MixerLevels, FaderStepsBecomeOneContinuousFadePerDeck)
{
    const QString a = pathFor(QStringLiteral("tone-a.wav"));
    const QString b = pathFor(QStringLiteral("tone-b.wav"));
    ASSERT_TRUE(writeSound(a, 44100, 2, 25 * 44100, sine(kToneA, 44100, kAmplitude)));
    ASSERT_TRUE(writeSound(b, 48000, 2, 25 * 48000, sine(kToneB, 48000, kAmplitude)));
    DeckRig rig(2);
    Deck &deckA = rig.deck(0);
    Deck &deckB = rig.deck(1);
    deckA.setFileName(a);
    deckB.setFileName(b);

    std::vector<FaderStep> steps {{40, 0}};
    for (int v = 4; v <= 40; v += 4) {
        steps.push_back({40, v}); // the incoming deck comes up first...
    }
    for (int v = 36; v >= 0; v -= 4) {
        steps.push_back({v, 40}); // ...then the outgoing one goes down
    }
    steps.push_back({0, 40});

    deckA.setVolume((steps[0].deckA - 40) * 100);
    deckB.setVolume((steps[0].deckB - 40) * 100);
    deckA.Play();
    deckB.Play();
    FaderStep previous = steps[0];
    for (size_t second = 0; second < steps.size(); ++second) {
        SCOPED_TRACE(second);
        const FaderStep now = steps[second];
        deckA.setVolume((now.deckA - 40) * 100);
        deckB.setVolume((now.deckB - 40) * 100);
        const std::vector<float> out = rig.render(48000);
        for (int channel = 0; channel < 2; ++channel) {
            const double measuredA = toDb(toneAmplitude(out, 0, 48000, channel, kToneA, 48000));
            const double measuredB = toDb(toneAmplitude(out, 0, 48000, channel, kToneB, 48000));
            EXPECT_NEAR(measuredA - toDb(kAmplitude),
                meanGlideDb(levelDb(previous.deckA), levelDb(now.deckA)), 0.05);
            EXPECT_NEAR(measuredB - toDb(kAmplitude),
                meanGlideDb(levelDb(previous.deckB), levelDb(now.deckB)), 0.05);
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
        previous = now;
    }
}

TEST(MixerLevels, MasterLevelScalesTheWholeOutputFromTheNextBuffer)
{
    const QString b = pathFor(QStringLiteral("master.wav"));
    ASSERT_TRUE(writeSound(b, 48000, 2, 3 * 48000, sine(kToneB, 48000, kAmplitude)));
    DeckRig rig;
    rig.deck().setFileName(b);
    rig.deck().setVolume(0);
    rig.deck().Play();
    rig.render(4800);
    rig.engine.volumeComponent().SetLevel(QStringLiteral("13000"));
    const std::vector<float> ramp = rig.render(Mixer::kMasterRampFrames);
    const std::vector<float> out = rig.render(48000);
    EXPECT_NEAR(
        toDb(toneAmplitude(out, 0, 48000, 0, kToneB, 48000)) - toDb(kAmplitude), -14.0, 0.06);
    EXPECT_NEAR(
        toDb(toneAmplitude(out, 0, 48000, 1, kToneB, 48000)) - toDb(kAmplitude), -14.0, 0.06);
    // A short ramp, not a jump: no step larger than the tone's own plus the ramp's.
    double largest = 0;
    for (size_t i = 1; i < ramp.size() / 2; ++i) {
        largest = std::max<double>(largest, std::abs(ramp[2 * i] - ramp[2 * (i - 1)]));
    }
    const double toneStep = kAmplitude * 2 * std::numbers::pi * kToneB / 48000;
    EXPECT_LT(largest, toneStep + kAmplitude / Mixer::kMasterRampFrames);

    // Text that is no plain decimal number leaves the level where it is.
    rig.engine.volumeComponent().SetLevel(QStringLiteral("loud"));
    const std::vector<float> kept = rig.render(48000);
    EXPECT_NEAR(
        toDb(toneAmplitude(kept, 0, 48000, 0, kToneB, 48000)) - toDb(kAmplitude), -14.0, 0.06);
    rig.engine.volumeComponent().SetLevel(QStringLiteral("0"));
    rig.render(Mixer::kMasterRampFrames);
    const std::vector<float> silent = rig.render(4800);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0.0F; }));
}

TEST(MixerLevels, MasterLevelTextIsAPlainDecimalNumber)
{
    struct Case
    {
        const char *text;
        double level; // -1: not a level
    };
    constexpr Case cases[] = {{"13000", 13000}, {"0", 0}, {"65535", 65535}, {"6500.5", 6500.5},
        {"007", 7}, {"99999999", 99999999}, {"", -1}, {" 100", -1}, {"100 ", -1}, {"-5", -1},
        {"+5", -1}, {"1e4", -1}, {"12,5", -1}, {".5", -1}, {"5.", -1}, {"0x10", -1}, {"abc", -1},
        {"١٢", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> parsed = OutputVolume::parseLevel(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.level >= 0);
        if (parsed) {
            EXPECT_EQ(*parsed, c.level);
        }
    }
}
