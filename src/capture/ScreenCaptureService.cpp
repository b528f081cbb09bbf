/*
 * Checks and requests the permission to read the screen, reads the screen layout on the main
 * thread, picks one reader of the screen for the whole process, and turns a desktop rectangle into
 * captured pixels. A capture has two steps. planRegion maps the rectangle and a ScreenLayout to a
 * CaptureGeometry::Plan. captureRegionNow then reads the plan's root-window pixels through a
 * ScreenGrabber and marks the image with the plan's scale. captureRegion takes the layout on the
 * main thread and runs both steps on Qt's thread pool, so the task works on its own copy of the
 * layout.
 */
#include "ScreenCaptureService.h"

#include "app/ActivityLog.h"
#include "app/PreferenceKeys.h"
#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"
#include "platform/PipeWireFrameReader.h"
#include "platform/PortalScreenCastGrabber.h"
#include "platform/PortalScreenGrabber.h"
#include "platform/ScreenRecordingPermission.h"
#include "platform/UserDefaults.h"
#include "platform/XcbScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace ScreenCaptureService {

bool hasScreenRecordingAccess(ScreenRecordingPermission &permission)
{
    return permission.preflight();
}

void requestScreenRecordingAccess(UserDefaults &defaults, ScreenRecordingPermission &permission)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QString asked = QLatin1String(PreferenceKeys::askedScreenRecording);
    // The flag is stored before requestAccess runs, so it stays set whatever the request does.
    if (defaults.boolValue(asked)) {
        openScreenRecordingSettings(permission);
        return;
    }
    defaults.setValue(asked, true);
    permission.requestAccess();
}

void openScreenRecordingSettings(ScreenRecordingPermission &permission)
{
    TACKLET_ASSERT_MAIN_THREAD();
    permission.openSettings();
}

ScreenLayout currentScreenLayout()
{
    TACKLET_ASSERT_MAIN_THREAD();
    ScreenLayout layout;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screens the layout keeps its defaults and empty lists, so a later plan has no
    // display to match.
    if (screens.isEmpty())
        return layout;
    // Qt lists the primary screen first.
    layout.primaryHeight = screens.first()->geometry().height();
    layout.primaryScale = screens.first()->devicePixelRatio();
    // Both lists are filled in the same pass, so index i in screens, in displays and in
    // QGuiApplication::screens() is the same QScreen; the overlay controller pairs them by that
    // index.
    for (QScreen *screen : screens) {
        const QRectF frame = screen->geometry();
        layout.screens.append({CaptureGeometry::toDesktop(frame, layout.primaryHeight), screen->devicePixelRatio()});
        // Qt keeps a scaled screen's top-left corner at its pixel position and
        // divides only its size.
        layout.displays.append({frame, screen->geometry().topLeft()});
    }
    return layout;
}

std::shared_ptr<ScreenGrabber> sharedScreenGrabber()
{
    // In a Wayland session X11 reads show only this program's own windows:
    // the desktop portal reads the screen there, where it offers that; its
    // screen cast first where the desktop has one.
    static const std::shared_ptr<ScreenGrabber> grabber = []() -> std::shared_ptr<ScreenGrabber> {
        // The X server reader is chosen outside Wayland, and also when the portal reports version
        // 0 of its screenshot interface.
        if (!DesktopPortal::isWaylandSession() ||
            DesktopPortal::interfaceVersion(QDBusConnection::sessionBus(),
                                            QLatin1String(DesktopPortal::screenshotInterface), 5000) == 0)
            return std::make_shared<XcbScreenGrabber>();
        const PortalScreenCast::Offer offer = PortalScreenCast::offer(QDBusConnection::sessionBus(), 5000);
        // Without monitor casting, the portal's screenshot reader is used. With it, a cast reader
        // is used, and its frame-reader factory gives null when PipeWire is unavailable.
        if (!offer.castsMonitors())
            return std::make_shared<PortalScreenGrabber>();
        auto cast = std::make_shared<PortalScreenCastGrabber>(offer, nullptr,
                                                              QLatin1String(PreferenceKeys::screenCastRestoreToken),
                                                              []() -> std::unique_ptr<ScreenCastFrameReader> {
                                                                  if (!PipeWireFrameReader::isAvailable())
                                                                      return nullptr;
                                                                  return std::make_unique<PipeWireFrameReader>();
                                                              });
        cast->setReport([](const QString &line) { logActivity(line); });
        return cast;
    }();
    return grabber;
}

bool readsThroughDesktopPortal()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // True only when the shared reader is a PortalScreenGrabber or derives from one. The call also
    // creates the reader on first use.
    return DesktopPortal::isWaylandSession() && std::dynamic_pointer_cast<PortalScreenGrabber>(sharedScreenGrabber());
}

std::optional<CaptureGeometry::Plan> planRegion(const QRectF &rect, const ScreenLayout &layout)
{
    return CaptureGeometry::planCapture(rect, layout.primaryHeight, layout.primaryScale, layout.displays,
                                        layout.screens);
}

std::optional<CapturedImage> captureRegionNow(const CaptureGeometry::Plan &plan, ScreenGrabber &grabber)
{
    QImage image = grabber.grab(plan.rootPixels);
    // A null image from the grabber means the read failed, and it becomes nothing.
    if (image.isNull())
        return std::nullopt;
    // Sets the image's logical size: 400 × 200 pixels at scale 2 lay out as 200 × 100 points.
    image.setDevicePixelRatio(plan.scale);
    return CapturedImage{std::move(image), plan.capturedRect};
}

std::optional<CapturedImage> captureRegionNow(const QRectF &rect, const ScreenLayout &layout, ScreenGrabber &grabber)
{
    const std::optional<CaptureGeometry::Plan> plan = planRegion(rect, layout);
    return plan ? captureRegionNow(*plan, grabber) : std::nullopt;
}

QFuture<std::optional<CapturedImage>> captureRegion(const QRectF &rect, std::shared_ptr<ScreenGrabber> grabber)
{
    TACKLET_ASSERT_MAIN_THREAD();
    ScreenLayout layout = currentScreenLayout();
    // The layout is read here on the main thread and moved into the task. The grabber's shared
    // pointer moves with it and keeps the reader alive until the read ends.
    return QtConcurrent::run([rect, layout = std::move(layout), grabber = std::move(grabber)] {
        return captureRegionNow(rect, layout, *grabber);
    });
}

} // namespace ScreenCaptureService
