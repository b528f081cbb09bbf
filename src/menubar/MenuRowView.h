#pragma once

#include <QWidget>
#include <functional>

class QAction;

// A custom tray-menu row that acts like a button: it lights up under the
// pointer or when its row is highlighted with the keyboard, and a click (or
// the accessibility press) closes the menu and runs its action on the next
// turn of the event loop.
class MenuRowView : public QWidget
{
    Q_OBJECT

public:
    MenuRowView(QString title, std::function<void()> action, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    bool isHovering() const { return m_hovering; }
    // The menu action that shows this view; its highlight counts as hovering.
    void setRowAction(QAction *action) { m_rowAction = action; }

    // What a click does: close the menu, then run the action.
    void press(bool redraw = true);

protected:
    bool isLit() const;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    std::function<void()> m_action;
    bool m_hovering = false;
    QAction *m_rowAction = nullptr;
};

// Closes every open menu: the tray menu and its submenus.
void closeOpenMenus();
