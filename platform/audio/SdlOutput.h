#pragma once

#include <cstdint>

class Mixer;

// Plays the mixer through SDL2 at a fixed rate in stereo float (SDL converts for the device).
// When no device can be opened it runs SDL's dummy driver, which calls back at real time without
// a sound, so the decks keep their clock. GUI thread, apart from the callback.
//
// An open SDL device costs CPU even while it plays silence (or is paused), so the device is
// closed after a few idle seconds and opened again, in a couple of milliseconds, on the next Play.
class SdlOutput
{
public:
    SdlOutput(Mixer &mixer, int rate);
    ~SdlOutput();

    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    void start();
    // A deck is about to sound: the device must be open.
    void wake();
    // Called about once a second with whether any deck is sounding: reopens a device that has
    // gone away, now and then tries a real device again while running silent, and closes the
    // device once it has been idle for a while.
    void checkDevice(bool active);

    bool isOpen() const { return m_device != 0; }
    bool isSilent() const { return m_silent; }

    // Frames per device buffer: 23 ms at 44.1 kHz, so that Stop, a volume step and a deck starting
    // in a fade are heard at once. SDL asks the sound server for one buffer of latency, and the
    // server asks for data several times a buffer: a longer buffer would cost the audio thread
    // fewer wake-ups, but 186 ms made Stop late by a fifth of a second and put the fades'
    // glides off their beat.
    static constexpr int kBufferFrames = 1024;
    // Idle checks before the device is closed.
    static constexpr int kIdleChecksBeforeClosing = 3;

private:
    bool openWith(const char *driver);
    void open();
    void close();
    static void callback(void *userdata, uint8_t *stream, int length);

    Mixer &m_mixer;
    int m_rate;
    uint32_t m_device = 0;
    bool m_started = false;
    bool m_subsystem = false;
    bool m_silent = false;
    int m_checksWhileSilent = 0;
    int m_retryAfter = 0;
    int m_idleChecks = 0;
};
