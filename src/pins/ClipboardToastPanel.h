#pragma once

#include <QPointer>
#include <QWidget>

class FloatingCapturePanel;
class QPropertyAnimation;
class QTimer;

// The "Copied" note: a small dark pill shown over the middle of a capture
// after each copy. It fades in over 0.2 s, stays 3 s, fades out and releases
// itself; a press on the capture, also right on the note, dismisses it at
// once and reaches the capture. It moves with its capture and never takes
// the focus. Every copy gets a note of its own.
class ClipboardToastPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ClipboardToastPanel(FloatingCapturePanel *capture);
    ~ClipboardToastPanel() override;

    static constexpr int fadeInMilliseconds = 200;
    static constexpr int fadeOutMilliseconds = 200;
    static constexpr int visibleMilliseconds = 3000;

    // Shows the note over its capture: fades in and arms the dismissal.
    void present();
    // Fades out, then hides and releases the note.
    void dismiss();

    FloatingCapturePanel *target() const;
    bool isDismissing() const { return m_dismissing; }

    // Whether the picture the note is about went to the clipboard.
    enum class Copied { Yes, No };
    // Says that the capture could not be stored: the note reads "Copied · not
    // saved" ("Not saved" for a picture that was not copied), shows the
    // reason on hover and stays its full time from now.
    void showNotSaved(const QString &reason, Copied copied = Copied::Yes);
    QString text() const { return m_text; }

    // The label's width in the note's font.
    static double labelWidth();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void animateOpacity(double to, int milliseconds, bool easeOut);

    QPointer<FloatingCapturePanel> m_target;
    QPointer<QTimer> m_dismissTimer;
    QPointer<QPropertyAnimation> m_animation;
    bool m_dismissing = false;
    QString m_text;
};
