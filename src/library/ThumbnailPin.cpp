/*
 * Turns one press on a thumbnail's pin into either a carried capture window or the drop menu.
 * press records where the pointer went down. Once the pointer has moved far enough, drag asks
 * carry for a window at most once per press and then keeps that window under the pointer. release
 * restores the cursor, opens the menu only if no carry was tried, and clears the press.
 */
#include "ThumbnailPin.h"

#include "library/LibraryGridRules.h"
#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHead.h"
#include "platform/DesktopCoordinates.h"

#include <QCache>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

FloatingCapturePanel *ThumbnailPin::carried() const
{
    return m_carried;
}

void ThumbnailPin::press(const QPointF &globalPosition)
{
    m_downAt = globalPosition;
    m_carried = nullptr;
    m_carryTried = false;
}

void ThumbnailPin::drag(const QPointF &globalPosition)
{
    if (!m_downAt)
        return;
    if (!m_carried) {
        // m_carryTried limits carry to one call per press; if that call returned nothing, later
        // moves give up and release opens no menu.
        if (m_carryTried || !LibraryGridRules::isPinCarry(*m_downAt, globalPosition))
            return;
        m_carryTried = true;
        FloatingCapturePanel *window = carry ? carry() : nullptr;
        if (!window)
            return;
        m_carried = window;
        DropMenu::dismissCurrent();
        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
        m_cursorPushed = true;
    }
    if (m_carried)
        m_carried->move(LibraryGridRules::carriedWindowPosition(globalPosition, m_carried->size()));
}

ThumbnailPin::Outcome ThumbnailPin::release(const QPointF &pinCentre)
{
    Outcome outcome = Outcome::Nothing;
    // The flag decides the restore, not m_carried, so the cursor comes back even if the carried
    // window was destroyed meanwhile.
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    if (m_carried) {
        outcome = Outcome::Carried;
    } else if (m_downAt && !m_carryTried) {
        const QPointF anchor = DesktopCoordinates::pointFromQt(pinCentre);
        if (openMenu)
            openMenu(items, anchor, diameter);
        else
            DropMenu::show(items, anchor, diameter);
        outcome = Outcome::MenuOpened;
    }
    m_downAt.reset();
    m_carried = nullptr;
    m_carryTried = false;
    return outcome;
}

void ThumbnailPin::draw(QPainter &painter, const QRectF &pinRect, double diameter)
{
    // The head with its blurred shadow is drawn once per size and scale.
    static QCache<quint64, QImage> pictures(64);
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Diameter and scale are keyed in 1/16 steps: diameter 10 at scale 2 gives the key (160 << 32)
    // | 32.
    const quint64 key = (quint64(std::lround(diameter * 16)) << 32) | quint64(std::lround(scale * 16));
    QImage *picture = pictures.object(key);
    const double side = PinGeometry::canvasSide(diameter);
    if (!picture) {
        const int pixels = int(std::ceil(side * scale));
        picture = new QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        picture->setDevicePixelRatio(scale);
        picture->fill(Qt::transparent);
        QPainter canvas(picture);
        drawPinHead(canvas, PinGeometry::headRectInCanvas(diameter));
        canvas.end();
        // The cache owns the picture and keeps up to 64 of them.
        pictures.insert(key, picture);
    }
    const QPointF centre = pinRect.center();
    painter.drawImage(QPointF(centre.x() - side / 2, centre.y() - side / 2), *picture);
}
