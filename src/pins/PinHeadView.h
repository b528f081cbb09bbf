#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

class FloatingCapturePanel;

// The pin head on a pinned capture, the content of its 36-point pin panel.
// A click opens the capture's drop menu on release; a drag of 3 points or
// more moves the capture. Only the circle around the head takes presses.
class PinHeadView : public QWidget
{
    Q_OBJECT

public:
    explicit PinHeadView(FloatingCapturePanel *capture, QWidget *parent = nullptr);

    FloatingCapturePanel *capture() const;
    enum class Backdrop {
        // Translucent pixels blend with what lies below (a compositor runs).
        Composited,
        // Only a shape mask cuts the window: every pixel is either fully
        // opaque, in its own colour, or left out of the shape.
        Masked,
    };

    // The pin head as drawn in a view of this size (cached).
    static QImage picture(const QSize &size, double deviceScale, Backdrop backdrop = Backdrop::Composited);
    bool hasMoved() const { return m_moved; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateCursor(const QPointF &position);

    QPointer<FloatingCapturePanel> m_capture;
    // Global pointer position and capture origin (Qt coordinates) at the
    // press; absent while no press is in progress.
    std::optional<QPointF> m_dragStartMouse;
    std::optional<QPoint> m_dragStartOrigin;
    bool m_moved = false;
    bool m_pressAccepted = false;
};

// The 36 x 36 point panel holding the pin head, a child window of its capture.
class PinPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PinPanel(FloatingCapturePanel *capture);

    PinHeadView *headView() const { return m_view; }

private:
    PinHeadView *m_view;
};
