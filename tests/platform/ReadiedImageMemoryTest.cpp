/*
 * Checks that ReadiedImageMemory hands out images built in a block it readied ahead of time, that
 * its copies match QImage::copy in pixels and metadata, that it refuses requests it cannot hold,
 * and that a handed-out image keeps its pixels after the memory is destroyed. Each test readies a
 * block and then waits for the global thread pool before taking from it.
 */
#include "platform/ReadiedImageMemory.h"

#include <QColorSpace>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Fills every byte of each row, padding included, from x and y, so a copy with a wrong offset or
// stride differs; e.g. byte 3 of row 2 is 3*7 + 2*13 = 47.
QImage patterned(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            row[x] = uchar(x * 7 + y * 13);
    }
    image.setDevicePixelRatio(2);
    image.setDotsPerMeterX(5000);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// Waiting for the global pool after reserve lets the next take or copy find the readied block.
void readyAndWait(ReadiedImageMemory &memory, qint64 bytes)
{
    memory.reserve(bytes);
    QThreadPool::globalInstance()->waitForDone();
}

// Stride, device pixel ratio, horizontal resolution and color space must match QImage::copy too,
// not only the image comparison.
void expectSameAsCopy(const QImage &copy, const QImage &source, const QRect &area)
{
    const QImage expected = source.copy(area);
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(copy.format(), expected.format());
    EXPECT_EQ(copy.bytesPerLine(), expected.bytesPerLine());
    EXPECT_EQ(copy.devicePixelRatio(), expected.devicePixelRatio());
    EXPECT_EQ(copy.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(copy.colorSpace(), expected.colorSpace());
}

TEST(ReadiedImageMemory, CopiesIntoTheReadiedBlockExactlyAsQImageCopyForEveryRowLayout)
{
    struct Case
    {
        QImage::Format format;
        QRect area;
    };
    // Three- and one-byte pixels with odd widths have padded rows.
    const Case cases[] = {
        {QImage::Format_RGB32, QRect(13, 7, 40, 30)},
        {QImage::Format_ARGB32_Premultiplied, QRect(0, 0, 64, 48)},
        {QImage::Format_RGB888, QRect(3, 5, 33, 17)},
        {QImage::Format_Grayscale8, QRect(1, 2, 31, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.format));
        const QImage source = patterned(QSize(64, 48), c.format);
        ReadiedImageMemory memory;
        // 64*48*4 = 12288 bytes covers the whole source at four bytes per pixel, so every case's
        // area fits.
        readyAndWait(memory, 64 * 48 * 4);
        const QImage copy = memory.copyOf(source, c.area);
        expectSameAsCopy(copy, source, c.area);
        // The block went to that image: the next one has none to take.
        EXPECT_TRUE(memory.takeImage(QSize(1, 1), c.format).isNull());
        expectSameAsCopy(memory.copyOf(source, c.area), source, c.area);
    }
}

TEST(ReadiedImageMemory, GivesNoImageItCannotHoldAndGrowsForALargerOne)
{
    ReadiedImageMemory memory;
    readyAndWait(memory, 100 * 100 * 4);
    // 101x100 at four bytes needs 40400 bytes, more than the 40000 readied, so nothing is handed
    // out.
    EXPECT_TRUE(memory.takeImage(QSize(101, 100), QImage::Format_RGB32).isNull());
    // Asked for a little more, it readies twice the last block.
    readyAndWait(memory, 101 * 100 * 4);
    // Twice 40000 is 80000 bytes, exactly 200*100*4.
    EXPECT_TRUE(memory.takeImage(QSize(), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(memory.takeImage(QSize(10, 10), QImage::Format_Invalid).isNull());
    // Neither request took the block.
    EXPECT_FALSE(memory.takeImage(QSize(200, 100), QImage::Format_RGB32).isNull());
}

TEST(ReadiedImageMemory, TheImageKeepsItsPixelsAfterTheMemoryAndItsCopiesAreGone)
{
    const QImage source = patterned(QSize(50, 40), QImage::Format_RGB32);
    std::optional<QImage> copy;
    {
        ReadiedImageMemory memory;
        readyAndWait(memory, 50 * 40 * 4);
        QImage taken = memory.copyOf(source, source.rect());
        copy = taken;
        taken.fill(Qt::red); // a write to a shared image detaches it
    }
    // The copy outlives both the memory and the image taken from it, so the readied pixels must
    // stay alive while any image refers to them.
    EXPECT_EQ(*copy, source);
}

} // namespace
