#include "SelectionView.h"

#include "capture/CaptureGeometry.h"
#include "capture/SelectionGeometry.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

using SelectionGeometry::LabelPlacement;

SelectionView::SelectionView(QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("Capture overlay"));
    setAccessibleName(QStringLiteral("Capture overlay"));
    setWindowTitle(QStringLiteral("Capture overlay"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setScreen(screen);
    setGeometry(screen->geometry());
    m_labelFont = font();
    m_labelFont.setPixelSize(12);
    m_labelFont.setWeight(QFont::Medium);
    m_labelFont.setStyleHint(QFont::SansSerif);
}

void SelectionView::prepare(const QImage &picture, const QRect &pixelArea, qreal primaryHeight)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_picture = picture;
    m_pixelArea = pixelArea;
    m_primaryHeight = primaryHeight;
    m_dragOrigin.reset();
    m_currentRect.reset();
    m_isDragging = false;
    m_dragElsewhere.reset();
    // The pointer is shown from its first move over this screen.
    m_mouseLocation.reset();
}

void SelectionView::reset()
{
    m_picture = QImage();
    m_dragOrigin.reset();
    m_currentRect.reset();
    m_mouseLocation.reset();
    m_dragElsewhere.reset();
    m_isDragging = false;
}

QString SelectionView::unreadableScreenText()
{
    return QStringLiteral("The screen could not be read, so it is not shown here.\n"
                          "Drag as usual: Tacklet reads it again once this overlay is gone. Esc cancels.");
}

void SelectionView::showDragFromElsewhere(const std::optional<QRectF> &displayRect)
{
    std::optional<QRectF> local;
    if (displayRect) {
        const QRectF mine = displayRect->translated(-QPointF(geometry().topLeft()));
        if (mine.intersects(QRectF(rect())))
            local = mine;
    }
    if (local == m_dragElsewhere)
        return;
    m_dragElsewhere = local;
    update();
}

void SelectionView::setDrag(std::optional<QRectF> rect)
{
    m_currentRect = rect;
    if (const auto callback = onDragChanged)
        callback(rect ? std::optional<QRectF>(rect->translated(geometry().topLeft())) : std::nullopt);
}

QPointF SelectionView::toDesktop(const QPointF &viewPoint) const
{
    return CaptureGeometry::pointToDesktop(viewPoint + geometry().topLeft(), m_primaryHeight);
}

void SelectionView::mouseMoveEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QPointF point = event->position();
    m_mouseLocation = point;
    if (m_dragOrigin && (event->buttons() & Qt::LeftButton)) {
        m_isDragging = true;
        // Not clamped: a drag leaving the screen keeps growing beyond it, and
        // the overlays of the screens it reaches show their part.
        setDrag(SelectionGeometry::normalisedRect(*m_dragOrigin, point));
    }
    update();
}

void SelectionView::mousePressEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (event->button() != Qt::LeftButton)
        return;
    m_dragOrigin = event->position();
    m_mouseLocation = event->position();
    m_isDragging = false;
    m_currentRect.reset();
}

void SelectionView::mouseReleaseEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (event->button() != Qt::LeftButton || !m_dragOrigin)
        return;
    const QRectF rect = SelectionGeometry::normalisedRect(*m_dragOrigin, event->position());
    m_dragOrigin.reset();
    m_isDragging = false;
    setDrag(std::nullopt);
    if (!SelectionGeometry::isLargeEnough(rect)) {
        update();
        return;
    }
    const QRectF desktop = CaptureGeometry::toDesktop(rect.translated(geometry().topLeft()), m_primaryHeight);
    // The controller clears the callbacks while taking the overlay down.
    if (const auto callback = onSelection)
        callback(desktop);
}

void SelectionView::keyPressEvent(QKeyEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    event->accept();
    if (event->key() != Qt::Key_Escape)
        return;
    if (const auto callback = onCancel)
        callback();
}

void SelectionView::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

void SelectionView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF all = rect();
    if (!m_picture.isNull()) {
        painter.drawImage(all, m_picture, m_pixelArea);
    } else {
        // Never a black screen that looks like a picture: say what happened.
        painter.fillRect(all, QColor(40, 40, 40));
        painter.setPen(Qt::white);
        painter.setFont(m_labelFont);
        painter.drawText(all, Qt::AlignCenter, unreadableScreenText());
    }

    if (m_isDragging && m_currentRect && m_mouseLocation) {
        drawSelection(painter, *m_currentRect);
        drawGuideLines(painter, *m_mouseLocation);
        drawLabel(painter, SelectionGeometry::sizeLabel(m_currentRect->size()),
                  QPointF(m_currentRect->center().x(), m_currentRect->bottom()), int(LabelPlacement::CentredBelow));
        return;
    }
    if (m_dragElsewhere) {
        drawSelection(painter, *m_dragElsewhere);
        return;
    }
    if (!m_mouseLocation)
        return;
    drawGuideLines(painter, *m_mouseLocation);
    drawLabel(painter, SelectionGeometry::pointerLabel(toDesktop(*m_mouseLocation)), *m_mouseLocation,
              int(LabelPlacement::BesidePointer));
}

void SelectionView::drawSelection(QPainter &painter, const QRectF &selection) const
{
    QRegion outside(rect());
    outside -= QRegion(selection.toAlignedRect());
    painter.save();
    painter.setClipRegion(outside);
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
    painter.restore();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection.adjusted(0.5, 0.5, -0.5, -0.5));
}

void SelectionView::drawGuideLines(QPainter &painter, const QPointF &point) const
{
    const qreal w = width();
    const qreal h = height();
    const QLineF vertical(point.x(), 0, point.x(), h);
    const QLineF horizontal(0, point.y(), w, point.y());
    painter.setPen(QPen(QColor(0, 0, 0, 77), 2));
    painter.drawLine(vertical);
    painter.drawLine(horizontal);
    painter.setPen(QPen(QColor(255, 255, 255, 153), 1));
    painter.drawLine(vertical);
    painter.drawLine(horizontal);
}

void SelectionView::drawLabel(QPainter &painter, const QString &text, const QPointF &anchor, int placement) const
{
    const QFontMetricsF metrics(m_labelFont);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const QRectF box = SelectionGeometry::labelBox(LabelPlacement(placement), anchor, textSize, size());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 179));
    painter.drawRoundedRect(box, SelectionGeometry::labelCornerRadius, SelectionGeometry::labelCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(m_labelFont);
    painter.setPen(Qt::white);
    const QPointF textOrigin(box.left() + SelectionGeometry::labelPadding, box.top() + SelectionGeometry::labelPadding);
    painter.drawText(QRectF(textOrigin, textSize), Qt::AlignLeft | Qt::AlignTop, text);
}
