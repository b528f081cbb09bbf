#include "SelectionOverlayController.h"

#include "capture/ScreenCaptureService.h"
#include "capture/SelectionView.h"
#include "platform/LatencyTrace.h"
#include "platform/MainThread.h"
#include "platform/MemoryRelease.h"
#include "platform/ReadiedImageMemory.h"
#include "platform/ScreenGrabber.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

// The screens as read when an overlay went up, served to the capture.
class SelectionOverlayController::FrozenScreens : public ScreenGrabber
{
public:
    FrozenScreens(QImage picture, QPoint origin) : m_picture(std::move(picture)), m_origin(origin) {}

    QImage grab(const QRect &pixels) override
    {
        const QRect local = pixels.translated(-m_origin);
        if (pixels.isEmpty() || !m_picture.rect().contains(local))
            return {};
        return m_cutMemory.copyOf(m_picture, local);
    }

    // Readies memory for a capture of this many pixels. Main thread, as
    // grab().
    void readyMemoryFor(qint64 pixels) { m_cutMemory.reserve(pixels * (m_picture.depth() / 8)); }

private:
    const QImage m_picture;
    const QPoint m_origin;
    ReadiedImageMemory m_cutMemory;
};

namespace {

// The reusable overlay windows, one per screen in screen-list order.
struct WindowPool
{
    QList<QPointer<SelectionView>> views;
    QList<QRect> geometries;
    // The picture of the screens, kept between captures that follow each
    // other closely and given back once the overlay has been idle a while.
    QImage picture;
    bool inUse = false;
    QPointer<QTimer> idleRelease;

    bool matches(const QList<QScreen *> &screens) const
    {
        if (screens.size() != views.size())
            return false;
        for (int i = 0; i < screens.size(); ++i) {
            if (!views.at(i) || geometries.at(i) != screens.at(i)->geometry() ||
                !qFuzzyCompare(views.at(i)->devicePixelRatioF(), screens.at(i)->devicePixelRatio()))
                return false;
        }
        return true;
    }

    void clear()
    {
        for (const QPointer<SelectionView> &view : views)
            delete view.data();
        views.clear();
        geometries.clear();
    }
};

WindowPool &pool()
{
    static WindowPool shared;
    return shared;
}

// How long the overlay keeps its desktop-sized memory after a capture.
constexpr int idleReleaseMilliseconds = 10000;

// Once no capture came for a while: drops the picture, the windows with
// their screen-sized backing stores (fresh ones, which have none until
// shown, take their place) and the screen reader's shared memory.
void releaseWhenIdle(std::weak_ptr<ScreenGrabber> grabber)
{
    WindowPool &windows = pool();
    if (!qApp)
        return;
    if (!windows.idleRelease) {
        windows.idleRelease = new QTimer(qApp);
        windows.idleRelease->setSingleShot(true);
        windows.idleRelease->setInterval(idleReleaseMilliseconds);
    }
    windows.idleRelease->disconnect();
    QObject::connect(windows.idleRelease, &QTimer::timeout, qApp, [grabber = std::move(grabber)] {
        WindowPool &idle = pool();
        if (idle.inUse)
            return;
        idle.picture = QImage();
        idle.clear();
        SelectionOverlayController::prepareWindows();
        if (const std::shared_ptr<ScreenGrabber> reader = grabber.lock())
            reader->releaseMemory();
        MemoryRelease::returnFreeMemory();
    });
    windows.idleRelease->start();
}

// Each screen's pixels in the root window, in screen-list order.
QList<QRect> screenPixelAreas(const QList<QScreen *> &screens, const ScreenCaptureService::ScreenLayout &layout)
{
    QList<QRect> areas;
    for (int i = 0; i < screens.size() && i < layout.displays.size(); ++i) {
        const CaptureGeometry::Display &display = layout.displays.at(i);
        const qreal scale = screens.at(i)->devicePixelRatio();
        areas.append(
            QRect(display.pixelOrigin, QSize(int(scale * display.frame.width()), int(scale * display.frame.height()))));
    }
    return areas;
}

QRect unitedArea(const QList<QRect> &areas)
{
    QRect bounds;
    for (const QRect &area : areas)
        bounds |= area;
    return bounds;
}

QList<QPointer<SelectionView>> buildWindows(const QList<QScreen *> &screens)
{
    QList<QPointer<SelectionView>> views;
    for (QScreen *screen : screens) {
        auto *view = new SelectionView(screen);
        // Creates the X window and settles style and fonts now, so that
        // showing it later only maps it.
        view->ensurePolished();
        view->winId();
        views.append(view);
    }
    return views;
}

} // namespace

void SelectionOverlayController::prepareMemoryFor(const QSizeF &capturePixels)
{
    // The cut-out capture gets memory of its own, in place before the
    // mouse-up; the heap readies the pin's picture of it (4 bytes a pixel)
    // and the PNG's filtered rows and compressed bytes (3 + 3). Both once
    // per capture and again only when the drag grows well beyond it.
    const qint64 pixels = qint64(std::ceil(capturePixels.width())) * qint64(std::ceil(capturePixels.height()));
    if (m_frozen)
        m_frozen->readyMemoryFor(pixels);
    const qint64 bytes = 10 * pixels + (qint64(2) << 20);
    if (bytes <= m_preparedBytes)
        return;
    m_preparedBytes = std::max(bytes, 2 * m_preparedBytes);
    MemoryRelease::prepareFreeMemory(m_preparedBytes);
}

SelectionOverlayController::SelectionOverlayController(std::shared_ptr<ScreenGrabber> grabber, QObject *parent)
    : QObject(parent), m_grabber(std::move(grabber))
{}

SelectionOverlayController::~SelectionOverlayController()
{
    takeDown();
}

std::shared_ptr<ScreenGrabber> SelectionOverlayController::frozenScreens() const
{
    return m_frozen;
}

void SelectionOverlayController::prepareWindows(ScreenGrabber *grabber)
{
    TACKLET_ASSERT_MAIN_THREAD();
    WindowPool &windows = pool();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (windows.inUse || windows.matches(screens))
        return;
    windows.clear();
    windows.views = buildWindows(screens);
    for (QScreen *screen : screens)
        windows.geometries.append(screen->geometry());
    // A one-pixel read sets up the connection and the shared memory that the
    // first capture would otherwise wait for; nothing desktop-sized is kept.
    if (grabber && !screens.isEmpty()) {
        QImage pixel;
        grabber->grabInto(QRect(screens.first()->geometry().topLeft(), QSize(1, 1)), pixel);
    }
}

void SelectionOverlayController::prepareToCapture(const std::shared_ptr<ScreenGrabber> &grabber)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!grabber || grabber->needsSnapshot() || pool().inUse)
        return;
    const QRect bounds =
        unitedArea(screenPixelAreas(QGuiApplication::screens(), ScreenCaptureService::currentScreenLayout()));
    if (bounds.isEmpty())
        return;
    grabber->prepareToRead(bounds);
    // Given back like the memory of a capture when none follows.
    releaseWhenIdle(grabber);
}

QList<SelectionView *> SelectionOverlayController::windows() const
{
    QList<SelectionView *> list;
    for (const QPointer<SelectionView> &view : m_windows) {
        if (view)
            list.append(view);
    }
    return list;
}

void SelectionOverlayController::begin(std::function<void(const QRectF &)> onSelection, std::function<void()> onCancel)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_onSelection = std::move(onSelection);
    m_onCancel = std::move(onCancel);
    LatencyTrace::start("overlay requested");
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;

    if (!pool().inUse) {
        prepareWindows();
        pool().inUse = true;
        m_ownsPool = true;
        m_windows = pool().views;
    } else {
        m_windows = buildWindows(screens);
    }

    // Read every screen in one request, before any overlay window is mapped.
    const ScreenCaptureService::ScreenLayout layout = ScreenCaptureService::currentScreenLayout();
    const QList<QRect> areas = screenPixelAreas(screens, layout);
    const QRect bounds = unitedArea(areas);
    QImage picture;
    if (m_grabber) {
        QImage &kept = m_ownsPool ? pool().picture : picture;
        if (m_grabber->grabInto(bounds, kept))
            picture = kept;
        else
            picture = QImage();
    }
    LatencyTrace::mark("screens read");
    if (!picture.isNull())
        m_frozen = std::make_shared<FrozenScreens>(picture, bounds.topLeft());

    const QPoint pointer = QCursor::pos();
    SelectionView *keyView = nullptr;
    QPointer<SelectionOverlayController> self(this);
    for (int i = 0; i < m_windows.size(); ++i) {
        SelectionView *view = m_windows.at(i);
        view->prepare(picture, areas.at(i).translated(-bounds.topLeft()), layout.primaryHeight);
        view->onSelection = [self](const QRectF &rect) {
            if (self)
                self->finish(rect);
        };
        view->onCancel = [self] {
            if (self)
                self->cancel();
        };
        // A drag reaching into screens of the same scale is captured whole:
        // their overlays show their part of it.
        const qreal scale = screens.at(i)->devicePixelRatio();
        view->onDragChanged = [self, i, scale](const std::optional<QRectF> &displayRect) {
            if (!self)
                return;
            if (displayRect)
                self->prepareMemoryFor(QSizeF(displayRect->size() * scale));
            for (int j = 0; j < self->m_windows.size(); ++j) {
                SelectionView *other = self->m_windows.at(j);
                if (j != i && other && qFuzzyCompare(other->devicePixelRatioF(), scale))
                    other->showDragFromElsewhere(displayRect);
            }
        };
        view->show();
        view->raise();
        if (screens.at(i)->geometry().contains(pointer))
            keyView = view;
    }
    LatencyTrace::mark("overlay shown");
    // Most captures are smaller than a quarter of a screen: memory for that
    // is readied while the user moves to the first corner, more if the drag
    // grows beyond it.
    QSize largestScreen;
    for (const QRect &area : std::as_const(areas))
        largestScreen = largestScreen.expandedTo(area.size());
    prepareMemoryFor(QSizeF(largestScreen) / 2);
    if (keyView) {
        keyView->activateWindow();
        keyView->setFocus(Qt::ActiveWindowFocusReason);
        grabKeyboardWhenPossible(keyView, 25);
    }
}

void SelectionOverlayController::grabKeyboardWhenPossible(SelectionView *view, int attemptsLeft)
{
    // A desktop shortcut that started the capture may still hold the keyboard
    // for a moment; Escape must reach the overlay once it lets go.
    view->grabKeyboard();
    if (QWidget::keyboardGrabber() == view || attemptsLeft <= 0)
        return;
    QPointer<SelectionView> target(view);
    QPointer<SelectionOverlayController> self(this);
    QTimer::singleShot(20, this, [self, target, attemptsLeft] {
        if (self && target && target->isVisible() && !self->m_finished)
            self->grabKeyboardWhenPossible(target, attemptsLeft - 1);
    });
}

void SelectionOverlayController::takeDown()
{
    for (const QPointer<SelectionView> &view : std::as_const(m_windows)) {
        if (!view)
            continue;
        view->onSelection = nullptr;
        view->onCancel = nullptr;
        view->onDragChanged = nullptr;
        if (QWidget::keyboardGrabber() == view)
            view->releaseKeyboard();
        view->hide();
        view->setUpdatesEnabled(true);
        view->reset();
        if (!m_ownsPool)
            view->deleteLater();
    }
    m_windows.clear();
    if (m_ownsPool) {
        pool().inUse = false;
        m_ownsPool = false;
        releaseWhenIdle(m_grabber);
    }
}

void SelectionOverlayController::finish(const QRectF &desktopRect)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_finished)
        return;
    m_finished = true;
    // With a picture of the screens the overlay stays up until the capture
    // is pinned over it (its owner takes it down): the server repaints what
    // the overlay uncovers only after the window manager has taken the pin's
    // windows in, and the screen never shows a moment without either.
    // Without one, the screens are read again once the overlay is gone, so it
    // goes first.
    // Until then it shows the finished selection as it stands: a repaint of
    // the whole overlay would only keep the main thread and the server from
    // the pin.
    if (!m_frozen)
        takeDown();
    else
        for (const QPointer<SelectionView> &view : std::as_const(m_windows))
            if (view)
                view->setUpdatesEnabled(false);
    if (auto callback = std::move(m_onSelection))
        callback(desktopRect);
    else
        takeDown();
}

void SelectionOverlayController::cancel()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_finished)
        return;
    m_finished = true;
    takeDown();
    if (auto callback = std::move(m_onCancel))
        callback();
}
