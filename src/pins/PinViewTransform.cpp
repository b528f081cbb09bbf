/*
 * Pure arithmetic for showing a pin. An orientation is a mirror flag plus clockwise quarter turns,
 * and every operation returns turns wrapped into 0…3. Zoom is a step count on a base-2 logarithmic
 * scale, clamped to the limits. Frames are resized about an anchor or turned about their centre.
 * apply builds the shown image and leaves the stored one as it is.
 */
#include "PinViewTransform.h"

#include <algorithm>
#include <cmath>

namespace PinViewTransform {

namespace {

int wrapped(int quarterTurns)
{
    // C++ % keeps the sign of the dividend, so -1 % 4 is -1; adding 4 and taking % again gives 3.
    return ((quarterTurns % 4) + 4) % 4;
}

} // namespace

Orientation Orientation::turnedClockwise() const
{
    return {wrapped(quarterTurns + 1), mirrored};
}

Orientation Orientation::turnedCounterClockwise() const
{
    return {wrapped(quarterTurns - 1), mirrored};
}

// Mirroring what is shown undoes the direction of the turns made so far:
// H · R^k · M = R^-k · H · M.
Orientation Orientation::flippedHorizontally() const
{
    return {wrapped(-quarterTurns), !mirrored};
}

// A vertical flip is a horizontal one followed by a half turn.
Orientation Orientation::flippedVertically() const
{
    return {wrapped(2 - quarterTurns), !mirrored};
}

QImage Orientation::apply(const QImage &image) const
{
    if (isIdentity() || image.isNull())
        return image;
    // This mirrors first and then turns, the order Orientation defines; turns by multiples of 90
    // degrees move whole pixels, so nothing is resampled.
    QImage shown = mirrored ? image.mirrored(true, false) : image;
    if (quarterTurns != 0)
        shown = shown.transformed(QTransform().rotate(90.0 * quarterTurns));
    // The pixel ratio is set again from the source, so the shown image has the same size in points
    // as the stored one.
    shown.setDevicePixelRatio(image.devicePixelRatio());
    return shown;
}

double zoomForStep(int step)
{
    // With four steps per doubling, step 4 is 2.0, step -4 is 0.5 and step 1 is about 1.19; the
    // result is then clamped to 0.1…8.
    return std::clamp(std::exp2(double(step) / stepsPerDoubling), minimumZoom, maximumZoom);
}

int nearestStep(double zoom)
{
    // Zero, negative values and NaN (which fails every comparison) all map to step 0, which is 100
    // %.
    if (!(zoom > 0))
        return 0;
    // Example: a zoom of 1.5 has log2 ≈ 0.585; times 4 that is ≈ 2.34, which rounds to step 2.
    return int(std::lround(std::log2(std::clamp(zoom, minimumZoom, maximumZoom)) * stepsPerDoubling));
}

double zoomedBy(double zoom, int steps)
{
    // The limits themselves are steps too: from 10 % one step in is the step
    // above it, not a fraction of one.
    const int lowest = int(std::floor(std::log2(minimumZoom) * stepsPerDoubling));
    // lowest is floor(-13.29) = -14 and highest is 12. Step -14 would be about 0.088, which
    // zoomForStep clamps back up to 0.1, so the lowest step still lands exactly on the limit.
    const int highest = int(std::ceil(std::log2(maximumZoom) * stepsPerDoubling));
    const int step = std::clamp(nearestStep(zoom) + steps, lowest, highest);
    return zoomForStep(step);
}

QSizeF shownSize(const QSizeF &capturedSize, double zoom, const Orientation &orientation)
{
    const QSizeF zoomed = capturedSize * zoom;
    return orientation.swapsSides() ? zoomed.transposed() : zoomed;
}

double zoomOf(const QSizeF &frameSize, const QSizeF &capturedSize, const Orientation &orientation)
{
    const QSizeF unzoomed = shownSize(capturedSize, 1.0, orientation);
    // An empty capture, or a NaN width, gives 1.0 rather than a division by zero.
    if (!(unzoomed.width() > 0))
        return 1.0;
    // Only the width is compared, so a frame stretched out of aspect takes the zoom of its width.
    return frameSize.width() / unzoomed.width();
}

QRectF zoomedAbout(const QRectF &frame, const QPointF &anchor, const QSizeF &newSize)
{
    // An empty frame has no fractions to keep, so the new frame is centred on the anchor.
    if (frame.isEmpty())
        return {anchor - QPointF(newSize.width() / 2, newSize.height() / 2), newSize};
    const double fx = (anchor.x() - frame.x()) / frame.width();
    const double fy = (anchor.y() - frame.y()) / frame.height();
    // Example: a frame at x 100 that is 200 wide, with the anchor at 150, gives fx 0.25; at a new
    // width of 400 the left edge becomes 150 - 100 = 50.
    return {anchor.x() - fx * newSize.width(), anchor.y() - fy * newSize.height(), newSize.width(), newSize.height()};
}

QRectF turnedAboutCentre(const QRectF &frame)
{
    const QPointF centre = frame.center();
    const QSizeF size = frame.size().transposed();
    // Example: a 200×100 frame at (0, 0) becomes 100×200 at (50, -50), with the same centre.
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace PinViewTransform
