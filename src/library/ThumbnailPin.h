#pragma once

#include "pins/DropMenuItem.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class FloatingCapturePanel;
class QPainter;

// The small pin head worn by a library thumbnail. A click opens the drop menu
// with the thumbnail's actions; a drag pulls the capture out of the window as
// a pinned capture hanging from the pointer, and lets it go where the mouse
// button is released.
class ThumbnailPin
{
public:
    double diameter = 10;
    QList<DropMenuItem> items;
    // Makes the window to carry; nothing when there is none.
    std::function<FloatingCapturePanel *()> carry;
    // Opens the drop menu (the default shows the items at the pin's centre).
    std::function<void(const QList<DropMenuItem> &, const QPointF &desktopAnchor, double diameter)> openMenu;

    enum class Outcome { Nothing, Carried, MenuOpened };

    // Global pointer positions in Qt's coordinates (y down).
    void press(const QPointF &globalPosition);
    void drag(const QPointF &globalPosition);
    // Ends the press; centre is the pin's centre in Qt's global coordinates.
    Outcome release(const QPointF &pinCentre);
    bool isPressed() const { return m_downAt.has_value(); }
    FloatingCapturePanel *carried() const;

    // Draws the pin head (shadow included) filling its part of pinRect.
    static void draw(QPainter &painter, const QRectF &pinRect, double diameter);

private:
    std::optional<QPointF> m_downAt;
    QPointer<FloatingCapturePanel> m_carried;
    bool m_carryTried = false;
    bool m_cursorPushed = false;
};
