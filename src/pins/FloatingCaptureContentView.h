#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

// The content of a pinned capture: the image scaled proportionally to the
// view, and the pointer gestures on it (click copies after the double-click
// interval, double-click closes, a press that travels more than 4 points
// moves the panel, a press on the border resizes it).
class FloatingCaptureContentView : public QWidget
{
    Q_OBJECT

public:
    FloatingCaptureContentView(const QImage &image, QWidget *parent);

    std::function<void()> closeAction;
    std::function<void()> copyAction;
    std::function<void()> saveAction;

    // The single-click copy waiting for the double-click interval, if any.
    bool hasPendingCopy() const { return m_pendingCopy && m_pendingCopy->isActive(); }
    bool isDragging() const { return m_isDragging; }

    // The border width (points) that resizes the panel for a view of this size.
    static double resizeMargin(const QSize &size);
    static Qt::Edges edgesAt(const QPointF &position, const QSize &size);

    // The image rectangle: scaled proportionally to fit and centred.
    QRectF imageRect() const;
    // The picture shown (the capture turned or mirrored, or as taken).
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateCursor(const QPointF &position);
    void resetPress();

    QImage m_image;
    // The press in progress: global position, window origin, the edges it
    // resizes (none when it moves).
    std::optional<QPointF> m_pressGlobal;
    QRect m_pressGeometry;
    Qt::Edges m_pressEdges;
    bool m_isDragging = false;
    bool m_pressIsDoubleClick = false;
    QPointer<QTimer> m_pendingCopy;
};
