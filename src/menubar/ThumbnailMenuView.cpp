/*
 * Draws one recent capture as a menu row: an optional highlight, a layered shadow, a hairline
 * edge, a white card with the thumbnail, and the pin head. thumbnailRect fixes where the card goes
 * and pinRect is derived from it, so painting and callers agree on both rectangles.
 */
#include "ThumbnailMenuView.h"

#include "pins/PinHead.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

ThumbnailMenuView::ThumbnailMenuView(const QString &title, QImage thumbnail, QSize thumbnailSize, double captureWidth,
                                     std::function<void()> action, QWidget *parent)
    : MenuRowView(title, std::move(action), parent)
    , m_thumbnail(std::move(thumbnail))
    , m_thumbnailSize(thumbnailSize)
    , m_captureWidth(captureWidth)
{
    setMinimumSize(width, height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF ThumbnailMenuView::thumbnailRect() const
{
    // Before the view has a height, the row height constant is used.
    const int viewHeight = rect().height() > 0 ? rect().height() : height;
    // Measured from the bottom: the card sits one point above the middle.
    const double bottom = std::round((viewHeight - m_thumbnailSize.height()) / 2.0 + 1);
    const double top = viewHeight - bottom - m_thumbnailSize.height();
    return QRectF(16, top, m_thumbnailSize.width(), m_thumbnailSize.height());
}

QRectF ThumbnailMenuView::pinRect() const
{
    const QRectF thumb = thumbnailRect();
    const double diameter = pinDiameter(thumb.width(), m_captureWidth);
    return QRectF(thumb.center().x() - diameter / 2, thumb.top() - diameter / 2, diameter, diameter);
}

void ThumbnailMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (isLit()) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(rect()).adjusted(5, 1, -5, -1), 6, 6);
        painter.fillPath(highlight, palette().color(QPalette::Highlight));
    }

    const QRectF thumb = thumbnailRect();
    // A soft shadow two points below (22 % black, blurred over 4 points),
    // built from rings that fade outward.
    painter.setPen(Qt::NoPen);
    const QRectF shadow = thumb.translated(0, 2);
    constexpr int rings = 4;
    // Drawn from the widest ring inward, each ring adding about 14 of 255 alpha. The middle is
    // covered four times and is darkest; the outer ring is lightest.
    for (int ring = rings; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.22 / rings)));
        painter.drawRoundedRect(shadow.adjusted(-ring, -ring, ring, ring), ring, ring);
    }
    // The hairline edge (30 % black, barely blurred).
    painter.setBrush(QColor(0, 0, 0, int(255 * 0.30)));
    // Filled 0.6 points wider on each side; the white fill that follows covers the inside and
    // leaves only a thin dark rim.
    painter.drawRect(thumb.adjusted(-0.6, -0.6, 0.6, 0.6));
    painter.fillRect(thumb, Qt::white);
    painter.drawImage(thumb, m_thumbnail);

    drawPinHead(painter, pinRect());
}
