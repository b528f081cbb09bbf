#pragma once

#include "library/CaptureItem.h"

#include <QImage>
#include <QWidget>
#include <functional>

// A borderless, always-on-top panel showing one capture exactly where it was
// taken.
class FloatingCapturePanel : public QWidget
{
    Q_OBJECT

public:
    FloatingCapturePanel(const QImage &image, const CaptureItem &item, QWidget *parent = nullptr);
    ~FloatingCapturePanel() override;

    const CaptureItem &captureItem() const { return m_captureItem; }
    const QImage &capturedImage() const { return m_capturedImage; }

    // Run when the user closes the panel.
    std::function<void()> onClose;

    // Shows the panel in front without taking focus.
    void orderFront();
    // Hides the panel and whatever belongs to it, without running onClose.
    void orderOut();
    // The panel's own hide routine (used when a capture is unpinned).
    void hidePanel();

private:
    CaptureItem m_captureItem;
    QImage m_capturedImage;
};
