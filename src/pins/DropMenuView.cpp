/*
 * Draws a drop menu and turns pointer and keys into hovering and picking. The constructor computes
 * the layout once from the widest title and the pin diameter, sizes the view to it and adds an
 * empty child widget per row that carries the row's identifier and accessible name. The hovered
 * row is an optional index changed only through setHovered, which repaints. A release over a row,
 * or Return with a row hovered, goes through pick, which hands a copy of the item to onPick.
 */
#include "DropMenuView.h"

#include "pins/PinHead.h"
#include "pins/SoftShadow.h"
#include "pins/Symbols.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace {

// The menu's lengths are points; Qt sizes fonts in typographic points of
// 1/72 inch, so a point-sized font is scaled to the screen's logical dpi.
double fontPointsFor(double size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi a size of 11.5 becomes 11.5 × 72 / 96 = 8.625 Qt points; 96 is used when there is
    // no screen or it reports no dpi.
    return size * 72.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

DropMenuView::DropMenuView(const QList<DropMenuItem> &items, double d, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_d(d)
    , m_layout(DropMenuLayout::compute(titleWidth(items), int(items.size()), d))
    , m_font(menuFont())
{
    setAccessibleName(QStringLiteral("Pin menu"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
    for (int i = 0; i < m_items.size(); ++i) {
        auto *row = new QWidget(this);
        row->setObjectName(rowIdentifier(m_items.at(i).title));
        row->setAccessibleName(m_items.at(i).title);
        // The rows let the mouse through so that moves and releases reach this view, which finds
        // the row itself from the layout.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setGeometry(m_layout.rows.at(i).toAlignedRect());
    }
}

QFont DropMenuView::menuFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(fontPointsFor(11.5));
    font.setWeight(QFont::Medium);
    return font;
}

double DropMenuView::titleWidth(const QList<DropMenuItem> &items)
{
    const QFontMetricsF metrics(menuFont());
    double widest = 0;
    for (const DropMenuItem &item : items)
        widest = std::max(widest, metrics.horizontalAdvance(item.title));
    return widest;
}

QString DropMenuView::rowIdentifier(const QString &title)
{
    QString name = title;
    // Drops U+2026 so that "Save…" is identified as "pin.menu.Save".
    name.remove(QChar(0x2026));
    return QStringLiteral("pin.menu.") + name;
}

QSize DropMenuView::sizeHint() const
{
    // compute already rounded both lengths up, so the conversion drops nothing.
    return {int(m_layout.width), int(m_layout.height)};
}

void DropMenuView::setHovered(std::optional<int> row)
{
    // An unchanged row causes no repaint.
    if (row == m_hovered)
        return;
    m_hovered = row;
    update();
}

void DropMenuView::pick(int row)
{
    // Out-of-range rows and a menu with no handler set do nothing.
    if (row < 0 || row >= m_items.size() || !onPick)
        return;
    // onPick closes the menu, which may delete this view: copy the item first.
    const DropMenuItem item = m_items.at(row);
    // The handler is copied as well, since the std::function it calls lives in this view.
    auto pickHandler = onPick;
    pickHandler(item);
}

void DropMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double d = m_d;
    const double mx = m_layout.width / 2;
    const QRectF card = m_layout.cardRect;
    const double cardY = card.y();

    QPainterPath cardPath;
    cardPath.addRoundedRect(card, DropMenuLayout::cardRadius, DropMenuLayout::cardRadius);

    // The neck starts inside the lower half of the pin head and flares out
    // into the card's top edge.
    QPainterPath neck;
    // The neck starts 0.2 d below the pin centre (0.7 d + 2 against 0.5 d + 2), inside the head,
    // is 0.65 d wide there, and ends 2 points inside the card's top so that the two shapes join.
    neck.moveTo(mx - 0.325 * d, 0.7 * d + 2);
    neck.cubicTo(QPointF(mx - 0.325 * d, 1.1 * d + 2), QPointF(mx - 0.605 * d, cardY - 0.05 * d),
                 QPointF(mx - 1.1 * d, cardY + 2));
    neck.lineTo(mx + 1.1 * d, cardY + 2);
    neck.cubicTo(QPointF(mx + 0.605 * d, cardY - 0.05 * d), QPointF(mx + 0.325 * d, 1.1 * d + 2),
                 QPointF(mx + 0.325 * d, 0.7 * d + 2));
    neck.closeSubpath();

    // One shadow from the combined shape, then the shape at 85 % opacity.
    const QPainterPath shape = cardPath.united(neck);
    // The shadow's alpha is scaled by the same 0.85 as the fill, so it matches the shape's
    // opacity.
    drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.30 * 0.85), 9, QPointF(0, 4));
    painter.save();
    painter.setOpacity(0.85);
    painter.fillPath(shape, Qt::black);
    painter.restore();

    painter.setFont(m_font);
    for (int i = 0; i < m_layout.rows.size(); ++i) {
        const QRectF row = m_layout.rows.at(i);
        // Compares the optional with i; no row matches while nothing is hovered.
        if (m_hovered == i) {
            QPainterPath highlight;
            highlight.addRoundedRect(row, 7, 7);
            painter.fillPath(highlight, QColor::fromRgbF(1, 1, 1, 0.18));
        }
        // The icon sits 7 points in and the title starts after it and a 6-point gap: 7 + 11 + 6 =
        // 24, the same 24 that compute adds to the title width.
        const QRectF iconBox(row.x() + 7, row.center().y() - DropMenuLayout::iconSize / 2, DropMenuLayout::iconSize,
                             DropMenuLayout::iconSize);
        Symbols::draw(painter, m_items.at(i).symbol, iconBox, Qt::white);
        painter.setPen(Qt::white);
        const QRectF titleBox(row.x() + 7 + DropMenuLayout::iconSize + 6, row.y(),
                              row.width() - (7 + DropMenuLayout::iconSize + 6), row.height());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_items.at(i).title);
    }

    // Drawn last, so the copied head covers the top of the neck.
    drawPinHead(painter, m_layout.pinRect);
}

void DropMenuView::mousePressEvent(QMouseEvent *event)
{
    // The press is taken here so it goes no further; picking waits for the release.
    event->accept();
}

void DropMenuView::mouseMoveEvent(QMouseEvent *event)
{
    // rowAt's −1 for margins, neck and pin becomes no hovered row.
    const int row = m_layout.rowAt(event->position());
    setHovered(row >= 0 ? std::optional<int>(row) : std::nullopt);
}

void DropMenuView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release over the card's margin, the neck or the pin does nothing.
    const int row = m_layout.rowAt(event->position());
    if (row >= 0)
        pick(row);
}

void DropMenuView::leaveEvent(QEvent *)
{
    setHovered(std::nullopt);
}

void DropMenuView::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_items.size());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_hovered)
            pick(*m_hovered);
        return;
    case Qt::Key_Down:
        // Down from no row hovers row 0 and stops at the last row: with 3 rows, row 2 stays 2.
        if (n > 0)
            setHovered(std::min(n - 1, m_hovered.value_or(-1) + 1));
        update();
        return;
    case Qt::Key_Up:
        // Up from no row hovers the last row (value_or(n) − 1) and stops at row 0.
        if (n > 0)
            setHovered(std::max(0, m_hovered.value_or(n) - 1));
        update();
        return;
    default:
        // Any other key goes to QWidget's default handling.
        QWidget::keyPressEvent(event);
    }
}
