/*
 * Runs a PulseAudio daemon with a null sink inside a temporary directory, and records that sink's
 * monitor to a file from which tests read back what was played. The constructor points the whole
 * test process at the socket there, so it has to run before the code under test connects. start()
 * comes next, then startRecorder(); the reading methods work on the recorder's file, even while it
 * grows. Ending the server ends the recorder too, so a restarted server needs startRecorder()
 * again.
 */
#include "PrivateSoundServer.h"

#include "AudioFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

const QString kSink = QStringLiteral("reliability");
constexpr int kStartTimeoutMs = 15000;
constexpr int kPollMs = 50;
constexpr int kFrameBytes = 2 * sizeof(float);

// Whole frames only: at 8 bytes a frame, a file of 20 bytes counts as 2, the half-written third
// being left out. A file that does not exist yet counts as 0.
qint64 framesIn(const QString &path)
{
    return QFileInfo(path).size() / kFrameBytes;
}

} // namespace

// The condition is tested before the time is, so one that comes true during the last sleep still
// succeeds. The wait can overrun the timeout by one poll and one call of the condition.
bool pollUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

// The socket's path is built from the directory's, so m_dir must be declared before m_socket.
PrivateSoundServer::PrivateSoundServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/velodeck-sound-XXXXXX"))
    , m_socket(m_dir.path() + QStringLiteral("/native"))
{
    for (const char *folder : {"home", "runtime"}) {
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    }
    // XDG_RUNTIME_DIR must be open to its owner alone, while mkpath leaves the mode to the umask.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString clientConfig = m_dir.path() + QStringLiteral("/client.conf");
    // A client must never start a server of its own when this one is down, nor look elsewhere.
    fixtures::writeText(
        clientConfig, QStringLiteral("autospawn = no\nenable-shm = no\nenable-memfd = no\n"));
    // start() gives the server this same path each time, so a client can find a restarted server
    // at the old address.
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_socket));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));
    qputenv("PULSE_COOKIE", QFile::encodeName(m_dir.path() + QStringLiteral("/cookie")));
    // SDL picks its driver as it would for the program, not as the caller's environment says; and
    // the machine's own sound cards stay out of it: ALSA gets a configuration without devices.
    qunsetenv("SDL_AUDIODRIVER");
    qunsetenv("AUDIODEV");
    const QString alsaConfig = m_dir.path() + QStringLiteral("/alsa.conf");
    fixtures::writeText(alsaConfig, QString());
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsaConfig));
}

PrivateSoundServer::~PrivateSoundServer()
{
    stopRecorder();
    kill();
}

bool PrivateSoundServer::available()
{
    for (const char *tool : {"pulseaudio", "pactl", "parec"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return false;
        }
    }
    return true;
}

// Starts from the process's environment, and so keeps the PULSE_ variables set in the constructor,
// by which pactl and parec find this server. The user's own configuration and desktop session are
// kept out.
QProcessEnvironment PrivateSoundServer::serverEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.path() + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

// A completed pactl query shows that the server answers, which a socket file alone would not.
bool PrivateSoundServer::takesClients() const
{
    QProcess pactl;
    pactl.setProcessEnvironment(serverEnvironment());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit
        && pactl.exitCode() == 0;
}

bool PrivateSoundServer::start()
{
    kill();
    // A killed server does not remove its socket file.
    QFile::remove(m_socket);
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(serverEnvironment());
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(
        m_dir.path() + QStringLiteral("/server.log"), QIODevice::Append);
    // Root runs it too (not as the system-wide server): anonymous clients on a socket of its own.
    m_server->start(QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"), QStringLiteral("-n"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disallow-exit"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--log-target=stderr"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                + m_socket,
            QStringLiteral("--load=module-null-sink ") + sinkArguments()});
    if (!m_server->waitForStarted(kStartTimeoutMs)) {
        return false;
    }
    // A started process may still be loading its modules; only an answered client means that it is
    // ready.
    return pollUntil([this] { return m_server->state() == QProcess::Running && takesClients(); },
        kStartTimeoutMs, kPollMs);
}

void PrivateSoundServer::kill()
{
    if (m_server) {
        // SIGKILL also ends a server stopped by hang(), where SIGTERM would stay pending until it
        // was resumed.
        m_server->kill();
        m_server->waitForFinished(5000);
        m_server.reset();
    }
    stopRecorder();
}

// A stopped process keeps its socket and connections open, so clients see a server that no longer
// answers rather than a disconnect.
void PrivateSoundServer::hang()
{
    // A process ID of 0 must not reach the system call: it would signal the test's whole process
    // group.
    if (m_server && m_server->processId() > 0) {
        ::kill(static_cast<pid_t>(m_server->processId()), SIGSTOP);
    }
}

void PrivateSoundServer::resume()
{
    if (m_server && m_server->processId() > 0) {
        ::kill(static_cast<pid_t>(m_server->processId()), SIGCONT);
    }
}

bool PrivateSoundServer::startRecorder()
{
    stopRecorder();
    // Each recorder writes a new file, so positions taken in an earlier recording do not apply to
    // this one.
    m_recording = m_dir.path() + QStringLiteral("/monitor-%1.f32").arg(++m_recordings);
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setProcessEnvironment(serverEnvironment());
    m_recorder->setStandardOutputFile(m_recording);
    m_recorder->setStandardErrorFile(
        m_dir.path() + QStringLiteral("/recorder.log"), QIODevice::Append);
    // Format and channels must agree with kFrameBytes: two 4-byte floats a frame.
    m_recorder->start(QStringLiteral("parec"),
        {QStringLiteral("-d"), kSink + QStringLiteral(".monitor"),
            QStringLiteral("--latency-msec=10"), QStringLiteral("--raw"),
            QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(kRate),
            QStringLiteral("--channels=2")});
    if (!m_recorder->waitForStarted(kStartTimeoutMs)) {
        return false;
    }
    // The null sink holds a new stream back for a second or two; then it runs at the rate.
    if (!pollUntil(
            [this] { return framesIn(m_recording) > kRate / 2; }, kStartTimeoutMs, kPollMs)) {
        return false;
    }
    const qint64 before = framesIn(m_recording);
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(500);
    // Divides by the time measured, as the sleep may overrun. Half the nominal rate falls below
    // the 0.8 bound, for example, and gets one more second to settle; the rate is not measured
    // again and does not fail the start.
    const double rate = double(framesIn(m_recording) - before) * 1000.0 / double(timer.elapsed());
    if (rate < 0.8 * kRate || rate > 1.25 * kRate) {
        QThread::msleep(1000);
    }
    return true;
}

// The file stays, so what was recorded can still be read afterwards.
void PrivateSoundServer::stopRecorder()
{
    if (m_recorder) {
        m_recorder->kill();
        m_recorder->waitForFinished(5000);
        m_recorder.reset();
    }
}

// Measures the last `seconds` of the recording; one shorter than that, or unreadable, gives the
// level of amplitude 0. The channels are averaged as amplitudes before the conversion: 0.4 and 0
// give 0.2.
double PrivateSoundServer::recentToneDb(double frequency, double seconds) const
{
    const auto frames = static_cast<qint64>(seconds * kRate);
    QFile file(m_recording);
    // Taken once, so that the seek lands on a frame boundary although the recorder goes on
    // writing.
    const qint64 available = framesIn(m_recording);
    if (available < frames || !file.open(QIODevice::ReadOnly)
        || !file.seek((available - frames) * kFrameBytes)) {
        return fixtures::toDb(0);
    }
    const QByteArray bytes = file.read(frames * kFrameBytes);
    std::vector<float> stereo(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(stereo.data(), bytes.constData(), stereo.size() * sizeof(float));
    const auto count = static_cast<size_t>(bytes.size() / kFrameBytes);
    const double left = fixtures::toneAmplitude(stereo, 0, count, 0, frequency, kRate);
    const double right = fixtures::toneAmplitude(stereo, 0, count, 1, frequency, kRate);
    return fixtures::toDb((left + right) / 2);
}

// Samples are interleaved left, right, so frame n starts at index 2n; the result is empty if the
// file cannot be opened.
std::vector<float> PrivateSoundServer::recording() const
{
    QFile file(m_recording);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.read(framesIn(m_recording) * kFrameBytes);
    std::vector<float> stereo(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(stereo.data(), bytes.constData(), stereo.size() * sizeof(float));
    return stereo;
}

// The recorder uses the same name and rate: it opens this sink's monitor, and recorded frames
// match the sink's one to one without resampling.
QString PrivateSoundServer::sinkArguments()
{
    return QStringLiteral("sink_name=%1 rate=%2 channels=2 format=float32le norewinds=1")
        .arg(kSink)
        .arg(kRate);
}

// The last 2000 bytes, which may reach back into an earlier run, since restarts append to the same
// log.
QString PrivateSoundServer::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/server.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000))
                                          : QString();
}
