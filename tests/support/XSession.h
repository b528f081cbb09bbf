#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A private X server for tests: Xvfb on a free display, optionally split into
// two monitors side by side, with an optional window manager and tray host.
// Everything it starts is ended, by its own process, when it goes away.
class XSession
{
public:
    enum class Monitors { One, TwoSideBySide };
    enum class WindowManager { None, Openbox };
    enum class TrayHost { None, Trayer };

    struct Options
    {
        Monitors monitors = Monitors::TwoSideBySide;
        WindowManager windowManager = WindowManager::None;
        TrayHost trayHost = TrayHost::None;
        int width = 2560;
        int height = 800;
    };

    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool finished = false;
    };

    XSession();
    explicit XSession(Options options);
    virtual ~XSession();

    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts the server and the helpers asked for. False with a reason when any
    // of them cannot start.
    virtual bool start(QString *error = nullptr);
    virtual void stop();

    QString display() const { return m_display; }
    const Options &options() const { return m_options; }
    // The caller's environment with DISPLAY pointing at this server.
    virtual QProcessEnvironment environment() const;

    // A program started for the session's user: as it is, or wrapped to run
    // as the unprivileged user a session started by root runs its desktop as.
    virtual QStringList commandFor(const QString &program, const QStringList &arguments) const
    {
        return QStringList{program} + arguments;
    }
    // Gives a folder, with everything in it, to the session's user.
    virtual void handOver(const QString &folder) const { Q_UNUSED(folder); }

    // Runs an X client on this display and waits for it.
    Result run(const QString &program, const QStringList &arguments, int timeoutMs = 10000,
               const QByteArray &input = {}) const;
    // Runs any program with the given environment and waits for it.
    static Result runProcess(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, int timeoutMs = 10000,
                             const QByteArray &input = {});
    Result xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }
    // A real drag between two root-window positions: pressed at one, moved
    // through the middle, let go at the other. False when xdotool failed.
    bool drag(const QPoint &from, const QPoint &to) const;

    // The whole root window as the server shows it.
    virtual QImage screenshot() const;
    // The clipboard's contents for one type, empty when it has none.
    QByteArray clipboard(const QString &mimeType = QStringLiteral("image/png")) const;
    QStringList clipboardTargets() const;
    // The centre of Tacklet's icon in the tray host's panel, once it is there.
    std::optional<QPoint> trayIconCentre() const;

    // Starts a long-running X client on this display that the session ends
    // when it stops.
    QProcess *startClient(const QString &program, const QStringList &arguments);

    // Polls until the condition holds or the time is up.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs, int pollMs = 20);

protected:
    void setDisplay(const QString &display) { m_display = display; }
    static void endProcess(QProcess &process);

private:
    bool startServer(QString *error);
    bool splitMonitors(QString *error);
    bool startWindowManager(QString *error);
    bool startTrayHost(QString *error);

    Options m_options;
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};
