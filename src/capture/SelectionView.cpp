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
    // The pointer is shown from its first move over this screen.
    m_mouseLocation.reset();
}

void SelectionView::reset()
{
    m_picture = QImage();
    m_dragOrigin.reset();
    m_currentRect.reset();
    m_mouseLocation.reset();
    m_isDragging = false;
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
        // Not clamped: a drag leaving the screen keeps growing beyond it.
        m_currentRect = SelectionGeometry::normalisedRect(*m_dragOrigin, point);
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
    m_currentRect.reset();
    m_isDragging = false;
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
    if (!m_picture.isNull())
        painter.drawImage(all, m_picture, m_pixelArea);
    else
        painter.fillRect(all, Qt::black);
    if (!m_mouseLocation)
        return;

    if (m_isDragging && m_currentRect) {
        const QRectF selection = *m_currentRect;
        QRegion outside(rect());
        outside -= QRegion(selection.toAlignedRect());
        painter.save();
        painter.setClipRegion(outside);
        painter.fillRect(all, QColor(0, 0, 0, 51));
        painter.restore();
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection.adjusted(0.5, 0.5, -0.5, -0.5));
        drawGuideLines(painter, *m_mouseLocation);
        drawLabel(painter, SelectionGeometry::sizeLabel(selection.size()),
                  QPointF(selection.center().x(), selection.bottom()), int(LabelPlacement::CentredBelow));
    } else {
        drawGuideLines(painter, *m_mouseLocation);
        drawLabel(painter, SelectionGeometry::pointerLabel(toDesktop(*m_mouseLocation)), *m_mouseLocation,
                  int(LabelPlacement::BesidePointer));
    }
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
