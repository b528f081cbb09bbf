/*
 * Tests the shortcut value type on its own, then the name-based model on the shared fixture. A
 * shortcut is stored as JSON in defaults under KeyboardShortcuts_ plus the name, and the default
 * is written when a name is first created. Clearing stores false or removes the key, depending on
 * whether the name has a default. Handlers, streams and pausing decide whether a combination stays
 * grabbed on the fake hot-key service, and one grab is shared by every name on a combination. Some
 * removals take effect only after processEvents.
 */
#include "ShortcutFixture.h"

#include <QKeyEvent>
#include <QSignalSpy>

using namespace KeyboardShortcuts;

namespace {

TEST(ShortcutValue, DecodesTheStoredFormStrictlyAndEncodesItCompactly)
{
    struct Case
    {
        const char *json;
        std::optional<std::pair<qint64, qint64>> expected;
    };
    // Decoding needs both keys as integer numbers inside an object, in any order and with extra
    // keys ignored. A missing key, a string, a fraction, an array, a bare false or empty text each
    // give nothing.
    const Case cases[] = {
        {R"({"carbonKeyCode":19,"carbonModifiers":768})", std::pair<qint64, qint64>{19, 768}},
        {R"({ "carbonModifiers" : 256, "carbonKeyCode" : 0 })", std::pair<qint64, qint64>{0, 256}},
        {R"({"carbonKeyCode":19,"carbonModifiers":768,"extra":"x"})", std::pair<qint64, qint64>{19, 768}},
        // Unknown modifier bits are read as stored, not normalised.
        {R"({"carbonKeyCode":19,"carbonModifiers":66304})", std::pair<qint64, qint64>{19, 66304}},
        {R"({"carbonKeyCode":19})", std::nullopt},
        {R"({"carbonKeyCode":"19","carbonModifiers":768})", std::nullopt},
        {R"({"carbonKeyCode":19.5,"carbonModifiers":768})", std::nullopt},
        {R"([19,768])", std::nullopt},
        {"false", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Shortcut> decoded = Shortcut::fromJson(c.json);
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded->carbonKeyCode, c.expected->first) << c.json;
            EXPECT_EQ(decoded->carbonModifiers, c.expected->second) << c.json;
        }
    }
    // Encoding writes the two keys in a fixed order with no spaces.
    EXPECT_EQ(Shortcut(19, 768).toJson(), QByteArray(R"({"carbonKeyCode":19,"carbonModifiers":768})"));
    // A decoded value keeps unknown bits, such as the 0x10000 in 66304 (0x10000 + 768). Two
    // decoded values are equal, but they differ from a Shortcut built from the same numbers, whose
    // constructor drops that bit.
    EXPECT_EQ(Shortcut::fromJson(R"({"carbonKeyCode":19,"carbonModifiers":66304})"),
              Shortcut::fromJson(R"({"carbonKeyCode":19,"carbonModifiers":66304})"));
    EXPECT_NE(*Shortcut::fromJson(R"({"carbonKeyCode":19,"carbonModifiers":66304})"), Shortcut(19, 66304));
}

TEST(ShortcutValue, KeepsOnlyTheFiveModifiers)
{
    // Command, Shift, Option, Control, Function in; caps lock (0x400),
    // right-hand (0x2000) and the low bits out.
    EXPECT_EQ(Shortcut(19, 0x100 | 0x200 | 0x800 | 0x1000 | 0x20000 | 0x400 | 0x2000 | 0x3).carbonModifiers,
              0x100 | 0x200 | 0x800 | 0x1000 | 0x20000);
    // Building from flags also drops caps lock and numeric pad, leaving 0x100|0x200 = 768, and
    // modifiers() gives back only shift and command.
    const Shortcut fromFlags(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command |
                                                     ModifierFlags::capsLock | ModifierFlags::numericPad));
    EXPECT_EQ(fromFlags.carbonKeyCode, 19);
    EXPECT_EQ(fromFlags.carbonModifiers, 768);
    EXPECT_EQ(fromFlags.modifiers().rawValue, ModifierFlags::shift | ModifierFlags::command);
}

TEST(ShortcutValue, AKeyEventGivesItsPositionAndModifiersWithoutFunction)
{
    // The X key code of the "2" key with Shift and Ctrl (Command) held.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_At, Qt::ShiftModifier | Qt::ControlModifier, 11, 0, 5);
    // fromEvent goes by the native X key code 11, not by Qt's Key_At, and Shift+Ctrl becomes
    // 0x100|0x200 = 768. Alt and Meta become option and control.
    EXPECT_EQ(Shortcut::fromEvent(press), Shortcut(19, 768));
    QKeyEvent alt(QEvent::KeyRelease, Qt::Key_A, Qt::AltModifier | Qt::MetaModifier, 38, 0, 0);
    EXPECT_EQ(Shortcut::fromEvent(alt),
              Shortcut(Key::a, ModifierFlags(ModifierFlags::option | ModifierFlags::control)));
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier, 107, 0, 0);
    EXPECT_FALSE(Shortcut::fromEvent(unknown)) << "Print has no stored key code";
    // A ShortcutOverride event yields nothing even for a known key code.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_2, Qt::NoModifier, 11, 0, 0);
    EXPECT_FALSE(Shortcut::fromEvent(override));
}

class ShortcutModel : public ShortcutFixture
{
};

TEST_F(ShortcutModel, FirstLaunchStoresRegistersAndAnnouncesTheDefault)
{
    // The spy is connected before the name exists so it catches the change announced by the name's
    // creation.
    QSignalSpy changes(&Notifications::instance(), &Notifications::shortcutByNameDidChange);
    const Name name = captureScreenName();

    // The stored value is the compact JSON under the name prefixed with KeyboardShortcuts_.
    EXPECT_EQ(defaults.value(QStringLiteral("KeyboardShortcuts_captureScreen")).toString(),
              QStringLiteral(R"({"carbonKeyCode":19,"carbonModifiers":768})"));
    EXPECT_EQ(hotKeys.grabCount({x11KeyTwo, shiftControlMask}), 1) << "Shift+Ctrl+2 on X11";
    ASSERT_EQ(changes.size(), 1);
    const Name announced = changes.first().first().value<Name>();
    EXPECT_EQ(announced.rawValue, QStringLiteral("captureScreen"));
    EXPECT_EQ(announced.defaultShortcut, shiftCommand2());
    EXPECT_TRUE(isEnabled(name));

    // A second start finds the value and writes nothing.
    const int writes = defaults.writeCount;
    const Name again = captureScreenName();
    EXPECT_EQ(defaults.writeCount, writes);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(ShortcutModel, AClearedDefaultStaysClearedUntilReset)
{
    const Name name = captureScreenName();
    int releases = 0;
    onKeyUp(name, [&] { ++releases; });
    QSignalSpy changes(&Notifications::instance(), &Notifications::shortcutByNameDidChange);

    // A name with a default stores false rather than losing the key, so the next creation does not
    // write the default back.
    setShortcut(std::nullopt, name);
    EXPECT_EQ(defaults.value(name.defaultsKey()), QJsonValue(false));
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(getShortcut(name));

    // Clearing again changes nothing and announces nothing.
    setShortcut(std::nullopt, name);
    EXPECT_EQ(changes.size(), 1);

    // The next launch leaves the false alone and registers nothing.
    detail::resetForTesting();
    const Name relaunched = captureScreenName();
    onKeyUp(relaunched, [&] { ++releases; });
    EXPECT_EQ(defaults.value(name.defaultsKey()), QJsonValue(false));
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_FALSE(isEnabled(relaunched));

    // reset writes the default back and grabs it again, and the handler added after the relaunch
    // gets the release once.
    reset({relaunched});
    EXPECT_EQ(getShortcut(relaunched), shiftCommand2());
    EXPECT_EQ(hotKeys.grabCount({x11KeyTwo, shiftControlMask}), 1);
    EXPECT_TRUE(release());
    EXPECT_EQ(releases, 1);
}

TEST_F(ShortcutModel, ANameWithoutDefaultLosesItsKeyWhenClearedOrReset)
{
    const Name plain(QStringLiteral("plain"));
    QSignalSpy changes(&Notifications::instance(), &Notifications::shortcutByNameDidChange);
    // With no default and nothing stored, clearing and resetting store nothing and announce
    // nothing.
    setShortcut(std::nullopt, plain);
    reset({plain});
    EXPECT_EQ(changes.size(), 0) << "nothing stored, nothing to announce";

    setShortcut(Shortcut(Key::a, ModifierFlags(ModifierFlags::command)), plain);
    // A name without a default loses its key on clearing instead of storing false.
    setShortcut(std::nullopt, plain);
    EXPECT_FALSE(defaults.contains(plain.defaultsKey()));

    setShortcut(Shortcut(Key::a, ModifierFlags(ModifierFlags::command)), plain);
    defaults.setValue(QStringLiteral("KeyboardShortcuts_other"), false);
    // The four announcements are the two sets, the clear and resetAll's removal of plain's value.
    resetAll();
    EXPECT_FALSE(defaults.contains(plain.defaultsKey()));
    EXPECT_EQ(defaults.value(QStringLiteral("KeyboardShortcuts_other")), QJsonValue(false))
        << "a stored false of a name without default stays";
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_EQ(changes.size(), 4);
}

TEST_F(ShortcutModel, StoredValuesOfTheWrongKindReadAsNoShortcut)
{
    const Name name(QStringLiteral("odd"));
    // Each value is either not a string or not JSON holding both integer fields, so each reads as
    // no shortcut.
    for (const QJsonValue &value : {QJsonValue(true), QJsonValue(19), QJsonValue(QStringLiteral("⇧⌘2")),
                                    QJsonValue(QStringLiteral(R"({"carbonKeyCode":19})"))}) {
        defaults.setValue(name.defaultsKey(), value);
        EXPECT_FALSE(getShortcut(name));
    }
}

TEST_F(ShortcutModel, TwoNamesOnOneCombinationShareOneRegistration)
{
    const Name first(QStringLiteral("first"));
    const Name second(QStringLiteral("second"));
    setShortcut(shiftCommand2(), first);
    setShortcut(shiftCommand2(), second);
    QStringList calls;
    onKeyUp(first, [&] { calls << QStringLiteral("first"); });
    onKeyUp(second, [&] { calls << QStringLiteral("second"); });
    onKeyDown(second, [&] { calls << QStringLiteral("second down"); });
    EXPECT_EQ(hotKeys.grabCount({x11KeyTwo, shiftControlMask}), 1);

    // One press and one release reach every handler of both names. Sorting checks that all three
    // were called without fixing the order between names.
    EXPECT_TRUE(press());
    EXPECT_TRUE(release());
    calls.sort();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second down")}));

    // Clearing one gives the combination up for both…
    setShortcut(std::nullopt, first);
    // Clearing one name frees the shared grab, so second reads as disabled though it keeps its
    // shortcut.
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    EXPECT_FALSE(isEnabled(second));
    // …until the other registers it again.
    enable({second});
    EXPECT_TRUE(isEnabled(second));
    calls.clear();
    EXPECT_TRUE(release());
    EXPECT_EQ(calls, QStringList{QStringLiteral("second")});

    disable({second});
    EXPECT_FALSE(isEnabled(second));
    EXPECT_EQ(hotKeys.grabs.size(), 0);
}

TEST_F(ShortcutModel, PausedShortcutsReachNeitherHandlersNorStreams)
{
    const Name name = captureScreenName();
    int handled = 0;
    onKeyUp(name, [&] { ++handled; });
    // An unfiltered stream gets both key-down and key-up, in that order.
    const std::unique_ptr<EventStream> stream = events(name);
    QSignalSpy streamed(stream.get(), &EventStream::event);

    // Events delivered while paused are dropped, not queued: after unpausing only the new press
    // and release count, so handled ends at 1.
    setPaused(true);
    EXPECT_TRUE(isPaused());
    press();
    release();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(streamed.size(), 0);

    setPaused(false);
    press();
    release();
    EXPECT_EQ(handled, 1);
    ASSERT_EQ(streamed.size(), 2);
    EXPECT_EQ(streamed.at(0).first().value<EventType>(), EventType::KeyDown);
    EXPECT_EQ(streamed.at(1).first().value<EventType>(), EventType::KeyUp);
}

TEST_F(ShortcutModel, AnEndedStreamGivesUpItsRegistrationOnTheNextTurn)
{
    const Name name(QStringLiteral("streamed"));
    setShortcut(shiftCommand2(), name);
    {
        // A stream limited to KeyUp ignores the press.
        const std::unique_ptr<EventStream> upOnly = events(EventType::KeyUp, name);
        QSignalSpy streamed(upOnly.get(), &EventStream::event);
        press();
        release();
        ASSERT_EQ(streamed.size(), 1);
        EXPECT_EQ(streamed.first().first().value<EventType>(), EventType::KeyUp);
    }
    // The stream is gone; its listeners leave after the event loop turns.
    EXPECT_EQ(hotKeys.grabs.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    // With no handler or stream left the name reads as disabled, though its shortcut stays stored.
    EXPECT_FALSE(isEnabled(name));

    // A handler keeps the combination registered past a stream's end.
    onKeyDown(name, [] {});
    {
        const std::unique_ptr<EventStream> stream = events(name);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(hotKeys.grabs.size(), 1);
}

TEST_F(ShortcutModel, HandlersRunInOrderAndLeaveWithTheirContextOrByRemoval)
{
    const Name name = captureScreenName();
    QStringList calls;
    auto context = std::make_unique<QObject>();
    // Handlers run in the order added; only the second is tied to a context object.
    onKeyUp(name, [&] { calls << QStringLiteral("one"); });
    onKeyUp(name, context.get(), [&] { calls << QStringLiteral("two"); });
    onKeyUp(name, [&] { calls << QStringLiteral("three"); });
    release();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));

    // Destroying the context drops only the handler tied to it.
    context.reset();
    calls.clear();
    release();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));

    // removeHandler drops every handler of the name, and with none left the grab goes.
    removeHandler(name);
    EXPECT_EQ(hotKeys.grabs.size(), 0);
    calls.clear();
    release();
    EXPECT_TRUE(calls.isEmpty());

    onKeyDown(name, [] {});
    EXPECT_EQ(hotKeys.grabs.size(), 1);
    // removeAllHandlers also frees the grab that the new handler brought back.
    removeAllHandlers();
    EXPECT_EQ(hotKeys.grabs.size(), 0);
}

TEST_F(ShortcutModel, ChangingTheShortcutMovesTheRegistration)
{
    const Name name = captureScreenName();
    int releases = 0;
    onKeyUp(name, [&] { ++releases; });
    // Setting through the Name moves the grab from Shift+Ctrl+2 to Alt+Z and keeps the handler,
    // which now fires only on Z.
    name.setShortcut(Shortcut(Key::z, ModifierFlags(ModifierFlags::option)));
    EXPECT_EQ(hotKeys.grabCount({x11KeyTwo, shiftControlMask}), 0);
    EXPECT_EQ(hotKeys.grabCount({x11KeyZ, 8}), 1) << "Option is Alt (Mod1)";
    EXPECT_FALSE(release());
    EXPECT_TRUE(release(x11KeyZ, 8));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(name.shortcut(), Shortcut(Key::z, ModifierFlags(ModifierFlags::option)));
}

} // namespace
