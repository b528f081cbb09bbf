/*
 * Checks that PngEncoder::encode produces data Qt's own PNG reader decodes to the same pixels. It
 * does so for seven image formats at each of the three compression levels, for tiny and oddly
 * sized pictures, and with the dots-per-metre density carried through. It also checks that an
 * encoded array keeps no spare capacity and that a null image encodes to nothing.
 */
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
            // A format without alpha must not gain an alpha channel in the PNG, and one with alpha
            // must keep it.
            EXPECT_EQ(decoded.hasAlphaChannel(), image.hasAlphaChannel()) << "format " << format;
        }
    }
    EXPECT_TRUE(PngEncoder::encode(QImage()).isEmpty());
}

// The clipboard keeps a capture's PNG for as long as it offers it: the bytes
// hold no room beyond themselves, however little the picture took.
TEST(PngEncoder, HoldsNoMoreMemoryThanItsBytes)
{
    // A flat grey screen with a one-row stripe every 40 rows is mostly repetition. The test
    // expects each level to stay under 64 KiB.
    QImage screen(1600, 1000, QImage::Format_RGB32);
    screen.fill(qRgb(236, 236, 236));
    for (int y = 100; y < 900; y += 40)
        for (int x = 200; x < 1400; ++x)
            screen.setPixel(x, y, qRgb(x % 256, 40, 90));
    for (PngEncoder::Compression compression :
         {PngEncoder::Compression::Default, PngEncoder::Compression::Stored, PngEncoder::Compression::Fast}) {
        const QByteArray png = PngEncoder::encode(screen, compression);
        ASSERT_FALSE(png.isEmpty());
        EXPECT_LT(png.size(), 64 * 1024) << int(compression);
        // Capacity equal to size means the array holds no leftover allocation from encoding.
        EXPECT_EQ(png.capacity(), png.size()) << int(compression);
    }
}

TEST(PngEncoder, KeepsTinyAndScaledPicturesAndTheirResolution)
{
    // A single pixel, a single column, a single row, and a width just past 1024.
    for (const QSize size : {QSize(1, 1), QSize(1, 7), QSize(7, 1), QSize(1025, 3)}) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7 % 256, 255 - y * 31 % 256, (x ^ y) % 256));
        // A capture of a 2x screen carries twice the usual density.
        image.setDotsPerMeterX(7874);
        image.setDotsPerMeterY(7874);
        for (PngEncoder::Compression compression :
             {PngEncoder::Compression::Default, PngEncoder::Compression::Stored, PngEncoder::Compression::Fast}) {
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(PngEncoder::encode(image, compression), "png")) << size.width();
            // The source is RGB32, so the decoded image is compared in that format.
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), image) << size.width() << "x" << size.height();
            EXPECT_EQ(decoded.dotsPerMeterX(), 7874);
            EXPECT_EQ(decoded.dotsPerMeterY(), 7874);
        }
    }
}

} // namespace
