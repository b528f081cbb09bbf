#pragma once

#include "KeyboardShortcuts/Key.h"
#include "KeyboardShortcuts/ModifierFlags.h"
#include "KeyboardShortcuts/Name.h"
#include "KeyboardShortcuts/Shortcut.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QAction;

// Named global shortcuts: the user's choice per name, kept in the standard
// defaults store, registered as system-wide hot keys, and handed to the
// application's handlers when pressed or released anywhere. Main thread only.
namespace KeyboardShortcuts {

using Action = std::function<void()>;

enum class EventType { KeyDown, KeyUp };

// Announces changes of the stored shortcuts and of the recorder's state.
class Notifications : public QObject
{
    Q_OBJECT

public:
    static Notifications &instance();

Q_SIGNALS:
    // "KeyboardShortcuts_shortcutByNameDidChange": the stored value of name
    // changed. Observers compare the name with their own.
    void shortcutByNameDidChange(const KeyboardShortcuts::Name &name);
    // "KeyboardShortcuts_recorderActiveStatusDidChange"
    void recorderActiveStatusDidChange(bool isActive);

private:
    Notifications() = default;
};

// The events of one name as a subscription: emits event() for each press and
// release of the name's shortcut until it is destroyed, which ends it.
class EventStream : public QObject
{
    Q_OBJECT

public:
    ~EventStream() override;

Q_SIGNALS:
    void event(KeyboardShortcuts::EventType type);

private:
    friend std::unique_ptr<EventStream> events(const Name &name);
    friend std::unique_ptr<EventStream> events(EventType type, const Name &name);
    EventStream(const Name &name, std::optional<EventType> only);

    Name m_name;
    quint64 m_identifier;
};

std::optional<Shortcut> getShortcut(const Name &name);
// Stores the shortcut (registering it) or, with none, clears the name: a name
// with a default then stores false so that the default is not applied again.
void setShortcut(const std::optional<Shortcut> &shortcut, const Name &name);

// Gives each name back its default; a name without default loses its value.
void reset(const QList<Name> &names);
// Resets every name found in the standard defaults store.
void resetAll();

// Runs action each time the name's shortcut is pressed (released). With a
// context, the action is dropped once the context is destroyed.
void onKeyDown(const Name &name, Action action);
void onKeyDown(const Name &name, QObject *context, Action action);
void onKeyUp(const Name &name, Action action);
void onKeyUp(const Name &name, QObject *context, Action action);
void removeHandler(const Name &name);
void removeAllHandlers();

void enable(const QList<Name> &names);
void disable(const QList<Name> &names);
// True when shortcuts are on, the name has one and it is registered.
bool isEnabled(const Name &name);

// The master switch; off takes every hot key away from the system.
bool isEnabled();
void setEnabled(bool enabled);
// True while a recorder records: no handler or stream sees key events, and
// the hot keys are suspended so that the combinations reach the recorder.
bool isPaused();
void setPaused(bool paused);
// True while one of the application's menus is open.
bool isMenuOpen();

std::unique_ptr<EventStream> events(const Name &name);
std::unique_ptr<EventStream> events(EventType type, const Name &name);

// Puts the shortcut on the action (key and modifiers), or takes it off.
void setShortcut(QAction *action, const std::optional<Shortcut> &shortcut);
// Keeps the action's shortcut equal to the name's through every change; an
// empty optional unbinds and clears it.
void setShortcut(QAction *action, const std::optional<Name> &name);

} // namespace KeyboardShortcuts

Q_DECLARE_METATYPE(KeyboardShortcuts::EventType)
