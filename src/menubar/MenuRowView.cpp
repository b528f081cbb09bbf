#include "MenuRowView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Presents a row view as a button whose press runs the row.
class MenuRowAccessible : public QAccessibleWidget
{
public:
    explicit MenuRowAccessible(MenuRowView *view) : QAccessibleWidget(view, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<MenuRowView *>(widget())->press(false);
    }
};

QAccessibleInterface *rowAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<MenuRowView *>(object))
        return new MenuRowAccessible(view);
    return nullptr;
}

} // namespace

void closeOpenMenus()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
            menu->close();
    }
}

MenuRowView::MenuRowView(QString title, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_action(std::move(action))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAccessibleName(m_title);
}

bool MenuRowView::isLit() const
{
    if (m_hovering)
        return true;
    const auto *menu = qobject_cast<const QMenu *>(parentWidget());
    return menu && m_rowAction && menu->activeAction() == m_rowAction;
}

void MenuRowView::press(bool redraw)
{
    closeOpenMenus();
    m_hovering = false;
    if (redraw)
        update();
    // The action may open windows or start a capture: it runs once the menu
    // has gone. The view may be gone by then (the menu is rebuilt on every
    // opening), so the action is copied.
    QTimer::singleShot(0, QApplication::instance(), [action = m_action] {
        if (action)
            action();
    });
}

void MenuRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void MenuRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void MenuRowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    press();
}
