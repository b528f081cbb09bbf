/*
 * Shows a pinned capture's image fitted into the view and turns left-button gestures into panel
 * actions. A press records its global position, the window's geometry and the border edges under
 * it. Moves past the drag threshold then either resize the panel through
 * FloatingCapturePanel::resizeFromEdges or move the window, both from the recorded start. A
 * release without a drag starts a timer that copies after the double-click interval, which a
 * double-click stops before it closes. The owner receives the actions through the callbacks;
 * wheel, drop and keyboard handover go to the window when it is a FloatingCapturePanel.
 */
#include "FloatingCaptureContentView.h"

#include "pins/FloatingCaptureGeometry.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinKeyboard.h"
#include "pins/PinnableImages.h"
#include "pins/Symbols.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>

FloatingCaptureContentView::FloatingCaptureContentView(const QImage &image, QWidget *parent)
    : QWidget(parent), m_image(image)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QRectF FloatingCaptureContentView::imageRect() const
{
    // With no image or no area the rectangle is empty, and painting then fills the whole view
    // black.
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 200 × 100 image in a 150 × 150 view becomes 150 × 75 and is placed 37.5 points from the
    // top.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void FloatingCaptureContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF target = imageRect();
    // Only the bars around the image are filled; with WA_OpaquePaintEvent set, together with the
    // image they must cover every pixel.
    const QRegion rest = QRegion(rect()) - QRegion(target.toAlignedRect());
    for (const QRect &r : rest)
        painter.fillRect(r, Qt::black);
    const double deviceScale = devicePixelRatioF();
    // Exact when device pixels match image pixels, e.g. a 100 × 50 target at a device scale of 2
    // for a 200 × 100 image.
    const bool exact = qFuzzyCompare(target.width() * deviceScale, double(m_image.width())) &&
                       qFuzzyCompare(target.height() * deviceScale, double(m_image.height()));
    // At the captured size the pixels are copied one to one; otherwise smooth.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.drawImage(target, m_image);
}

void FloatingCaptureContentView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

double FloatingCaptureContentView::resizeMargin(const QSize &size)
{
    // The border is 6 points, or a quarter of the shorter side when that is less: a view 20 points
    // tall gets 5, so a middle area that moves the panel remains.
    return std::min(6.0, std::min(size.width(), size.height()) / 4.0);
}

Qt::Edges FloatingCaptureContentView::edgesAt(const QPointF &position, const QSize &size)
{
    const double margin = resizeMargin(size);
    Qt::Edges edges;
    // Left is tested before right, so in a view narrower than two margins a point near both counts
    // as left only.
    if (position.x() < margin)
        edges |= Qt::LeftEdge;
    else if (position.x() >= size.width() - margin)
        edges |= Qt::RightEdge;
    if (position.y() < margin)
        edges |= Qt::TopEdge;
    else if (position.y() >= size.height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

void FloatingCaptureContentView::updateCursor(const QPointF &position)
{
    const Qt::Edges edges = edgesAt(position, size());
    // Matching corners share a diagonal cursor, single edges get a straight one, and the interior
    // goes back to the inherited cursor.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void FloatingCaptureContentView::resetPress()
{
    m_pressGlobal.reset();
    m_pressEdges = {};
    m_isDragging = false;
}

void FloatingCaptureContentView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so they pass to the parent and never start a press.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressGlobal = event->globalPosition();
    // Moves and resizes are computed from this starting geometry plus the total pointer travel, so
    // rounding does not build up over many moves.
    m_pressGeometry = window()->geometry();
    m_pressEdges = edgesAt(event->position(), size());
    m_isDragging = false;
    // A fresh press is never part of a double-click; mouseDoubleClickEvent sets the flag for the
    // second press.
    m_pressIsDoubleClick = false;
}

void FloatingCaptureContentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The second press of a double-click closes at once; the copy of the
    // first click never runs.
    if (m_pendingCopy) {
        // The timer is stopped before being released so its copy cannot run, and the pointer is
        // cleared so hasPendingCopy reports false at once.
        m_pendingCopy->stop();
        m_pendingCopy->deleteLater();
        m_pendingCopy.clear();
    }
    resetPress();
    // The release that follows this press sees the flag and starts no copy.
    m_pressIsDoubleClick = true;
    // The callback is copied because closing may release this view.
    const auto close = closeAction;
    if (close)
        close();
}

void FloatingCaptureContentView::mouseMoveEvent(QMouseEvent *event)
{
    // Without a left-button press in progress, a move only updates the resize cursor.
    if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(event->position());
        return;
    }
    const QPointF delta = event->globalPosition() - *m_pressGlobal;
    auto *panel = qobject_cast<FloatingCapturePanel *>(window());
    if (m_pressEdges && panel) {
        // A border press resizes only once the pointer has travelled past the threshold, and from
        // then on with every move.
        if (!m_isDragging && !FloatingCaptureGeometry::isDrag(*m_pressGlobal, event->globalPosition()))
            return;
        m_isDragging = true;
        panel->resizeFromEdges(m_pressGeometry, delta.toPoint(), m_pressEdges);
        return;
    }
    if (!m_isDragging) {
        if (!FloatingCaptureGeometry::isDrag(*m_pressGlobal, event->globalPosition()))
            return;
        m_isDragging = true;
    }
    // A move outside the border shifts the whole window by the travel since the press.
    window()->move(m_pressGeometry.topLeft() + delta.toPoint());
}

void FloatingCaptureContentView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Only a press that neither dragged nor was the second press of a double-click counts as a
    // click.
    const bool click = m_pressGlobal && !m_isDragging && !m_pressIsDoubleClick;
    resetPress();
    m_pressIsDoubleClick = false;
    if (!click)
        return;
    // A single click copies once the double-click interval has passed.
    auto *timer = new QTimer(this);
    // A click and the first click of a double-click look the same until the interval has passed,
    // so the copy waits that long.
    timer->setSingleShot(true);
    timer->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The timer releases itself once it fires, and the QPointer in m_pendingCopy then becomes
    // null.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (copyAction)
            copyAction();
    });
    m_pendingCopy = timer;
    timer->start();
}

void FloatingCaptureContentView::enterEvent(QEnterEvent *)
{
    // The pin under the pointer takes the pin keys.
    if (auto *panel = qobject_cast<FloatingCapturePanel *>(window()))
        PinKeyboard::shared().pointerEntered(panel);
}

void FloatingCaptureContentView::leaveEvent(QEvent *)
{
    // Qt also says the pointer left when the view changes its size under a
    // pointer that stays on it (a turn, a zoom): the pin keeps its keys.
    if (QApplication::widgetAt(QCursor::pos()) == this)
        return;
    // During a press the resize cursor is kept.
    if (!m_pressGlobal)
        unsetCursor();
    if (auto *panel = qobject_cast<FloatingCapturePanel *>(window()))
        PinKeyboard::shared().pointerLeft(panel);
}

void FloatingCaptureContentView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only when it carries local files PinnableImages takes; otherwise no drop
    // arrives.
    if (!PinnableImages::localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FloatingCaptureContentView::dropEvent(QDropEvent *event)
{
    const QStringList files = PinnableImages::localFiles(event->mimeData());
    auto *panel = qobject_cast<FloatingCapturePanel *>(window());
    if (files.isEmpty() || !panel || !panel->onFilesDropped)
        return;
    event->acceptProposedAction();
    // The callback is copied before it runs, so the call works on its own copy.
    const auto dropped = panel->onFilesDropped;
    dropped(files);
}

void FloatingCaptureContentView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu deletes itself when it closes, and the guarded pointer stops an action from
    // reaching a view released while the menu was open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = menu->palette().color(QPalette::WindowText);
    QPointer<FloatingCaptureContentView> weak(this);
    menu->addAction(Symbols::icon(QStringLiteral("doc.on.doc"), ink), QStringLiteral("Copy"), this, [weak] {
        if (weak && weak->copyAction)
            weak->copyAction();
    });
    menu->addAction(Symbols::icon(QStringLiteral("square.and.arrow.down"), ink), QStringLiteral("Save…"), this, [weak] {
        if (weak && weak->saveAction)
            weak->saveAction();
    });
    menu->addSeparator();
    menu->addAction(Symbols::icon(QStringLiteral("xmark"), ink), QStringLiteral("Close"), this, [weak] {
        if (weak && weak->closeAction)
            weak->closeAction();
    });
    // popup does not block; the actions run later from the event loop.
    menu->popup(event->globalPos());
}

void FloatingCaptureContentView::wheelEvent(QWheelEvent *event)
{
    auto *panel = qobject_cast<FloatingCapturePanel *>(window());
    if (panel && (event->modifiers() & Qt::ControlModifier)) {
        // With Control held the wheel zooms about the pointer's global position instead of
        // changing opacity.
        panel->zoomByWheel(event->angleDelta().y(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // One wheel notch (120 eighths of a degree) is one scroll step.
    if (panel)
        panel->scrollOpacity(event->angleDelta().y() / 120.0);
    event->accept();
}
