#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A D-Bus session bus of the test's own: a dbus-daemon on a socket in a
// temporary folder, open to every local user (a session that runs parts as
// another user shares it), ended when this goes away.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the daemon; false with a reason when it does not come up.
    // The folder holds the socket; empty means a temporary folder.
    bool start(QString *error = nullptr, const QString &folder = {});
    void stop();

    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};
