#pragma once

#include "platform/ScreenGrabber.h"

#include <QByteArray>
#include <QMutex>

struct xcb_connection_t;

// Reads the root window through a connection of its own, with shared memory
// when the server offers it (local servers), else with a plain GetImage.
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
    // Gives back the shared-memory segment; the next read makes a new one.
    void releaseMemory() override;

    // Whether the last grab went through shared memory (for diagnostics).
    bool usesSharedMemory() const { return m_shmAvailable; }

private:
    bool connect();
    bool ensureSegment(size_t bytes);
    void releaseSegment();
    enum class SharedRead { Read, Refused, Unavailable };
    SharedRead grabShared(const QRect &pixels, QImage &target);
    bool grabPlain(const QRect &pixels, QImage &target);

    QMutex m_mutex;
    QByteArray m_displayName;
    xcb_connection_t *m_connection = nullptr;
    unsigned m_root = 0;
    int m_depth = 0;
    bool m_shmAvailable = false;
    unsigned m_segment = 0;
    int m_shmId = -1;
    unsigned char *m_shmAddress = nullptr;
    size_t m_shmSize = 0;
};
