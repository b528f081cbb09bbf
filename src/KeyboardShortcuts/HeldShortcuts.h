#pragma once

#include "KeyboardShortcuts/Shortcut.h"

#include <QList>
#include <QObject>

namespace KeyboardShortcuts {

// The shortcuts another application holds: the system refused them, because
// a client had grabbed the same combination, the last time they were
// registered. Settings and the tray read it to say why a shortcut does
// nothing. Main thread only.
class HeldShortcuts : public QObject
{
    Q_OBJECT

public:
    static HeldShortcuts &shared();

    bool contains(const Shortcut &shortcut) const { return m_held.contains(shortcut); }
    QList<Shortcut> all() const { return m_held; }

    // Records the outcome of one registration; notifies only on a change.
    void setHeld(const Shortcut &shortcut, bool held);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<Shortcut> m_held;
};

} // namespace KeyboardShortcuts
