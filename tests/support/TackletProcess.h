#pragma once

#include "support/XSession.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The real tacklet program running on a test X session, with a home and XDG
// folders of its own.
class TackletProcess
{
public:
    // Whether the home starts as one where the first-run guide was finished.
    // Most tests want the desktop free of the guide window; a test of the
    // guide itself starts from a home that has never run Tacklet.
    enum class Home { GuideSeen, Fresh };

    explicit TackletProcess(XSession &session, Home home = Home::GuideSeen);
    ~TackletProcess();

    TackletProcess(const TackletProcess &) = delete;
    TackletProcess &operator=(const TackletProcess &) = delete;

    // Extra environment for the next start (QT_SCREEN_SCALE_FACTORS, …).
    void setEnvironmentValue(const QString &name, const QString &value);
    QProcessEnvironment environment() const;

    // Stores the preferences of someone who has been through the first-run
    // guide, so that (where a tray host runs) the launch opens no window.
    bool markGuideSeen();

    bool start(const QStringList &arguments = {});
    // Ends the program with SIGTERM (then SIGKILL after a grace period).
    // Its exit code when it quit by itself on the signal, else -1.
    int stop();
    bool isRunning() const;
    qint64 processId() const;
    // Waits for the program to end by itself; its exit code, or -1.
    int waitForExit(int timeoutMs);

    // Runs a second, short-lived tacklet with the same home and waits for it.
    XSession::Result runAnother(const QStringList &arguments, int timeoutMs = 10000) const;

    QString home() const { return m_home.path(); }
    QString applicationSupportFolder() const;
    QString configFolder() const;
    QString logPath() const { return applicationSupportFolder() + QStringLiteral("/tacklet.log"); }
    QString logText() const;
    bool waitForLog(const QString &text, int timeoutMs = 10000) const;

    QString standardOutput();

private:
    XSession &m_session;
    QTemporaryDir m_home;
    QProcessEnvironment m_extra;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};
