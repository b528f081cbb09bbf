/*
 * Draws the pin head on a capture and turns presses on it into moving the capture or opening its
 * drop menu. PinPanel is a 36-point square widget parented to the capture that holds one
 * PinHeadView. The view paints a cached picture of the head and takes only left presses inside the
 * head's circle. Such a press moves the capture once it passes the drag threshold and otherwise
 * opens the menu on release. Pointer entry and exit are reported to the shared PinKeyboard with
 * this capture.
 */
#include "PinHeadView.h"

#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHead.h"
#include "pins/PinKeyboard.h"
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
// Without a compositor the window shows a pixel's premultiplied colour as it
// is, so the anti-aliased rim would darken toward black. Pixels that the shape
// keeps are made opaque in their own colour, the others transparent.
void settleForMask(QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        // Reading each line as 32-bit pixels relies on pictures being made in
        // ARGB32_Premultiplied.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qAlpha(pixel) >= PanelWindows::shapeAlphaThreshold ? (qUnpremultiply(pixel) | 0xff000000u) : 0u;
        }
    }
}

QImage pinPicture(const QSize &size, double deviceScale, PinHeadView::Backdrop backdrop)
{
    // The cache lasts for the whole program and is keyed on size, scale and backdrop, so each
    // combination is painted once; 36x36 at scale 2, masked, gives the key "36x36@2m".
    static QHash<QString, QImage> pictures;
    const bool masked = backdrop == PinHeadView::Backdrop::Masked;
    const QString key =
        QStringLiteral("%1x%2@%3%4").arg(size.width()).arg(size.height()).arg(deviceScale).arg(masked ? "m" : "");
    const auto found = pictures.constFind(key);
    if (found != pictures.constEnd())
        return *found;
    // Sized in device pixels but tagged with the scale, so painting in points fills it; a 36-point
    // view at scale 1.5 is 54 pixels square.
    QImage picture((QSizeF(size) * deviceScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(deviceScale);
    picture.fill(Qt::transparent);
    {
        // The scope makes the painter finish before settleForMask rewrites the pixels directly.
        QPainter painter(&picture);
        drawPinHead(painter, PinGeometry::headRect(size), masked ? PinHeadShadow::Omitted : PinHeadShadow::Drawn);
    }
    if (masked)
        settleForMask(picture);
    pictures.insert(key, picture);
    return picture;
}

} // namespace

QImage PinHeadView::picture(const QSize &size, double deviceScale, Backdrop backdrop)
{
    return pinPicture(size, deviceScale, backdrop);
}

void PinHeadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode copies the picture's alpha into the translucent widget instead of blending it
    // over what is already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const Backdrop backdrop = PanelWindows::isCompositing() ? Backdrop::Composited : Backdrop::Masked;
    painter.drawImage(QPointF(0, 0), pinPicture(size(), devicePixelRatioF(), backdrop));
}

void PinHeadView::updateCursor(const QPointF &position)
{
    // While a press is held, the closed hand set on press stays.
    if (m_dragStartMouse)
        return;
    if (PinGeometry::hitsHead(position, size()))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void PinHeadView::mousePressEvent(QMouseEvent *event)
{
    // Recorded so that later move and release events know whether this press belongs to the view;
    // an ignored press goes on to the parent.
    m_pressAccepted = event->button() == Qt::LeftButton && PinGeometry::hitsHead(event->position(), size());
    if (!m_pressAccepted) {
        event->ignore();
        return;
    }
    m_dragStartMouse = event->globalPosition();
    // Without a capture no origin is kept, and moves then do nothing.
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
    // Nothing moves until the press has travelled 3 points; the first real move closes any open
    // drop menu.
    if (!m_moved) {
        if (!PinGeometry::isDrag(*m_dragStartMouse, now))
            return;
        m_moved = true;
        DropMenu::dismissCurrent();
    }
    const QPointF delta = now - *m_dragStartMouse;
    // The offset is taken from the start, not added up per event, so rounding does not drift: a
    // start at (100, 100) and a pointer moved by (5.6, -2.2) place the capture at (106, 98).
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
    // A press that became a drag does not open the menu.
    if (m_moved)
        return;
    if (m_capture)
        m_capture->showPinMenu();
}

void PinHeadView::enterEvent(QEnterEvent *)
{
    if (m_capture)
        PinKeyboard::shared().pointerEntered(m_capture);
}

void PinHeadView::leaveEvent(QEvent *)
{
    // During a drag the grab cursor stays even when the pointer leaves the view.
    if (!m_dragStartMouse)
        unsetCursor();
    if (m_capture)
        PinKeyboard::shared().pointerLeft(m_capture);
}

PinPanel::PinPanel(FloatingCapturePanel *capture) : QWidget(capture)
{
    PanelWindows::configure(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("Pin"));
    setWindowTitle(QStringLiteral("Pin"));
    setAccessibleName(QStringLiteral("Pin"));
    // The view fills the whole 36-point square, so the head is centred in the panel.
    const int side = int(PinGeometry::panelSide);
    setFixedSize(side, side);
    m_view = new PinHeadView(capture, this);
    m_view->setGeometry(0, 0, side, side);
    // Without a compositor the panel takes the head's shape, in the pixels of
    // whichever screen it is on.
    PanelWindows::keepShapedToContent(this);
}
