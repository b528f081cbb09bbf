#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <optional>

// Pictures of a screen cast: frames as a stream hands them over, and the
// desktop put together from one frame per monitor. No display or PipeWire
// needed; safe from any thread.
namespace ScreenCastFrames {

// The pixel layouts a frame may have: four bytes per pixel in memory order.
// The fourth byte is ignored (screens are opaque).
enum class PixelLayout { BGRx, RGBx, BGRA, RGBA };

// Bytes per pixel of every layout above.
inline constexpr int bytesPerPixel = 4;

// A copy of the frame's pixels as an opaque RGB32 image; a null image when
// the size, the row stride or the bytes available do not fit together (a
// stride shorter than a row, rows that run past the data).
QImage toImage(const uchar *data, qsizetype available, const QSize &size, qsizetype stride, PixelLayout layout);

// One monitor's frame and where the compositor puts that monitor, in its
// layout's coordinates (logical pixels). A frame may have more pixels than
// its place (a scaled monitor).
struct MonitorFrame
{
    QImage image;
    QPoint position;
    QSize size;
};

// The whole desktop: the frames laid out over the bounding box of their
// places, at the finest scale any of them has, so a scaled monitor keeps its
// pixels. Places the portal left out: a single frame at the origin at its
// own size. Nothing when a frame is missing or a place is empty.
std::optional<QImage> compose(const QList<MonitorFrame> &frames);

// Whether a desktop of this size can stand for the X root window of that
// size: the same shape, to within a pixel (a desktop with a monitor the
// cast left out has another).
bool coversRoot(const QSize &desktop, const QSize &rootPixels);

} // namespace ScreenCastFrames
