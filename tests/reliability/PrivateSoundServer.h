#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Asks `done` every `pollMs` until it holds, for `timeoutMs` at most; false when it never did.
bool pollUntil(const std::function<bool()> &done, int timeoutMs, int pollMs);

// A PulseAudio server of this test's own, with one null sink whose monitor can be recorded, that
// the test can kill and start again. It works as root and as a user, and never touches the
// user's own sound server, home or runtime folders.
//
// Making one points this process's sound clients at it (PULSE_SERVER and friends), whether it
// runs or not: while it is down, this process has no sound server at all.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether the server and its tools are installed.
    static bool available();

    // Starts the server and waits until it takes clients. False if it does not come up.
    bool start();
    // Ends the server as a crash would: no goodbye to its clients. The recorder goes with it.
    void kill();
    // Holds the server still (SIGSTOP), as a server that hangs, and lets it go on (SIGCONT).
    void hang();
    void resume();

    // Records the sink's monitor, as float stereo at kRate, into a file of its own; returns once
    // the recording runs at its rate (a new stream on a null sink starts late).
    bool startRecorder();
    // The level of `frequency` over the last `seconds` recorded, in dB (both channels' mean).
    double recentToneDb(double frequency, double seconds) const;
    // Everything recorded so far, interleaved stereo.
    std::vector<float> recording() const;

    QString log() const;
    // What the null sink is loaded with: among others norewinds=1, so that the sink renders each
    // frame once and drops sound written over what it has already played.
    static QString sinkArguments();

    static constexpr int kRate = 48000;

private:
    QProcessEnvironment serverEnvironment() const;
    bool takesClients() const;
    void stopRecorder();

    QTemporaryDir m_dir;
    QString m_socket;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recording;
    int m_recordings = 0;
};

// A test on a server of its own whose sink is recorded from the start; skipped where PulseAudio
// is not installed.
class PrivateServerTest : public testing::Test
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

    PrivateSoundServer server;
};
