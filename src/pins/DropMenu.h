#pragma once

#include "pins/DropMenuItem.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class DropMenuView;
class GlobalPressMonitor;

// The small dark menu that hangs below a pin head. At most one is open in the
// whole application. It is mapped above every window without the window
// manager, takes the keyboard while open (without taking the focus from the
// application the user works in) and closes on a pick, on Escape or on any
// press outside it, in this application or in any other.
class DropMenu : public QWidget
{
    Q_OBJECT

public:
    using Item = DropMenuItem;

    ~DropMenu() override;

    // Opens a menu for the items whose drawn pin head (diameter d) is centred
    // on the desktop point anchor (points, y up). Closes any open menu first.
    static DropMenu *show(const QList<Item> &items, const QPointF &anchor, double d);
    // The open menu, if any.
    static DropMenu *current();
    // Closes the open menu, if any.
    static void dismissCurrent();

    // Closes this menu: stops watching presses and keys, hides it and
    // releases it. A closed menu never opens again.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

    DropMenuView *view() const { return m_view; }

    // The source of presses outside the application; the display's own by
    // default. Tests pass a fake (not owned).
    static void setPressMonitor(GlobalPressMonitor *monitor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DropMenu(const QList<Item> &items, double d);
    void startWatching();
    void stopWatching();
    void pressedSomewhere();
    bool containsGlobalPoint(const QPoint &point) const;

    DropMenuView *m_view = nullptr;
    bool m_dismissed = false;
    bool m_watching = false;
    QPointer<GlobalPressMonitor> m_monitor;
};
