#pragma once

#include "platform/ScreenGrabber.h"

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSize>
#include <atomic>
#include <memory>

// Reads the screen through the desktop portal's Screenshot interface, for
// Wayland sessions, where an X client sees only its own windows. Each capture
// starts with one picture of the whole desktop (non-interactive; when the
// desktop refuses that, once more letting the user confirm it), laid over the
// X root window; grabs cut their rectangles out of it.
class PortalScreenGrabber : public QObject, public ScreenGrabber
{
    Q_OBJECT

public:
    explicit PortalScreenGrabber(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    QImage grab(const QRect &pixels) override;
    void releaseMemory() override;
    bool needsSnapshot() const override { return true; }
    QFuture<bool> takeSnapshot() override;

    // Whether the portal has handed over a picture since the process started
    // (the desktop allows this program to read the screen).
    bool hasTakenScreenshot() const { return m_succeeded; }
    // The size of the picture the X root window shows, in pixels; read from
    // the X server unless set (tests).
    void setRootPixels(const QSize &size) { m_rootOverride = size; }

    // Whether a grant to read the screen is stored where this reader keeps
    // one of its own (beside the portal's permission store).
    virtual bool holdsStoredGrant() const { return false; }

    static constexpr int nonInteractiveTimeoutMs = 15000;
    static constexpr int interactiveTimeoutMs = 180000;

protected:
    // Keeps a picture of the whole desktop, in root-window pixels, for the
    // grabs of this capture.
    void keepSnapshot(const QImage &picture);
    QSize rootPixels() const;

private:
    enum class Mode { NonInteractive, Interactive };
    void ask(Mode mode, std::shared_ptr<QPromise<bool>> promise);
    void answered(Mode mode, uint response, const QVariantMap &results, std::shared_ptr<QPromise<bool>> promise);

    QDBusConnection m_connection;
    QSize m_rootOverride;
    mutable QMutex m_mutex;
    QImage m_snapshot;
    std::atomic<bool> m_succeeded{false};
};
