/*
 * Keeps a table of hot keys registered with GlobalHotKeys under increasing identifiers, and turns
 * the hot-key events that carry this layer's signature into the stored key-down and key-up
 * callbacks. Each registration's outcome goes to HeldShortcuts, so a combination refused because
 * another client holds it shows as held. updateEventHandler moves the whole table between three
 * modes: grabs held and events delivered; grabs released while shortcuts are disabled or paused;
 * and grabs released with the menu key monitor on, where handleApplicationKeyEvent matches the
 * application's own key events against the table. reregisterAll restores suspended grabs and
 * erases any the system then refuses.
 */
#include "CarbonKeyboardShortcuts.h"

#include "KeyboardShortcuts/HeldShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/MenuTracking.h"
#include "KeyboardShortcuts/X11KeyCodes.h"
#include "platform/GlobalHotKeys.h"
#include "platform/MainThread.h"

#include <QHash>
#include <QKeyEvent>
#include <cstdio>
#include <map>

namespace KeyboardShortcuts::CarbonKeyboardShortcuts {

namespace {

// One registration: the shortcut, the identifier it was registered under (also its key in
// State::hotKeys), the system reference and the two callbacks.
struct HotKey
{
    Shortcut shortcut;
    qint64 carbonHotKeyId = 0;
    // Empty while suspendAll has released the grab; reregisterAll either fills it again or erases
    // the whole entry.
    std::optional<quint64> carbonHotKey;
    Callback onKeyDown;
    Callback onKeyUp;
};

// std::map keeps the entries in ascending identifier order, which is the order
// registeredIdentifiers reports.
struct State
{
    std::map<qint64, HotKey> hotKeys;
    // Only grows, so an identifier is not reused until resetForTesting replaces the whole State
    // and it starts again from 0.
    qint64 hotKeyId = 0;
    // Until this is set, updateEventHandler returns at once and no mode change is applied.
    bool eventHandlerInstalled = false;
    // Keys pressed inside a menu that matched, by X key code, so their
    // release is matched too whatever modifiers are still down.
    QHash<quint32, qint64> heldInMenu;
};

State &state()
{
    // Built on first use; resetForTesting assigns a fresh State over this same object.
    static State instance;
    return instance;
}

// Keeps whether another client holds the combination, for the tray and
// Settings to say so.
void noteOutcome(const Shortcut &shortcut, int status)
{
    // Any status other than badAccess, success included, clears the mark, so a later successful
    // registration takes the shortcut off the held list.
    HeldShortcuts::shared().setHeld(shortcut, status == GlobalHotKeys::badAccess);
}

void printRegistrationError(const Shortcut &shortcut, int status)
{
    const QByteArray line =
        "Error registering hotkey " + shortcut.description().toUtf8() + ": " + QByteArray::number(status) + '\n';
    // Flushed at once, so the line appears even when standard output is buffered.
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

// Registers with the system; the status, and the reference on success.
GlobalHotKeys::Registration registerWithSystem(const Shortcut &shortcut, qint64 identifier)
{
    // Either the key or the modifier mask failing to map to X gives badValue without asking the
    // server.
    const std::optional<quint32> keyCode = X11KeyCodes::x11KeyCode(shortcut.key());
    const std::optional<quint32> modifiers = X11KeyCodes::x11Modifiers(shortcut.carbonModifiers);
    // The identifier travels as a quint32, so values above 32 bits are refused: identifier
    // 4294967296 gives badValue rather than wrapping to 0. A negative key code is refused the same
    // way.
    if (!keyCode || !modifiers || shortcut.carbonKeyCode < 0 || shortcut.carbonKeyCode > 0xFFFFFFFFLL ||
        identifier > 0xFFFFFFFFLL)
        return {GlobalHotKeys::badValue, 0};
    return GlobalHotKeys::shared().registerHotKey({*keyCode, *modifiers}, {hotKeySignature, quint32(identifier)});
}

// With TACKLET_DEBUG_HOTKEYS set, every hot-key event this layer handles is
// written to standard output, for diagnosing a desktop that takes the keys.
void debugHotKeyEvent(GlobalHotKeys::EventKind kind, const Shortcut &shortcut)
{
    // Read once, on the first event, so setting the variable later has no effect.
    static const bool enabled = !qEnvironmentVariableIsEmpty("TACKLET_DEBUG_HOTKEYS");
    if (!enabled)
        return;
    const QByteArray line = (kind == GlobalHotKeys::EventKind::Pressed ? "hotkey pressed " : "hotkey released ") +
                            shortcut.description().toUtf8() + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

bool handleHotKeyEvent(GlobalHotKeys::EventKind kind, GlobalHotKeys::Identifier identifier)
{
    // Events registered by other users of GlobalHotKeys carry another signature; returning false
    // reports them as not handled here.
    if (identifier.signature != hotKeySignature)
        return false;
    const auto it = state().hotKeys.find(identifier.number);
    if (it == state().hotKeys.end())
        return false;
    // The callbacks may change the registrations: call copies.
    const HotKey hotKey = it->second;
    debugHotKeyEvent(kind, hotKey.shortcut);
    // Any kind other than Pressed is treated as a release.
    if (kind == GlobalHotKeys::EventKind::Pressed)
        hotKey.onKeyDown(hotKey.shortcut);
    else
        hotKey.onKeyUp(hotKey.shortcut);
    return true;
}

// A registration the desktop accepted at first and turned down later (after
// asking the user): told and dropped like one refused at once.
void handleRefusal(GlobalHotKeys::Identifier identifier, int status)
{
    if (identifier.signature != hotKeySignature)
        return;
    const auto it = state().hotKeys.find(identifier.number);
    if (it == state().hotKeys.end())
        return;
    // Copied before the erase, which destroys the entry holding it.
    const Shortcut shortcut = it->second.shortcut;
    state().hotKeys.erase(it);
    // The refusal status reaches noteOutcome, so a badAccess refusal marks the shortcut as held.
    noteOutcome(shortcut, status);
    printRegistrationError(shortcut, status);
}

void suspendAll()
{
    // Entries keep their identifiers and callbacks, so reregisterAll can restore them; entries
    // already without a grab are skipped.
    for (auto &[identifier, hotKey] : state().hotKeys) {
        if (hotKey.carbonHotKey) {
            GlobalHotKeys::shared().unregisterHotKey(*hotKey.carbonHotKey);
            hotKey.carbonHotKey.reset();
        }
    }
}

void reregisterAll()
{
    // The iterator is advanced by hand because refused entries are erased inside the loop.
    for (auto it = state().hotKeys.begin(); it != state().hotKeys.end();) {
        HotKey &hotKey = it->second;
        if (hotKey.carbonHotKey) {
            ++it;
            continue;
        }
        // The entry's original identifier is reused, so events after a menu closes still find the
        // same map entry.
        const GlobalHotKeys::Registration registration = registerWithSystem(hotKey.shortcut, hotKey.carbonHotKeyId);
        noteOutcome(hotKey.shortcut, registration.status);
        // A success without a reference counts as a failure. The entry is erased, so a shortcut
        // refused on restore stays gone until registerShortcut is called again.
        if (registration.status != GlobalHotKeys::success || !registration.reference) {
            printRegistrationError(hotKey.shortcut, registration.status);
            it = state().hotKeys.erase(it);
            continue;
        }
        hotKey.carbonHotKey = registration.reference;
        ++it;
    }
}

} // namespace

void registerShortcut(const Shortcut &shortcut, Callback onKeyDown, Callback onKeyUp)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Incremented even when the system then refuses, and with no check for the same combination,
    // so registering it twice gives two entries that both fire.
    const qint64 identifier = ++state().hotKeyId;
    const GlobalHotKeys::Registration registration = registerWithSystem(shortcut, identifier);
    noteOutcome(shortcut, registration.status);
    // Nothing is stored on failure, so reregisterAll does not retry a refused shortcut.
    if (registration.status != GlobalHotKeys::success || !registration.reference) {
        printRegistrationError(shortcut, registration.status);
        return;
    }
    state().hotKeys.emplace(
        identifier, HotKey{shortcut, identifier, registration.reference, std::move(onKeyDown), std::move(onKeyUp)});
    // Handlers are installed after the first successful registration. updateEventHandler then
    // applies the current enabled, paused and menu state, which may suspend the grab just made.
    if (!state().eventHandlerInstalled) {
        GlobalHotKeys::shared().installRefusalHandler(handleRefusal);
        if (!GlobalHotKeys::shared().installEventHandler(handleHotKeyEvent))
            return;
        state().eventHandlerInstalled = true;
        updateEventHandler();
    }
}

void unregisterShortcut(const Shortcut &shortcut)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The held mark is cleared whether or not any entry matches.
    HeldShortcuts::shared().setHeld(shortcut, false);
    for (auto it = state().hotKeys.begin(); it != state().hotKeys.end();) {
        const HotKey &hotKey = it->second;
        // Matching uses only the key code and modifiers, so every entry for the combination goes,
        // whatever its callbacks.
        if (hotKey.shortcut.carbonKeyCode == shortcut.carbonKeyCode &&
            hotKey.shortcut.carbonModifiers == shortcut.carbonModifiers) {
            // A suspended entry has no grab to release and is only erased.
            if (hotKey.carbonHotKey)
                GlobalHotKeys::shared().unregisterHotKey(*hotKey.carbonHotKey);
            it = state().hotKeys.erase(it);
        } else {
            ++it;
        }
    }
}

void updateEventHandler()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!state().eventHandlerInstalled)
        return;
    // While a recorder records, the combinations are given back to the X
    // server so that they reach the recorder's field as ordinary keys.
    if (!isEnabled() || isPaused()) {
        // Disabled or paused: grabs released, hot-key events off and the menu monitor off, so no
        // shortcut reacts.
        suspendAll();
        GlobalHotKeys::shared().setHotKeyEventsEnabled(false);
        MenuTracking::setKeyMonitorActive(false);
    } else if (isMenuOpen()) {
        // Menu open: the grabs are released and the key monitor is turned on, so
        // handleApplicationKeyEvent dispatches the shortcuts instead.
        suspendAll();
        GlobalHotKeys::shared().setHotKeyEventsEnabled(false);
        MenuTracking::setKeyMonitorActive(true);
    } else {
        // Grabs are restored before hot-key events are turned back on.
        reregisterAll();
        MenuTracking::setKeyMonitorActive(false);
        // Cleared so that the next menu session starts with no keys counted as held.
        state().heldInMenu.clear();
        GlobalHotKeys::shared().setHotKeyEventsEnabled(true);
    }
}

QList<Shortcut> systemShortcuts()
{
    QList<Shortcut> shortcuts;
    // Combinations whose X key code has no Key are dropped. The X modifiers are converted back to
    // the shortcut's mask.
    for (const GlobalHotKeys::Combination &combination : GlobalHotKeys::shared().systemHotKeys()) {
        if (const std::optional<Key> key = X11KeyCodes::keyForX11KeyCode(combination.keyCode))
            shortcuts.append(Shortcut(key->rawValue, X11KeyCodes::carbonModifiersForX11(combination.modifiers)));
    }
    return shortcuts;
}

bool isUsedBySystem(const Shortcut &shortcut)
{
    // This check comes first, so a listed system shortcut counts as used even when this layer
    // registered it too.
    if (systemShortcuts().contains(shortcut))
        return true;
    // Our own registrations are not a conflict, and probing them would drop them.
    for (const auto &[identifier, hotKey] : state().hotKeys) {
        // Full Shortcut equality, unlike the key-code-and-modifiers match in unregisterShortcut.
        if (hotKey.shortcut == shortcut)
            return false;
    }
    const std::optional<quint32> keyCode = X11KeyCodes::x11KeyCode(shortcut.key());
    const std::optional<quint32> modifiers = X11KeyCodes::x11Modifiers(shortcut.carbonModifiers);
    // A combination with no X equivalent is reported as unused.
    if (!keyCode || !modifiers)
        return false;
    return GlobalHotKeys::shared().isHeldElsewhere({*keyCode, *modifiers});
}

bool handleApplicationKeyEvent(QKeyEvent *event)
{
    // ShortcutOverride counts as a press. Qt sends it before the KeyPress, which lets a match
    // claim the key.
    const bool press = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    // heldInMenu is keyed by this native scan code, so a release is matched by the key alone.
    const quint32 keyCode = event->nativeScanCode();
    if (!press) {
        // The release of a key whose press was dispatched: the modifiers may
        // already be up.
        const auto held = state().heldInMenu.find(keyCode);
        if (held == state().heldInMenu.end())
            return false;
        // The entry is removed before the callback. The release is reported as handled even when
        // the registration has gone since the press.
        const qint64 identifier = *held;
        state().heldInMenu.erase(held);
        const auto it = state().hotKeys.find(identifier);
        if (it != state().hotKeys.end()) {
            const HotKey hotKey = it->second;
            hotKey.onKeyUp(hotKey.shortcut);
        }
        return true;
    }
    const std::optional<Key> key = X11KeyCodes::keyForX11KeyCode(keyCode);
    if (!key)
        return false;
    // The event's modifiers are converted to the shortcut's mask and normalized, then compared
    // exactly with carbonModifiers below.
    const qint64 modifiers =
        normalizedCarbonModifiers(X11KeyCodes::carbonModifiersForX11(quint32(event->nativeModifiers())));
    for (const auto &[identifier, hotKey] : state().hotKeys) {
        if (hotKey.shortcut.carbonKeyCode != key->rawValue || hotKey.shortcut.carbonModifiers != modifiers)
            continue;
        // The shortcut check asks first: claim the key so that no menu
        // action takes it, then dispatch on the press itself.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (state().heldInMenu.contains(keyCode))
            return true; // auto-repeat
        // Recorded before the callback, which is given a copy because it may change the table and
        // invalidate hotKey.
        state().heldInMenu.insert(keyCode, identifier);
        const HotKey copy = hotKey;
        copy.onKeyDown(copy.shortcut);
        return true;
    }
    // A press that matches no entry returns false and is left to the application.
    return false;
}

QList<qint64> registeredIdentifiers()
{
    QList<qint64> identifiers;
    // In ascending identifier order, as std::map keeps its keys.
    for (const auto &[identifier, hotKey] : state().hotKeys)
        identifiers.append(identifier);
    return identifiers;
}

void resetForTesting()
{
    // Grabs are released first because the fresh State forgets their references.
    // eventHandlerInstalled also returns to false, so the next registerShortcut installs the
    // handlers again.
    for (const auto &[identifier, hotKey] : state().hotKeys) {
        if (hotKey.carbonHotKey)
            GlobalHotKeys::shared().unregisterHotKey(*hotKey.carbonHotKey);
    }
    state() = State{};
    // The held marks are dropped as well.
    HeldShortcuts::shared().clear();
}

} // namespace KeyboardShortcuts::CarbonKeyboardShortcuts
