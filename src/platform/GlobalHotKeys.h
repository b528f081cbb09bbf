#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>

// System-wide hot keys: key combinations that reach this process whichever
// application has the keyboard. Key codes and modifier masks are the X
// server's. Main thread only.
class GlobalHotKeys
{
public:
    // Status values; anything else is the X error code of the refusal.
    static constexpr int success = 0;
    static constexpr int badValue = 2;   // no such key or modifier on this system
    static constexpr int badAccess = 10; // another client holds the combination
    static constexpr int unavailable = -1;

    // Travels with every registration and comes back with its events.
    struct Identifier
    {
        quint32 signature = 0;
        quint32 number = 0;
    };

    struct Registration
    {
        int status = unavailable;
        quint64 reference = 0; // non-zero on success
    };

    enum class EventKind { Pressed, Released };
    // Returns whether the event was this handler's.
    using Handler = std::function<bool(EventKind, Identifier)>;

    struct Combination
    {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        friend bool operator==(const Combination &a, const Combination &b)
        {
            return a.keyCode == b.keyCode && a.modifiers == b.modifiers;
        }
    };

    virtual ~GlobalHotKeys() = default;

    // Takes the combination system-wide, whatever the state of Caps Lock and
    // Num Lock. The same combination may be registered more than once; its
    // events go to the earliest registration still present.
    virtual Registration registerHotKey(Combination combination, Identifier identifier) = 0;
    virtual void unregisterHotKey(quint64 reference) = 0;

    // Installs the one handler for pressed and released events. False when
    // there is nothing to install it on.
    virtual bool installEventHandler(Handler handler) = 0;
    // While off, registered combinations deliver nothing.
    virtual void setHotKeyEventsEnabled(bool enabled) = 0;

    // Some desktops accept a registration at once and decide later (after
    // asking the user): a registration they turn down is reported here, with
    // the status registerHotKey would have given, and is gone afterwards.
    using RefusalHandler = std::function<void(Identifier, int status)>;
    virtual void installRefusalHandler(RefusalHandler) {}

    // The desktop's own shortcuts, where it tells them.
    virtual QList<Combination> systemHotKeys() = 0;
    // Whether another client holds the combination (a probe grab is refused).
    // Not for combinations this process has registered.
    virtual bool isHeldElsewhere(Combination combination) = 0;

    // The service the running process uses: the desktop portal's global
    // shortcuts in a Wayland session whose portal offers them, else X11 key
    // grabs (which refuse every registration when Qt does not run on xcb).
    // Tests put in their own.
    static GlobalHotKeys &shared();
    static void setShared(GlobalHotKeys *hotKeys);
};
