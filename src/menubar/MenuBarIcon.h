#pragma once

#include <QIcon>
#include <QImage>
#include <QRect>

// The tray icon: the "menubar-Image" glyph (the red pin, compiled in) lifted by
// 2 points inside a 20 x 18 image, with the 7-point orange dot on its upper
// right while screen capture is not allowed.
namespace MenuBarIcon {

inline constexpr int glyphWidth = 20;
inline constexpr int glyphHeight = 16;
inline constexpr int imageWidth = 20;
inline constexpr int imageHeight = 18;
// Tray hosts ask for square icons; the 20 x 18 image sits in the middle of
// this canvas, which leaves room for the dot where it pokes out.
inline constexpr int canvasSide = 24;
inline constexpr double dotDiameter = 7;

enum class Dot { Hidden, Shown };

// The glyph alone, 20 x 16 points at the given scale: a red ball-headed pin
// whose dark rim and two-tone needle read on light and dark panels alike.
// A null image when the resource is missing.
QImage glyph(qreal devicePixelRatio);

// Where the 20 x 18 image sits in the canvas, in canvas points (y down).
QRect imageRect();
// The dot's frame in canvas points: its centre 18.8 points right of the
// image's left edge and 2.8 points below its top edge, rounded outward like
// the status item button does.
QRect dotFrame(const QRect &image);

QImage render(Dot dot, qreal devicePixelRatio);
QIcon icon(Dot dot);

} // namespace MenuBarIcon
