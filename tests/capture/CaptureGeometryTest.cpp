#include "capture/CaptureGeometry.h"
#include "capture/ScreenCaptureService.h"
#include "capture/SelectionGeometry.h"
#include "platform/FakeScreenGrabber.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace CaptureGeometry;

namespace {

// A primary screen of 1440 x 900 points at 2x and a 1920 x 1080 screen at 1x
// to its right, top edges aligned, as the window system and the screen
// reader list them.
struct TwoScreens
{
    qreal h = 900;
    QList<Screen> screens{{QRectF(0, 0, 1440, 900), 2}, {QRectF(1440, 900 - 1080, 1920, 1080), 1}};
    QList<Display> displays{{QRectF(0, 0, 1440, 900), QPoint(0, 0)}, {QRectF(1440, 0, 1920, 1080), QPoint(2880, 0)}};
};

TEST(CaptureGeometry, FlipsBetweenDesktopAndDisplaySpaceWithThePrimaryHeight)
{
    EXPECT_EQ(toDesktop(QRectF(0, 850, 100, 50), 900), QRectF(0, 0, 100, 50));
    EXPECT_EQ(fromDesktop(QRectF(0, 0, 100, 50), 900), QRectF(0, 850, 100, 50));
    EXPECT_EQ(pointToDesktop(QPointF(1450, 880), 900), QPointF(1450, 20));
}

TEST(CaptureGeometry, RoundsHalvesAwayFromZero)
{
    const struct
    {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {0.5, 1}, {-0.5, -1}, {7.0, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfAwayFromZero(c.in), c.out) << c.in;
}

TEST(CaptureGeometry, PlansTheCropAtTheDisplaysNativePixels)
{
    const TwoScreens layout;
    struct Case
    {
        const char *name;
        QRectF request;
        int display;
        qreal scale;
        QRect crop;
        QRect root;
    } cases[] = {
        // 100 x 50 points at 2x are 200 x 100 pixels; desktop y 0 is the bottom.
        {"retina bottom-left", QRectF(0, 0, 100, 50), 0, 2, QRect(0, 1700, 200, 100), QRect(0, 1700, 200, 100)},
        {"halves round away from zero", QRectF(10.25, 800.25, 20.25, 10), 0, 2, QRect(21, 180, 41, 20),
         QRect(21, 180, 41, 20)},
        // Desktop x 1450 on the second screen, 20 points below the primary's top.
        {"second screen", QRectF(1450, 830, 100, 50), 1, 1, QRect(10, 20, 100, 50), QRect(2890, 20, 100, 50)},
    };
    for (const Case &c : cases) {
        const auto plan = planCapture(c.request, layout.h, 2, layout.displays, layout.screens);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->displayIndex, c.display) << c.name;
        EXPECT_EQ(plan->scale, c.scale) << c.name;
        EXPECT_EQ(plan->crop, c.crop) << c.name;
        EXPECT_EQ(plan->rootPixels, c.root) << c.name;
        EXPECT_FALSE(plan->clipped) << c.name;
        EXPECT_EQ(plan->capturedRect, c.request) << c.name;
    }
}

TEST(CaptureGeometry, ARequestBeyondItsDisplayIsClippedNotStretched)
{
    const TwoScreens layout;
    // Starts on the primary, reaches 60 points into the second screen: the
    // first display it touches is read and only its part is kept.
    const auto plan = planCapture(QRectF(1400, 700, 100, 50), layout.h, 2, layout.displays, layout.screens);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->displayIndex, 0);
    EXPECT_TRUE(plan->clipped);
    EXPECT_EQ(plan->crop, QRect(2800, 300, 80, 100));
    EXPECT_EQ(plan->capturedRect, QRectF(1400, 700, 40, 50));

    // Entirely off every display, or over a gap: nothing.
    EXPECT_FALSE(planCapture(QRectF(-500, 0, 100, 100), layout.h, 2, layout.displays, layout.screens));
    EXPECT_FALSE(planCapture(QRectF(0, 0, 100, 100), 0, 2, {}, {}));
}

TEST(CaptureGeometry, ARequestAcrossDisplaysOfOneScaleIsReadWhole)
{
    // Two monitors side by side at the same scale, as Qt lists them: a scaled
    // screen's top-left corner stays at its pixel position.
    struct Case
    {
        const char *name;
        qreal scale;
        QRectF request;
        QRect root;
        QRectF captured;
    } cases[] = {
        {"1x, 800 x 600 over the edge", 1, QRectF(1000, 100, 800, 600), QRect(1000, 100, 800, 600),
         QRectF(1000, 100, 800, 600)},
        {"2x, 100 points over the edge", 2, QRectF(1200, 700, 100, 50), QRect(2400, 100, 200, 100),
         QRectF(1200, 700, 100, 50)},
        // Beyond the right edge of the second monitor: what is on the monitors.
        {"1x, past the last monitor", 1, QRectF(2500, 0, 200, 100), QRect(2500, 700, 60, 100),
         QRectF(2500, 0, 60, 100)},
    };
    for (const Case &c : cases) {
        const QSize pixels(int(1280 * c.scale), int(800 * c.scale));
        const QList<Screen> screens{{QRectF(0, 0, 1280, 800), c.scale},
                                    {QRectF(pixels.width(), 0, 1280, 800), c.scale}};
        const QList<Display> displays{{QRectF(0, 0, 1280, 800), QPoint(0, 0)},
                                      {QRectF(pixels.width(), 0, 1280, 800), QPoint(pixels.width(), 0)}};
        const auto plan = planCapture(c.request, 800, c.scale, displays, screens);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->rootPixels, c.root) << c.name;
        EXPECT_EQ(plan->capturedRect, c.captured) << c.name;
        EXPECT_EQ(plan->clipped, c.captured != c.request) << c.name;
    }
}

TEST(CaptureGeometry, UsesThePrimaryScaleWhenNoScreenMatchesTheDisplay)
{
    const TwoScreens layout;
    EXPECT_EQ(scaleForDisplay(layout.displays.at(1).frame, layout.screens, layout.h, 2), 1);
    // A display whose width differs from every screen's after truncation.
    EXPECT_EQ(scaleForDisplay(QRectF(1440, 0, 1000, 1080), layout.screens, layout.h, 3), 3);
    // Fractions below one point do not matter.
    EXPECT_EQ(scaleForDisplay(QRectF(1440.4, 0.3, 1920.9, 1080), layout.screens, layout.h, 3), 1);
}

TEST(CaptureRegion, CropsThePixelsAndKeepsThePointSize)
{
    // A 4 x 2 point primary screen at 2x whose pixels encode their position.
    QImage root(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            root.setPixel(x, y, qRgb(x * 10, y * 10, 0));
    FakeScreenGrabber grabber(root);
    ScreenCaptureService::ScreenLayout layout;
    layout.primaryHeight = 2;
    layout.primaryScale = 2;
    layout.screens = {{QRectF(0, 0, 4, 2), 2}};
    layout.displays = {{QRectF(0, 0, 4, 2), QPoint(0, 0)}};

    const auto captured = ScreenCaptureService::captureRegionNow(QRectF(1, 0, 2, 1), layout, grabber);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->rect, QRectF(1, 0, 2, 1));
    EXPECT_EQ(captured->image.size(), QSize(4, 2));
    EXPECT_EQ(captured->image.deviceIndependentSize(), QSizeF(2, 1));
    EXPECT_EQ(captured->image.pixel(0, 0), qRgb(20, 20, 0));
    EXPECT_EQ(captured->image.pixel(3, 1), qRgb(50, 30, 0));

    grabber.failing = true;
    EXPECT_FALSE(ScreenCaptureService::captureRegionNow(QRectF(1, 0, 2, 1), layout, grabber));
}

TEST(SelectionGeometry, NormalisesAndKeepsOnlySelectionsOfFourPointsOrMore)
{
    EXPECT_EQ(SelectionGeometry::normalisedRect(QPointF(110, 70), QPointF(10, 20)), QRectF(10, 20, 100, 50));
    EXPECT_TRUE(SelectionGeometry::isLargeEnough(QRectF(0, 0, 4, 4)));
    EXPECT_FALSE(SelectionGeometry::isLargeEnough(QRectF(0, 0, 3, 200)));
    EXPECT_FALSE(SelectionGeometry::isLargeEnough(QRectF(0, 0, 200, 3.9)));
    EXPECT_FALSE(SelectionGeometry::isLargeEnough(QRectF(5, 5, 0, 0)));
}

TEST(SelectionGeometry, FormatsTheLabels)
{
    EXPECT_EQ(SelectionGeometry::pointerLabel(QPointF(1450.4, 20.6)), QStringLiteral("1450, 21"));
    EXPECT_EQ(SelectionGeometry::sizeLabel(QSizeF(100, 50)), QStringLiteral("100 \u00d7 50"));
}

TEST(SelectionGeometry, PlacesTheLabelBelowItsAnchorAndKeepsItInsideTheView)
{
    using SelectionGeometry::LabelPlacement;
    const QSizeF text(40, 14); // box 52 x 26
    const QSizeF view(1280, 800);
    struct Case
    {
        const char *name;
        LabelPlacement placement;
        QPointF anchor;
        QPointF topLeft;
    } cases[] = {
        {"centred below", LabelPlacement::CentredBelow, QPointF(300, 200), QPointF(274, 208)},
        {"beside the pointer", LabelPlacement::BesidePointer, QPointF(300, 200), QPointF(314, 208)},
        {"bottom-right corner", LabelPlacement::BesidePointer, QPointF(1279, 799), QPointF(1224, 770)},
        {"left edge", LabelPlacement::CentredBelow, QPointF(2, 10), QPointF(4, 18)},
        {"top edge", LabelPlacement::BesidePointer, QPointF(10, -100), QPointF(24, 4)},
    };
    for (const Case &c : cases) {
        const QRectF box = SelectionGeometry::labelBox(c.placement, c.anchor, text, view);
        EXPECT_EQ(box.topLeft(), c.topLeft) << c.name;
        EXPECT_EQ(box.size(), QSizeF(52, 26)) << c.name;
    }
    // A view too small for the box: the left and bottom margins win.
    const QRectF squeezed =
        SelectionGeometry::labelBox(LabelPlacement::BesidePointer, QPointF(5, 5), text, QSizeF(30, 20));
    EXPECT_EQ(squeezed.left(), 4);
    EXPECT_EQ(squeezed.bottom(), 16);
}

TEST(SelectionGeometry, RedrawsOnlyWhereTheMarksWereAndAreUnlessTheDimmingStartsOrStops)
{
    using SelectionGeometry::changedArea;
    using SelectionGeometry::OverlayMarks;
    const QRect screen(0, 0, 3840, 2160);
    const OverlayMarks pointer{std::nullopt, QPointF(1000, 800), QRectF(1014, 808, 80, 26)};
    const OverlayMarks moved{std::nullopt, QPointF(1010, 805), QRectF(1024, 813, 80, 26)};
    const OverlayMarks dragging{QRectF(1000, 800, 300, 200), QPointF(1300, 1000), QRectF(1110, 1008, 80, 26)};
    const OverlayMarks grown{QRectF(1000, 800, 310, 205), QPointF(1310, 1005), QRectF(1115, 1013, 80, 26)};

    EXPECT_TRUE(changedArea(grown, grown, screen).isEmpty());
    EXPECT_EQ(changedArea(moved, dragging, screen), QRegion(screen));
    EXPECT_EQ(changedArea(dragging, moved, screen), QRegion(screen));

    // The pointer moves: its guide lines and label where they were and are.
    const QRegion pointerMove = changedArea(pointer, moved, screen);
    for (const QPoint point : {QPoint(1000, 50), QPoint(1010, 2100), QPoint(5, 800), QPoint(3800, 805),
                               QPoint(1050, 820), QPoint(1100, 830)})
        EXPECT_TRUE(pointerMove.contains(point)) << point.x() << ", " << point.y();
    EXPECT_FALSE(pointerMove.contains(QPoint(1005, 50)));
    EXPECT_FALSE(pointerMove.contains(QPoint(500, 500)));

    // The selection grows: the strips that lose their dimming, the outline
    // where it was (now inside) and is, and nothing dimmed or clear in both.
    const QRegion growth = changedArea(dragging, grown, screen);
    for (const QPoint point : {QPoint(1305, 900), QPoint(1150, 1003), QPoint(1299, 900), QPoint(1309, 900),
                               QPoint(1000, 900), QPoint(1150, 800), QPoint(1310, 50), QPoint(1190, 1020)})
        EXPECT_TRUE(growth.contains(point)) << point.x() << ", " << point.y();
    EXPECT_FALSE(growth.contains(QPoint(1150, 900)));
    EXPECT_FALSE(growth.contains(QPoint(500, 500)));
    qint64 pixels = 0;
    for (const QRect &part : growth)
        pixels += qint64(part.width()) * part.height();
    EXPECT_LT(pixels, qint64(screen.width()) * screen.height() / 50);
}

} // namespace
