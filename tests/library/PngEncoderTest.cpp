#include "library/PngEncoder.h"

#include <gtest/gtest.h>

namespace {

TEST(PngEncoder, KeepsEveryPixelOfEveryImageFormatAtBothLevels)
{
    QImage source(97, 61, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 5 % 256, y * 3 % 256, (x * y) % 256, (x + 2 * y) % 256));
    const QImage::Format formats[] = {QImage::Format_ARGB32,   QImage::Format_RGB32,
                                      QImage::Format_RGB888,   QImage::Format_Grayscale8,
                                      QImage::Format_Indexed8, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGBA8888};
    for (QImage::Format format : formats) {
        const QImage image = source.convertToFormat(format);
        // What the pixels are, straight (not premultiplied) 8-bit ARGB.
        const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
        for (PngEncoder::Compression compression :
             {PngEncoder::Compression::Default, PngEncoder::Compression::Stored, PngEncoder::Compression::Fast}) {
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(PngEncoder::encode(image, compression), "png")) << format;
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), expected) << "format " << format;
            EXPECT_EQ(decoded.hasAlphaChannel(), image.hasAlphaChannel()) << "format " << format;
        }
    }
    EXPECT_TRUE(PngEncoder::encode(QImage()).isEmpty());
}

} // namespace
