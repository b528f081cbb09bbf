/*
 * Takes a capture by asking the desktop portal's Screenshot method for one picture of the whole
 * desktop, reading the file it names on a worker thread, and keeping the result, fitted to
 * root-window pixels, under a mutex. grab then cuts rectangles out of that one picture.
 * takeSnapshot clears the old picture and starts a shared promise, which ask and answered carry
 * through the D-Bus request and the file read until a result is set. A non-interactive Failed
 * answer, before any picture was ever kept, is asked once more interactively.
 */
#include "PortalScreenGrabber.h"

#include "platform/DesktopPortal.h"
#include "platform/MainThread.h"
#include "platform/PortalScreenshotFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <xcb/xcb.h>

namespace {

// The picture behind a portal's answer: read, laid over the root window, and
// the file taken away when the portal made it just for us.
QImage pictureFrom(const QString &uri, const QSize &rootPixels)
{
    const std::optional<QString> path = PortalScreenshotFile::localPath(uri);
    if (!path)
        return {};
    const QImage picture = PortalScreenshotFile::read(*path);
    // The file is removed only when a picture was decoded from it and it lies directly in a
    // throwaway folder; a file the portal saved elsewhere stays.
    if (!picture.isNull() && PortalScreenshotFile::isThrowaway(*path, PortalScreenshotFile::throwawayFolders()))
        QFile::remove(*path);
    return PortalScreenshotFile::toRootPixels(picture, rootPixels);
}

} // namespace

PortalScreenGrabber::PortalScreenGrabber(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{}

QSize PortalScreenGrabber::rootPixels() const
{
    // A size set through setRootPixels wins over anything the display reports.
    if (m_rootOverride.isValid())
        return m_rootOverride;
    // qGuiApp is null before the application object exists, so the X query is skipped then. On X
    // (XWayland included), the first root screen's size is the target.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data)
            return QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    // Without X, the target is the union of the screens, with each size multiplied by its device
    // pixel ratio while its top-left corner stays unscaled.
    QRect bounds;
    for (QScreen *screen : QGuiApplication::screens())
        bounds |= QRect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
    return bounds.size();
}

QFuture<bool> PortalScreenGrabber::takeSnapshot()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // A capture never shows an older picture when this one fails.
    releaseMemory();
    // The promise is shared because the D-Bus callback and the read continuation both outlive this
    // call.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    ask(Mode::NonInteractive, promise);
    return future;
}

void PortalScreenGrabber::ask(Mode mode, std::shared_ptr<QPromise<bool>> promise)
{
    QVariantMap options;
    options.insert(QStringLiteral("modal"), false);
    options.insert(QStringLiteral("interactive"), mode == Mode::Interactive);
    QPointer<PortalScreenGrabber> self(this);
    // An interactive request waits 180 s for the user, a non-interactive one 15 s.
    PortalRequest::send(m_connection, QLatin1String(DesktopPortal::screenshotInterface), QStringLiteral("Screenshot"),
                        {QString()}, options,
                        mode == Mode::Interactive ? interactiveTimeoutMs : nonInteractiveTimeoutMs,
                        [self, mode, promise](uint response, const QVariantMap &results) {
                            if (!self) {
                                promise->addResult(false);
                                promise->finish();
                                return;
                            }
                            self->answered(mode, response, results, promise);
                        });
}

void PortalScreenGrabber::answered(Mode mode, uint response, const QVariantMap &results,
                                   std::shared_ptr<QPromise<bool>> promise)
{
    if (response != DesktopPortal::Success) {
        // A desktop that will not take a picture unasked may still take one
        // the user confirms; a user who cancelled meant it.
        if (mode == Mode::NonInteractive && response == DesktopPortal::Failed && !m_succeeded) {
            ask(Mode::Interactive, promise);
            return;
        }
        promise->addResult(false);
        promise->finish();
        return;
    }
    // A missing uri reads as an empty string, whose empty scheme localPath rejects.
    const QString uri = results.value(QStringLiteral("uri")).toString();
    // The root size is read here on the main thread, before the worker starts, because it queries
    // the application's screens.
    const QSize root = rootPixels();
    QPointer<PortalScreenGrabber> self(this);
    QtConcurrent::run([uri, root] {
        return pictureFrom(uri, root);
    }).then(this, [self, promise](const QImage &picture) {
        // False when the grabber is gone or the file gave no picture.
        const bool read = self && !picture.isNull();
        if (read)
            self->keepSnapshot(picture);
        promise->addResult(read);
        promise->finish();
    });
}

void PortalScreenGrabber::keepSnapshot(const QImage &picture)
{
    // grab and releaseMemory read and clear the same image under this mutex.
    QMutexLocker lock(&m_mutex);
    m_snapshot = picture;
    m_succeeded = true;
}

QImage PortalScreenGrabber::grab(const QRect &pixels)
{
    QMutexLocker lock(&m_mutex);
    // An empty rectangle, no kept picture, or a rectangle reaching outside it gives a null image.
    if (pixels.isEmpty() || m_snapshot.isNull() || !m_snapshot.rect().contains(pixels))
        return {};
    // The overlay reads the whole desktop: it shares the picture instead of
    // copying it.
    if (pixels == m_snapshot.rect())
        return m_snapshot;
    // Any smaller rectangle is a separate copy of those pixels.
    return m_snapshot.copy(pixels);
}

void PortalScreenGrabber::releaseMemory()
{
    QMutexLocker lock(&m_mutex);
    m_snapshot = QImage();
}
