/*
 * One frameless, always-on-top window per screen that shows a picture of the screens and lets the
 * user drag a rectangle over it. prepare gives the window its slice of the picture and clears the
 * drag state. Mouse events then update a drag origin, a current rectangle and the pointer
 * position. Each change goes through redrawChangedMarks, which compares the new marks with
 * m_drawnMarks and repaints only the region that SelectionGeometry::changedArea returns.
 * paintEvent builds its marks from the same state, so a partial repaint and a full one agree. A
 * drag in progress goes to onDragChanged in global view coordinates, a finished one to onSelection
 * in desktop points, and Escape to onCancel.
 */
#include "SelectionView.h"

#include "capture/CaptureGeometry.h"
#include "capture/SelectionGeometry.h"
#include "platform/LatencyTrace.h"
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
    // paintEvent covers every pixel itself in both of its branches, so Qt is told not to erase a
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Closing an overlay window never quits the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Moves arrive without a button held, so the guide lines and the pointer label follow the
    // pointer before any press.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setScreen(screen);
    // The window's top-left in global coordinates is what setDrag, toDesktop and
    // showDragFromElsewhere add or subtract to convert view points.
    setGeometry(screen->geometry());
    // labelFor measures the label text with this font, so the label box fits it.
    m_labelFont = font();
    m_labelFont.setPixelSize(12);
    m_labelFont.setWeight(QFont::Medium);
    m_labelFont.setStyleHint(QFont::SansSerif);
}

void SelectionView::prepare(const QImage &picture, const QRect &pixelArea, qreal primaryHeight)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_picture = picture;
    // The screen's part of the picture, in pixels relative to the picture's top-left; paintEvent
    // scales it onto the whole view.
    m_pixelArea = pixelArea;
    m_primaryHeight = primaryHeight;
    m_dragOrigin.reset();
    m_currentRect.reset();
    m_isDragging = false;
    m_dragElsewhere.reset();
    // The pointer is shown from its first move over this screen.
    m_mouseLocation.reset();
    // Emptied because update() below repaints the whole view, so nothing drawn earlier is left to
    // clear.
    m_drawnMarks = {};
    update();
}

// The controller hides the window before calling this, so nothing is repainted here.
void SelectionView::reset()
{
    m_picture = QImage();
    m_dragOrigin.reset();
    m_currentRect.reset();
    m_mouseLocation.reset();
    m_dragElsewhere.reset();
    m_isDragging = false;
    m_drawnMarks = {};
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
        // Global to local. For example, a screen at x 1920 and a drag of (1800, 100, 300 × 200)
        // give (-120, 100, 300 × 200), which overlaps the view and is kept.
        const QRectF mine = displayRect->translated(-QPointF(geometry().topLeft()));
        if (mine.intersects(QRectF(rect())))
            local = mine;
    }
    // The early return means repeated moves on another screen, which do not touch this view,
    // repaint nothing here.
    if (local == m_dragElsewhere)
        return;
    m_dragElsewhere = local;
    redrawChangedMarks();
}

void SelectionView::setDrag(std::optional<QRectF> rect)
{
    m_currentRect = rect;
    // Called through a copy, so the stored function can be cleared while it runs. A null rectangle
    // tells the other screens the drag has ended.
    if (const auto callback = onDragChanged)
        callback(rect ? std::optional<QRectF>(rect->translated(geometry().topLeft())) : std::nullopt);
}

QPointF SelectionView::toDesktop(const QPointF &viewPoint) const
{
    // View point to global point, then to desktop points using the primary screen's height.
    return CaptureGeometry::pointToDesktop(viewPoint + geometry().topLeft(), m_primaryHeight);
}

void SelectionView::mouseMoveEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QPointF point = event->position();
    m_mouseLocation = point;
    // A drag grows only while the left button is held after a press on this view.
    if (m_dragOrigin && (event->buttons() & Qt::LeftButton)) {
        m_isDragging = true;
        // Not clamped: a drag leaving the screen keeps growing beyond it, and
        // the overlays of the screens it reaches show their part.
        setDrag(SelectionGeometry::normalisedRect(*m_dragOrigin, point));
    }
    // Runs on every move, dragging or not, because the guides and the pointer label follow the
    // pointer.
    redrawChangedMarks();
}

void SelectionView::mousePressEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (event->button() != Qt::LeftButton)
        return;
    m_dragOrigin = event->position();
    m_mouseLocation = event->position();
    // A press alone shows no selection; m_isDragging turns on at the first move with the button
    // held.
    m_isDragging = false;
    m_currentRect.reset();
    redrawChangedMarks();
}

void SelectionView::mouseReleaseEvent(QMouseEvent *event)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // A release without a press on this view has no origin and is ignored.
    if (event->button() != Qt::LeftButton || !m_dragOrigin)
        return;
    // The final rectangle comes from the release position, not from the last move.
    const QRectF rect = SelectionGeometry::normalisedRect(*m_dragOrigin, event->position());
    m_dragOrigin.reset();
    m_isDragging = false;
    // The other screens are told the drag is over before the selection is checked and reported.
    setDrag(std::nullopt);
    // A selection under minimumSide on either side, such as 3 × 50, is dropped, and the overlay
    // stays up for a new drag.
    if (!SelectionGeometry::isLargeEnough(rect)) {
        redrawChangedMarks();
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
    // Every key is accepted, so no key event travels on; only Escape acts.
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

std::optional<SelectionView::Label> SelectionView::currentLabel() const
{
    // While dragging, the label shows the selection's size, centred under its bottom edge.
    if (m_isDragging && m_currentRect && m_mouseLocation)
        return labelFor(SelectionGeometry::sizeLabel(m_currentRect->size()),
                        QPointF(m_currentRect->center().x(), m_currentRect->bottom()), LabelPlacement::CentredBelow);
    // There is no label while another screen's drag shows here, or before the pointer has moved
    // over this screen.
    if (m_dragElsewhere || !m_mouseLocation)
        return std::nullopt;
    return labelFor(SelectionGeometry::pointerLabel(toDesktop(*m_mouseLocation)), *m_mouseLocation,
                    LabelPlacement::BesidePointer);
}

SelectionView::Label SelectionView::labelFor(const QString &text, const QPointF &anchor,
                                             SelectionGeometry::LabelPlacement placement) const
{
    const QFontMetricsF metrics(m_labelFont);
    // Width from the text's advance, height from one line of the font; labelBox adds the padding
    // and keeps the box in view.
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    return {text, SelectionGeometry::labelBox(placement, anchor, textSize, size())};
}

SelectionGeometry::OverlayMarks SelectionView::currentMarks(const std::optional<Label> &label) const
{
    SelectionGeometry::OverlayMarks marks;
    // There are three cases: this view's own drag shows the selection and the guides, a drag from
    // elsewhere shows only its selection, and otherwise only the guides show, at the pointer once
    // it is known.
    if (m_isDragging && m_currentRect && m_mouseLocation) {
        marks.selection = m_currentRect;
        marks.guides = m_mouseLocation;
    } else if (m_dragElsewhere) {
        marks.selection = m_dragElsewhere;
    } else {
        marks.guides = m_mouseLocation;
    }
    if (label)
        marks.label = label->box;
    return marks;
}

void SelectionView::redrawChangedMarks()
{
    const SelectionGeometry::OverlayMarks marks = currentMarks(currentLabel());
    // The repaint covers both the old and the new marks. The marks are then stored as drawn, and
    // the next comparison is made against them.
    update(SelectionGeometry::changedArea(m_drawnMarks, marks, rect()));
    m_drawnMarks = marks;
}

void SelectionView::paintEvent(QPaintEvent *)
{
    LatencyTrace::mark("overlay painting");
    // Painting is clipped to the area asked for; only that reaches the screen.
    QPainter painter(this);
    const QRectF all = rect();
    if (!m_picture.isNull()) {
        // Pixels are scaled onto points. On a scale-2 screen, a 3840 × 2160 area fills a 1920 ×
        // 1080 view.
        painter.drawImage(all, m_picture, m_pixelArea);
    } else {
        // Never a black screen that looks like a picture: say what happened.
        painter.fillRect(all, QColor(40, 40, 40));
        painter.setPen(Qt::white);
        painter.setFont(m_labelFont);
        painter.drawText(all, Qt::AlignCenter, unreadableScreenText());
    }

    // The label is computed once, so its box in the marks matches the label that is drawn.
    const std::optional<Label> label = currentLabel();
    const SelectionGeometry::OverlayMarks marks = currentMarks(label);
    if (marks.selection)
        drawSelection(painter, *marks.selection);
    if (marks.guides)
        drawGuideLines(painter, *marks.guides);
    if (label)
        drawLabel(painter, *label);
}

// Outline and guide lines are filled rectangles, not stroked lines: a stroke
// is rasterised a pixel differently when the painter is clipped to a region,
// and a partial repaint would leave such pixels behind.
void SelectionView::drawSelection(QPainter &painter, const QRectF &selection) const
{
    // Rounds outward to whole pixels, the same rectangle that changedArea uses for the dimming.
    const QRect aligned = selection.toAlignedRect();
    QRegion outside(rect());
    outside -= QRegion(aligned);
    painter.save();
    painter.setClipRegion(outside, Qt::IntersectClip);
    // Alpha 51 of 255 dims the outside by a fifth.
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
    painter.restore();
    // One point wide, along the inside of the selection's edge.
    const QRegion outline = QRegion(aligned) - QRegion(aligned.adjusted(1, 1, -1, -1));
    for (const QRect &edge : outline)
        painter.fillRect(edge, Qt::white);
}

void SelectionView::drawGuideLines(QPainter &painter, const QPointF &point) const
{
    const qreal w = width();
    const qreal h = height();
    // A white line with a dark one beside it, visible on any picture.
    painter.fillRect(QRectF(point.x() - 1, 0, 2, h), QColor(0, 0, 0, 77));
    painter.fillRect(QRectF(0, point.y() - 1, w, 2), QColor(0, 0, 0, 77));
    painter.fillRect(QRectF(point.x(), 0, 1, h), QColor(255, 255, 255, 153));
    painter.fillRect(QRectF(0, point.y(), w, 1), QColor(255, 255, 255, 153));
}

void SelectionView::drawLabel(QPainter &painter, const Label &label) const
{
    const QRectF &box = label.box;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 179));
    painter.drawRoundedRect(box, SelectionGeometry::labelCornerRadius, SelectionGeometry::labelCornerRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(m_labelFont);
    painter.setPen(Qt::white);
    // The text sits inside the same padding that labelBox added around the measured text size.
    const QRectF text = box.adjusted(SelectionGeometry::labelPadding, SelectionGeometry::labelPadding,
                                     -SelectionGeometry::labelPadding, -SelectionGeometry::labelPadding);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, label.text);
}
