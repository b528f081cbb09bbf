#pragma once

#include <QWidget>

// A thin ring drawn just outside a pinned capture so that it reads as a
// floating thing even where nothing draws window shadows. It is a window of
// its own, shaped to the ring, so that the capture's pixels stay exactly as
// they were taken and where they were taken. It lets every press through.
class CaptureEdgePanel : public QWidget
{
    Q_OBJECT

public:
    // The ring's width in points.
    static constexpr int edgeWidth = 1;

    // The ring's colour where nothing composites, and where something does.
    static QColor opaqueColor() { return {0x8a, 0x8a, 0x8a}; }
    static QColor translucentColor() { return {0, 0, 0, 70}; }

    explicit CaptureEdgePanel(QWidget *capture);

    // Puts the ring around the capture's frame (Qt coordinates).
    void surround(const QRect &captureFrame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_composited = false;
};
