#pragma once

#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A Wayland desktop for tests: sway on its headless backend with XWayland,
// on a private D-Bus session bus with xdg-desktop-portal and
// xdg-desktop-portal-wlr (and PipeWire, which that portal needs to start).
// The output shows the given picture as its background. X clients (the
// program under test, xdotool, xclip) use XWayland through DISPLAY; the
// portal answers on the private bus.
//
// sway refuses to run as root: a test run by root runs the whole desktop,
// and the program under test, as the unprivileged user "nobody", and lets
// root's own X clients in.
class WaylandSession : public XSession
{
public:
    struct Setup
    {
        int width = 1280;
        int height = 800;
        QImage background;
        // Stores the portal's screenshot grant for unsandboxed programs, as a
        // user who allowed screenshots once has it.
        bool screenshotsGranted = true;
        // The output's scale: XWayland then shows width / scale by height /
        // scale, and the background covers the output pixel for pixel.
        int scale = 1;
        // What the wlroots portal answers when a program asks to cast the
        // screen: the output, without a chooser (as a user who picks it), or
        // nothing (as a user who cancels the chooser).
        enum class ScreenCast { Shared, Refused };
        ScreenCast screenCast = ScreenCast::Shared;
    };

    explicit WaylandSession(Setup setup);
    ~WaylandSession() override;

    bool start(QString *error = nullptr) override;
    void stop() override;
    QProcessEnvironment environment() const override;
    QStringList commandFor(const QString &program, const QStringList &arguments) const override;
    void handOver(const QString &folder) const override;
    // The output as the compositor shows it (grim).
    QImage screenshot() const override;

    // Runs a sway command (swaymsg); true when sway took it.
    bool swaymsg(const QString &command) const;
    // Replaces the background picture with one colour (through swaymsg).
    bool setBackgroundColor(const QColor &color) const;

    // What xdg-desktop-portal-wlr has logged so far.
    QString screenCastPortalLog() const;

    QString busAddress() const { return m_bus.address(); }
    QString waylandSocket() const { return m_waylandSocket; }
    // Whether this machine has what the session needs.
    static bool toolsInstalled(QString *missing = nullptr);

private:
    QProcessEnvironment desktopEnvironment() const;
    QProcess *startDesktopProcess(const QString &program, const QStringList &arguments, const QString &logName);
    bool waitForBusName(const QString &name, int timeoutMs) const;
    bool writeConfiguration(QString *error);

    Setup m_setup;
    QTemporaryDir m_folder;
    QString m_runtime;
    QString m_home;
    QString m_waylandSocket;
    PrivateBus m_bus;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    bool m_asNobody = false;
};
