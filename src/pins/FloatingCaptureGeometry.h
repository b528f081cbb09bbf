#pragma once

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>

// The rules of a pinned capture's gestures and resizing.
namespace FloatingCaptureGeometry {

// A press must travel strictly more than this (points) to move the capture.
inline constexpr double dragThreshold = 4;
// No side gets smaller than this when the user resizes.
inline constexpr double minimumSide = 48;
// Opacity bounds and the change per scroll step.
inline constexpr double minimumOpacity = 0.1;
inline constexpr double maximumOpacity = 1.0;
inline constexpr double opacityPerStep = 0.02;

bool isDrag(const QPointF &start, const QPointF &current);

// New opacity after a scroll with this vertical delta (in scroll steps).
double scrolledOpacity(double currentOpacity, double verticalDelta);

// Which side of a proposed size leads when the aspect ratio is applied.
enum class LeadingSide { Width, Height, Larger };

// The size closest to `proposed` with the aspect ratio of `aspect`, neither
// side below the minimum.
QSizeF aspectLockedSize(const QSizeF &proposed, const QSizeF &aspect, LeadingSide leading);

// "Tacklet yyyy-MM-dd 'at' HH-mm-ss.png" of the capture's date in local time.
QString defaultSaveFileName(const QDateTime &captureDate);

} // namespace FloatingCaptureGeometry

namespace FloatingCaptureGeometry {

// The name the user typed, with ".png" appended only when it has no
// extension at all: "shot" is saved as "shot.png", "shot.jpg" as typed.
QString pngPath(const QString &path);

} // namespace FloatingCaptureGeometry
