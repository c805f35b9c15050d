#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A session bus of the test's own (dbus-daemon --session), so a test never meets the desktop's
// players or leaves a name on the user's bus. It ends with the object.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Empty when the daemon could not be started; `problem` then says why.
    const QString &address() const { return m_address; }
    const QString &problem() const { return m_problem; }

    // A new connection of its own to the bus, under a name unique to this object.
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QString m_problem;
    QStringList m_connections;
};
