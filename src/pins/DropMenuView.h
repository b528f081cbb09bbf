#pragma once

#include "pins/DropMenuGeometry.h"
#include "pins/DropMenuItem.h"

#include <QFont>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

// The drawn content of a drop menu: the card with its rows, the neck and a
// copy of the pin head over the real one. Handles the pointer and the keys.
class DropMenuView : public QWidget
{
    Q_OBJECT

public:
    DropMenuView(const QList<DropMenuItem> &items, double d, QWidget *parent = nullptr);

    // Set by the menu: runs when a row is picked.
    std::function<void(const DropMenuItem &)> onPick;

    const QList<DropMenuItem> &items() const { return m_items; }
    double d() const { return m_d; }
    const DropMenuLayout &menuLayout() const { return m_layout; }
    std::optional<int> hovered() const { return m_hovered; }
    void setHovered(std::optional<int> row);

    // The menu's font: the system font at 11.5 points, medium weight.
    static QFont menuFont();
    // The widest title in that font.
    static double titleWidth(const QList<DropMenuItem> &items);
    // The row identifier: "pin.menu." and the title without any "…".
    static QString rowIdentifier(const QString &title);

    // Picks a row as a press on it would (accessibility, tests).
    void pick(int row);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<DropMenuItem> m_items;
    double m_d;
    DropMenuLayout m_layout;
    std::optional<int> m_hovered;
    QFont m_font;
};
