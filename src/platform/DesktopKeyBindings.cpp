/*
 * Collects the desktop's own global shortcuts as pairs of X modifier mask and keysym. read picks
 * the desktop from XDG_CURRENT_DESKTOP. For GNOME it runs gsettings list-recursively on each
 * keybinding schema; for KDE it reads kglobalshortcutsrc from the user's config folder. GTK
 * accelerator strings and Qt portable-text shortcuts go through separate parsers, and both end in
 * the same masks and lower-case keysyms, so the same key combination compares equal whichever
 * desktop it came from. An entry that cannot be parsed is dropped without failing the rest of the
 * list.
 */
#include "DesktopKeyBindings.h"

#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <xkbcommon/xkbcommon.h>

namespace DesktopKeyBindings {

namespace {

// The X11 core modifier bits ShiftMask, ControlMask, Mod1Mask and Mod4Mask; Lock, Mod2, Mod3 and
// Mod5 are never produced.
constexpr quint32 shiftMask = 1 << 0;
constexpr quint32 controlMask = 1 << 2;
constexpr quint32 mod1Mask = 1 << 3;
constexpr quint32 mod4Mask = 1 << 6;

// A kglobalshortcutsrc of a sane size is a few kilobytes.
constexpr qint64 maximumFileSize = 4 * 1024 * 1024;

// The exact name is tried first, then a case-insensitive lookup for names written in another case;
// either result is lowered, so "A" and "a" both give the keysym a.
std::optional<quint32> keysymFromName(const QString &name)
{
    const QByteArray latin = name.toUtf8();
    xkb_keysym_t keysym = xkb_keysym_from_name(latin.constData(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        keysym = xkb_keysym_from_name(latin.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    // Bindings name the key, so a letter's upper-case keysym is its key.
    return xkb_keysym_to_lower(keysym);
}

std::optional<quint32> keysymForQtKey(Qt::Key key)
{
    // Qt and X both number F1 to F35 consecutively, so F5 maps to XKB_KEY_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XKB_KEY_F1 + (key - Qt::Key_F1);
    // Printable ASCII keys share their codes with the Latin-1 keysyms, so Qt's Key_A (0x41)
    // becomes keysym a (0x61) after lowering.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xkb_keysym_to_lower(xkb_keysym_t(key));
    // Keys outside the two ranges above; a key not listed here makes the whole shortcut
    // unparseable.
    static const QHash<int, quint32> table = {
        {Qt::Key_Escape, XKB_KEY_Escape},
        {Qt::Key_Tab, XKB_KEY_Tab},
        {Qt::Key_Backtab, XKB_KEY_Tab},
        {Qt::Key_Backspace, XKB_KEY_BackSpace},
        {Qt::Key_Return, XKB_KEY_Return},
        {Qt::Key_Enter, XKB_KEY_KP_Enter},
        {Qt::Key_Insert, XKB_KEY_Insert},
        {Qt::Key_Delete, XKB_KEY_Delete},
        {Qt::Key_Pause, XKB_KEY_Pause},
        {Qt::Key_Print, XKB_KEY_Print},
        {Qt::Key_SysReq, XKB_KEY_Sys_Req},
        {Qt::Key_Home, XKB_KEY_Home},
        {Qt::Key_End, XKB_KEY_End},
        {Qt::Key_Left, XKB_KEY_Left},
        {Qt::Key_Up, XKB_KEY_Up},
        {Qt::Key_Right, XKB_KEY_Right},
        {Qt::Key_Down, XKB_KEY_Down},
        {Qt::Key_PageUp, XKB_KEY_Page_Up},
        {Qt::Key_PageDown, XKB_KEY_Page_Down},
        {Qt::Key_Menu, XKB_KEY_Menu},
        {Qt::Key_VolumeDown, XKB_KEY_XF86AudioLowerVolume},
        {Qt::Key_VolumeMute, XKB_KEY_XF86AudioMute},
        {Qt::Key_VolumeUp, XKB_KEY_XF86AudioRaiseVolume},
        {Qt::Key_MediaPlay, XKB_KEY_XF86AudioPlay},
        {Qt::Key_MediaStop, XKB_KEY_XF86AudioStop},
        {Qt::Key_MediaPrevious, XKB_KEY_XF86AudioPrev},
        {Qt::Key_MediaNext, XKB_KEY_XF86AudioNext},
    };
    const auto it = table.constFind(key);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

QList<QString> stringValues(const QString &value)
{
    // 'x', ['x', 'y'], @as [] — GVariant text of a string or a string list.
    static const QRegularExpression quoted(QStringLiteral(R"re('((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")re"));
    QList<QString> values;
    for (auto it = quoted.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.append(match.captured(1).isNull() ? match.captured(2) : match.captured(1));
    }
    return values;
}

} // namespace

Desktop desktopFrom(const QString &currentDesktop)
{
    // Entries are tried in order and the first recognised one wins: in "ubuntu:GNOME", ubuntu
    // matches nothing and GNOME gives Gnome.
    for (const QString &name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString lower = name.trimmed().toLower();
        if (lower == QLatin1String("gnome") || lower == QLatin1String("unity") || lower == QLatin1String("budgie") ||
            lower == QLatin1String("pantheon"))
            return Desktop::Gnome;
        if (lower == QLatin1String("kde"))
            return Desktop::Kde;
    }
    return Desktop::Other;
}

std::optional<Binding> parseGtkAccelerator(QStringView accelerator)
{
    Binding binding;
    QStringView rest = accelerator.trimmed();
    // Each <…> prefix adds one modifier bit, so "<Primary><Shift>2" gives Control|Shift (0x5) and
    // leaves "2" as the key.
    while (rest.startsWith(u'<')) {
        const qsizetype end = rest.indexOf(u'>');
        // An unclosed '<' makes the whole accelerator unusable.
        if (end < 0)
            return std::nullopt;
        const QString modifier = rest.mid(1, end - 1).toString().toLower();
        if (modifier == QLatin1String("shift"))
            binding.modifiers |= shiftMask;
        else if (modifier == QLatin1String("control") || modifier == QLatin1String("ctrl") ||
                 modifier == QLatin1String("ctl") || modifier == QLatin1String("primary"))
            binding.modifiers |= controlMask;
        else if (modifier == QLatin1String("alt") || modifier == QLatin1String("mod1"))
            binding.modifiers |= mod1Mask;
        else if (modifier == QLatin1String("super") || modifier == QLatin1String("mod4") ||
                 modifier == QLatin1String("meta"))
            binding.modifiers |= mod4Mask;
        else
            return std::nullopt; // Hyper, Mod3 and the like: not something we grab
        rest = rest.mid(end + 1);
    }
    // Modifiers with no key after them, or the literal "disabled", give no binding.
    if (rest.isEmpty() || rest == u"disabled")
        return std::nullopt;
    const std::optional<quint32> keysym = keysymFromName(rest.toString());
    if (!keysym)
        return std::nullopt;
    binding.keysym = *keysym;
    return binding;
}

QList<Binding> parseGsettingsListing(const QString &output)
{
    QList<Binding> bindings;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // "<schema> <key> <value>"
        const QString value = line.section(u' ', 2);
        for (const QString &accelerator : stringValues(value)) {
            if (const std::optional<Binding> binding = parseGtkAccelerator(accelerator))
                bindings.append(*binding);
        }
    }
    return bindings;
}

std::optional<Binding> parseQtShortcut(const QString &text)
{
    // PortableText reads the English names Qt writes ("Ctrl", "Meta") whatever the locale.
    const QKeySequence sequence = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // Only a single chord counts: empty text has none, and "Ctrl+K, Ctrl+C" has two and is
    // dropped.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const std::optional<quint32> keysym = keysymForQtKey(combination.key());
    if (!keysym)
        return std::nullopt;
    // Qt's Meta maps to Mod4, the same bit GTK's <Super> gets above.
    Binding binding{0, *keysym};
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        binding.modifiers |= shiftMask;
    if (modifiers & Qt::ControlModifier)
        binding.modifiers |= controlMask;
    if (modifiers & Qt::AltModifier)
        binding.modifiers |= mod1Mask;
    if (modifiers & Qt::MetaModifier)
        binding.modifiers |= mod4Mask;
    return binding;
}

QList<Binding> parseKdeGlobalShortcuts(const QString &contents)
{
    QList<Binding> bindings;
    for (const QString &rawLine : contents.split(u'\n')) {
        const QString line = rawLine.trimmed();
        // Group headers, comments and blank lines carry no shortcut.
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // A line with nothing before '=', or a _k_friendly_name entry, is not an action's
        // shortcut.
        if (equals <= 0 || line.left(equals).startsWith(QLatin1String("_k_friendly_name")))
            continue;
        // The active shortcuts end at the first comma that is not itself
        // the key of a shortcut ("Ctrl+,").
        const QString value = line.mid(equals + 1);
        qsizetype comma = -1;
        // A comma right after '+' is the comma key itself: in "Ctrl+,,Ctrl+,,Do it" the comma at
        // index 5 is skipped and the one at index 6 ends the active part, leaving "Ctrl+,".
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u',' && i > 0 && value[i - 1] != u'+') {
                comma = i;
                break;
            }
        }
        const QString active = comma < 0 ? value : value.left(comma);
        // The separator is the two characters backslash and t as they appear in the file text, not
        // a tab character.
        for (const QString &shortcut : active.split(QStringLiteral("\\t"), Qt::SkipEmptyParts)) {
            if (shortcut.trimmed() == QLatin1String("none"))
                continue;
            if (const std::optional<Binding> binding = parseQtShortcut(shortcut))
                bindings.append(*binding);
        }
    }
    return bindings;
}

QStringList gnomeKeybindingSchemas()
{
    return {QStringLiteral("org.gnome.desktop.wm.keybindings"), QStringLiteral("org.gnome.shell.keybindings"),
            QStringLiteral("org.gnome.mutter.keybindings"),
            QStringLiteral("org.gnome.settings-daemon.plugins.media-keys")};
}

QList<Binding> read()
{
    QList<Binding> bindings;
    switch (desktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
    case Desktop::Gnome: {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            break;
        for (const QString &schema : gnomeKeybindingSchemas()) {
            QProcess process;
            // Each schema gets its own process, so one that fails or times out costs only its own
            // bindings.
            process.start(gsettings, {QStringLiteral("list-recursively"), schema});
            // A gsettings run that hangs gets two seconds, then is killed and waited on for up to
            // one more second before the next schema.
            if (!process.waitForFinished(2000)) {
                process.kill();
                process.waitForFinished(1000);
                continue;
            }
            // A crash or a nonzero exit contributes nothing, even if some output was written.
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                bindings += parseGsettingsListing(QString::fromUtf8(process.readAllStandardOutput()));
        }
        break;
    }
    case Desktop::Kde: {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/kglobalshortcutsrc");
        const QFileInfo info(path);
        // Anything that is not a regular file, or is over the 4 MiB limit, is skipped without
        // being opened.
        if (!info.isFile() || info.size() > maximumFileSize)
            break;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bindings = parseKdeGlobalShortcuts(QString::fromUtf8(file.read(maximumFileSize)));
        break;
    }
    // An unset or unrecognised desktop reads nothing and returns an empty list.
    case Desktop::Other:
        break;
    }
    return bindings;
}

} // namespace DesktopKeyBindings
