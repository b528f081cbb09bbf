/*
 * Turns a shortcut's key into text. A special key takes its text from SpecialKey; any other key
 * takes the character the current keyboard layout gives its X11 code. description puts the
 * modifier symbols before that text, nativeText writes Qt's X11 modifier words joined by '+', and
 * menuItemKeyEquivalent gives the text a menu item needs or none. Nothing is cached, so the texts
 * follow a layout switch.
 */
#include "ShortcutDisplay.h"

#include "KeyboardShortcuts/Shortcut.h"
#include "KeyboardShortcuts/SpecialKey.h"
#include "KeyboardShortcuts/X11KeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace KeyboardShortcuts {

namespace {

bool isSingleGrapheme(const QString &text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // True only when the first grapheme boundary after the start is the end of the text: an "e"
    // with a combining accent (two code units) passes, "ab" does not.
    return finder.toNextBoundary() == text.size();
}

// The first letter upper case, the rest lower case.
QString capitalized(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Splits by code points, so a first letter stored as two UTF-16 units is upper-cased whole
    // instead of being cut in half.
    const QList<uint> codePoints = text.toUcs4();
    QString result = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 1).toUpper();
    if (codePoints.size() > 1)
        result +=
            QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + 1), codePoints.size() - 1)
                .toLower();
    return result;
}

} // namespace

std::optional<QString> keyToCharacter(qint64 keyCode)
{
    // Special keys get their text from displayText or menuKeyEquivalent instead.
    if (specialKey(keyCode))
        return std::nullopt;
    const std::optional<quint32> x11 = X11KeyCodes::x11KeyCode(Key(keyCode));
    if (!x11)
        return std::nullopt;
    const std::optional<QString> text = KeyboardLayout::current().textForKey(*x11);
    // Keys that give no text, or more than one grapheme (a dead key's output among them), give
    // none.
    if (!text || !isSingleGrapheme(*text))
        return std::nullopt;
    // Control characters show nothing.
    if (text->size() == 1 && text->at(0).category() == QChar::Other_Control)
        return std::nullopt;
    return text;
}

QString Shortcut::description() const
{
    QString keyText;
    if (const std::optional<SpecialKey> special = specialKey(carbonKeyCode))
        keyText = displayText(*special);
    else
        keyText = keyToCharacter(carbonKeyCode).value_or(QString(QChar(0xFFFD)));
    return modifiers().symbolicRepresentation() + capitalized(keyText);
}

QString Shortcut::nativeText() const
{
    // Qt's order and words for the modifiers on X11.
    QStringList parts;
    const ModifierFlags flags = modifiers();
    // Command is written Ctrl and control Meta: Command+Shift with the key 2 reads "Ctrl+Shift+2".
    if (flags.contains(ModifierFlags::command))
        parts << QStringLiteral("Ctrl");
    if (flags.contains(ModifierFlags::option))
        parts << QStringLiteral("Alt");
    if (flags.contains(ModifierFlags::shift))
        parts << QStringLiteral("Shift");
    if (flags.contains(ModifierFlags::control))
        parts << QStringLiteral("Meta");
    QString keyText;
    if (const std::optional<SpecialKey> special = specialKey(carbonKeyCode))
        keyText = displayText(*special);
    else
        keyText = keyToCharacter(carbonKeyCode).value_or(QString(QChar(0xFFFD)));
    parts << capitalized(keyText);
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> Shortcut::menuItemKeyEquivalent() const
{
    // A special key's menu text may be none (keypad keys); other keys follow the layout as in
    // keyToCharacter.
    if (const std::optional<SpecialKey> special = specialKey(carbonKeyCode))
        return menuKeyEquivalent(*special);
    return keyToCharacter(carbonKeyCode);
}

} // namespace KeyboardShortcuts
