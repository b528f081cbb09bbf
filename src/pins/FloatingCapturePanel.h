#pragma once

#include "library/CaptureItem.h"
#include "pins/PinKeys.h"
#include "pins/PinViewTransform.h"

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

class CaptureEdgePanel;
class FloatingCaptureContentView;
class PinPanel;

// A borderless, always-on-top panel showing one capture exactly where it was
// taken, at the size it was taken, on every virtual desktop. It never takes
// the keyboard focus. It moves by dragging, resizes with its aspect ratio
// locked, fades with the scroll wheel, copies on a single click and closes on
// a double-click; a context menu and the red pin head on its top edge offer
// Copy, Save… and Close.
class FloatingCapturePanel : public QWidget
{
    Q_OBJECT

public:
    FloatingCapturePanel(const QImage &image, const CaptureItem &item, QWidget *parent = nullptr);
    ~FloatingCapturePanel() override;

    // A panel without a capture whose windows already exist on the display
    // server: made while the user is still selecting, so that the capture
    // only fills it in (see takeCapture()). Creating the windows costs
    // several milliseconds of server round trips.
    static FloatingCapturePanel *prepareAhead();
    // Shows this capture, placed over its rectangle; the panel stays hidden
    // until orderFront(). For panels from prepareAhead().
    void takeCapture(const QImage &image, const CaptureItem &item);

    const CaptureItem &captureItem() const { return m_captureItem; }
    const QImage &capturedImage() const { return m_capturedImage; }

    // Run when the user closes the panel (Close, double-click).
    std::function<void()> onClose;

    // Which windows of a pin orderFront() shows.
    enum class Parts { All, Picture, EdgeAndPin };
    // Shows the panel and its pin in front without taking focus. A capture
    // shows its picture first and the edge and pin once the picture is on
    // the screen: each window costs the window manager a few milliseconds.
    void orderFront(Parts parts = Parts::All);
    // Closes an open drop menu, detaches and hides the pin, hides the panel;
    // does not run onClose.
    void orderOut();
    // The panel's own hide routine (used when a capture is unpinned).
    void hidePanel();

    // Puts the image on the clipboard and shows the "Copied" note over it.
    void copyAction();
    // Offers to save the image as a PNG file.
    void saveAction();
    // Saves to the path the user chose (".png" added when it has no
    // extension), asking before it replaces a file the dialog did not ask
    // about and saying so when the file cannot be written.
    void saveTo(const QString &chosenPath);
    // Hides the panel, then runs onClose.
    void closeAction();

    // Places the pin panel on the midpoint of the top edge.
    void placePin();
    // Opens the drop menu (Copy, Save…, Close) at the pin.
    void showPinMenu();

    PinPanel *pin() const;
    FloatingCaptureContentView *contentView() const { return m_contentView; }
    // The thin ring just outside the capture.
    CaptureEdgePanel *edge() const { return m_edge; }

    // The panel's frame in desktop points (y up).
    QRectF desktopFrame() const;

    // Sets the opacity of the panel and its pin.
    void setCaptureOpacity(double opacity);
    double captureOpacity() const { return m_opacity; }
    // Fades by scroll steps (positive fades out), as the scroll wheel does.
    void scrollOpacity(double verticalSteps);

    // Resizes the panel keeping the capture's aspect ratio and the minimum
    // size; the edges not named stay where they are.
    void resizeFromEdges(const QRect &startGeometry, const QPoint &delta, Qt::Edges edges);

    // Writes the image as PNG to the path; false when nothing was written.
    bool writePng(const QString &path) const;

    // How the capture is shown. Zooming, turning and flipping change only
    // the picture on screen; the capture, its copies and its file stay as
    // they were taken.
    const PinViewTransform::Orientation &orientation() const { return m_orientation; }
    double zoom() const;
    // Zooms by wheel steps (positive zooms in) keeping the point under the
    // anchor (global Qt coordinates) where it is.
    void zoomBy(int steps, const QPoint &anchor);
    // Ctrl+wheel: eighths of a degree as Qt reports them, fractions of a
    // notch adding up.
    void zoomByWheel(int angleDelta, const QPoint &anchor);
    void turnClockwise();
    void turnCounterClockwise();
    void flipHorizontally();
    void flipVertically();
    // Back to the captured size and place, unturned and unmirrored.
    void resetView();
    // Whether the size, place or orientation differs from the capture's.
    bool isViewChanged() const;

    // While on, presses and the wheel go through the picture to the window
    // below; the pin head still takes them.
    void setClickThrough(bool on);
    bool isClickThrough() const { return m_clickThrough; }

    // Hidden with every other pin and shown again in the same place.
    void setHiddenByUser(bool hidden);
    bool isHiddenByUser() const { return m_hiddenByUser; }

    // Moves by the offset in points (Qt's y down).
    void nudge(const QPoint &offset);
    // Runs what a key of the pin under the pointer does.
    void performKeyAction(const PinKeys::Binding &binding);

    // Image files dropped on the picture; set by the pin's creator.
    std::function<void(const QStringList &files)> onFilesDropped;

private:
    static void showSaveMessage(const QString &text, const QString &detail, QMessageBox::StandardButtons buttons,
                                std::function<void(QMessageBox::StandardButton)> answered);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    FloatingCapturePanel() = default;
    void buildWindows();
    void attachPin();
    void detachPin();
    void setOrientation(const PinViewTransform::Orientation &orientation, const QRect &frame);
    QSizeF capturedSize() const;

    CaptureItem m_captureItem;
    QImage m_capturedImage;
    FloatingCaptureContentView *m_contentView = nullptr;
    QPointer<PinPanel> m_pin;
    CaptureEdgePanel *m_edge = nullptr;
    double m_opacity = 1.0;
    PinViewTransform::Orientation m_orientation;
    int m_zoomWheelRemainder = 0;
    bool m_clickThrough = false;
    bool m_hiddenByUser = false;
};
