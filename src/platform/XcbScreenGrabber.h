#pragma once

#include "platform/ScreenGrabber.h"

#include <QByteArray>
#include <QMutex>
#include <memory>

struct xcb_connection_t;

// Reads the root window through a connection of its own, with shared memory
// when the server offers it (local servers), else with a plain GetImage.
//
// A read that fills most of the shared segment (the overlay's picture of the
// whole desktop) is handed out as an image over the segment itself, with no
// copy: the segment then stays with that image, and the next read reuses it
// in place when the caller passes that same image back as the only one left
// using it, or takes a fresh segment otherwise.
class XcbScreenGrabber : public ScreenGrabber
{
public:
    // An empty name means $DISPLAY.
    explicit XcbScreenGrabber(const QByteArray &displayName = {});
    ~XcbScreenGrabber() override;

    XcbScreenGrabber(const XcbScreenGrabber &) = delete;
    XcbScreenGrabber &operator=(const XcbScreenGrabber &) = delete;

    QImage grab(const QRect &pixels) override;
    bool grabInto(const QRect &pixels, QImage &target) override;
    void prepareToRead(const QRect &pixels) override;
    // Gives back the shared-memory segment; the next read makes a new one.
    void releaseMemory() override;

    // Whether the last grab went through shared memory (for diagnostics).
    bool usesSharedMemory() const { return m_shmAvailable; }

private:
    struct Connection;
    struct Segment;

    bool connect();
    bool ensureSegment(size_t bytes);
    void releaseSegment();
    enum class SharedRead { Read, Refused, Unavailable };
    SharedRead grabShared(const std::shared_ptr<Segment> &segment, const QRect &pixels);
    // Asks the server to write the rectangle into the segment.
    unsigned requestSharedRead(const Segment &segment, const QRect &pixels);
    bool grabPlain(const QRect &pixels, QImage &target);

    QMutex m_mutex;
    QByteArray m_displayName;
    std::shared_ptr<Connection> m_connectionOwner;
    xcb_connection_t *m_connection = nullptr;
    unsigned m_root = 0;
    int m_depth = 0;
    bool m_shmAvailable = false;
    // The segment for the next read; never under an image.
    std::shared_ptr<Segment> m_segment;
    // The segment last handed out as an image.
    std::weak_ptr<Segment> m_lent;
};
