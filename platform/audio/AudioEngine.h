#pragma once

#include "../Deck.h"
#include "../VolumeComponent.h"

#include <memory>

class OutputVolume;
class QTimer;
class QWidget;
class SdlOutput;
struct EngineCore;

// The sound side of the program: makes the real decks, mixes them, applies the master level and
// plays the result on the sound device. A hand-driven engine has no device and no threads: the
// caller pulls the mix with render(), which makes tests exact and repeatable.
class AudioEngine
{
public:
    enum class Output { Device, HandDriven };

    explicit AudioEngine(Output output = Output::Device, int handDrivenRate = 48000);
    ~AudioEngine();

    AudioEngine(const AudioEngine &) = delete;
    AudioEngine &operator=(const AudioEngine &) = delete;

    // At most two decks; nullptr after that. GUI thread.
    std::unique_ptr<Deck> makeDeck(QWidget *panelParent);
    VolumeComponent &volumeComponent();
    // Opens the sound device; called once, after the window is shown.
    void startOutput();
    int sampleRate() const;

    // Hand-driven only: the next `frames` stereo float frames of the mix. The decks' feeding runs
    // here, synchronously, and every playing deck's clock moves on by exactly these frames.
    void render(float *interleavedStereo, int frames);

    // The rate of the device's stream: that of CD audio, which most music files have, so that
    // they reach the mix without resampling. A device running at another rate gets its conversion
    // from the sound server, as from any other player.
    static constexpr int kDeviceRate = 44100;

private:
    Output m_output;
    std::shared_ptr<EngineCore> m_core;
    std::unique_ptr<OutputVolume> m_volume;
    std::unique_ptr<SdlOutput> m_device;
    std::unique_ptr<QTimer> m_deviceCheck;
};
