#include "PrivateSessionBus.h"

#include <csignal>
#include <sys/prctl.h>

namespace {
constexpr int kStartTimeoutMs = 10000;
// The address is one short line; it comes in a few pieces at most.
constexpr int kMostReads = 100;
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    // A test that dies without its destructors still takes its bus with it.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_problem = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // The daemon prints its address once it listens; a line that does not come in time fails.
    for (int reads = 0; !m_daemon.canReadLine(); ++reads) {
        if (reads == kMostReads || !m_daemon.waitForReadyRead(kStartTimeoutMs)) {
            m_problem = QStringLiteral("dbus-daemon printed no address");
            return;
        }
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : m_connections) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(kStartTimeoutMs)) {
            m_daemon.kill();
            m_daemon.waitForFinished(kStartTimeoutMs);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    const QString unique = name + QStringLiteral("-") + m_address;
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}
