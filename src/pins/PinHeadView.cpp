#include "PinHeadView.h"

#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHead.h"
#include "platform/PanelWindows.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

PinHeadView::PinHeadView(FloatingCapturePanel *capture, QWidget *parent) : QWidget(parent), m_capture(capture)
{
    setObjectName(QStringLiteral("pin.head"));
    setAccessibleName(QStringLiteral("Pin"));
    setAccessibleDescription(QStringLiteral("Opens Copy, Save and Close. Drag the pin to move the capture."));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

FloatingCapturePanel *PinHeadView::capture() const
{
    return m_capture;
}

void PinHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPinHead(painter, PinGeometry::headRect(size()));
}

void PinHeadView::updateCursor(const QPointF &position)
{
    if (m_dragStartMouse)
        return;
    if (PinGeometry::hitsHead(position, size()))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void PinHeadView::mousePressEvent(QMouseEvent *event)
{
    m_pressAccepted = event->button() == Qt::LeftButton && PinGeometry::hitsHead(event->position(), size());
    if (!m_pressAccepted) {
        event->ignore();
        return;
    }
    m_dragStartMouse = event->globalPosition();
    m_dragStartOrigin = m_capture ? std::optional<QPoint>(m_capture->pos()) : std::nullopt;
    m_moved = false;
    setCursor(Qt::ClosedHandCursor);
}

void PinHeadView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pressAccepted) {
        updateCursor(event->position());
        return;
    }
    if (!m_dragStartMouse || !m_dragStartOrigin || !m_capture)
        return;
    const QPointF now = event->globalPosition();
    if (!m_moved) {
        if (!PinGeometry::isDrag(*m_dragStartMouse, now))
            return;
        m_moved = true;
        DropMenu::dismissCurrent();
    }
    const QPointF delta = now - *m_dragStartMouse;
    m_capture->move(*m_dragStartOrigin + delta.toPoint());
}

void PinHeadView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressAccepted || event->button() != Qt::LeftButton)
        return;
    m_pressAccepted = false;
    m_dragStartMouse.reset();
    m_dragStartOrigin.reset();
    setCursor(Qt::OpenHandCursor);
    if (m_moved)
        return;
    if (m_capture)
        m_capture->showPinMenu();
}

void PinHeadView::leaveEvent(QEvent *)
{
    if (!m_dragStartMouse)
        unsetCursor();
}

PinPanel::PinPanel(FloatingCapturePanel *capture) : QWidget(capture)
{
    PanelWindows::configure(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("Pin"));
    setAccessibleName(QStringLiteral("Pin"));
    const int side = int(PinGeometry::panelSide);
    setFixedSize(side, side);
    m_view = new PinHeadView(capture, this);
    m_view->setGeometry(0, 0, side, side);
}
