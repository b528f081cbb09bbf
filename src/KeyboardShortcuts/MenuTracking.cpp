/*
 * An application-wide event filter counts the open QMenu popups and tells the shortcut state when
 * the count goes from none to some and back to none. While the key-monitor flag is set, it also
 * offers the key events of widgets to the hot-key layer and swallows the ones that layer handles.
 * install must succeed, which needs a QApplication, before the flag can be set.
 */
#include "MenuTracking.h"

#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

namespace KeyboardShortcuts::MenuTracking {

namespace {

class Watcher : public QObject
{
public:
    using QObject::QObject;

    bool keyMonitorActive = false;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *menu = qobject_cast<QMenu *>(object))
                menuShown(menu);
            break;
        case QEvent::Hide:
            if (qobject_cast<QMenu *>(object))
                menuHidden(object);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // A true result stops delivery, so neither the open menu nor the focused widget sees
            // that key.
            if (keyMonitorActive && object->isWidgetType() &&
                CarbonKeyboardShortcuts::handleApplicationKeyEvent(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void menuShown(QMenu *menu)
    {
        if (m_open.contains(menu))
            return;
        // Only the step from no open menu to one reports a start; a repeated Show of a menu that
        // is already open returned above.
        const bool first = m_open.isEmpty();
        m_open.insert(menu);
        if (!m_watched.contains(menu)) {
            m_watched.insert(menu);
            // This is connected once per menu. A menu destroyed while open never sends Hide, so
            // its destruction closes it here too.
            connect(menu, &QObject::destroyed, this, [this](QObject *gone) {
                m_watched.remove(gone);
                menuHidden(gone);
            });
        }
        if (first)
            detail::menuDidBeginTracking();
    }

    void menuHidden(QObject *menu)
    {
        // Hides of menus not counted as open are ignored, which keeps the begin and end calls
        // paired.
        if (!m_open.remove(menu))
            return;
        if (m_open.isEmpty())
            detail::menuDidEndTracking();
    }

    QSet<QObject *> m_open;
    QSet<QObject *> m_watched;
};

Watcher *watcher = nullptr;

} // namespace

bool install()
{
    if (watcher)
        return true;
    // Menus are widgets: nothing to watch without a widget application.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    // The watcher is parented to the application, so it goes away with it.
    watcher = new Watcher(app);
    app->installEventFilter(watcher);
    return true;
}

void setKeyMonitorActive(bool active)
{
    if (watcher)
        watcher->keyMonitorActive = active;
}

bool isKeyMonitorActive()
{
    return watcher && watcher->keyMonitorActive;
}

} // namespace KeyboardShortcuts::MenuTracking
