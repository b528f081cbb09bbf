#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>

class ScreenGrabber;
class SelectionView;

// Puts one overlay window over every screen, lets the user drag a rectangle
// and reports it in desktop points, or reports Escape. One outcome per
// controller. The windows are down before the callback runs, except after a
// selection over a picture of the screens: then they stay, showing that
// picture, until takeDown() or the controller's end, so that what is put over
// the selection can come up first.
//
// The screens are read once as the overlay goes up and the overlay shows that
// picture, so what the user selects is exactly what gets captured, with or
// without a compositing manager. The windows are built ahead of time and
// reused, so a request only has to read the screens and map them.
class SelectionOverlayController : public QObject
{
    Q_OBJECT

public:
    explicit SelectionOverlayController(std::shared_ptr<ScreenGrabber> grabber, QObject *parent = nullptr);
    ~SelectionOverlayController() override;

    void begin(std::function<void(const QRectF &desktopRect)> onSelection, std::function<void()> onCancel);

    // The overlay windows in screen-list order; empty when the overlay is down.
    QList<SelectionView *> windows() const;
    // The screens as they were when the overlay went up, read through the
    // grabber's interface; null when reading failed.
    std::shared_ptr<ScreenGrabber> frozenScreens() const;

    // Builds the overlay windows for the current screens ahead of the first
    // capture and, given the grabber, opens its way to the screens. Main
    // thread.
    static void prepareWindows(ScreenGrabber *grabber = nullptr);
    // Readies the grabber's memory for a read of every screen, when a capture
    // is about to be asked for (the shortcut is down, not yet released).
    // Main thread.
    static void prepareToCapture(const std::shared_ptr<ScreenGrabber> &grabber);

    // Takes the overlay windows down; once is enough.
    void takeDown();

private:
    class FrozenScreens;

    void prepareMemoryFor(const QSizeF &capturePixels);
    void finish(const QRectF &desktopRect);
    void cancel();
    void grabKeyboardWhenPossible(SelectionView *view, int attemptsLeft);

    std::shared_ptr<ScreenGrabber> m_grabber;
    std::shared_ptr<FrozenScreens> m_frozen;
    QList<QPointer<SelectionView>> m_windows;
    bool m_ownsPool = false;
    qint64 m_preparedBytes = 0;
    bool m_finished = false;
    std::function<void(const QRectF &)> m_onSelection;
    std::function<void()> m_onCancel;
};
