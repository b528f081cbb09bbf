/*
 * Keeps at most one pin menu open and closes it on Escape or on any press outside it. show
 * dismisses the previous menu, places the new window in desktop coordinates, grabs the keyboard
 * and starts watching. Watching pairs an application-wide event filter with a process-wide press
 * monitor for presses in other programs. dismiss undoes all of this and deletes the menu; picking
 * an item also dismisses before the item's action runs.
 */
#include "DropMenu.h"

#include "pins/DropMenuView.h"
#include "platform/DesktopCoordinates.h"
#include "platform/GlobalPressMonitor.h"
#include "platform/MainThread.h"
#include "platform/PanelWindows.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

QPointer<DropMenu> &currentMenu()
{
    static QPointer<DropMenu> menu;
    return menu;
}

// Set through setPressMonitor; while it holds a monitor, that monitor is used instead of the
// display one.
QPointer<GlobalPressMonitor> &pressMonitorOverride()
{
    static QPointer<GlobalPressMonitor> monitor;
    return monitor;
}

GlobalPressMonitor *pressMonitor()
{
    if (pressMonitorOverride())
        return pressMonitorOverride();
    // One monitor (and one display connection) for the process, made on the
    // first menu and owned by the application object.
    static QPointer<GlobalPressMonitor> displayMonitor;
    // Created on first use; the QPointer means a new one is made if the old one has been
    // destroyed.
    if (!displayMonitor) {
        GlobalPressMonitor *monitor = GlobalPressMonitor::createForDisplay().release();
        monitor->setParent(qApp);
        displayMonitor = monitor;
    }
    return displayMonitor;
}

} // namespace

DropMenu::DropMenu(const QList<Item> &items, double d) : QWidget(nullptr)
{
    PanelWindows::configure(this, PanelWindows::Placement::Overlay);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Pin menu"));
    setWindowTitle(QStringLiteral("Pin menu"));
    setAccessibleName(QStringLiteral("Pin menu"));
    m_view = new DropMenuView(items, d, this);
    setFixedSize(m_view->size());
}

DropMenu::~DropMenu()
{
    stopWatching();
    if (currentMenu() == this)
        currentMenu() = nullptr;
}

DropMenu *DropMenu::current()
{
    return currentMenu();
}

void DropMenu::dismissCurrent()
{
    if (DropMenu *menu = currentMenu())
        menu->dismiss();
}

void DropMenu::setPressMonitor(GlobalPressMonitor *monitor)
{
    pressMonitorOverride() = monitor;
}

DropMenu *DropMenu::show(const QList<Item> &items, const QPointF &anchor, double d)
{
    TACKLET_ASSERT_MAIN_THREAD();
    dismissCurrent();

    auto *menu = new DropMenu(items, d);
    QPointer<DropMenu> weakMenu(menu);
    menu->m_view->onPick = [weakMenu](const Item &item) {
        if (weakMenu)
            weakMenu->dismiss();
        // The action runs once the menu has gone.
        const auto action = item.action;
        // The action is copied out and queued with a zero timer, so it runs after dismiss has
        // hidden the menu and outside the view's own event handling.
        QTimer::singleShot(0, qApp, [action] {
            if (action)
                action();
        });
    };

    const DropMenuLayout &layout = menu->m_view->menuLayout();
    // The anchor is in desktop coordinates. It is converted to Qt's to find the screen, that
    // screen's available area is converted back for the layout, and the result is converted to Qt
    // again. With no screen under the anchor, the layout gets an empty frame.
    const QPointF qtAnchor = DesktopCoordinates::toQt(QRectF(anchor, QSizeF())).topLeft();
    QScreen *screen = QGuiApplication::screenAt(qtAnchor.toPoint());
    const QRectF screenFrame = screen ? DesktopCoordinates::fromQt(QRectF(screen->availableGeometry())) : QRectF();
    const QPointF origin = layout.desktopOrigin(anchor, screenFrame);
    const QRectF frame = DesktopCoordinates::toQt(QRectF(origin, QSizeF(layout.width, layout.height)));
    menu->setGeometry(frame.toRect());
    PanelWindows::keepShapedToContent(menu);
    menu->QWidget::show();
    menu->raise();
    // Grabbing the keyboard sends key presses to the view, so Escape is seen while the menu is
    // open.
    menu->m_view->grabKeyboard();
    menu->startWatching();
    currentMenu() = menu;
    return menu;
}

void DropMenu::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    stopWatching();
    if (m_view && QWidget::keyboardGrabber() == m_view)
        m_view->releaseKeyboard();
    hide();
    if (currentMenu() == this)
        currentMenu() = nullptr;
    deleteLater();
}

void DropMenu::startWatching()
{
    if (m_watching)
        return;
    m_watching = true;
    qApp->installEventFilter(this);
    m_monitor = pressMonitor();
    if (m_monitor) {
        connect(m_monitor, &GlobalPressMonitor::pressed, this, &DropMenu::pressedSomewhere);
        m_monitor->start();
    }
}

void DropMenu::stopWatching()
{
    if (!m_watching)
        return;
    m_watching = false;
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_monitor) {
        disconnect(m_monitor, nullptr, this, nullptr);
        m_monitor->stop();
    }
}

bool DropMenu::containsGlobalPoint(const QPoint &point) const
{
    if (!geometry().contains(point))
        return false;
    const QRegion shape = PanelWindows::currentShape(this);
    // An empty shape means the window is not shaped, so the whole rectangle counts. The point is
    // made local before the shape is tested.
    return shape.isEmpty() || shape.contains(point - geometry().topLeft());
}

void DropMenu::pressedSomewhere()
{
    // Presses on the menu itself are the menu's own; any other closes it and
    // still reaches the window it was meant for.
    if (!m_dismissed && !containsGlobalPoint(QCursor::pos()))
        dismiss();
}

bool DropMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dismissed)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Look at the window-level event only, once per press.
        auto *window = qobject_cast<QWindow *>(watched);
        // Presses arrive at both the QWindow and its widgets; only the QWindow event is checked. A
        // press in any other window of the application dismisses the menu, and returning false
        // lets the press go on.
        if (window && window != windowHandle())
            dismiss();
        return false;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // Escape is consumed, so it does nothing else after closing the menu.
            return true;
        }
        return false;
    default:
        return false;
    }
}
