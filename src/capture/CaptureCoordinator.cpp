#include "CaptureCoordinator.h"

#include "app/ActivityLog.h"
#include "app/PreferenceKeys.h"
#include "capture/ScreenCaptureService.h"
#include "capture/SelectionOverlayController.h"
#include "library/CaptureStore.h"
#include "library/LibraryViewModel.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/FloatingCapturePanel.h"
#include "platform/CanberraSoundPlayer.h"
#include "platform/MainThread.h"
#include "platform/MemoryRelease.h"
#include "platform/PanelWindows.h"
#include "platform/ScreenGrabber.h"
#include "platform/UserDefaults.h"
#include "stats/Analytics.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

namespace {

QString wholePoints(const QRectF &rect)
{
    return QStringLiteral("%1x%2").arg(qint64(std::trunc(rect.width()))).arg(qint64(std::trunc(rect.height())));
}

// Tells on the capture's own note that it was copied but not stored; a note
// already gone is shown again.
void showNotSaved(FloatingCapturePanel *panel, const QString &reason)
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
    note->showNotSaved(reason);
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
    // Called from inside the controller's own callback: delete it afterwards.
    if (m_selectionController)
        m_selectionController.release()->deleteLater();
}

void CaptureCoordinator::beginCapture()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_isCapturing)
        return;
    setCapturing(true);
    setLastError(std::nullopt);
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
}

void CaptureCoordinator::selectionCancelled()
{
    setCapturing(false);
    dropSelectionController();
    releaseCaptureMemory();
}

void CaptureCoordinator::releaseCaptureMemory()
{
    // The capture's buffers go back to the system once its own work
    // (clipboard, pin) is out of the way; the overlay gives back its
    // desktop-sized memory itself when no capture follows for a while.
    QTimer::singleShot(100, this, [this] {
        if (!m_isCapturing)
            MemoryRelease::returnFreeMemory();
    });
}

void CaptureCoordinator::selectionMade(const QRectF &rect)
{
    // The picture the overlay showed is what gets captured. When the overlay
    // had none, the screens are read again, but only once the overlay is off
    // the screen: a read straight after hiding it could still catch it.
    std::shared_ptr<ScreenGrabber> source =
        m_selectionController ? m_selectionController->frozenScreens() : std::shared_ptr<ScreenGrabber>();
    setCapturing(false);
    dropSelectionController();
    if (!source && PanelWindows::syncWithServer())
        source = m_grabber;

    const auto fail = [this, rect] {
        releaseCaptureMemory();
        setLastError(captureFailedMessage);
        logActivity(QStringLiteral("capture failed, ") + wholePoints(rect));
        Q_EMIT captureFailed();
    };
    if (!source) {
        fail();
        return;
    }

    QElapsedTimer grabTime;
    grabTime.start();
    ScreenCaptureService::captureRegion(rect, std::move(source))
        .then(this, [this, rect, grabTime, fail](std::optional<ScreenCaptureService::CapturedImage> captured) {
            const qint64 elapsedMs = grabTime.elapsed();
            if (!captured) {
                fail();
                return;
            }
            releaseCaptureMemory();
            // A selection reaching beyond its display keeps the part on it.
            const QRectF shown = captured->rect;
            logActivity(QStringLiteral("capture %1 in %2 ms").arg(wholePoints(shown)).arg(elapsedMs));
            Analytics::sendEvents(shown.width(), shown.height(), false,
                                  m_defaults.strictBool(QLatin1String(PreferenceKeys::shareUsageStats), true));
            const CaptureItem item = CaptureItem::taken(shown);
            playShutterSound();
            CaptureStore::copyImageToClipboard(captured->image);
            pinCapture(captured->image, item, Toast::Shown);

            const CaptureStore::Build build = m_library ? m_library->build() : CaptureStore::Build::current();
            QPointer<FloatingCapturePanel> pinned = m_activePanels.isEmpty() ? nullptr : m_activePanels.last();
            CaptureStore::saveCapture(captured->image, item, build)
                .then(this, [this, item, pinned](const CaptureStore::SaveResult &saved) {
                    // A capture that is not stored is not listed either: a row
                    // for it would lead nowhere.
                    if (!saved.succeeded()) {
                        logActivity(QStringLiteral("capture not saved: ") + saved.error);
                        showNotSaved(pinned, saved.error);
                    } else if (m_library) {
                        m_library->addCapture(item);
                    }
                    Q_EMIT captureCompleted(item);
                });
        });
}

void CaptureCoordinator::pinCapture(const QImage &image, const CaptureItem &item, Toast toast)
{
    TACKLET_ASSERT_MAIN_THREAD();
    auto *panel = new FloatingCapturePanel(image, item);
    QPointer<CaptureCoordinator> self(this);
    panel->onClose = [self, item] {
        if (self)
            self->panelClosed(item);
    };
    panel->orderFront();
    m_activePanels.append(panel);
    Q_EMIT activePanelsChanged();
    if (toast == Toast::Shown)
        (new ClipboardToastPanel(panel))->present();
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
