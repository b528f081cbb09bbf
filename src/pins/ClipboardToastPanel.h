#pragma once

#include <QWidget>

class FloatingCapturePanel;

// The "Copied" note shown over a capture after each copy.
class ClipboardToastPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ClipboardToastPanel(FloatingCapturePanel *capture);

    // Shows the note over its capture; it fades out and deletes itself.
    void present();
};
