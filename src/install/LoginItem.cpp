/*
 * Manages one XDG autostart entry for the program. desktopEntry builds its text with the program
 * path quoted for Exec. registerItem creates the autostart folder and writes the entry atomically
 * through writeEntry, and unregisterItem deletes it. status reads the entry back, at most 64 KiB
 * and only the [Desktop Entry] group, and reports it switched off when Hidden or
 * X-GNOME-Autostart-enabled says so, or missing when its Exec program is not an executable file.
 * applyLaunchAtLogin applies a change, prints any failure, then re-reads the status to report what
 * is actually on disk.
 */
#include "LoginItem.h"

#include "app/AppEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

namespace {

// Longest entry we read back; ours is a few hundred bytes.
constexpr qint64 maximumEntrySize = 64 * 1024;

// A newline or another control character in a path cannot be written on a single key line, so
// desktopEntry refuses such paths.
bool hasControlCharacters(const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The value of a key in the [Desktop Entry] group.
QString entryValue(const QByteArray &contents, const QByteArray &key)
{
    // Each group header resets the flag, so keys count only inside [Desktop Entry]; an Exec in a
    // later [Desktop Action …] group is ignored. The first match wins, and an absent key gives an
    // empty string.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        // A line with no '=' or with an empty key is skipped. Spaces around key and value are
        // trimmed, so "Exec = /x" matches key Exec with value /x.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == key)
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

// Undoes the string escapes of an entry value (\\ \s \n \t \r).
QString unescapeString(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. An unknown escape keeps
        // only the character after the backslash, so "\\\\" gives one backslash and "a\\sb" gives
        // "a b".
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == u's'   ? QChar(u' ')
               : next == u'n' ? QChar(u'\n')
               : next == u't' ? QChar(u'\t')
               : next == u'r' ? QChar(u'\r')
                              : next;
    }
    return out;
}

// The program an Exec line starts: its first argument, unquoted.
QString execProgram(const QString &exec)
{
    // Without a leading quote the program is everything up to the first space, with %% turned into
    // %. For example, "/opt/x %u" gives /opt/x.
    const QString line = unescapeString(exec).trimmed();
    if (!line.startsWith(u'"'))
        return line.section(u' ', 0, 0).replace(QStringLiteral("%%"), QStringLiteral("%"));
    // Inside quotes a backslash takes the next character literally, and the first unescaped quote
    // ends the program. Without a closing quote, the rest of the line is taken.
    QString program;
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            program += line[++i];
            continue;
        }
        if (line[i] == u'"')
            break;
        program += line[i];
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

LoginItem::LoginItem(Configuration configuration) : m_configuration(std::move(configuration))
{}

// The entry is named after the bundle identifier, which also names its icon, and lives in the
// generic config location's autostart folder.
LoginItem LoginItem::mainApp()
{
    return LoginItem(
        {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart"),
         AppEnvironment::bundleIdentifier(),
         programToStart(qEnvironmentVariable("APPIMAGE"), QCoreApplication::applicationFilePath())});
}

QString LoginItem::programToStart(const QString &appImage, const QString &runningExecutable)
{
    // Inside an AppImage the running executable is in a mount that goes away
    // with the process; the image itself is what starts again.
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        return QFileInfo(appImage).absoluteFilePath();
    return runningExecutable;
}

QString LoginItem::entryPath() const
{
    // For example, folder /home/u/.config/autostart with identifier a.b gives
    // /home/u/.config/autostart/a.b.desktop.
    return m_configuration.autostartFolder + u'/' + m_configuration.bundleIdentifier + QStringLiteral(".desktop");
}

LoginItem::Status LoginItem::status() const
{
    const QFileInfo info(entryPath());
    // A dangling symlink has exists() false but isSymLink() true, so it counts as a broken entry
    // (NotFound) rather than as no entry.
    if (!info.exists() && !info.isSymLink())
        return Status::NotRegistered;
    // Directories, special files and anything over 64 KiB are treated as unreadable and are never
    // opened.
    if (!info.isFile() || info.size() > maximumEntrySize)
        return Status::NotFound;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotFound;
    const QByteArray contents = file.read(maximumEntrySize);
    // Switched off in the desktop's startup applications.
    if (entryValue(contents, "Hidden") == QLatin1String("true") ||
        entryValue(contents, "X-GNOME-Autostart-enabled") == QLatin1String("false"))
        return Status::NotRegistered;
    const QString program = execProgram(entryValue(contents, "Exec"));
    const QFileInfo programInfo(program);
    // An empty Exec, a program that no longer exists, or one without execute permission all give
    // NotFound. Enabled means the program could actually be started.
    if (program.isEmpty() || !programInfo.isFile() || !programInfo.isExecutable())
        return Status::NotFound;
    return Status::Enabled;
}

// For the program /a"b%c, the loop gives /a\"b%%c and the doubling gives /a\\"b%%c, written
// between double quotes. status() reverses this: unescapeString halves the backslashes, then
// execProgram removes the quoting and turns %% back into %.
QString LoginItem::quotedExecArgument(const QString &program)
{
    // Inside double quotes, " ` $ and \ are escaped with a backslash; a
    // literal percent sign is doubled; then the value's own escape rule
    // doubles every backslash once more.
    QString quoted;
    for (const QChar character : program) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        if (character == u'%')
            quoted += u'%';
        quoted += character;
    }
    // This runs after the loop so that the backslashes added for the quoting are doubled as well.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

QByteArray LoginItem::desktopEntry(const QString &program, const QString &bundleIdentifier)
{
    // An empty result is how registerItem learns that the path cannot go into an entry, before
    // anything touches the disk.
    if (program.isEmpty() || hasControlCharacters(program) || hasControlCharacters(bundleIdentifier))
        return {};
    // TryExec is not quoted, so only the value-level escape applies: each backslash is doubled.
    QString tryExec = program;
    tryExec.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tacklet\n"
                                        "Comment=Pin any part of the screen above your windows\n"
                                        "TryExec=%1\n"
                                        "Exec=%2\n"
                                        "Icon=%3\n"
                                        "Terminal=false\n"
                                        "StartupNotify=false\n"
                                        "StartupWMClass=Tacklet\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(tryExec, quotedExecArgument(program), bundleIdentifier);
    return text.toUtf8();
}

bool LoginItem::registerItem(QString *error)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QByteArray contents = desktopEntry(m_configuration.program, m_configuration.bundleIdentifier);
    if (contents.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program's path cannot be started from an autostart entry: %1")
                         .arg(m_configuration.program);
        return false;
    }
    return writeEntry(contents, error);
}

// The one place the entry is written: whole or not at all.
bool LoginItem::writeEntry(const QByteArray &contents, QString *error)
{
    // mkpath also succeeds when the folder already exists, so registering again just replaces the
    // file.
    if (!QDir().mkpath(m_configuration.autostartFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_configuration.autostartFolder);
        return false;
    }
    // An empty string means the write succeeded; anything else is the reason it failed.
    const QString failure = AtomicFile::write(entryPath(), contents);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool LoginItem::unregisterItem(QString *error)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QFileInfo info(entryPath());
    // Having nothing to remove counts as success, so turning the item off twice is harmless. A
    // dangling symlink still goes on to be removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(entryPath());
    if (!file.remove()) {
        if (error)
            *error = QStringLiteral("cannot remove %1: %2").arg(entryPath(), file.errorString());
        return false;
    }
    return true;
}

// status() only ever returns NotRegistered, Enabled or NotFound here, so this is never reached
// from applyLaunchAtLogin.
void LoginItem::openSystemSettingsLoginItems()
{}

bool applyLaunchAtLogin(LoginItem &item, bool on)
{
    TACKLET_ASSERT_MAIN_THREAD();
    QString error;
    const bool done = on ? item.registerItem(&error) : item.unregisterItem(&error);
    if (!done) {
        const QByteArray line = "Launch at login: " + error.toUtf8() + '\n';
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    }
    // The result comes from the status read after the change, not from the write or removal. The
    // return value therefore matches what is on disk, even when the change failed.
    const LoginItem::Status status = item.status();
    if (status == LoginItem::Status::RequiresApproval)
        LoginItem::openSystemSettingsLoginItems();
    return status == LoginItem::Status::Enabled;
}
