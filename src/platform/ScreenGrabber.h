#pragma once

#include <QFuture>
#include <QImage>
#include <QRect>

// Reads the pixels the X server shows, in root-window pixels. The cursor is
// never part of the picture.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;

    // The pixels of the rectangle, one image pixel per screen pixel; a null
    // image when the server refuses or the rectangle leaves the root window.
    // Safe to call from any thread.
    virtual QImage grab(const QRect &pixels) = 0;

    // The same into an image the caller keeps ready: reused when it has the
    // rectangle's size, RGB32 pixels and no other owner, so that large reads
    // touch no fresh memory. False when the read fails.
    virtual bool grabInto(const QRect &pixels, QImage &target)
    {
        target = grab(pixels);
        return !target.isNull();
    }

    // Readies what a read of the rectangle needs without waiting for it, so
    // that a read that follows soon touches no fresh memory; given back by
    // releaseMemory() like memory kept after a read.
    virtual void prepareToRead(const QRect &pixels) { Q_UNUSED(pixels); }

    // Gives back memory kept for the next read (a desktop-sized buffer), once
    // no capture is under way.
    virtual void releaseMemory() {}

    // A reader that cannot read the screen on demand (through a desktop
    // portal, which answers later and may ask the user first) takes one
    // picture of the whole desktop before each capture; grab() then reads
    // from that picture. Readers that need none are read directly.
    virtual bool needsSnapshot() const { return false; }
    // Takes that picture; true once it is there. Main thread.
    virtual QFuture<bool> takeSnapshot() { return QtFuture::makeReadyFuture(true); }
};
