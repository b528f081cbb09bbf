#include "CaptureEdgePanel.h"

#include "platform/PanelWindows.h"

#include <QPainter>

CaptureEdgePanel::CaptureEdgePanel(QWidget *capture) : QWidget(capture)
{
    PanelWindows::configure(this);
    setObjectName(QStringLiteral("Pinned capture edge"));
    setWindowTitle(QStringLiteral("Pinned capture edge"));
    setWindowFlag(Qt::WindowTransparentForInput);
    m_composited = PanelWindows::isCompositing();
    if (m_composited)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_NoSystemBackground);
    PanelWindows::makeSticky(this);
}

void CaptureEdgePanel::surround(const QRect &captureFrame)
{
    const QRect outer = captureFrame.adjusted(-edgeWidth, -edgeWidth, edgeWidth, edgeWidth);
    PanelWindows::placeAt(this, outer);
    // Only the ring belongs to the window; the capture's own window covers
    // the inside.
    const QRect local(QPoint(0, 0), outer.size());
    setMask(QRegion(local).subtracted(QRegion(local.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth))));
}

void CaptureEdgePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // A neutral grey that shows on light and dark screens alike; translucent
    // where a compositor blends it with what lies below.
    painter.fillRect(rect(), m_composited ? translucentColor() : opaqueColor());
}
