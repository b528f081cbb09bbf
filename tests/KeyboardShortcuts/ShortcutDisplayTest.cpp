/*
 * Checks how a shortcut becomes text: the symbol string shown to users and the optional key a menu
 * item can show. It also checks which raw codes count as special keys, and how a QAction bound to
 * a shortcut name tracks every change of that name. Key text comes from the fixture's fake layout,
 * which a test may extend before it asks for descriptions. A change reaches a bound action only
 * after the event loop runs, so each change is followed by processEvents before the action is
 * read.
 */
#include "ShortcutFixture.h"

#include "KeyboardShortcuts/ShortcutDisplay.h"
#include "KeyboardShortcuts/SpecialKey.h"

#include <QAction>
#include <QKeySequence>

using namespace KeyboardShortcuts;

namespace {

class ShortcutDisplay : public ShortcutFixture
{
};

TEST_F(ShortcutDisplay, DescriptionsAndMenuKeys)
{
    // A dead key and a key that gives two characters, on this layout.
    layout.texts.insert(x11KeyZ, QStringLiteral("ab"));
    constexpr quint32 x11Grave = 49;
    layout.texts.insert(x11Grave, QString());

    using F = ModifierFlags;
    const QString keycap = QString(QChar(0x20E3));
    struct Case
    {
        Shortcut shortcut;
        QString description;
        std::optional<QString> menuKey;
    };
    // Modifier symbols always come out in one fixed order, as the escape case with all five flags
    // shows, and keypad keys get the keycap mark appended and no menu key. The last three cases
    // are the grave key's empty text, Z's two characters and Q, which has no entry in the fake
    // layout. Each of the three gives U+FFFD and no menu key.
    const Case cases[] = {
        {Shortcut(Key::two, F(F::shift | F::command)), QStringLiteral("⇧⌘2"), QStringLiteral("2")},
        {Shortcut(Key::a, F(F::command)), QStringLiteral("⌘A"), QStringLiteral("a")},
        {Shortcut(Key::f1, F(F::option | F::control)), QStringLiteral("⌃⌥F1"), QString(QChar(0xF704))},
        {Shortcut(Key::f20, F()), QStringLiteral("F20"), QString(QChar(0xF717))},
        {Shortcut(Key::f5, F()), QStringLiteral("F5"), QString(QChar(0xF708))},
        {Shortcut(Key::keypad1, F(F::command)), QStringLiteral("⌘1") + keycap, std::nullopt},
        {Shortcut(Key::keypadClear, F()), QString(QChar(0x2612)) + keycap, std::nullopt},
        {Shortcut(Key::keypadEnter, F()), QString(QChar(0x21A9)) + keycap, std::nullopt},
        {Shortcut(Key::space, F(F::command)), QStringLiteral("⌘Space"), QStringLiteral(" ")},
        {Shortcut(Key::returnKey, F(F::control)), QStringLiteral("⌃↩"), QStringLiteral("↩")},
        {Shortcut(Key::help, F()), QStringLiteral("?\u20DD"), QStringLiteral("?\u20DD")},
        {Shortcut(Key::escape, F(F::function | F::command | F::shift | F::option | F::control)),
         QStringLiteral("⌃⌥⇧⌘\U0001F310\uFE0E⎋"), QStringLiteral("⎋")},
        {Shortcut(Key::backtick, F(F::command)), QStringLiteral("⌘\uFFFD"), std::nullopt},
        {Shortcut(Key::z, F(F::command)), QStringLiteral("⌘\uFFFD"), std::nullopt},
        {Shortcut(Key::q, F(F::command)), QStringLiteral("⌘\uFFFD"), std::nullopt},
    };
    for (const Case &c : cases) {
        // The description is streamed into the failure message so the failing case can be told
        // apart.
        EXPECT_EQ(c.shortcut.description(), c.description) << c.description.toStdString();
        EXPECT_EQ(c.shortcut.menuItemKeyEquivalent(), c.menuKey) << c.description.toStdString();
    }
}

TEST_F(ShortcutDisplay, SpecialKeysAreNeverLookedUpInTheLayout)
{
    // F5's X key code is given text in the layout, yet keyToCharacter still returns nothing for
    // F5, so special keys are settled before any layout lookup.
    constexpr quint32 x11F5 = 71;
    layout.texts.insert(x11F5, QStringLiteral("x"));
    EXPECT_FALSE(keyToCharacter(Key::f5.rawValue));
    EXPECT_EQ(keyToCharacter(Key::a.rawValue), QStringLiteral("a"));
    EXPECT_FALSE(keyToCharacter(9999)) << "a code without a key";
    // Exactly 53 of the codes 0 to 127 are special keys, so a change to the special-key set must
    // keep this count or update it.
    int special = 0;
    for (qint64 code = 0; code < 128; ++code)
        special += specialKey(code) ? 1 : 0;
    EXPECT_EQ(special, 53);
}

TEST_F(ShortcutDisplay, ABoundActionFollowsEveryChangeOfItsName)
{
    // Creating the name stores and registers its default Shift+Command+2, and binding sets the
    // action's sequence at once. Command maps to Qt's CTRL and Control to META.
    const Name name = captureScreenName();
    QAction capture(QStringLiteral("Capture"));
    setShortcut(&capture, std::optional<Name>(name));
    EXPECT_EQ(capture.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));

    // Clearing reaches the action only once the event loop runs, hence processEvents before each
    // check.
    setShortcut(std::nullopt, name);
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.shortcut().isEmpty());

    setShortcut(Shortcut(Key::a, ModifierFlags(ModifierFlags::control | ModifierFlags::option)), name);
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.shortcut(), QKeySequence(Qt::META | Qt::ALT | Qt::Key_A));

    // Another name's change leaves the action alone.
    setShortcut(Shortcut(Key::f5, {}), Name(QStringLiteral("other")));
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.shortcut(), QKeySequence(Qt::META | Qt::ALT | Qt::Key_A));

    // A keypad key has nothing a menu can show.
    setShortcut(Shortcut(Key::keypad1, ModifierFlags(ModifierFlags::command)), name);
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.shortcut().isEmpty());

    // Binding to an empty name detaches the action, so the later change leaves it empty.
    setShortcut(&capture, std::optional<Name>());
    setShortcut(shiftCommand2(), name);
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.shortcut().isEmpty()) << "unbound";

    // An action that goes away takes its binding with it.
    auto *temporary = new QAction;
    setShortcut(temporary, std::optional<Name>(name));
    // The next change comes after the bound action is deleted; no expectation follows, so the
    // steps only have to complete.
    delete temporary;
    setShortcut(std::nullopt, name);
    QCoreApplication::processEvents();
}

} // namespace
