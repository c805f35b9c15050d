#include "SdlOutput.h"

#include "Mixer.h"

#include <SDL.h>
#include <algorithm>

namespace {

// While running silent, a real device is tried again after this many checks, then after twice as
// many, up to a minute: each failed try costs a little and may print a driver's complaint.
constexpr int kFirstRetry = 5;
constexpr int kLongestRetry = 60;

} // namespace

SdlOutput::SdlOutput(Mixer &mixer, int rate)
    : m_mixer(mixer)
    , m_rate(rate)
{ }

SdlOutput::~SdlOutput()
{
    close();
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Runs on the audio thread.
void SdlOutput::callback(void *userdata, uint8_t *stream, int length)
{
    auto *self = static_cast<SdlOutput *>(userdata);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    self->m_mixer.render(reinterpret_cast<float *>(stream), frames);
}

void SdlOutput::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // The program's own handlers (Qt's) stay in charge of Ctrl+C and friends.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (m_subsystem) {
        SDL_AudioQuit(); // driver chosen per open attempt below
    }
    open();
}

void SdlOutput::wake()
{
    m_idleChecks = 0;
    if (m_started && m_device == 0) {
        open();
    }
}

bool SdlOutput::openWith(const char *driver)
{
    SDL_AudioQuit();
    if (SDL_AudioInit(driver) != 0) {
        return false;
    }
    SDL_AudioSpec wanted {};
    wanted.freq = m_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kBufferFrames;
    wanted.callback = &SdlOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained {};
    // No changes allowed: SDL converts to whatever the device takes, so the mix keeps its rate.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0) {
        SDL_AudioQuit();
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

// SDL does not fall back to its dummy driver by itself when the real one fails to open.
void SdlOutput::open()
{
    const bool wasSilent = m_silent;
    m_silent = false;
    if (openWith(nullptr)) {
        return;
    }
    m_retryAfter = wasSilent ? std::min(m_retryAfter * 2, kLongestRetry) : kFirstRetry;
    m_silent = openWith("dummy");
    m_checksWhileSilent = 0;
}

void SdlOutput::close()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    SDL_AudioQuit();
}

void SdlOutput::checkDevice(bool active)
{
    if (!m_started) {
        return;
    }
    m_idleChecks = active ? 0 : m_idleChecks + 1;
    if (m_device == 0) {
        if (active) {
            open(); // closed while idle, or could not be opened at all
        }
        return;
    }
    if (m_idleChecks >= kIdleChecksBeforeClosing) {
        close();
        return;
    }
    const bool lost = SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
    const bool retry = m_silent && ++m_checksWhileSilent >= m_retryAfter;
    if (lost || retry) {
        close();
        open();
    }
}
