#include "PinHeadView.h"

#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHead.h"
#include "platform/PanelWindows.h"

#include <QCursor>
#include <QHash>
#include <QImage>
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

namespace {

// Every pin on a capture looks the same: it is drawn once per pixel density.
QImage pinPicture(const QSize &size, double deviceScale)
{
    static QHash<QString, QImage> pictures;
    const QString key = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(deviceScale);
    const auto found = pictures.constFind(key);
    if (found != pictures.constEnd())
        return *found;
    QImage picture((QSizeF(size) * deviceScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(deviceScale);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        drawPinHead(painter, PinGeometry::headRect(size));
    }
    pictures.insert(key, picture);
    return picture;
}

} // namespace

QImage PinHeadView::picture(const QSize &size, double deviceScale)
{
    return pinPicture(size, deviceScale);
}

void PinHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), pinPicture(size(), devicePixelRatioF()));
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
    setWindowTitle(QStringLiteral("Pin"));
    setAccessibleName(QStringLiteral("Pin"));
    const int side = int(PinGeometry::panelSide);
    setFixedSize(side, side);
    m_view = new PinHeadView(capture, this);
    m_view->setGeometry(0, 0, side, side);
    // Without a compositor the panel takes the head's shape; the shape is the
    // same for every pin.
    if (!PanelWindows::isCompositing()) {
        static const QRegion shape = PanelWindows::opaqueRegion(PinHeadView::picture(size(), 1.0));
        setMask(shape);
    }
}
