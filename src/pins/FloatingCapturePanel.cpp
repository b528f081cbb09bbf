#include "FloatingCapturePanel.h"

FloatingCapturePanel::FloatingCapturePanel(const QImage &image, const CaptureItem &item, QWidget *parent)
    : QWidget(parent), m_captureItem(item), m_capturedImage(image)
{
}

FloatingCapturePanel::~FloatingCapturePanel() = default;

void FloatingCapturePanel::orderFront()
{
    show();
}

void FloatingCapturePanel::orderOut()
{
    hide();
}

void FloatingCapturePanel::hidePanel()
{
    hide();
}
