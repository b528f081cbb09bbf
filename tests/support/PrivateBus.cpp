/*
 * Runs a dbus-daemon of its own as a test session bus. start() writes a bus config into the
 * temporary folder, launches the daemon with that config and reads the bus address the daemon
 * prints. stop() ends the daemon, and the destructor calls it.
 */
#include "PrivateBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

// QTemporaryDir replaces the XXXXXX with unique characters.
PrivateBus::PrivateBus() : m_folder(QDir::tempPath() + QStringLiteral("/tacklet-bus-XXXXXX"))
{}

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start(QString *error, const QString &folder)
{
    const QString where = folder.isEmpty() ? m_folder.path() : folder;
    const QString socket = where + QStringLiteral("/bus");
    // The socket may sit in a folder the caller gives, but the config always goes in this object's
    // own folder.
    const QString config = m_folder.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(socket)
                   .toUtf8());
    file.close();
    // The config is made readable by group and others, so a daemon running as another user can
    // read it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral("dbus-daemon"));
    m_daemon->setArguments(
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // Reads until the address line is complete or 10 s pass, and stops early when no output comes
    // within 500 ms and the daemon has exited.
    while (!line.contains('\n') && timer.elapsed() < 10000) {
        if (!m_daemon->waitForReadyRead(500) && m_daemon->state() != QProcess::Running)
            break;
        line += m_daemon->readAllStandardOutput();
    }
    m_address = QString::fromUtf8(line.trimmed());
    if (m_address.isEmpty()) {
        if (error)
            *error = QStringLiteral("dbus-daemon gave no address: ") +
                     QString::fromLocal8Bit(m_daemon->readAllStandardError());
        return false;
    }
    return true;
}

void PrivateBus::stop()
{
    // Does nothing when start() was never called or the daemon has already exited; otherwise it
    // allows 3 s after SIGTERM before killing it.
    if (!m_daemon || m_daemon->state() == QProcess::NotRunning)
        return;
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(3000)) {
        m_daemon->kill();
        m_daemon->waitForFinished(3000);
    }
}
