/*
 * Sizes and paints the tray menu's call-to-action card: a rounded fill inset in its row, an
 * optional icon and a white title. The width follows the title in the bold menu font, and the
 * height is fixed at 30. MenuRowView::isLit decides when the fill darkens.
 */
#include "MenuCardView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

QFont menuFont()
{
    return QApplication::font("QMenu");
}

QColor blendTowardBlack(const QColor &color, double fraction)
{
    // Scales each channel toward zero and keeps alpha: (176, 80, 0) at 0.18 becomes about (144,
    // 66, 0).
    const double keep = 1.0 - fraction;
    return QColor::fromRgbF(float(color.redF() * keep), float(color.greenF() * keep), float(color.blueF() * keep),
                            color.alphaF());
}

} // namespace

MenuCardView::MenuCardView(const QString &title, std::optional<QImage> icon, QColor color, std::function<void()> action,
                           QWidget *parent)
    : MenuRowView(title, std::move(action), parent), m_icon(std::move(icon)), m_color(color)
{
    // The preferred width is also the minimum, so the menu cannot squeeze the title.
    setMinimumSize(preferredWidth(title), height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int MenuCardView::preferredWidth(const QString &title)
{
    QFont bold = menuFont();
    bold.setBold(true);
    const double titleWidth = QFontMetricsF(bold).horizontalAdvance(title);
    // The 66 covers 12 points of inset, 10 of padding and 22 for the icon, leaving 22 after the
    // title; a 150-point title gives 216, which is raised to 240.
    return std::max(int(std::ceil(titleWidth + 66)), minimumWidth);
}

QImage MenuCardView::warningIcon(qreal devicePixelRatio)
{
    const int side = int(std::ceil(13 * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.setBrush(Qt::NoBrush);
    // The circle is inset by half the 1.6 pen width, so the stroke stays within the 13 points.
    painter.drawEllipse(QRectF(0.8, 0.8, 11.4, 11.4));
    painter.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6.5, 3.6), QPointF(6.5, 7.2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(6.5, 9.4), 0.95, 0.95);
    return image;
}

QSize MenuCardView::sizeHint() const
{
    return QSize(preferredWidth(title()), height);
}

QColor MenuCardView::fillColor() const
{
    return isLit() ? blendTowardBlack(m_color, 0.18) : m_color;
}

void MenuCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves a 6-point margin at the sides and 2 above and below: a 26-point card in the 30-point
    // row.
    const QRectF card = QRectF(rect()).adjusted(6, 2, -6, -2);
    QPainterPath path;
    path.addRoundedRect(card, 6, 6);
    painter.fillPath(path, fillColor());

    double x = card.left() + 10;
    if (m_icon) {
        const QSizeF iconSize = m_icon->deviceIndependentSize();
        painter.drawImage(QRectF(QPointF(x, card.center().y() - iconSize.height() / 2), iconSize), *m_icon);
        x += 22;
    }
    QFont font = menuFont();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, card.top(), card.right() - x, card.height()), Qt::AlignLeft | Qt::AlignVCenter, title());
}
