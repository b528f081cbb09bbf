#pragma once

#include <QString>

// Starting the program at login, through an XDG autostart entry:
// <autostart folder>/<bundle identifier>.desktop, whose Exec names the
// running installation. Main thread only.
class LoginItem
{
public:
    // The item's state, numbered as the desktop-independent settings code
    // expects it.
    enum class Status {
        NotRegistered = 0,    // no entry, or one the user switched off
        Enabled = 1,          // an entry that starts an existing program
        RequiresApproval = 2, // never on X11: an autostart entry needs no approval
        NotFound = 3,         // an entry whose program is gone, or that cannot be read
    };

    struct Configuration
    {
        // $XDG_CONFIG_HOME/autostart
        QString autostartFolder;
        QString bundleIdentifier;
        // The program the entry starts: the AppImage when running from one,
        // else the running executable.
        QString program;
    };

    explicit LoginItem(Configuration configuration);

    // The running installation, with the user's autostart folder.
    static LoginItem mainApp();
    // The program a login should start, for the given environment value of
    // $APPIMAGE and the running executable.
    static QString programToStart(const QString &appImage, const QString &runningExecutable);

    QString entryPath() const;
    Status status() const;

    // Writes the entry atomically. False, with a reason, when it can't.
    bool registerItem(QString *error = nullptr);
    // Removes the entry. False, with a reason, when it stays.
    bool unregisterItem(QString *error = nullptr);

    // Where the user approves startup applications; X11 asks for no
    // approval, so there is nothing to open.
    static void openSystemSettingsLoginItems();

    // The entry's text for a program path, with the installed icon named
    // after the bundle identifier; empty when the path can't be written into
    // an entry (control characters).
    static QByteArray desktopEntry(const QString &program, const QString &bundleIdentifier);
    // The program path as one Exec argument: quoted and escaped.
    static QString quotedExecArgument(const QString &program);

private:
    bool writeEntry(const QByteArray &contents, QString *error);

    Configuration m_configuration;
};

// Turns starting at login on or off and gives the state that results. A
// failure prints "Launch at login: <reason>" on standard output; an item that
// still needs approval opens the place where the user gives it.
bool applyLaunchAtLogin(LoginItem &item, bool on);
