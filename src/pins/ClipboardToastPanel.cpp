#include "ClipboardToastPanel.h"

#include "pins/FloatingCapturePanel.h"

ClipboardToastPanel::ClipboardToastPanel(FloatingCapturePanel *capture) : QWidget(nullptr)
{
    Q_UNUSED(capture);
    setAttribute(Qt::WA_DeleteOnClose);
}

void ClipboardToastPanel::present()
{
    deleteLater();
}
