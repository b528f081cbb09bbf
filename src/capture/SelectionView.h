#pragma once

#include "capture/SelectionGeometry.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

// One screen's overlay window: shows the screen as it was when the capture
// began, a crosshair pointer, guide lines through the pointer with its
// position, and during a drag the selection undimmed with its size. Reports
// a finished drag in desktop points, or Escape.
class SelectionView : public QWidget
{
    Q_OBJECT

public:
    explicit SelectionView(QScreen *screen);

    std::function<void(const QRectF &desktopRect)> onSelection;
    std::function<void()> onCancel;
    // Told while a drag on this window changes, with the selection in the
    // desktop's display coordinates (those of QWidget::geometry), and with
    // nothing once the drag ends.
    std::function<void(const std::optional<QRectF> &displayRect)> onDragChanged;

    // Shows the part on this screen of a drag running on another screen's
    // overlay (display coordinates), or nothing.
    void showDragFromElsewhere(const std::optional<QRectF> &displayRect);

    // What the overlay says when the screens could not be read.
    static QString unreadableScreenText();

    // Prepares the window for one selection on its screen: the picture to
    // show (pixelArea of picture, at the screen's scale) and the primary
    // screen's height for desktop coordinates. Clears any earlier state.
    void prepare(const QImage &picture, const QRect &pixelArea, qreal primaryHeight);
    // Drops the picture and the pointer state once the overlay is down.
    void reset();

    std::optional<QPointF> dragOrigin() const { return m_dragOrigin; }
    std::optional<QRectF> currentRect() const { return m_currentRect; }
    std::optional<QPointF> mouseLocation() const { return m_mouseLocation; }
    bool isDragging() const { return m_isDragging; }
    const QFont &labelFont() const { return m_labelFont; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    struct Label
    {
        QString text;
        QRectF box;
    };

    QPointF toDesktop(const QPointF &viewPoint) const;
    void setDrag(std::optional<QRectF> rect);
    std::optional<Label> currentLabel() const;
    Label labelFor(const QString &text, const QPointF &anchor, SelectionGeometry::LabelPlacement placement) const;
    SelectionGeometry::OverlayMarks currentMarks(const std::optional<Label> &label) const;
    // Asks for a repaint of only what the last changes of state moved: a
    // whole-screen repaint per pointer move is a lot on large screens.
    void redrawChangedMarks();
    void drawSelection(QPainter &painter, const QRectF &selection) const;
    void drawGuideLines(QPainter &painter, const QPointF &point) const;
    void drawLabel(QPainter &painter, const Label &label) const;

    QImage m_picture;
    QRect m_pixelArea;
    qreal m_primaryHeight = 0;
    std::optional<QPointF> m_dragOrigin;
    std::optional<QRectF> m_currentRect;
    std::optional<QPointF> m_mouseLocation;
    std::optional<QRectF> m_dragElsewhere;
    bool m_isDragging = false;
    QFont m_labelFont;
    // The marks the window shows, or will once the asked-for repaint is done.
    SelectionGeometry::OverlayMarks m_drawnMarks;
};
