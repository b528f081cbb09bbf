#include "XcbScreenGrabber.h"

#include <QMutexLocker>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

// Requests carry 16-bit places and sizes; a rectangle the root cannot hold is
// refused by the server (BadMatch) and reads as a failure.
bool fitsOneRequest(const QRect &pixels)
{
    return !pixels.isEmpty() && pixels.x() >= 0 && pixels.y() >= 0 && pixels.right() <= 0x7fff &&
           pixels.bottom() <= 0x7fff;
}

// Root windows of depth 24 and 32 hand out 32-bit pixels, blue in the lowest
// byte on little-endian servers: Qt's RGB32 layout.
bool hasRgb32Pixels(const xcb_setup_t *setup, int depth)
{
    if (depth != 24 && depth != 32)
        return false;
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

bool copyPixels(const unsigned char *data, const QRect &pixels, QImage &target)
{
    if (target.size() != pixels.size() || target.format() != QImage::Format_RGB32 || !target.isDetached())
        target = QImage(pixels.size(), QImage::Format_RGB32);
    if (target.isNull())
        return false;
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    if (target.bytesPerLine() == rowBytes) {
        std::memcpy(target.bits(), data, size_t(rowBytes) * size_t(pixels.height()));
    } else {
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(target.scanLine(y), data + y * rowBytes, size_t(rowBytes));
    }
    return true;
}

} // namespace

// The connection outlives the grabber's use of it while images over its
// segments are still around: their segments are detached through it.
struct XcbScreenGrabber::Connection
{
    explicit Connection(xcb_connection_t *connection) : c(connection) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_connection_t *const c;
};

// A shared-memory segment attached to the server; detached from both sides
// when the grabber and every image over it have let it go.
struct XcbScreenGrabber::Segment
{
    ~Segment()
    {
        if (!xcb_connection_has_error(connection->c)) {
            xcb_shm_detach(connection->c, id);
            xcb_flush(connection->c);
        }
        shmdt(address);
    }
    std::shared_ptr<Connection> connection;
    xcb_shm_seg_t id = 0;
    unsigned char *address = nullptr;
    size_t size = 0;
};

namespace {

template <typename Segment> QImage imageOver(const std::shared_ptr<Segment> &segment, const QSize &size)
{
    auto *kept = new std::shared_ptr<Segment>(segment);
    return QImage(
        segment->address, size.width(), size.height(), qsizetype(size.width()) * 4, QImage::Format_RGB32,
        [](void *info) { delete static_cast<std::shared_ptr<Segment> *>(info); }, kept);
}

} // namespace

XcbScreenGrabber::XcbScreenGrabber(const QByteArray &displayName) : m_displayName(displayName)
{}

XcbScreenGrabber::~XcbScreenGrabber()
{
    QMutexLocker lock(&m_mutex);
    releaseSegment();
}

bool XcbScreenGrabber::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        // The server went away or the connection broke: start over.
        releaseSegment();
        m_connectionOwner.reset();
        m_connection = nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return false;
    }
    m_connectionOwner = std::make_shared<Connection>(connection);
    m_connection = connection;
    // The root window's size is not kept: monitors come and go, and the
    // server checks every request against the size it has at that moment.
    m_root = it.data->root;
    m_depth = hasRgb32Pixels(setup, it.data->root_depth) ? it.data->root_depth : 0;

    m_shmAvailable = false;
    xcb_shm_query_version_reply_t *version =
        xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr);
    if (version) {
        m_shmAvailable = true;
        std::free(version);
    }
    return true;
}

bool XcbScreenGrabber::ensureSegment(size_t bytes)
{
    if (m_segment && m_segment->size >= bytes)
        return true;
    releaseSegment();
    // Round up so that small changes in size reuse the segment.
    const size_t size = (bytes + 0xFFFFF) & ~size_t(0xFFFFF);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    xcb_generic_error_t *error = xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, id, 0));
    // The segment goes away with the last detach, also when this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        return false;
    }
    m_segment = std::make_shared<Segment>();
    m_segment->connection = m_connectionOwner;
    m_segment->id = segment;
    m_segment->address = static_cast<unsigned char *>(address);
    m_segment->size = size;
    return true;
}

void XcbScreenGrabber::releaseSegment()
{
    // Detached now; one under an image goes with the image.
    m_segment.reset();
}

QImage XcbScreenGrabber::grab(const QRect &pixels)
{
    QImage image;
    grabInto(pixels, image);
    return image;
}

bool XcbScreenGrabber::grabInto(const QRect &pixels, QImage &target)
{
    QMutexLocker lock(&m_mutex);
    if (!fitsOneRequest(pixels) || !connect() || m_depth == 0)
        return false;
    if (m_shmAvailable) {
        const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * 4;
        // The caller's image over the segment handed out last, when no other
        // image uses it: read into it in place.
        if (const std::shared_ptr<Segment> lent = m_lent.lock();
            lent && lent->connection == m_connectionOwner && target.constBits() == lent->address &&
            target.size() == pixels.size() && target.isDetached() && lent.use_count() == 2) {
            const SharedRead read = grabShared(lent, pixels);
            if (read == SharedRead::Read)
                target.bits(); // new pixels, new cache key
            if (read != SharedRead::Unavailable)
                return read == SharedRead::Read;
        } else if (ensureSegment(bytes)) {
            const SharedRead read = grabShared(m_segment, pixels);
            if (read == SharedRead::Read && bytes * 2 >= m_segment->size) {
                // Most of the segment: the image is the segment, no copy. The
                // next read takes a new one unless this image comes back.
                QImage over = imageOver(m_segment, pixels.size());
                m_lent = std::exchange(m_segment, nullptr);
                std::swap(target, over);
                return true;
            }
            if (read == SharedRead::Read)
                return copyPixels(m_segment->address, pixels, target);
            if (read == SharedRead::Refused)
                return false;
        }
        // A remote server, or one that refuses the segment: stay with plain
        // requests from now on.
        m_shmAvailable = false;
        releaseSegment();
    }
    return grabPlain(pixels, target);
}

void XcbScreenGrabber::prepareToRead(const QRect &pixels)
{
    QMutexLocker lock(&m_mutex);
    if (!fitsOneRequest(pixels) || !connect() || m_depth == 0 || !m_shmAvailable)
        return;
    const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * 4;
    if (const std::shared_ptr<Segment> lent = m_lent.lock(); lent && lent->size >= bytes)
        return; // the last picture's memory is still warm
    if (m_segment && m_segment->size >= bytes)
        return;
    if (!ensureSegment(bytes))
        return;
    // A fresh segment costs the server a page fault for every page it first
    // writes: tens of milliseconds for a desktop. One read that nobody waits
    // for pays them now; the read that matters comes after it in the
    // server's queue and finds the pages in place.
    xcb_discard_reply(m_connection, requestSharedRead(*m_segment, pixels));
    xcb_flush(m_connection);
}

void XcbScreenGrabber::releaseMemory()
{
    QMutexLocker lock(&m_mutex);
    releaseSegment();
}

unsigned XcbScreenGrabber::requestSharedRead(const Segment &segment, const QRect &pixels)
{
    return xcb_shm_get_image(m_connection, m_root, qint16(pixels.x()), qint16(pixels.y()), quint16(pixels.width()),
                             quint16(pixels.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0)
        .sequence;
}

XcbScreenGrabber::SharedRead XcbScreenGrabber::grabShared(const std::shared_ptr<Segment> &segment, const QRect &pixels)
{
    const xcb_shm_get_image_cookie_t cookie{requestSharedRead(*segment, pixels)};
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(m_connection, cookie, &error);
    // BadMatch: the rectangle leaves the root window as it is now (a monitor
    // went away); the segment itself is fine.
    const bool outsideRoot = error && error->error_code == XCB_MATCH;
    std::free(error);
    if (!reply)
        return outsideRoot ? SharedRead::Refused : SharedRead::Unavailable;
    std::free(reply);
    return SharedRead::Read;
}

bool XcbScreenGrabber::grabPlain(const QRect &pixels, QImage &target)
{
    xcb_get_image_cookie_t cookie =
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(pixels.x()), qint16(pixels.y()),
                      quint16(pixels.width()), quint16(pixels.height()), ~0u);
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, &error);
    std::free(error);
    if (!reply)
        return false;
    bool copied = false;
    const int length = xcb_get_image_data_length(reply);
    if (length >= pixels.width() * pixels.height() * 4)
        copied = copyPixels(xcb_get_image_data(reply), pixels, target);
    std::free(reply);
    return copied;
}
