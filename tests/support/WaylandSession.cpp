/*
 * Brings up and tears down a headless sway desktop for tests, with XWayland, PipeWire, WirePlumber
 * and the xdg-desktop-portal services, all under one temporary folder and a private bus. start
 * checks the tools, writes sway's and the portals' configuration, starts the bus, then starts each
 * program with startDesktopProcess and waits for its socket, display or bus name before the next.
 * When the test runs as root, commandFor wraps every desktop program in setpriv as the desktop
 * user and handOver gives that user the files. Every started process is kept in m_processes, and
 * stop ends them newest first.
 */
#include "WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looked up by name when root must hand the desktop to another user.
constexpr char desktopUser[] = "nobody";

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

std::pair<uid_t, gid_t> desktopUserIds()
{
    if (const passwd *entry = getpwnam(desktopUser))
        return {entry->pw_uid, entry->pw_gid};
    // Fixed ids used when the system has no entry for that name.
    return {65534, 65534};
}

} // namespace

WaylandSession::WaylandSession(Setup setup)
    : XSession(Options{Monitors::One, WindowManager::None, TrayHost::None, setup.width, setup.height})
    , m_setup(std::move(setup))
    , m_folder(QStringLiteral("/tmp/tacklet-wayland-XXXXXX"))
{
    // Decided once: only a root test process moves the desktop to the other user.
    m_asNobody = geteuid() == 0;
}

WaylandSession::~WaylandSession()
{
    stop();
}

bool WaylandSession::toolsInstalled(QString *missing)
{
    // Every missing tool is collected rather than stopping at the first, so one message names them
    // all, joined with ", ".
    QStringList absent;
    for (const char *tool :
         {"sway", "Xwayland", "grim", "swaybg", "dbus-daemon", "pipewire", "wireplumber", "setpriv", "xhost"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            absent << QString::fromLatin1(tool);
    }
    // These are checked as paths because they are not looked up on PATH.
    for (const char *file : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
                             "/usr/libexec/xdg-permission-store", "/usr/share/xdg-desktop-portal/portals/wlr.portal"}) {
        if (!QFile::exists(QString::fromLatin1(file)))
            absent << QString::fromLatin1(file);
    }
    if (missing)
        *missing = absent.join(QStringLiteral(", "));
    return absent.isEmpty();
}

QStringList WaylandSession::commandFor(const QString &program, const QStringList &arguments) const
{
    // Without root the program runs as it is.
    if (!m_asNobody)
        return QStringList{program} + arguments;
    const auto [uid, gid] = desktopUserIds();
    // Example: with ids 65534 the result is setpriv --reuid=65534 --regid=65534 --clear-groups
    // program followed by its arguments, which drops root's supplementary groups as well.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                       QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"), program} +
           arguments;
}

void WaylandSession::handOver(const QString &folder) const
{
    // Nothing to hand over when the desktop runs as the test's own user.
    if (!m_asNobody)
        return;
    const auto [uid, gid] = desktopUserIds();
    // The folders above it (the test's private temporary folder) must let
    // that user pass through.
    for (QDir up = QFileInfo(folder).absoluteDir(); !up.isRoot(); up.cdUp()) {
        struct stat info
        {
        };
        const QByteArray path = QFile::encodeName(up.absolutePath());
        // Only folders that lack other-execute are changed, and only that bit is added; the 07777
        // mask keeps the other permission bits as they were.
        if (::stat(path.constData(), &info) == 0 && !(info.st_mode & S_IXOTH))
            ::chmod(path.constData(), (info.st_mode & 07777) | S_IXOTH);
    }
    const QByteArray top = QFile::encodeName(folder);
    // If the folder itself cannot be given away, its contents are not tried either.
    if (::lchown(top.constData(), uid, gid) != 0)
        return;
    // Hidden and system entries are included so sockets and dot-folders change owner too; lchown
    // changes a symbolic link itself rather than its target.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        // Failures on single entries are ignored.
        [[maybe_unused]] const int ignored = ::lchown(path.constData(), uid, gid);
    }
}

QProcessEnvironment WaylandSession::desktopEnvironment() const
{
    // Starts from the runner's environment but removes display and test variables, so desktop
    // programs see only the session set up here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TACKLET_TEST_HOST"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("HOME"), m_home);
    // The desktop's config, data and cache folders live under its own home, where
    // writeConfiguration puts the wlroots portal's config.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // These make wlroots run without a real screen, GPU or input devices.
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    // The portal reads its .portal files from here, where writeConfiguration puts the copied
    // wlr.portal and tacklet-test.portal.
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_folder.path() + QStringLiteral("/portals"));
    // Both displays are added only once start has found them, so sway itself starts without them
    // and programs started later get them.
    if (!m_waylandSocket.isEmpty())
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    if (!display().isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display());
    return env;
}

QProcessEnvironment WaylandSession::environment() const
{
    // Used by the program under test and root's X clients: unlike desktopEnvironment it keeps the
    // runner's HOME and XDG folders and only points at this session's displays and bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    return env;
}

QProcess *WaylandSession::startDesktopProcess(const QString &program, const QStringList &arguments,
                                              const QString &logName)
{
    auto process = std::make_unique<QProcess>();
    // The desktop environment is read at each start, so programs started after sway see
    // WAYLAND_DISPLAY and DISPLAY.
    process->setProcessEnvironment(desktopEnvironment());
    const QStringList command = commandFor(program, arguments);
    process->setProgram(command.constFirst());
    process->setArguments(command.mid(1));
    process->setWorkingDirectory(m_home);
    // Standard output and error share one log per program in the session folder, which start keeps
    // on some failures for reading.
    process->setStandardOutputFile(m_folder.path() + u'/' + logName);
    process->setStandardErrorFile(m_folder.path() + u'/' + logName);
    process->start();
    // The result is not checked here; callers wait for a socket or bus name instead.
    process->waitForStarted(5000);
    // The session owns the process; the returned pointer stays valid until stop clears the list.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool WaylandSession::writeConfiguration(QString *error)
{
    const QString folder = m_folder.path();
    m_runtime = folder + QStringLiteral("/runtime");
    m_home = folder + QStringLiteral("/home");
    QDir().mkpath(m_runtime);
    QDir().mkpath(m_home);
    // After these folders exist, the runtime folder is limited to its owner and the session folder
    // opened for reading and entry to everyone, so the desktop user can reach it once handOver
    // gives the files away.
    QDir().mkpath(folder + QStringLiteral("/portals"));
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    const QString background = folder + QStringLiteral("/background.png");
    // A null background picture counts as a failure, like a failed save.
    if (m_setup.background.isNull() || !m_setup.background.save(background, "PNG")) {
        setError(error, QStringLiteral("cannot write the background picture"));
        return false;
    }
    QFile config(folder + QStringLiteral("/sway.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write the sway configuration"));
        return false;
    }
    // xwayland force starts XWayland with sway. .arg(background, folder) fills %3 and %4 together,
    // then scale fills %5 and the fill mode %6; for 1280x800 at scale 2 the output line reads
    // output HEADLESS-1 resolution 1280x800 position 0 0 scale 2 bg <folder>/background.png
    // stretch #000000. The exec line writes DISPLAY to a temporary file and renames it, so start
    // never reads a half-written display file.
    config.write(QStringLiteral("xwayland force\n"
                                "default_border none\n"
                                "output HEADLESS-1 resolution %1x%2 position 0 0 scale %5 bg %3 %6 #000000\n"
                                "exec sh -c 'echo \"$DISPLAY\" > %4/display.tmp && mv %4/display.tmp %4/display'\n")
                     .arg(m_setup.width)
                     .arg(m_setup.height)
                     .arg(background, folder)
                     .arg(m_setup.scale)
                     .arg(m_setup.scale == 1 ? QStringLiteral("center") : QStringLiteral("stretch"))
                     .toUtf8());
    config.close();

    // The portal finds its back ends in this folder: the wlroots one for
    // screenshots, and a stand-in for the access dialog this portal version
    // insists on (the stored grant means it is never shown).
    QFile::copy(QStringLiteral("/usr/share/xdg-desktop-portal/portals/wlr.portal"),
                folder + QStringLiteral("/portals/wlr.portal"));
    // The wlroots portal casts the output without asking, or refuses.
    QDir().mkpath(m_home + QStringLiteral("/.config/xdg-desktop-portal-wlr"));
    QFile cast(m_home + QStringLiteral("/.config/xdg-desktop-portal-wlr/config"));
    if (!cast.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write the screen cast portal's configuration"));
        return false;
    }
    // Shared names the headless output, so no chooser runs; Refused runs true as the chooser,
    // which prints no choice.
    cast.write(m_setup.screenCast == Setup::ScreenCast::Shared
                   ? "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n"
                   : "[screencast]\nchooser_type=simple\nchooser_cmd=true\n");
    cast.close();
    // Declares the Access interface under the given bus name for desktops named sway, the name
    // desktopEnvironment puts in XDG_CURRENT_DESKTOP.
    QFile access(folder + QStringLiteral("/portals/tacklet-test.portal"));
    if (!access.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write the portal list"));
        return false;
    }
    access.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.tacklettest\n"
                 "Interfaces=org.freedesktop.impl.portal.Access;\nUseIn=sway\n");
    access.close();
    // Last, so every file written above goes to the desktop user together.
    handOver(folder);
    return true;
}

bool WaylandSession::waitForBusName(const QString &name, int timeoutMs) const
{
    // A new name on each call keeps each wait on a fresh connection instead of reusing an earlier
    // one.
    const QString connectionName = QStringLiteral("wayland-session-") + QUuid::createUuid().toString(QUuid::Id128);
    bool found = false;
    {
        // The inner scope ends this QDBusConnection object before disconnectFromBus removes the
        // named connection.
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), connectionName);
        // Polled every 100 ms until the name is registered or the timeout passes.
        found = waitFor([&] { return bus.interface() && bus.interface()->isServiceRegistered(name).value(); },
                        timeoutMs, 100);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return found;
}

bool WaylandSession::start(QString *error)
{
    QString missing;
    if (!toolsInstalled(&missing)) {
        setError(error, QStringLiteral("missing: ") + missing);
        return false;
    }
    // The folder must exist before anything is written, and the bus is started in it only after
    // the configuration is written.
    if (!m_folder.isValid() || !writeConfiguration(error))
        return false;
    if (!m_bus.start(error, m_folder.path()))
        return false;

    startDesktopProcess(QStringLiteral("sway"), {QStringLiteral("-c"), m_folder.path() + QStringLiteral("/sway.conf")},
                        QStringLiteral("sway.log"));
    const QString displayFile = m_folder.path() + QStringLiteral("/display");
    const bool up = waitFor(
        [&] {
            // Each round looks for sway's socket only until one is found; entries ending in .lock
            // are skipped, and with several matches the last listed wins.
            if (m_waylandSocket.isEmpty()) {
                for (const QString &entry : QDir(m_runtime).entryList({QStringLiteral("wayland-*")}, QDir::System)) {
                    if (!entry.endsWith(QLatin1String(".lock")))
                        m_waylandSocket = m_runtime + u'/' + entry;
                }
            }
            // Ready needs both the Wayland socket and the display file that the exec line in
            // sway.conf writes once DISPLAY is set.
            return !m_waylandSocket.isEmpty() && QFile::exists(displayFile);
        },
        30000, 100);
    if (!up) {
        setError(error, QStringLiteral("sway did not come up; see ") + m_folder.path() + QStringLiteral("/sway.log"));
        // The folder is kept so sway.log can be read after the test.
        m_folder.setAutoRemove(false);
        return false;
    }
    QFile file(displayFile);
    file.open(QIODevice::ReadOnly);
    // Trimmed to drop the newline that echo wrote.
    setDisplay(QString::fromUtf8(file.readAll().trimmed()));

    // XWayland lets in only the desktop's user; root's own X clients too.
    if (m_asNobody) {
        const bool allowed = waitFor(
            [&] {
                // Run as the desktop user, who owns XWayland; retried every 200 ms for up to 20
                // seconds while XWayland does not yet accept it.
                const QStringList command = commandFor(QStringLiteral("xhost"), {QStringLiteral("+si:localuser:root")});
                return runProcess(command.constFirst(), command.mid(1), desktopEnvironment(), 5000).exitCode == 0;
            },
            20000, 200);
        if (!allowed) {
            setError(error, QStringLiteral("XWayland did not let root in"));
            return false;
        }
    }
    // run uses environment(), so this checks that root's own clients reach XWayland.
    const bool xReady = waitFor([&] { return run(QStringLiteral("xdpyinfo"), {}, 5000).exitCode == 0; }, 20000, 200);
    if (!xReady) {
        setError(error, QStringLiteral("XWayland did not come up on ") + display());
        return false;
    }

    startDesktopProcess(QStringLiteral("pipewire"), {}, QStringLiteral("pipewire.log"));
    startDesktopProcess(QStringLiteral("/usr/libexec/xdg-permission-store"), {QStringLiteral("--replace")},
                        QStringLiteral("permission-store.log"));
    // The permission store must be on the bus before the grant below can be written to it.
    if (!waitForBusName(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), 15000)) {
        setError(error, QStringLiteral("the permission store did not come up"));
        return false;
    }
    if (m_setup.screenshotsGranted) {
        // Stores an entry in the screenshot table whose permission list is "yes", before the
        // portal front end is started.
        const QStringList command = commandFor(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.impl.portal.PermissionStore"),
             QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
             QStringLiteral("org.freedesktop.impl.portal.PermissionStore.SetPermission"),
             QStringLiteral("string:screenshot"), QStringLiteral("boolean:true"), QStringLiteral("string:screenshot"),
             QStringLiteral("string:"), QStringLiteral("array:string:yes")});
        // A failed call stops start, with dbus-send's error text in the message.
        const Result granted = runProcess(command.constFirst(), command.mid(1), desktopEnvironment(), 10000);
        if (granted.exitCode != 0) {
            setError(error,
                     QStringLiteral("could not store the screenshot grant: ") + QString::fromLocal8Bit(granted.err));
            return false;
        }
    }
    // PipeWire needs a moment before the wlroots portal can connect to it.
    waitFor([&] { return !QDir(m_runtime).entryList({QStringLiteral("pipewire-0")}, QDir::System).isEmpty(); }, 10000,
            100);
    // The session manager links a program's stream to the cast it asked for.
    startDesktopProcess(QStringLiteral("wireplumber"), {}, QStringLiteral("wireplumber.log"));
    // The wlroots back end is started and waited for before the front end, so its bus name is
    // already present when xdg-desktop-portal starts.
    startDesktopProcess(QStringLiteral("/usr/libexec/xdg-desktop-portal-wlr"), {QStringLiteral("--loglevel=DEBUG")},
                        QStringLiteral("portal-wlr.log"));
    if (!waitForBusName(QStringLiteral("org.freedesktop.impl.portal.desktop.wlr"), 15000)) {
        setError(error, QStringLiteral("xdg-desktop-portal-wlr did not come up; see ") + m_folder.path());
        m_folder.setAutoRemove(false);
        return false;
    }
    startDesktopProcess(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("--replace")},
                        QStringLiteral("portal.log"));
    // start returns true only after the front-end portal owns its bus name.
    if (!waitForBusName(QStringLiteral("org.freedesktop.portal.Desktop"), 15000)) {
        setError(error, QStringLiteral("xdg-desktop-portal did not come up; see ") + m_folder.path());
        m_folder.setAutoRemove(false);
        return false;
    }
    return true;
}

void WaylandSession::stop()
{
    // The desktop's processes run as another user: end them by their own
    // process ids, newest first, the compositor last.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        endProcess(**it);
    // After all processes end, the list is emptied and the private bus stopped; ~XSession then
    // runs XSession::stop for the base's own clients and server.
    m_processes.clear();
    m_bus.stop();
}

QImage WaylandSession::screenshot() const
{
    QProcessEnvironment env = desktopEnvironment();
    // grim writes a PNG of the whole output to standard output.
    const Result shot = runProcess(QStringLiteral("grim"),
                                   {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-")}, env, 20000);
    // A failed capture gives no data and so a null image.
    return QImage::fromData(shot.out, "PNG").convertToFormat(QImage::Format_RGB32);
}

QString WaylandSession::screenCastPortalLog() const
{
    QFile log(m_folder.path() + QStringLiteral("/portal-wlr.log"));
    // Empty when the log does not exist yet.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool WaylandSession::swaymsg(const QString &sway) const
{
    QProcessEnvironment env = desktopEnvironment();
    // SWAYSOCK points at sway's IPC socket; with several matches the last listed is used.
    for (const QString &entry : QDir(m_runtime).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System))
        env.insert(QStringLiteral("SWAYSOCK"), m_runtime + u'/' + entry);
    // Run through commandFor, like the rest of the desktop.
    const QStringList command = commandFor(QStringLiteral("swaymsg"), {sway});
    const Result result = runProcess(command.constFirst(), command.mid(1), env, 10000);
    if (result.exitCode != 0)
        qWarning("swaymsg %s: %s%s", qPrintable(sway), result.out.constData(), result.err.constData());
    return result.exitCode == 0;
}

bool WaylandSession::setBackgroundColor(const QColor &color) const
{
    // Example: Qt::red is named #ff0000, giving the command output HEADLESS-1 bg #ff0000
    // solid_color.
    return swaymsg(QStringLiteral("output HEADLESS-1 bg %1 solid_color").arg(color.name()));
}
