/*
 * Draws a repeatable picture: red follows x, green follows x and y, blue is a diagonal ramp, and
 * per-pixel noise from a seeded generator is added to red and green.
 */
#include "TestPattern.h"

#include <QtGlobal>
#include <cmath>

QImage testPattern(const QSize &size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 2166136261u ^ quint32(seed) * 16777619u;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0..15, so grain runs from -8 to 7.
            const int grain = int(state >> 28) - 8;
            const int r = int(127 + 100 * std::sin(x / 37.0 + seed)) + grain;
            const int g = int(127 + 100 * std::cos(y / 23.0 + x / 61.0)) + grain;
            const int b = (x * 3 + y * 5 + seed * 40) % 256;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), b);
        }
    }
    return image;
}
