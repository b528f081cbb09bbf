/*
 * Checks how StoredCapture turns a saved record into something to pin. pinnedRect believes a
 * record's geometry only as far as its picture and the desktop allow. Loading and showing an
 * oversized record stays within the desktop and a modest rise in peak memory. readImage and
 * readScaled refuse a picture above their decode limit, and when scaling they fit the picture
 * within the requested size without enlarging it.
 */
#include "library/StoredCapture.h"
#include "LibraryTestFolders.h"
#include "pins/FloatingCapturePanel.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

using Folders = LibraryTestFolders;

// Builds a record with a fixed date that claims the given geometry, whatever its picture really
// is.
CaptureItem claiming(double x, double y, double width, double height)
{
    CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33Z"), x, y, width, height);
    return item;
}

TEST(StoredCapture, PinnedRectTrustsARecordOnlyAsFarAsItsPicture)
{
    const QRectF desktop(0, 0, 2560, 800);
    struct Case
    {
        const char *name;
        CaptureItem item;
        QSize pixels;
        QRectF expected;
    };
    // For the oversized picture, 8000 x 1000 scaled to the 2560-wide desktop is a factor of 0.32,
    // giving 320 high. For the case off the desktop, x is pulled back to 2560 - 100 = 2460 and y
    // up to 0. A non-numeric origin falls back to 0, 0.
    const Case cases[] = {
        {"matches at one pixel a point", claiming(100, 200, 300, 150), {300, 150}, {100, 200, 300, 150}},
        {"matches at two pixels a point", claiming(100, 200, 300, 150), {600, 300}, {100, 200, 300, 150}},
        {"claims far more than its picture", claiming(5, 5, 100000, 100000), {200, 100}, {5, 5, 200, 100}},
        {"claims nothing", claiming(5, 5, 0, -3), {200, 100}, {5, 5, 200, 100}},
        {"picture larger than the desktop", claiming(0, 0, 8000, 1000), {8000, 1000}, {0, 0, 2560, 320}},
        {"off the desktop", claiming(90000, -5000, 100, 50), {100, 50}, {2460, 0, 100, 50}},
        {"not a number", claiming(qQNaN(), qInf(), 100, 50), {100, 50}, {0, 0, 100, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredCapture::pinnedRect(c.item, c.pixels, desktop), c.expected);
    }
}

// ru_maxrss is a peak, so it never falls. The difference taken later is the growth of that peak
// during pinning.
long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A record that claims 100,000 points square, with a small picture: pinning
// it opens a panel no larger than the desktop and costs little memory.
TEST(StoredCapture, AnOversizedRecordPinsWithinTheDesktopAndMemory)
{
    Folders folders;
    const CaptureStore::Build build = Folders::releaseBuild();
    const CaptureItem item = claiming(0, 0, 100000, 100000);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(CaptureStore::saveCaptureIn(CaptureStore::capturesFolder(build), picture, item).succeeded());

    const QRectF desktop = StoredCapture::desktopBounds();
    // A valid desktop is needed for both loading and the containment check.
    ASSERT_TRUE(desktop.isValid());
    const long before = peakResidentKilobytes();
    QFuture<std::optional<StoredCapture::Pinnable>> loading = StoredCapture::loadForPinning(item, desktop, build);
    loading.waitForFinished();
    ASSERT_TRUE(loading.result());
    const StoredCapture::Pinnable pinnable = *loading.result();
    EXPECT_EQ(pinnable.image.size(), QSize(320, 200));
    EXPECT_TRUE(desktop.contains(pinnable.item.desktopRect())) << pinnable.item.width << "x" << pinnable.item.height;

    auto *panel = new FloatingCapturePanel(pinnable.image, pinnable.item);
    panel->orderFront();
    QCoreApplication::processEvents();
    EXPECT_LE(panel->width(), desktop.width());
    EXPECT_LE(panel->height(), desktop.height());
    // The claimed 100000 x 100000 points would need far more than 64 MB at any pixel depth.
    const long grownMegabytes = (peakResidentKilobytes() - before) / 1024;
    EXPECT_LT(grownMegabytes, 64);
    panel->orderOut();
    delete panel;

    // A picture that would need more than the decode limit is not read.
    const QString huge = folders.root() + QStringLiteral("/huge.png");
    // A one-bit image is small on disk but has 90 million pixels once decoded, so it serves as the
    // example over the decode limit.
    QImage wide(30000, 3000, QImage::Format_Mono);
    wide.fill(0);
    ASSERT_TRUE(wide.save(huge));
    EXPECT_TRUE(StoredCapture::readImage(huge).isNull());
    EXPECT_TRUE(StoredCapture::readScaled(huge, QSize(240, 136)).isNull());
    // One within the limit is read straight at the size asked for.
    const QString large = folders.root() + QStringLiteral("/large.png");
    ASSERT_TRUE(wide.copy(0, 0, 4000, 1000).save(large));
    // 4000 x 1000 fitted into 240 x 136 is limited by width: 240 / 4000 is a factor of 0.06,
    // giving 60 high. A larger request returns the picture at its own size.
    EXPECT_EQ(StoredCapture::readScaled(large, QSize(240, 136)).size(), QSize(240, 60));
    EXPECT_EQ(StoredCapture::readScaled(large, QSize(8000, 8000)).size(), QSize(4000, 1000));
}

} // namespace
