/*
 * Test double for the system hot-key service. Each registration is recorded under a reference that
 * only grows, and events arrive only when the test calls deliver. The public lists set up refusals
 * and system shortcuts, and the counters show how often registration and handler installation were
 * asked for.
 */
#pragma once

#include "platform/GlobalHotKeys.h"

#include <QMap>

// Records registrations and delivers events on request, for tests.
class FakeGlobalHotKeys : public GlobalHotKeys
{
public:
    struct Grab
    {
        Combination combination;
        Identifier identifier;
    };

    Registration registerHotKey(Combination combination, Identifier identifier) override
    {
        ++registerCalls;
        // Refused with badAccess and reference 0, as for a grab another client holds; the attempt
        // is still counted.
        if (heldElsewhere.contains(combination))
            return {badAccess, 0};
        // Starts at 1, so 0 never names a successful registration.
        const quint64 reference = ++m_lastReference;
        grabs.insert(reference, Grab{combination, identifier});
        return {success, reference};
    }
    void unregisterHotKey(quint64 reference) override { grabs.remove(reference); }
    bool installEventHandler(Handler h) override
    {
        ++installCalls;
        handler = std::move(h);
        return true;
    }
    void setHotKeyEventsEnabled(bool enabled) override { eventsEnabled = enabled; }
    QList<Combination> systemHotKeys() override { return system; }
    bool isHeldElsewhere(Combination combination) override { return heldElsewhere.contains(combination); }

    // Presses or releases the combination as the system would: to the
    // earliest registration holding it, when events are on.
    bool deliver(EventKind kind, Combination combination)
    {
        if (!handler || !eventsEnabled)
            return false;
        // QMap walks references in ascending order, so the earliest registration still present
        // gets the event.
        for (const Grab &grab : std::as_const(grabs)) {
            if (grab.combination == combination)
                return handler(kind, grab.identifier);
        }
        return false;
    }
    int grabCount(Combination combination) const
    {
        int count = 0;
        for (const Grab &grab : grabs)
            count += grab.combination == combination ? 1 : 0;
        return count;
    }

    QMap<quint64, Grab> grabs;
    QList<Combination> heldElsewhere;
    QList<Combination> system;
    Handler handler;
    bool eventsEnabled = false;
    int registerCalls = 0;
    int installCalls = 0;

private:
    quint64 m_lastReference = 0;
};
