#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// How a pinned capture is shown: turned by quarter turns, mirrored, zoomed.
// None of it touches the stored capture; the rules here need no display.
namespace PinViewTransform {

// Zoom runs in steps of a quarter of a doubling (about 19 %), so that one
// step back always lands on 100 % exactly, where pixels are copied one to one.
inline constexpr int stepsPerDoubling = 4;
inline constexpr double minimumZoom = 0.1;
inline constexpr double maximumZoom = 8.0;

// Where the picture shown stands relative to the capture: first mirrored
// left to right (when mirrored), then turned clockwise by quarter turns.
struct Orientation
{
    int quarterTurns = 0; // 0 … 3, clockwise
    bool mirrored = false;

    bool isIdentity() const { return quarterTurns == 0 && !mirrored; }
    // A quarter or three-quarter turn swaps width and height.
    bool swapsSides() const { return quarterTurns % 2 != 0; }

    // The operations on the picture as shown.
    Orientation turnedClockwise() const;
    Orientation turnedCounterClockwise() const;
    Orientation flippedHorizontally() const;
    Orientation flippedVertically() const;

    // The picture shown for this image: exact pixels, nothing resampled.
    QImage apply(const QImage &image) const;

    friend bool operator==(const Orientation &, const Orientation &) = default;
};

// The zoom of a step (0 is 100 %), kept within the limits.
double zoomForStep(int step);
// The step nearest to a zoom (a pin resized by hand zooms on from there).
int nearestStep(double zoom);
// The zoom after turning the wheel by steps from the given zoom.
double zoomedBy(double zoom, int steps);

// The size the picture is shown at: the captured size (points) zoomed, its
// sides swapped when turned a quarter.
QSizeF shownSize(const QSizeF &capturedSize, double zoom, const Orientation &orientation);
// The zoom of a frame of this size showing the capture.
double zoomOf(const QSizeF &frameSize, const QSizeF &capturedSize, const Orientation &orientation);

// The frame of the new size that keeps the point under the anchor where it
// is: the anchor stays at the same fraction of the frame's width and height.
QRectF zoomedAbout(const QRectF &frame, const QPointF &anchor, const QSizeF &newSize);
// The frame turned a quarter about its centre: width and height swapped.
QRectF turnedAboutCentre(const QRectF &frame);

} // namespace PinViewTransform
