#pragma once

#include "capture/CaptureGeometry.h"

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <memory>
#include <optional>

class ScreenGrabber;
class ScreenRecordingPermission;
class UserDefaults;

// The only contact with the screen-reading permission and the screen reader.
namespace ScreenCaptureService {

bool hasScreenRecordingAccess(ScreenRecordingPermission &permission);
// The first request asks the desktop for access and remembers that it asked;
// every later one opens the desktop's privacy settings.
void requestScreenRecordingAccess(UserDefaults &defaults, ScreenRecordingPermission &permission);
void openScreenRecordingSettings(ScreenRecordingPermission &permission);

// A captured picture: pixels at its display's backing scale (the image's
// device pixel ratio), and the desktop rectangle they show.
struct CapturedImage
{
    QImage image;
    QRectF rect;
};

// The screens as the window system lists them, read on the main thread. With
// no screens at all: height 0 and scale 2.
struct ScreenLayout
{
    qreal primaryHeight = 0;
    qreal primaryScale = 2;
    QList<CaptureGeometry::Screen> screens;
    QList<CaptureGeometry::Display> displays;
};
ScreenLayout currentScreenLayout();

// The process's reader of the screen: the X server's, or the desktop
// portal's in a Wayland session that has one. Main thread on first use.
std::shared_ptr<ScreenGrabber> sharedScreenGrabber();
// Whether that reader is the desktop portal's (a Wayland session whose
// desktop lets programs read the screen only through it). Main thread.
bool readsThroughDesktopPortal();

// The pixels of a desktop rectangle at the full resolution of the display it
// lies on. The reading and cropping run off the main thread. Nothing when the
// rectangle touches no display or the read fails. A rectangle reaching into
// displays of the same scale is read whole; one reaching beyond them, or into
// a display of another scale, keeps only the part that could be read, and the
// returned rectangle is that part.
QFuture<std::optional<CapturedImage>> captureRegion(const QRectF &rect,
                                                    std::shared_ptr<ScreenGrabber> grabber = sharedScreenGrabber());
// The same with a given screen list; the work runs on the calling thread.
std::optional<CapturedImage> captureRegionNow(const QRectF &rect, const ScreenLayout &layout, ScreenGrabber &grabber);
// What a rectangle reads on these screens; nothing when it touches none.
std::optional<CaptureGeometry::Plan> planRegion(const QRectF &rect, const ScreenLayout &layout);
// The pixels of a plan made above.
std::optional<CapturedImage> captureRegionNow(const CaptureGeometry::Plan &plan, ScreenGrabber &grabber);

} // namespace ScreenCaptureService
