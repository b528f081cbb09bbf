/*
 * Maps named shortcuts, whose combinations are stored as JSON strings in UserDefaults, to key-down
 * and key-up handlers and to EventStream listeners. It also tracks which combinations it has asked
 * CarbonKeyboardShortcuts to register. A combination is registered when a handler, a stream or
 * setShortcut first needs it. It is unregistered when a name's shortcut changes or its last user
 * goes. CarbonKeyboardShortcuts calls back into detail::handleOnKeyDown and handleOnKeyUp, which
 * run the handlers and listeners of every name whose stored shortcut equals the pressed one. Each
 * change of the enabled, paused or menu-open flag asks updateEventHandler to suspend or restore
 * the system grabs.
 */
#include "KeyboardShortcuts.h"

#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "KeyboardShortcuts/MenuTracking.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace KeyboardShortcuts {

namespace {

// An action with an optional context. With a context, the action runs only while that QObject
// lives.
struct Handler
{
    Action action;
    bool hasContext = false;
    QPointer<QObject> context;

    // hasContext tells "no context" apart from "context destroyed", since both leave a null
    // QPointer. Passing a null context to a context overload therefore gives a handler that is
    // never alive.
    bool isAlive() const { return !hasContext || context; }
};

struct HandlerList
{
    // Kept beside the list because the maps are keyed by rawValue, while getShortcut needs the
    // Name.
    Name name;
    QList<Handler> handlers;
};

struct StreamListeners
{
    Name name;
    // Keyed by stream identifier, so each EventStream removes only its own listener.
    QMap<quint64, std::function<void()>> listeners;
};

struct State
{
    bool isEnabled = true;
    bool isPaused = false;
    bool isMenuOpen = false;
    bool menuWatchInstalled = false;
    // Combinations this layer has asked CarbonKeyboardShortcuts to register.
    QSet<Shortcut> registeredShortcuts;
    // Keyed by Name::rawValue. The shortcut is looked up in UserDefaults at dispatch time, so
    // changing a name's shortcut redirects its handlers without touching these maps.
    QHash<QString, HandlerList> keyDownHandlers;
    QHash<QString, HandlerList> keyUpHandlers;
    QHash<QString, StreamListeners> streamKeyDownHandlers;
    QHash<QString, StreamListeners> streamKeyUpHandlers;
    // Pre-incremented, so the first stream gets 1.
    quint64 nextStreamIdentifier = 0;
};

State &state()
{
    static State instance;
    return instance;
}

void registerIfNeeded(const Shortcut &shortcut)
{
    if (state().registeredShortcuts.contains(shortcut))
        return;
    CarbonKeyboardShortcuts::registerShortcut(shortcut, detail::handleOnKeyDown, detail::handleOnKeyUp);
    // Inserted whatever the outcome, so a refused combination stays marked and is not requested
    // again until unregisterShortcut removes it.
    state().registeredShortcuts.insert(shortcut);
}

void unregisterShortcut(const Shortcut &shortcut)
{
    // Every registration of the combination is dropped, even when another name also uses it.
    CarbonKeyboardShortcuts::unregisterShortcut(shortcut);
    state().registeredShortcuts.remove(shortcut);
}

void postChange(const Name &name)
{
    Q_EMIT Notifications::instance().shortcutByNameDidChange(name);
}

// Whether any name in the maps, other than through the given shortcut's own
// removal, still uses the shortcut.
bool isShortcutInUse(const Shortcut &shortcut, bool includeHandlers)
{
    // Each entry's shortcut is read from UserDefaults afresh.
    const auto uses = [&shortcut](const auto &map) {
        for (const auto &entry : map) {
            if (getShortcut(entry.name) == shortcut)
                return true;
        }
        return false;
    };
    // With includeHandlers false, only stream listeners count as users.
    if (includeHandlers && (uses(state().keyDownHandlers) || uses(state().keyUpHandlers)))
        return true;
    return uses(state().streamKeyDownHandlers) || uses(state().streamKeyUpHandlers);
}

void addHandler(QHash<QString, HandlerList> &map, const Name &name, Handler handler)
{
    TACKLET_ASSERT_MAIN_THREAD();
    auto it = map.find(name.rawValue);
    if (it == map.end())
        it = map.insert(name.rawValue, HandlerList{name, {}});
    it->handlers.append(std::move(handler));
    // A name with no stored shortcut still gets its handler, but nothing is registered until
    // setShortcut registers one.
    if (const std::optional<Shortcut> shortcut = getShortcut(name))
        registerIfNeeded(*shortcut);
}

void dispatch(QHash<QString, HandlerList> &handlers, QHash<QString, StreamListeners> &streams, const Shortcut &shortcut)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // While paused, nothing runs, and handlers whose context has died are not pruned either.
    if (state().isPaused)
        return;
    // Handlers may add or remove handlers; work on a snapshot.
    const QHash<QString, HandlerList> handlerSnapshot = handlers;
    // Actions run from the snapshot, but dead handlers are pruned from the live map afterwards.
    // Handlers added during dispatch are therefore kept, and a list left empty stays in the map.
    for (const HandlerList &list : handlerSnapshot) {
        if (getShortcut(list.name) != shortcut)
            continue;
        for (const Handler &handler : list.handlers) {
            if (handler.isAlive())
                handler.action();
        }
    }
    const QHash<QString, StreamListeners> streamSnapshot = streams;
    for (const StreamListeners &entry : streamSnapshot) {
        if (getShortcut(entry.name) != shortcut)
            continue;
        // Listeners of a stream limited to the other event type are no-op functions.
        for (const auto &listener : entry.listeners)
            listener();
    }
    // Forget actions whose context is gone.
    for (HandlerList &list : handlers)
        list.handlers.removeIf([](const Handler &handler) { return !handler.isAlive(); });
}

} // namespace

Notifications &Notifications::instance()
{
    static Notifications *notifications = new Notifications;
    return *notifications;
}

std::optional<Shortcut> getShortcut(const Name &name)
{
    // A missing or null value means the name has no shortcut.
    const QJsonValue stored = UserDefaults::standard().value(name.defaultsKey());
    if (stored.isUndefined() || stored.isNull())
        return std::nullopt;
    // A stored boolean or number reads as its text, which is not a shortcut.
    if (!stored.isString())
        return std::nullopt;
    return Shortcut::fromJson(stored.toString().toUtf8());
}

void setShortcut(const std::optional<Shortcut> &shortcut, const Name &name)
{
    TACKLET_ASSERT_MAIN_THREAD();
    UserDefaults &defaults = UserDefaults::standard();
    const std::optional<Shortcut> current = getShortcut(name);
    if (!shortcut) {
        if (!current)
            return;
        // Names with a default keep an explicit false, which getShortcut reads as no shortcut; the
        // key of any other name is removed.
        if (name.defaultShortcut)
            defaults.setValue(name.defaultsKey(), false);
        else
            defaults.remove(name.defaultsKey());
        unregisterShortcut(*current);
        postChange(name);
        return;
    }
    const QString encoded = QString::fromUtf8(shortcut->toJson());
    // The old combination is released before the new one is registered. Setting the same shortcut
    // again therefore unregisters it and registers it afresh.
    if (current)
        unregisterShortcut(*current);
    registerIfNeeded(*shortcut);
    // Written after registration. The change is posted whether or not the system accepted the
    // combination.
    defaults.setValue(name.defaultsKey(), encoded);
    postChange(name);
}

void reset(const QList<Name> &names)
{
    TACKLET_ASSERT_MAIN_THREAD();
    for (const Name &name : names) {
        // Goes through setShortcut, which re-registers the default and posts a change even when
        // the default is already set.
        if (name.defaultShortcut) {
            setShortcut(name.defaultShortcut, name);
            continue;
        }
        // A name without a default that is already empty is skipped, with no notification.
        const std::optional<Shortcut> current = getShortcut(name);
        if (!current)
            continue;
        UserDefaults::standard().remove(name.defaultsKey());
        unregisterShortcut(*current);
        postChange(name);
    }
}

void resetAll()
{
    QList<Name> names;
    // Names are recovered by stripping defaultsKeyPrefix from the stored keys, so only names with
    // a stored value are reset.
    for (const QString &key : UserDefaults::standard().keys()) {
        if (key.startsWith(defaultsKeyPrefix))
            names.append(Name(key.mid(defaultsKeyPrefix.size())));
    }
    reset(names);
}

void onKeyDown(const Name &name, Action action)
{
    // Without a context, the action stays until removeHandler or removeAllHandlers.
    addHandler(state().keyDownHandlers, name, Handler{std::move(action), false, nullptr});
}

void onKeyDown(const Name &name, QObject *context, Action action)
{
    // Once the context is destroyed, the action is skipped and then dropped by the next dispatch.
    addHandler(state().keyDownHandlers, name, Handler{std::move(action), true, context});
}

void onKeyUp(const Name &name, Action action)
{
    addHandler(state().keyUpHandlers, name, Handler{std::move(action), false, nullptr});
}

void onKeyUp(const Name &name, QObject *context, Action action)
{
    addHandler(state().keyUpHandlers, name, Handler{std::move(action), true, context});
}

void removeHandler(const Name &name)
{
    TACKLET_ASSERT_MAIN_THREAD();
    state().keyDownHandlers.remove(name.rawValue);
    state().keyUpHandlers.remove(name.rawValue);
    const std::optional<Shortcut> shortcut = getShortcut(name);
    // Only stream listeners keep the registration here, so a shortcut that another name's handlers
    // share is unregistered too.
    if (shortcut && !isShortcutInUse(*shortcut, false))
        unregisterShortcut(*shortcut);
}

void removeAllHandlers()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Collects the combinations of all handler names, then removes those a stream still uses, so
    // streams keep working after the handlers go.
    QSet<Shortcut> shortcuts;
    for (const auto *map : {&state().keyDownHandlers, &state().keyUpHandlers}) {
        for (const HandlerList &list : *map) {
            if (const std::optional<Shortcut> shortcut = getShortcut(list.name))
                shortcuts.insert(*shortcut);
        }
    }
    for (const auto *map : {&state().streamKeyDownHandlers, &state().streamKeyUpHandlers}) {
        for (const StreamListeners &entry : *map) {
            if (const std::optional<Shortcut> shortcut = getShortcut(entry.name))
                shortcuts.remove(*shortcut);
        }
    }
    for (const Shortcut &shortcut : std::as_const(shortcuts))
        unregisterShortcut(shortcut);
    // The stream maps are left as they are.
    state().keyDownHandlers.clear();
    state().keyUpHandlers.clear();
}

void enable(const QList<Name> &names)
{
    TACKLET_ASSERT_MAIN_THREAD();
    for (const Name &name : names) {
        // Registration is per combination, so enabling one name enables every name that shares its
        // shortcut.
        if (const std::optional<Shortcut> shortcut = getShortcut(name))
            registerIfNeeded(*shortcut);
    }
}

void disable(const QList<Name> &names)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Disabling one name likewise silences every name that shares its shortcut.
    for (const Name &name : names) {
        if (const std::optional<Shortcut> shortcut = getShortcut(name))
            unregisterShortcut(*shortcut);
    }
}

bool isEnabled(const Name &name)
{
    const std::optional<Shortcut> shortcut = getShortcut(name);
    // True only when shortcuts are switched on globally, the name has a stored shortcut and that
    // shortcut was requested. Pause and system refusals are not reflected.
    return state().isEnabled && shortcut && state().registeredShortcuts.contains(*shortcut);
}

bool isEnabled()
{
    return state().isEnabled;
}

void setEnabled(bool enabled)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Returns early when the value is unchanged, so updateEventHandler runs only on a real switch.
    if (enabled == state().isEnabled)
        return;
    state().isEnabled = enabled;
    CarbonKeyboardShortcuts::updateEventHandler();
}

bool isPaused()
{
    return state().isPaused;
}

void setPaused(bool paused)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (paused == state().isPaused)
        return;
    state().isPaused = paused;
    CarbonKeyboardShortcuts::updateEventHandler();
}

bool isMenuOpen()
{
    return state().isMenuOpen;
}

EventStream::EventStream(const Name &name, std::optional<EventType> only)
    : m_name(name), m_identifier(++state().nextStreamIdentifier)
{
    TACKLET_ASSERT_MAIN_THREAD();
    QPointer<EventStream> self(this);
    // The listener holds a QPointer, so an event that arrives after the stream is destroyed,
    // before the queued cleanup runs, emits nothing.
    const auto listener = [self](EventType type) {
        return [self, type] {
            if (self)
                Q_EMIT self->event(type);
        };
    };
    const auto add = [&](QHash<QString, StreamListeners> &map, EventType type) {
        auto it = map.find(name.rawValue);
        if (it == map.end())
            it = map.insert(name.rawValue, StreamListeners{name, {}});
        // When only one type is wanted, the other map still gets a no-op entry, so the stream
        // counts as a user of the name in both maps.
        std::function<void()> yield = [] {};
        if (!only || *only == type)
            yield = listener(type);
        it->listeners.insert(m_identifier, std::move(yield));
    };
    add(state().streamKeyDownHandlers, EventType::KeyDown);
    add(state().streamKeyUpHandlers, EventType::KeyUp);
    // As with handlers, a name without a stored shortcut registers nothing here.
    if (const std::optional<Shortcut> shortcut = getShortcut(name))
        registerIfNeeded(*shortcut);
}

EventStream::~EventStream()
{
    // The end of a stream is cleaned up on the next turn of the event loop.
    const Name name = m_name;
    const quint64 identifier = m_identifier;
    // With no application there is no loop to run the cleanup, so the listeners stay in the maps.
    QObject *context = QCoreApplication::instance();
    if (!context)
        return;
    // The queued lambda captures copies because the stream is gone by the time it runs.
    QMetaObject::invokeMethod(
        context,
        [name, identifier] {
            for (auto *map : {&state().streamKeyDownHandlers, &state().streamKeyUpHandlers}) {
                auto it = map->find(name.rawValue);
                if (it == map->end())
                    continue;
                it->listeners.remove(identifier);
                // An empty listener map drops the name's entry, so isShortcutInUse no longer
                // counts it.
                if (it->listeners.isEmpty())
                    map->erase(it);
            }
            const std::optional<Shortcut> shortcut = getShortcut(name);
            // Here both handlers and streams count as users, unlike in removeHandler.
            if (shortcut && !isShortcutInUse(*shortcut, true))
                unregisterShortcut(*shortcut);
        },
        Qt::QueuedConnection);
}

std::unique_ptr<EventStream> events(const Name &name)
{
    return std::unique_ptr<EventStream>(new EventStream(name, std::nullopt));
}

std::unique_ptr<EventStream> events(EventType type, const Name &name)
{
    return std::unique_ptr<EventStream>(new EventStream(name, type));
}

namespace detail {

void didCreateName()
{
    if (state().menuWatchInstalled)
        return;
    // Without an application yet, the next name tries again.
    state().menuWatchInstalled = MenuTracking::install();
}

void handleOnKeyDown(const Shortcut &shortcut)
{
    dispatch(state().keyDownHandlers, state().streamKeyDownHandlers, shortcut);
}

void handleOnKeyUp(const Shortcut &shortcut)
{
    dispatch(state().keyUpHandlers, state().streamKeyUpHandlers, shortcut);
}

void menuDidBeginTracking()
{
    // updateEventHandler runs only on a change from closed to open, so repeated begin calls do
    // nothing more.
    const bool was = state().isMenuOpen;
    state().isMenuOpen = true;
    if (!was)
        CarbonKeyboardShortcuts::updateEventHandler();
}

void menuDidEndTracking()
{
    // Only a change from open to closed restores the grabs.
    const bool was = state().isMenuOpen;
    state().isMenuOpen = false;
    if (was)
        CarbonKeyboardShortcuts::updateEventHandler();
}

void resetForTesting()
{
    // nextStreamIdentifier and menuWatchInstalled are kept, so stream identifiers keep growing
    // across tests.
    State &s = state();
    s.keyDownHandlers.clear();
    s.keyUpHandlers.clear();
    s.streamKeyDownHandlers.clear();
    s.streamKeyUpHandlers.clear();
    s.registeredShortcuts.clear();
    s.isEnabled = true;
    s.isPaused = false;
    s.isMenuOpen = false;
    CarbonKeyboardShortcuts::resetForTesting();
}

} // namespace detail

} // namespace KeyboardShortcuts
