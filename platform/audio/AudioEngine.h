#pragma once

#include "../Deck.h"
#include "../VolumeComponent.h"
#include "AudioLibrary.h"

#include <cstdint>
#include <memory>
#include <vector>

class BackgroundWork;
class OutputVolume;
class QObject;
class QTimer;
class QWidget;
class PulseOutput;
struct EngineCore;

// The sound side of the program: makes the real decks, mixes them, applies the master level and
// plays the result through the sound server. A hand-driven engine has no output and no threads:
// the caller pulls the mix with render(), which makes tests exact and repeatable, and can stand
// in for a sound server that holds mixed sound the listener has not heard yet.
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
    // Hand-driven only: mixes the next `frames` frames as a sound server would queue them, ahead
    // of the listener, who has heard only up to hear()'s frame.
    void renderAhead(float *interleavedStereo, int frames);
    void hear(int64_t frames);
    // Hand-driven only: as the sound output does after a change, mixes again everything from the
    // first block the listener has not reached to where mixing stood. Gives the output frame it
    // starts at and fills `interleavedStereo` (resized) with the new sound.
    uint64_t remixUnheard(std::vector<float> &interleavedStereo);
    // The output frame the listener hears.
    uint64_t heardFrame() const;
    // Whether a sound server plays the mix now (not the silent clock).
    bool playingToServer() const;
    // Where the decks learn their media's lengths in the background.
    BackgroundWork &backgroundWork();

    // The rate of the device's stream: that of CD audio, which most music files have, so that
    // they reach the mix without resampling. A device running at another rate gets its conversion
    // from the sound server, as from any other player.
    static constexpr int kDeviceRate = 44100;

private:
    Output m_output;
    std::shared_ptr<EngineCore> m_core;
    std::unique_ptr<OutputVolume> m_volume;
    std::unique_ptr<PulseOutput> m_device;
    std::unique_ptr<QTimer> m_deviceCheck;
    std::unique_ptr<QObject> m_context; // scope of the queued remix
    bool m_remixPosted = false;
    uint64_t m_heard = 0; // hand-driven: what the listener has heard
};
