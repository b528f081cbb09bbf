#pragma once

#include "library/CaptureItem.h"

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

    const CaptureItem &captureItem() const { return m_captureItem; }
    const QImage &capturedImage() const { return m_capturedImage; }

    // Run when the user closes the panel (Close, double-click).
    std::function<void()> onClose;

    // Shows the panel and its pin in front without taking focus.
    void orderFront();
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

private:
    static void showSaveMessage(const QString &text, const QString &detail, QMessageBox::StandardButtons buttons,
                                std::function<void(QMessageBox::StandardButton)> answered);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void attachPin();
    void detachPin();

    CaptureItem m_captureItem;
    QImage m_capturedImage;
    FloatingCaptureContentView *m_contentView = nullptr;
    QPointer<PinPanel> m_pin;
    CaptureEdgePanel *m_edge = nullptr;
    double m_opacity = 1.0;
};
