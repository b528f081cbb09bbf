/*
 * Runs one pinned capture: a top-level picture window holding a FloatingCaptureContentView, a
 * CaptureEdgePanel around it and a PinPanel head at its top, and keeps the three together as the
 * picture moves, resizes, zooms, turns or changes opacity. Windows can be built ahead with
 * prepareAhead and filled later by takeCapture, which puts the picture exactly over the captured
 * desktop rectangle. orderFront maps the windows and orderOut hides them and releases the pin keys
 * and any open drop menu. Actions from the content view, the pin menu and key bindings end in
 * copy, save, close, opacity or view changes; closing calls onClose last.
 */
#include "FloatingCapturePanel.h"

#include "pins/SaveCaptureDialog.h"

#include "library/CaptureStore.h"
#include "pins/CaptureEdgePanel.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/DropMenu.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCaptureGeometry.h"
#include "pins/PinGeometry.h"
#include "pins/PinHeadView.h"
#include "pins/PinKeyboard.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopCoordinates.h"
#include "platform/MainThread.h"
#include "platform/PanelWindows.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace {

QRect roundedRect(const QRectF &rect)
{
    // Each component is rounded on its own, halves away from zero: x 10.5 becomes 11 and width
    // 99.5 becomes 100.
    return {int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
            int(std::lround(rect.height()))};
}

} // namespace

FloatingCapturePanel::FloatingCapturePanel(const QImage &image, const CaptureItem &item, QWidget *parent)
    : QWidget(parent)
{
    buildWindows();
    takeCapture(image, item);
}

FloatingCapturePanel *FloatingCapturePanel::prepareAhead()
{
    // buildWindows() creates the native windows of the picture, its edge and
    // its pin head (they are marked sticky and shaped); showing them later
    // only maps them.
    auto *panel = new FloatingCapturePanel;
    // The panel returned has no picture yet; takeCapture has to give it one before it is shown.
    panel->buildWindows();
    return panel;
}

void FloatingCapturePanel::buildWindows()
{
    TACKLET_ASSERT_MAIN_THREAD();
    PanelWindows::configure(this);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("Pinned capture"));
    setAccessibleName(QStringLiteral("Pinned capture"));
    setWindowTitle(QStringLiteral("Pinned capture"));

    // The view starts with an empty image; takeCapture gives it the capture.
    m_contentView = new FloatingCaptureContentView(QImage(), this);
    // The callbacks reach the panel through a guarded pointer and do nothing once it is gone.
    QPointer<FloatingCapturePanel> weak(this);
    m_contentView->closeAction = [weak] {
        if (weak)
            weak->closeAction();
    };
    m_contentView->copyAction = [weak] {
        if (weak)
            weak->copyAction();
    };
    m_contentView->saveAction = [weak] {
        if (weak)
            weak->saveAction();
    };

    m_edge = new CaptureEdgePanel(this);
    PanelWindows::makeSticky(this);
    // The pin is attached last because placing it needs the panel's geometry.
    attachPin();
}

void FloatingCapturePanel::takeCapture(const QImage &image, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_captureItem = item;
    m_capturedImage = image;
    m_contentView->setImage(image);
    // Exactly over the captured rectangle, also when it is smaller than the
    // minimum the user can resize to.
    const QRect frame = roundedRect(DesktopCoordinates::toQt(m_captureItem.desktopRect()));
    // Windows made ahead sit on whichever screen they were made on: they are
    // moved to the capture's screen first, so that their places, sizes and
    // shapes are turned into that screen's pixels.
    if (QScreen *screen = QGuiApplication::screenAt(frame.center())) {
        // Each of the three windows is moved only when it has a native window on another screen.
        for (QWidget *window : std::initializer_list<QWidget *>{this, m_edge, m_pin}) {
            if (window && window->windowHandle() && window->windowHandle()->screen() != screen)
                window->windowHandle()->setScreen(screen);
        }
    }
    // The panel may still be hidden, when Qt holds back its move and resize events until it is
    // shown, so the content, edge and pin are placed here directly.
    setGeometry(frame);
    m_contentView->setGeometry(rect());
    m_edge->surround(geometry());
    placePin();
}

FloatingCapturePanel::~FloatingCapturePanel() = default;

PinPanel *FloatingCapturePanel::pin() const
{
    return m_pin;
}

QRectF FloatingCapturePanel::desktopFrame() const
{
    return DesktopCoordinates::fromQt(QRectF(geometry()));
}

void FloatingCapturePanel::attachPin()
{
    // A pin already attached is released later, not at once, and replaced.
    if (m_pin)
        m_pin->deleteLater();
    m_pin = new PinPanel(this);
    PanelWindows::makeSticky(m_pin);
    placePin();
}

void FloatingCapturePanel::detachPin()
{
    // Detaching only hides the pin; it stays attached for the next orderFront.
    if (m_pin)
        m_pin->hide();
}

void FloatingCapturePanel::placePin()
{
    if (!m_pin)
        return;
    // The screen under the middle of the capture's top edge.
    const QPoint topMiddle(geometry().center().x(), geometry().top());
    QScreen *screen = QGuiApplication::screenAt(topMiddle);
    const QRectF screenFrame = screen ? DesktopCoordinates::fromQt(QRectF(screen->geometry())) : QRectF();
    // The screen frame is empty when no screen lies under that point, and PinGeometry places the
    // pin from the capture frame and that screen, in desktop points.
    const QRectF pinFrame = PinGeometry::pinPanelFrame(desktopFrame(), screenFrame);
    PanelWindows::placeAt(m_pin, DesktopCoordinates::toQt(pinFrame).topLeft().toPoint());
}

void FloatingCapturePanel::orderFront(Parts parts)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The pixels first: each window shown costs server round trips, and the
    // window manager takes the windows in in the order they are mapped. The
    // edge lies outside the picture, so their stacking does not matter; the
    // pin head overlaps both and goes on top.
    if (parts != Parts::EdgeAndPin) {
        // Every value except EdgeAndPin maps the picture first.
        show();
        raise();
        PanelWindows::announceSticky(this);
    }
    // Picture alone stops before the edge and the pin.
    if (parts == Parts::Picture)
        return;
    m_edge->show();
    m_edge->raise();
    PanelWindows::announceSticky(m_edge);
    if (m_pin) {
        m_pin->show();
        m_pin->raise();
        PanelWindows::announceSticky(m_pin);
    }
}

void FloatingCapturePanel::orderOut()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The pin keys and the drop menu are released before the windows go.
    PinKeyboard::shared().forget(this);
    DropMenu::dismissCurrent();
    detachPin();
    // The copy notes are direct children of the panel and hide with it.
    for (ClipboardToastPanel *toast : findChildren<ClipboardToastPanel *>(Qt::FindDirectChildrenOnly))
        toast->hide();
    m_edge->hide();
    hide();
}

void FloatingCapturePanel::hidePanel()
{
    orderOut();
}

void FloatingCapturePanel::copyAction()
{
    TACKLET_ASSERT_MAIN_THREAD();
    CaptureStore::copyImageToClipboard(m_capturedImage);
    // Each copy makes a new note owned by the panel, so moveEvent carries it along.
    auto *toast = new ClipboardToastPanel(this);
    toast->present();
}

void FloatingCapturePanel::saveAction()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The dialog has no parent; its fileSelected connection uses the dialog as context, so it ends
    // with the dialog.
    QFileDialog *dialog = makeSaveCaptureDialog(
        nullptr, FloatingCaptureGeometry::defaultSaveFileName(m_captureItem.date), SaveDialogStacking::AbovePins);
    QPointer<FloatingCapturePanel> weak(this);
    connect(dialog, &QFileDialog::fileSelected, dialog, [weak](const QString &path) {
        if (weak && !path.isEmpty())
            weak->saveTo(path);
    });
    dialog->open();
}

void FloatingCapturePanel::saveTo(const QString &chosenPath)
{
    // "shot" becomes "shot.png"; a name that has an extension stays as chosen.
    const QString path = FloatingCaptureGeometry::pngPath(chosenPath);
    QPointer<FloatingCapturePanel> weak(this);
    const auto write = [weak, path] {
        // A failed write reports itself in a message box; a panel already released writes nothing
        // and reports nothing.
        if (weak && !weak->writePng(path))
            showSaveMessage(QStringLiteral("The capture could not be saved."),
                            QStringLiteral("Check that the folder exists and that you can write to it."),
                            QMessageBox::Ok, [](QMessageBox::StandardButton) {});
    };
    // The dialog asked about the name it returned; a name that changed on the
    // way is asked about here.
    if (path == chosenPath || !QFileInfo::exists(path)) {
        // Only when ".png" was added and that file exists does the user get asked before it is
        // replaced.
        write();
        return;
    }
    showSaveMessage(QStringLiteral("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
                    QStringLiteral("Replacing it overwrites its contents."), QMessageBox::Yes | QMessageBox::Cancel,
                    [write](QMessageBox::StandardButton answer) {
                        if (answer == QMessageBox::Yes)
                            write();
                    });
}

void FloatingCapturePanel::showSaveMessage(const QString &text, const QString &detail,
                                           QMessageBox::StandardButtons buttons,
                                           std::function<void(QMessageBox::StandardButton)> answered)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Save Capture"), text, buttons);
    box->setObjectName(QStringLiteral("Save capture message"));
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box deletes itself on close; the answer handler is moved into the connection and called
    // with the button clicked.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        answered(box->standardButton(box->clickedButton()));
    });
    box->open();
}

bool FloatingCapturePanel::writePng(const QString &path) const
{
    if (m_capturedImage.isNull())
        return false;
    // The PNG is encoded in memory first, so a failed encoding never touches the file; an empty
    // result from writeUserFile counts as success.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_capturedImage.save(&buffer, "PNG") || bytes.isEmpty())
        return false;
    return AtomicFile::writeUserFile(path, bytes).isEmpty();
}

void FloatingCapturePanel::closeAction()
{
    TACKLET_ASSERT_MAIN_THREAD();
    orderOut();
    // onClose may release this panel: nothing touches it afterwards.
    const auto handler = onClose;
    // The handler was copied before this call because it may release the panel.
    if (handler)
        handler();
}

void FloatingCapturePanel::showPinMenu()
{
    QPointer<FloatingCapturePanel> weak(this);
    // Click Through shows a checkmark while it is on; each action goes through a guarded pointer,
    // since the menu may outlive the panel.
    QList<DropMenu::Item> items{
        {QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
         [weak] {
             if (weak)
                 weak->copyAction();
         }},
        {QStringLiteral("Save…"), QStringLiteral("square.and.arrow.down"),
         [weak] {
             if (weak)
                 weak->saveAction();
         }},
        {QStringLiteral("Close"), QStringLiteral("xmark"),
         [weak] {
             if (weak)
                 weak->closeAction();
         }},
        {QStringLiteral("Click Through"),
         m_clickThrough ? QStringLiteral("checkmark") : QStringLiteral("cursorarrow.rays"),
         [weak] {
             if (weak)
                 weak->setClickThrough(!weak->isClickThrough());
         }},
    };
    // Reset is offered only while the orientation or the frame differs from the capture.
    if (isViewChanged()) {
        items.append({QStringLiteral("Reset"), QStringLiteral("arrow.counterclockwise"), [weak] {
                          if (weak)
                              weak->resetView();
                      }});
    }
    const QRectF frame = desktopFrame();
    // With desktop y up, frame.bottom() is the capture's top edge, so the menu hangs from the
    // middle of that edge, where the pin head sits.
    DropMenu::show(items, QPointF(frame.center().x(), frame.bottom()), PinGeometry::headDiameter);
}

void FloatingCapturePanel::setCaptureOpacity(double opacity)
{
    // The picture, edge and pin share one opacity; m_opacity keeps it for the next scroll.
    setWindowOpacity(opacity);
    m_edge->setWindowOpacity(opacity);
    if (m_pin)
        m_pin->setWindowOpacity(opacity);
    m_opacity = opacity;
}

void FloatingCapturePanel::resizeFromEdges(const QRect &start, const QPoint &delta, Qt::Edges edges)
{
    using namespace FloatingCaptureGeometry;
    // Dragging the right edge of a 200 × 100 start by +40 gives 240 × 100, then 240 × 120 once the
    // 2:1 ratio is applied with the width leading.
    double width = start.width();
    double height = start.height();
    if (edges & Qt::LeftEdge)
        width -= delta.x();
    if (edges & Qt::RightEdge)
        width += delta.x();
    if (edges & Qt::TopEdge)
        height -= delta.y();
    if (edges & Qt::BottomEdge)
        height += delta.y();
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    const LeadingSide leading = horizontal && vertical ? LeadingSide::Larger
                                : horizontal           ? LeadingSide::Width
                                                       : LeadingSide::Height;
    // A pin turned a quarter keeps the turned picture's proportions.
    const QSizeF aspect = PinViewTransform::shownSize(capturedSize(), 1.0, m_orientation);
    // The ratio is that of the picture as shown at zoom 1, so after a quarter turn width and
    // height swap.
    const QSizeF size = aspectLockedSize(QSizeF(width, height), aspect, leading);
    const int w = int(std::lround(size.width()));
    const int h = int(std::lround(size.height()));
    // A left or top drag keeps the opposite edge fixed: x 100 with width 200 resized to 240 gives
    // x 60.
    const int x = (edges & Qt::LeftEdge) ? start.x() + start.width() - w : start.x();
    const int y = (edges & Qt::TopEdge) ? start.y() + start.height() - h : start.y();
    setGeometry(x, y, w, h);
}

void FloatingCapturePanel::closeEvent(QCloseEvent *event)
{
    // The pin keys are released and the pin and edge hidden before the base class handles the
    // close; onClose runs last, from a copy.
    PinKeyboard::shared().forget(this);
    detachPin();
    m_edge->hide();
    event->accept();
    QWidget::closeEvent(event);
    const auto handler = onClose;
    if (handler)
        handler();
}

void FloatingCapturePanel::moveEvent(QMoveEvent *event)
{
    if (m_edge)
        m_edge->surround(geometry());
    placePin();
    // The copied notes move along with their capture.
    const QPoint delta = event->pos() - event->oldPos();
    // The copy notes follow the capture by the same offset.
    if (!delta.isNull()) {
        for (ClipboardToastPanel *toast : findChildren<ClipboardToastPanel *>(Qt::FindDirectChildrenOnly))
            toast->move(toast->pos() + delta);
    }
    QWidget::moveEvent(event);
}

void FloatingCapturePanel::resizeEvent(QResizeEvent *event)
{
    // The content view always fills the panel, and the edge and pin follow the new frame.
    if (m_contentView)
        m_contentView->setGeometry(rect());
    if (m_edge)
        m_edge->surround(geometry());
    placePin();
    QWidget::resizeEvent(event);
}

void FloatingCapturePanel::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        zoomByWheel(event->angleDelta().y(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // One wheel notch (120 eighths of a degree) is one scroll step.
    scrollOpacity(event->angleDelta().y() / 120.0);
    event->accept();
}

void FloatingCapturePanel::scrollOpacity(double verticalSteps)
{
    // A scroll with no vertical movement leaves the opacity as it is.
    if (verticalSteps != 0)
        setCaptureOpacity(FloatingCaptureGeometry::scrolledOpacity(m_opacity, verticalSteps));
}

QSizeF FloatingCapturePanel::capturedSize() const
{
    const QSizeF size(m_captureItem.width, m_captureItem.height);
    // When the capture item has no size, the image's pixel size is used instead.
    return size.isEmpty() ? QSizeF(m_capturedImage.size()) : size;
}

double FloatingCapturePanel::zoom() const
{
    return PinViewTransform::zoomOf(QSizeF(size()), capturedSize(), m_orientation);
}

void FloatingCapturePanel::zoomBy(int steps, const QPoint &anchor)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (steps == 0)
        return;
    using namespace PinViewTransform;
    // The new shown size comes from the current zoom moved by the steps, rounded to whole points
    // and at least 1 by 1.
    const QSizeF shown = shownSize(capturedSize(), zoomedBy(zoom(), steps), m_orientation);
    const QSize whole(std::max(1, int(std::lround(shown.width()))), std::max(1, int(std::lround(shown.height()))));
    const QRectF frame = zoomedAbout(QRectF(geometry()), QPointF(anchor), QSizeF(whole));
    setGeometry(QRect(QPoint(int(std::lround(frame.x())), int(std::lround(frame.y()))), whole));
}

void FloatingCapturePanel::zoomByWheel(int angleDelta, const QPoint &anchor)
{
    // One notch is 120; finer wheels and touchpads send parts of one.
    m_zoomWheelRemainder += angleDelta;
    // Division truncates toward zero: three events of 50 give 0, 0, then 1 step with 30 kept; −150
    // gives −1 step with −30 kept.
    const int steps = m_zoomWheelRemainder / 120;
    m_zoomWheelRemainder -= steps * 120;
    zoomBy(steps, anchor);
}

void FloatingCapturePanel::setOrientation(const PinViewTransform::Orientation &orientation, const QRect &frame)
{
    // The image is turned or mirrored again only when the orientation changes; the frame is always
    // applied.
    if (orientation != m_orientation) {
        m_orientation = orientation;
        m_contentView->setImage(m_orientation.apply(m_capturedImage));
    }
    setGeometry(frame);
}

void FloatingCapturePanel::turnClockwise()
{
    // A quarter turn swaps the frame's width and height about its centre.
    setOrientation(m_orientation.turnedClockwise(),
                   roundedRect(PinViewTransform::turnedAboutCentre(QRectF(geometry()))));
}

void FloatingCapturePanel::turnCounterClockwise()
{
    setOrientation(m_orientation.turnedCounterClockwise(),
                   roundedRect(PinViewTransform::turnedAboutCentre(QRectF(geometry()))));
}

void FloatingCapturePanel::flipHorizontally()
{
    // A flip keeps the frame as it is.
    setOrientation(m_orientation.flippedHorizontally(), geometry());
}

void FloatingCapturePanel::flipVertically()
{
    setOrientation(m_orientation.flippedVertically(), geometry());
}

void FloatingCapturePanel::resetView()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // An identity orientation and the capture's own frame, the same frame isViewChanged compares
    // against, so afterwards it reports no change.
    setOrientation({}, roundedRect(DesktopCoordinates::toQt(m_captureItem.desktopRect())));
}

bool FloatingCapturePanel::isViewChanged() const
{
    // The frame is compared rounded in the same way resetView sets it.
    return !m_orientation.isIdentity() ||
           geometry() != roundedRect(DesktopCoordinates::toQt(m_captureItem.desktopRect()));
}

void FloatingCapturePanel::setClickThrough(bool on)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (on == m_clickThrough)
        return;
    m_clickThrough = on;
    // While click-through is on, the panel's input goes to whatever lies beneath it.
    PanelWindows::setTransparentForInput(this, on);
    if (on) {
        // The pointer is now over whatever lies below: the pin's keys go.
        PinKeyboard::shared().forget(this);
        m_contentView->unsetCursor();
    }
}

void FloatingCapturePanel::setHiddenByUser(bool hidden)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (hidden == m_hiddenByUser)
        return;
    m_hiddenByUser = hidden;
    if (hidden) {
        // Hiding goes through orderOut, which also releases the pin keys and the drop menu.
        orderOut();
        return;
    }
    orderFront();
    // Click-through is applied again once the windows are mapped.
    if (m_clickThrough)
        PanelWindows::setTransparentForInput(this, true);
}

void FloatingCapturePanel::nudge(const QPoint &offset)
{
    // The move triggers moveEvent, which brings the edge, the pin and the copy notes along.
    move(pos() + offset);
}

void FloatingCapturePanel::performKeyAction(const PinKeys::Binding &binding)
{
    TACKLET_ASSERT_MAIN_THREAD();
    using PinKeys::Action;
    // Each binding maps onto one of the panel's own actions; an opacity binding sets its value
    // directly instead of scrolling.
    switch (binding.action) {
    case Action::Nudge:
        nudge(binding.offset);
        break;
    case Action::Copy:
        copyAction();
        break;
    case Action::Close:
        closeAction();
        break;
    case Action::SetOpacity:
        setCaptureOpacity(binding.opacity);
        break;
    case Action::TurnClockwise:
        turnClockwise();
        break;
    case Action::TurnCounterClockwise:
        turnCounterClockwise();
        break;
    case Action::FlipHorizontally:
        flipHorizontally();
        break;
    case Action::FlipVertically:
        flipVertically();
        break;
    case Action::ToggleClickThrough:
        setClickThrough(!m_clickThrough);
        break;
    }
}
