/*
 * Joins the decks, the mixer and an output through one shared EngineCore. With a device,
 * startOutput() puts a PulseOutput on the mixer and installs hooks in the core that wake it or
 * have it remix. Hand-driven, the caller works the same mixer, either with render() alone or with
 * renderAhead(), hear() and remixUnheard(), and m_heard records how far the listener has got.
 */
#include "AudioEngine.h"

#include "EngineCore.h"
#include "OutputVolume.h"
#include "PulseOutput.h"
#include "RealDeck.h"

#include <QTimer>
#include <algorithm>

namespace {

// Hand-driven rendering goes in blocks no larger than this, well under a ring buffer's size.
constexpr int kRenderBlock = 4096;
constexpr int kDeviceCheckMs = 1000;

} // namespace

// The rate argument counts only when hand-driven, held between 8000 and 384000; a device engine
// uses kDeviceRate.
AudioEngine::AudioEngine(Output output, int handDrivenRate)
    : m_output(output)
    , m_core(std::make_shared<EngineCore>(
          output == Output::Device ? kDeviceRate : std::clamp(handDrivenRate, 8000, 384000),
          output == Output::Device))
    , m_volume(std::make_unique<OutputVolume>(*m_core))
{ }

AudioEngine::~AudioEngine()
{
    // The output stops mixing before anything it reads can go.
    m_deviceCheck.reset();
    // The decks share the core and may keep it alive after this engine, while the hooks hold a
    // bare device pointer and `this`.
    m_core->wakeOutput = nullptr;
    m_core->remixOutput = nullptr;
    // Destroying the context drops a remix still queued, which would otherwise use the device
    // freed next.
    m_context.reset();
    m_device.reset();
}

std::unique_ptr<Deck> AudioEngine::makeDeck(QWidget *panelParent)
{
    const auto free = std::find(m_core->channelTaken.begin(), m_core->channelTaken.end(), false);
    if (free == m_core->channelTaken.end()) {
        return nullptr;
    }
    // The distance to the first free slot is the deck's channel number.
    return std::make_unique<RealDeck>(
        m_core, static_cast<int>(free - m_core->channelTaken.begin()), panelParent);
}

VolumeComponent &AudioEngine::volumeComponent()
{
    return *m_volume;
}

void AudioEngine::startOutput()
{
    if (m_output != Output::Device || m_device) {
        return;
    }
    m_device = std::make_unique<PulseOutput>(m_core->mixer, kDeviceRate);
    m_device->start();
    m_core->wakeOutput = [device = m_device.get()] { device->wake(); };
    // The commands of one event (a Next is a Stop, a load and a Play) make one remix, after them.
    m_context = std::make_unique<QObject>();
    m_core->remixOutput = [this] {
        if (m_remixPosted) {
            return;
        }
        m_remixPosted = true;
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                // Cleared before remixing, so a request made during the remix posts another.
                m_remixPosted = false;
                m_device->remix();
            },
            Qt::QueuedConnection);
    };
    // A cheap look once a second; a device that went away is opened again.
    m_deviceCheck = std::make_unique<QTimer>();
    m_deviceCheck->setInterval(kDeviceCheckMs);
    QObject::connect(m_deviceCheck.get(), &QTimer::timeout, [this] {
        const bool active = std::any_of(m_core->decks.begin(), m_core->decks.end(),
            [](const RealDeck *deck) { return deck->isPlaying(); });
        m_device->checkDevice(active);
    });
    m_deviceCheck->start();
}

int AudioEngine::sampleRate() const
{
    return m_core->mixer.outputRate();
}

void AudioEngine::render(float *interleavedStereo, int frames)
{
    if (m_output != Output::HandDriven || !interleavedStereo) {
        return;
    }
    // Heard as it is mixed, block by block, so the feeders always find room.
    for (int done = 0; done < frames;) {
        const int block = std::min(frames - done, kRenderBlock);
        renderAhead(interleavedStereo + 2 * static_cast<size_t>(done), block);
        // Uses the difference, not the block size, so frames queued earlier by renderAhead() count
        // as heard too.
        hear(static_cast<int64_t>(m_core->mixer.mixedFrames() - m_heard));
        done += block;
    }
}

void AudioEngine::hear(int64_t frames)
{
    if (m_output != Output::HandDriven || frames <= 0) {
        return;
    }
    // The listener can never be ahead of the mix.
    m_heard = std::min(m_heard + static_cast<uint64_t>(frames), m_core->mixer.mixedFrames());
    m_core->mixer.heard(m_heard, false);
}

bool AudioEngine::playingToServer() const
{
    return m_device && m_device->isPlayingToServer();
}

uint64_t AudioEngine::heardFrame() const
{
    return m_core->mixer.heardFrame();
}

uint64_t AudioEngine::remixUnheard(std::vector<float> &interleavedStereo)
{
    Mixer &mixer = m_core->mixer;
    const uint64_t mixed = mixer.mixedFrames();
    const uint64_t from = mixer.rewindPoint(m_heard);
    // Two floats per frame: from 1000 to 1500 gives 1000 floats. It is sized before the checks, so
    // an early return leaves silence or an empty buffer.
    interleavedStereo.assign(2 * static_cast<size_t>(mixed - from), 0.0F);
    if (m_output != Output::HandDriven || from >= mixed) {
        return from;
    }
    // Must come before renderAhead(), which carries on from where the mixer stands.
    mixer.rewindTo(from);
    renderAhead(interleavedStereo.data(), static_cast<int>(mixed - from));
    return from;
}

void AudioEngine::renderAhead(float *interleavedStereo, int frames)
{
    if (m_output != Output::HandDriven || !interleavedStereo) {
        return;
    }
    for (int done = 0; done < frames;) {
        // 10000 frames go as 4096, 4096 and 1808.
        const int block = std::min(frames - done, kRenderBlock);
        // Each deck is fed for the block before the mixer renders it.
        for (RealDeck *deck : m_core->decks) {
            deck->feedFor(block);
        }
        m_core->mixer.render(interleavedStereo + 2 * static_cast<size_t>(done), block);
        done += block;
    }
}

BackgroundWork &AudioEngine::backgroundWork()
{
    return m_core->background;
}
