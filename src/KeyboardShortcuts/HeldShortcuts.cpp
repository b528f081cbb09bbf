/*
 * Keeps the list of shortcuts marked as held by another client, emitting changed only when an add,
 * a removal or a clear actually alters the list.
 */
#include "HeldShortcuts.h"

#include "platform/MainThread.h"

namespace KeyboardShortcuts {

HeldShortcuts &HeldShortcuts::shared()
{
    static HeldShortcuts *instance = new HeldShortcuts;
    return *instance;
}

void HeldShortcuts::setHeld(const Shortcut &shortcut, bool held)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // This early return means a shortcut is stored at most once.
    if (held == m_held.contains(shortcut))
        return;
    if (held)
        m_held.append(shortcut);
    else
        m_held.removeAll(shortcut);
    Q_EMIT changed();
}

void HeldShortcuts::clear()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_held.isEmpty())
        return;
    m_held.clear();
    Q_EMIT changed();
}

} // namespace KeyboardShortcuts
