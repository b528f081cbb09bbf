/*
 * Draws a soft shadow by filling the shape into an offscreen premultiplied image at device
 * resolution. That image is blurred three times along rows and then columns, then drawn back
 * through the painter at the given offset. Sizing the image by the painter's scale and pixel ratio
 * keeps the blur smooth at any zoom. boxBlur keeps a running sum along each row or column, so its
 * cost per pixel does not grow with the radius.
 */
#include "SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box-blur pass over premultiplied ARGB, along rows (step 1) or columns.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    // Along rows each line is a row, width pixels long; along columns the two roles swap.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // Each line is copied before it is overwritten in place, so blurred values never feed back
    // into the running sums.
    std::vector<QRgb> source(static_cast<size_t>(length));
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    // The stride is counted in pixels: 4 bytes each, and it includes any padding at the end of a
    // row.
    const qsizetype stride = image.bytesPerLine() / 4;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb & { return horizontal ? bits[line * stride + i] : bits[i * stride + line]; };
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels beyond the ends count as transparent, yet every sum is still divided by the
            // full window, so the blur fades out at the edges.
            if (i < 0 || i >= length)
                return;
            const QRgb p = source[size_t(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // This primes the window centred on pixel 0, covering -radius through radius.
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            // The window slides by one: the pixel leaving on the left is subtracted and the next
            // one on the right is added.
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

} // namespace

void drawSoftShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double blurRadius,
                    const QPointF &offset)
{
    const QTransform transform = painter.worldTransform();
    const double deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The scale is the length of the transform's x axis times the device pixel ratio; the floor of
    // 1e-6 keeps the divisions below finite.
    const double scale = std::max(std::hypot(transform.m11(), transform.m12()), 1e-6) * deviceScale;
    // Three box blurs approach a Gaussian whose standard deviation is half the
    // blur radius.
    const double sigma = blurRadius / 2 * scale;
    // Example: blurRadius 8 at scale 1 gives sigma 4, and (sqrt(65) - 1) / 2 ≈ 3.53 rounds to a
    // box of 4.
    const int box = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // Three passes of radius box spread colour up to 3·box pixels, and two more pixels are kept
    // spare: a box of 4 needs a 14-pixel margin, which is converted here into painter units.
    const double margin = (3 * box + 2) / scale;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    // An empty shape with no blur gives no pixels, and nothing is drawn.
    if (pixels.isEmpty())
        return;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter shadow(&image);
        shadow.setRenderHint(QPainter::Antialiasing);
        shadow.scale(scale, scale);
        shadow.translate(-area.topLeft());
        shadow.fillPath(shape, color);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, box, true);
        boxBlur(image, box, false);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is drawn back at its size in painter units; because the scale need not be a whole
    // number, it is smoothly resampled.
    painter.drawImage(QRectF(area.topLeft() + offset, QSizeF(pixels.width() / scale, pixels.height() / scale)), image);
    painter.restore();
}
