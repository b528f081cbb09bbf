#include "CaptureCoordinator.h"

#include "app/ActivityLog.h"
#include "app/PreferenceKeys.h"
#include "capture/ScreenCaptureService.h"
#include "capture/SelectionOverlayController.h"
#include "library/CaptureStore.h"
#include "library/LibraryViewModel.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinnableImages.h"
#include "platform/CanberraSoundPlayer.h"
#include "platform/DesktopCoordinates.h"
#include "platform/LatencyTrace.h"
#include "platform/MainThread.h"
#include "platform/MemoryRelease.h"
#include "platform/PanelWindows.h"
#include "platform/ScreenGrabber.h"
#include "platform/UserDefaults.h"
#include "stats/Analytics.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent>
#include <cmath>

namespace {

// After the overlay's first paint and well before a person can press and drag.
constexpr int preparePanelDelayMs = 40;

QString wholePoints(const QRectF &rect)
{
    return QStringLiteral("%1x%2").arg(qint64(std::trunc(rect.width()))).arg(qint64(std::trunc(rect.height())));
}

// Tells on the capture's own note that it was copied but not stored; a note
// already gone is shown again.
void showNotSaved(FloatingCapturePanel *panel, const QString &reason,
                  ClipboardToastPanel::Copied copied = ClipboardToastPanel::Copied::Yes)
{
    if (!panel)
        return;
    ClipboardToastPanel *note = nullptr;
    for (ClipboardToastPanel *child : panel->findChildren<ClipboardToastPanel *>(Qt::FindDirectChildrenOnly))
        if (!child->isDismissing())
            note = child;
    if (!note) {
        note = new ClipboardToastPanel(panel);
        note->present();
    }
    note->showNotSaved(reason, copied);
}

// Runs the work once the window is on the screen with its content: painted
// and exposed, that is mapped by the window manager (plus one turn of the
// event loop, so the painted frame is flushed to the server first), or after
// a short while should that not happen. Qt paints a window shown for the
// first time into its backing store before the window manager has mapped it:
// the paint alone does not mean the window can be seen.
void whenOnScreen(QWidget *window, std::function<void()> work)
{
    constexpr int latestMilliseconds = 150;
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    // Quitting before the paint still runs the work (the save among it): the
    // file pool finishes its writes before the application object goes.
    auto *quitGuard = new QObject(qApp);
    const auto runOnce = [shared, guard = QPointer<QObject>(quitGuard)] {
        if (guard)
            guard->deleteLater();
        if (auto pending = std::exchange(*shared, nullptr))
            pending();
    };
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, quitGuard, runOnce);
    if (!window || !window->isVisible()) {
        QTimer::singleShot(0, qApp, runOnce);
        return;
    }
    class ScreenWatcher : public QObject
    {
    public:
        ScreenWatcher(QWidget *window, std::function<void()> onScreen)
            : QObject(window), m_surface(window->windowHandle()), m_onScreen(std::move(onScreen))
        {
            // The window's content may be painted by a child covering it.
            window->installEventFilter(this);
            for (QWidget *child : window->findChildren<QWidget *>())
                child->installEventFilter(this);
            if (m_surface)
                m_surface->installEventFilter(this);
            m_exposed = !m_surface || m_surface->isExposed();
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                m_painted = true;
            else if (watched == m_surface && event->type() == QEvent::Expose)
                m_exposed = m_surface->isExposed();
            if (m_painted && m_exposed && m_onScreen) {
                QTimer::singleShot(0, qApp, std::exchange(m_onScreen, nullptr));
                deleteLater();
            }
            return false;
        }

    private:
        QPointer<QWindow> m_surface;
        std::function<void()> m_onScreen;
        bool m_painted = false;
        bool m_exposed = false;
    };
    new ScreenWatcher(window, runOnce);
    QTimer::singleShot(latestMilliseconds, qApp, runOnce);
}

} // namespace

CaptureCoordinator::CaptureCoordinator(QObject *parent) : CaptureCoordinator(UserDefaults::standard(), parent)
{}

CaptureCoordinator::CaptureCoordinator(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_grabber(ScreenCaptureService::sharedScreenGrabber())
{
    // Built once the event loop runs, so the first capture only maps them.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTimer::singleShot(0, this, &CaptureCoordinator::prepareOverlay);
}

CaptureCoordinator::~CaptureCoordinator()
{
    m_selectionController.reset();
    for (FloatingCapturePanel *panel : std::as_const(m_activePanels))
        delete panel;
    delete m_preparedPanel;
}

void CaptureCoordinator::setScreenGrabber(std::shared_ptr<ScreenGrabber> grabber)
{
    m_grabber = std::move(grabber);
}

void CaptureCoordinator::setSoundPlayer(std::shared_ptr<SoundPlayer> player)
{
    m_soundPlayer = std::move(player);
}

void CaptureCoordinator::prepareOverlay()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!m_isCapturing)
        SelectionOverlayController::prepareWindows(m_grabber.get());
}

void CaptureCoordinator::setCapturing(bool capturing)
{
    if (capturing == m_isCapturing)
        return;
    m_isCapturing = capturing;
    Q_EMIT isCapturingChanged(capturing);
}

void CaptureCoordinator::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void CaptureCoordinator::dropSelectionController()
{
    releaseSelectionController();
}

std::shared_ptr<SelectionOverlayController> CaptureCoordinator::releaseSelectionController()
{
    // Called from inside the controller's own callback: deleted afterwards.
    return std::shared_ptr<SelectionOverlayController>(m_selectionController.release(),
                                                       [](SelectionOverlayController *overlay) {
                                                           if (overlay)
                                                               overlay->deleteLater();
                                                       });
}

void CaptureCoordinator::prepareToCapture()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!m_isCapturing)
        SelectionOverlayController::prepareToCapture(m_grabber);
}

void CaptureCoordinator::beginCapture()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_isCapturing)
        return;
    setCapturing(true);
    setLastError(std::nullopt);
    if (m_grabber && m_grabber->needsSnapshot()) {
        // The desktop hands over its picture when it is ready (it may ask the
        // user first); the overlay goes up with it, or the capture fails.
        LatencyTrace::start("snapshot requested");
        QPointer<CaptureCoordinator> self(this);
        m_grabber->takeSnapshot().then(this, [self](bool taken) {
            if (!self || !self->m_isCapturing || self->m_selectionController)
                return;
            LatencyTrace::mark("snapshot taken");
            if (taken) {
                self->showSelectionOverlay();
                return;
            }
            self->setCapturing(false);
            self->reportCaptureFailed({});
        });
        return;
    }
    showSelectionOverlay();
}

void CaptureCoordinator::showSelectionOverlay()
{
    m_selectionController = std::make_unique<SelectionOverlayController>(m_grabber);
    QPointer<CaptureCoordinator> self(this);
    m_selectionController->begin(
        [self](const QRectF &rect) {
            if (self)
                self->selectionMade(rect);
        },
        [self] {
            if (self)
                self->selectionCancelled();
        });
    Q_EMIT captureBegan();
    // Once the overlay has painted, while the user moves to the first corner.
    QTimer::singleShot(preparePanelDelayMs, this, &CaptureCoordinator::preparePanelAhead);
}

void CaptureCoordinator::preparePanelAhead()
{
    if (m_isCapturing && m_selectionController && !m_preparedPanel) {
        m_preparedPanel = FloatingCapturePanel::prepareAhead();
        LatencyTrace::mark("pin prepared ahead");
    }
}

void CaptureCoordinator::dropPreparedPanel()
{
    if (m_preparedPanel)
        m_preparedPanel->deleteLater();
    m_preparedPanel = nullptr;
}

void CaptureCoordinator::selectionCancelled()
{
    setCapturing(false);
    dropSelectionController();
    dropPreparedPanel();
    releaseCaptureMemory();
}

void CaptureCoordinator::releaseCaptureMemory()
{
    // The capture's buffers go back to the system once no capture follows
    // for a while (the overlay's desktop-sized memory too): until then the
    // next capture reuses them.
    MemoryRelease::returnFreeMemoryWhenIdle();
}

void CaptureCoordinator::selectionMade(const QRectF &rect)
{
    LatencyTrace::start("selection made");
    // The picture the overlay showed is what gets captured. When the overlay
    // had none, the screens are read again, but only once the overlay is off
    // the screen: a read straight after hiding it could still catch it.
    std::shared_ptr<ScreenGrabber> source =
        m_selectionController ? m_selectionController->frozenScreens() : std::shared_ptr<ScreenGrabber>();
    const bool frozen = bool(source);
    setCapturing(false);
    // Over a picture the overlay is still up: it goes once the pin is on the
    // screen (or with the failure).
    const std::shared_ptr<SelectionOverlayController> overlay = releaseSelectionController();
    if (!source && PanelWindows::syncWithServer())
        source = m_grabber;
    if (!source) {
        reportCaptureFailed(rect);
        return;
    }

    QElapsedTimer grabTime;
    grabTime.start();
    if (frozen) {
        // A rectangle on the screens is always in the picture: the clipboard
        // is taken before it is cut out, so that other programs hear of the
        // capture without waiting for the copy.
        const std::optional<CaptureGeometry::Plan> plan =
            ScreenCaptureService::planRegion(rect, ScreenCaptureService::currentScreenLayout());
        CaptureStore::PendingPng png;
        if (plan) {
            png = CaptureStore::PendingPng::forImageToCome();
            if (!CaptureStore::offerPngAhead(png))
                png = {};
        }
        LatencyTrace::mark("clipboard offered ahead");
        // Cutting the rectangle out of the picture in memory takes a few
        // milliseconds at most: done here, the clipboard and the pin wait
        // for no worker thread.
        const std::optional<ScreenCaptureService::CapturedImage> captured =
            plan ? ScreenCaptureService::captureRegionNow(*plan, *source) : std::nullopt;
        if (!captured && png.bytes().isValid())
            CaptureStore::withdrawPngOffer();
        deliverCapture(rect, captured, grabTime.elapsed(), png, overlay);
        return;
    }
    ScreenCaptureService::captureRegion(rect, std::move(source))
        .then(this, [this, rect, grabTime](const std::optional<ScreenCaptureService::CapturedImage> &captured) {
            deliverCapture(rect, captured, grabTime.elapsed());
        });
}

void CaptureCoordinator::reportCaptureFailed(const QRectF &rect)
{
    dropPreparedPanel();
    releaseCaptureMemory();
    setLastError(captureFailedMessage);
    logActivity(QStringLiteral("capture failed, ") + wholePoints(rect));
    Q_EMIT captureFailed();
}

void CaptureCoordinator::deliverCapture(const QRectF &rect,
                                        const std::optional<ScreenCaptureService::CapturedImage> &captured,
                                        qint64 elapsedMs, const CaptureStore::PendingPng &offeredAhead,
                                        const std::shared_ptr<SelectionOverlayController> &overlay)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!captured) {
        reportCaptureFailed(rect);
        return;
    }
    // What the user waits for comes first: the clipboard answers and the pin
    // shows. The PNG is encoded once the pin is on the screen, or at once
    // when another program asks for it sooner: an encoder running meanwhile,
    // even at low priority, holds the window manager and the server up
    // enough to delay the pin by several milliseconds. Everything else
    // waits until the pin is on the screen too.
    const QImage image = captured->image;
    const QRectF shown = captured->rect;
    const CaptureItem item = CaptureItem::taken(shown);
    const CaptureStore::PendingPng png =
        offeredAhead.bytes().isValid()
            ? offeredAhead
            : CaptureStore::copyImageToClipboard(image, CaptureStore::PngEncoding::WhenStarted);
    LatencyTrace::mark("clipboard offered");
    png.provide(image);
    // The picture comes first; its edge and pin head, and the "Copied" note,
    // which costs as much as the pin itself, follow once it is on the screen.
    const QPointer<FloatingCapturePanel> pinned = openPin(image, item, FloatingCapturePanel::Parts::Picture);
    LatencyTrace::mark("pin shown");

    QPointer<CaptureCoordinator> self(this);
    whenOnScreen(pinned, [self, image, item, shown, elapsedMs, pinned, png, overlay] {
        png.start();
        // The picture is up under the overlay: the overlay goes, and the
        // server repaints what it uncovers. Taken down before the window
        // manager has mapped the picture, it would uncover the desktop
        // without the pin, and the repaints of everything beneath would hold
        // up the mapping.
        if (overlay)
            overlay->takeDown();
        LatencyTrace::mark("overlay taken down");
        if (pinned && pinned->isVisible())
            pinned->orderFront(FloatingCapturePanel::Parts::EdgeAndPin);
        if (!self)
            return;
        LatencyTrace::mark("after-pin work");
        if (pinned)
            (new ClipboardToastPanel(pinned))->present();
        self->playShutterSound();
        logActivity(QStringLiteral("capture %1 in %2 ms").arg(wholePoints(shown)).arg(elapsedMs));
        Analytics::sendEvents(shown.width(), shown.height(), false,
                              self->m_defaults.strictBool(QLatin1String(PreferenceKeys::shareUsageStats), true));
        const CaptureStore::Build build = self->m_library ? self->m_library->build() : CaptureStore::Build::current();
        CaptureStore::saveCapture(image, item, build, png.bytes())
            .then(self.data(), [self, item, pinned](const CaptureStore::SaveResult &saved) {
                LatencyTrace::mark("saved");
                // A capture that is not stored is not listed either: a row
                // for it would lead nowhere.
                if (!saved.succeeded()) {
                    logActivity(QStringLiteral("capture not saved: ") + saved.error);
                    showNotSaved(pinned, saved.error);
                } else if (self->m_library) {
                    self->m_library->addCapture(item);
                }
                self->releaseCaptureMemory();
                Q_EMIT self->captureCompleted(item);
            });
    });
}

void CaptureCoordinator::pinCapture(const QImage &image, const CaptureItem &item, Toast toast)
{
    FloatingCapturePanel *panel = openPin(image, item, FloatingCapturePanel::Parts::All);
    if (toast == Toast::Shown)
        (new ClipboardToastPanel(panel))->present();
}

FloatingCapturePanel *CaptureCoordinator::openPin(const QImage &image, const CaptureItem &item,
                                                  FloatingCapturePanel::Parts parts)
{
    TACKLET_ASSERT_MAIN_THREAD();
    FloatingCapturePanel *panel = m_preparedPanel;
    m_preparedPanel = nullptr;
    if (panel)
        panel->takeCapture(image, item);
    else
        panel = new FloatingCapturePanel(image, item);
    LatencyTrace::mark("pin built");
    QPointer<CaptureCoordinator> self(this);
    panel->onClose = [self, item] {
        if (self)
            self->panelClosed(item);
    };
    panel->orderFront(parts);
    LatencyTrace::mark("pin ordered front");
    // Pictures dropped on a pin are pinned as files given on the command line are.
    panel->onFilesDropped = [self](const QStringList &files) {
        if (self)
            self->pinFiles(files);
    };
    panel->contentView()->setAcceptDrops(true);
    m_activePanels.append(panel);
    Q_EMIT activePanelsChanged();
    return panel;
}

void CaptureCoordinator::forgetPanels(const QUuid &id, bool hide)
{
    QList<FloatingCapturePanel *> kept;
    QList<FloatingCapturePanel *> gone;
    for (FloatingCapturePanel *panel : std::as_const(m_activePanels))
        (panel->captureItem().id == id ? gone : kept).append(panel);
    if (gone.isEmpty())
        return;
    m_activePanels = kept;
    for (FloatingCapturePanel *panel : std::as_const(gone)) {
        if (hide)
            panel->hidePanel();
        panel->deleteLater();
    }
    MemoryRelease::returnFreeMemorySoon();
    Q_EMIT activePanelsChanged();
}

void CaptureCoordinator::panelClosed(const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The panel that closed hides itself.
    forgetPanels(item.id, false);
}

void CaptureCoordinator::unpinCapture(const QUuid &id)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Every panel of the capture goes, so that none stays on screen untracked.
    forgetPanels(id, true);
}

void CaptureCoordinator::closeAllPins()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_activePanels.isEmpty())
        return;
    const QList<FloatingCapturePanel *> panels = std::exchange(m_activePanels, {});
    for (FloatingCapturePanel *panel : panels) {
        panel->orderOut();
        panel->deleteLater();
    }
    MemoryRelease::returnFreeMemorySoon();
    Q_EMIT activePanelsChanged();
}

void CaptureCoordinator::pinImages(const QList<QImage> &images)
{
    TACKLET_ASSERT_MAIN_THREAD();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    int index = 0;
    for (const QImage &image : images) {
        const QRect frame =
            PinnableImages::placement(PinnableImages::naturalSize(image), screen->availableGeometry(), index);
        if (frame.isEmpty())
            continue;
        ++index;
        const CaptureItem item = CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(frame)));
        pinCapture(image, item, Toast::Hidden);
        QPointer<FloatingCapturePanel> pinned = m_activePanels.isEmpty() ? nullptr : m_activePanels.last();
        logActivity(QStringLiteral("image pinned, ") + wholePoints(item.desktopRect()));
        storePinnedImage(image, item, pinned);
    }
}

void CaptureCoordinator::storePinnedImage(const QImage &image, const CaptureItem &item,
                                          QPointer<FloatingCapturePanel> pinned)
{
    QPointer<CaptureCoordinator> self(this);
    const CaptureStore::Build build = m_library ? m_library->build() : CaptureStore::Build::current();
    CaptureStore::saveCapture(image, item, build)
        .then(this, [self, item, pinned](const CaptureStore::SaveResult &saved) {
            if (!self)
                return;
            if (!saved.succeeded()) {
                logActivity(QStringLiteral("image not saved: ") + saved.error);
                showNotSaved(pinned, saved.error, ClipboardToastPanel::Copied::No);
            } else if (self->m_library) {
                self->m_library->addCapture(item);
            }
            Q_EMIT self->imagePinned(item);
        });
}

void CaptureCoordinator::pinFiles(const QStringList &paths)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (paths.isEmpty())
        return;
    QPointer<CaptureCoordinator> self(this);
    QtConcurrent::run([paths] {
        QList<PinnableImages::Read> read;
        for (const QString &path : paths)
            read << PinnableImages::read(path);
        return read;
    }).then(this, [self](const QList<PinnableImages::Read> &read) {
        if (!self)
            return;
        QList<QImage> images;
        for (const PinnableImages::Read &one : read) {
            if (one.image.isNull())
                logActivity(QStringLiteral("image not pinned: ") + one.error);
            else
                images << one.image;
        }
        self->pinImages(images);
    });
}

void CaptureCoordinator::hideAllPins()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (shownPinCount() == 0)
        return;
    for (FloatingCapturePanel *panel : std::as_const(m_activePanels))
        panel->setHiddenByUser(true);
    Q_EMIT pinsHiddenChanged();
}

void CaptureCoordinator::showAllPins()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (hiddenPinCount() == 0)
        return;
    for (FloatingCapturePanel *panel : std::as_const(m_activePanels))
        panel->setHiddenByUser(false);
    Q_EMIT pinsHiddenChanged();
}

void CaptureCoordinator::toggleAllPins()
{
    if (shownPinCount() > 0)
        hideAllPins();
    else
        showAllPins();
}

int CaptureCoordinator::hiddenPinCount() const
{
    return int(std::count_if(m_activePanels.cbegin(), m_activePanels.cend(),
                             [](const FloatingCapturePanel *panel) { return panel->isHiddenByUser(); }));
}

int CaptureCoordinator::shownPinCount() const
{
    return int(m_activePanels.size()) - hiddenPinCount();
}

QStringList CaptureCoordinator::shutterSoundCandidates()
{
    static const QStringList candidates = [] {
        QStringList list;
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    QStringLiteral("sounds/freedesktop/stereo/camera-shutter.oga"));
        if (!file.isEmpty())
            list << file;
        list << QStringLiteral("camera-shutter");
        return list;
    }();
    return candidates;
}

void CaptureCoordinator::playShutterSound()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!m_defaults.strictBool(QLatin1String(PreferenceKeys::shutterSoundEnabled), true))
        return;
    if (!m_soundPlayer)
        m_soundPlayer = std::make_shared<CanberraSoundPlayer>();
    m_soundPlayer->playFirst(shutterSoundCandidates());
}
