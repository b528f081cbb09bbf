// The pure rules of pinned captures: frames, sizes, rows and thresholds.
#include "pins/PinGeometry.h"
#include "pins/DropMenuGeometry.h"
#include "pins/FloatingCaptureGeometry.h"
#include "pins/ToastGeometry.h"
#include "platform/DesktopCoordinates.h"

#include <QTimeZone>
#include <gtest/gtest.h>

// Flipping maps y to height − y − rect height, so 800 − 200 − 150 = 450. Applying it twice gives
// the input back, and a point maps to 800 − 10 = 790.
TEST(DesktopCoordinatesTest, FlipsBetweenDesktopAndQtAndBack)
{
    // Primary screen 800 points high: a 300 x 150 rectangle 200 points above
    // the bottom has its top 450 points below the screen's top.
    const QRectF desktop(100, 200, 300, 150);
    const QRectF qt = DesktopCoordinates::flipped(desktop, 800);
    EXPECT_EQ(qt, QRectF(100, 450, 300, 150));
    EXPECT_EQ(DesktopCoordinates::flipped(qt, 800), desktop);
    EXPECT_EQ(DesktopCoordinates::flippedPoint(QPointF(5, 10), 800), QPointF(5, 790));
}

TEST(PinGeometryTest, PinPanelSitsOnTheMidpointOfTheTopEdge)
{
    struct Case
    {
        QRectF capture;
        QRectF pin;
    };
    // The 36-point panel is centred on the top edge's midpoint in desktop coordinates. For (100,
    // 200, 300, 150) that midpoint is (250, 350), giving 232 and 332.
    const Case cases[] = {
        {{100, 200, 300, 150}, {232, 332, 36, 36}},
        {{100, 200, 400, 200}, {282, 382, 36, 36}},
        // Halves round away from zero.
        {{0, 0, 37, 10.5}, {1, -8, 36, 36}},
        {{-101, -20, 1, 1}, {-119, -37, 36, 36}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinGeometry::pinPanelFrame(c.capture), c.pin) << c.capture.x() << "," << c.capture.y();
}

TEST(PinGeometryTest, PinPanelAtTheTopOfTheScreenMovesDownIntoView)
{
    const QRectF screen(0, 0, 1280, 800);
    struct Case
    {
        QRectF capture;
        QRectF screen;
        QRectF pin;
    };
    const Case cases[] = {
        {{100, 200, 300, 150}, screen, {232, 332, 36, 36}},
        // The capture's top edge on the screen's top edge: the whole head shows.
        {{100, 700, 300, 100}, screen, {232, 764, 36, 36}},
        {{100, 790, 300, 100}, screen, {232, 764, 36, 36}},
        // Just below the reach of the edge, and without a known screen.
        {{100, 682, 300, 100}, screen, {232, 764, 36, 36}},
        {{100, 700, 300, 100}, QRectF(), {232, 782, 36, 36}},
        // A lower second screen has its own top.
        {{1400, 500, 200, 100}, QRectF(1280, 0, 1280, 600), {1482, 564, 36, 36}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinGeometry::pinPanelFrame(c.capture, c.screen), c.pin) << c.capture.x() << "," << c.capture.y();
}

TEST(PinGeometryTest, OnlyTheCircleAroundTheHeadIsPressable)
{
    const QSizeF view(36, 36);
    // The 20-point head sits centred in the 36-point view. Hits count within its 10-point radius
    // plus 2, that is 12 points from (18, 18).
    EXPECT_EQ(PinGeometry::headRect(view), QRectF(8, 8, 20, 20));
    EXPECT_TRUE(PinGeometry::hitsHead({18, 18}, view));
    // 6.5 is 11.5 from the centre, so it hits. 5.5 is 12.5 away and misses, and the square's
    // corner (8, 8) is about 14.1 away and misses.
    EXPECT_TRUE(PinGeometry::hitsHead({6.5, 18}, view)); // inside the 2-point margin
    EXPECT_TRUE(PinGeometry::hitsHead({18, 29.9}, view));
    EXPECT_FALSE(PinGeometry::hitsHead({5.5, 18}, view)); // just outside it
    EXPECT_FALSE(PinGeometry::hitsHead({8, 8}, view));    // corner of the square
    EXPECT_FALSE(PinGeometry::hitsHead({1, 1}, view));    // corner of the panel
}

TEST(PinGeometryTest, DragStartsAtThreePoints)
{
    // A drag needs a distance of at least 3: (2, 2) is about 2.83 and does not count, while
    // exactly 3 does.
    EXPECT_FALSE(PinGeometry::isDrag({0, 0}, {2.9, 0}));
    EXPECT_FALSE(PinGeometry::isDrag({0, 0}, {2, 2}));
    EXPECT_TRUE(PinGeometry::isDrag({0, 0}, {3, 0}));
    EXPECT_TRUE(PinGeometry::isDrag({10, 10}, {10, 7}));
}

TEST(PinGeometryTest, PinDiameterFollowsThePictureWithinSixAndTwenty)
{
    struct Case
    {
        double shown;
        double capture;
        double diameter;
    };
    // The diameter is 20 scaled by shown over capture, kept within 6 and 20: 200 of 400 gives 10
    // and 100 of 400 gives 5, raised to 6. A zero or negative capture size gives 8.
    const Case cases[] = {{400, 400, 20}, {200, 400, 10}, {800, 400, 20}, {100, 400, 6},
                          {100, 0, 8},    {100, -5, 8},   {150, 400, 7.5}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(pinDiameter(c.shown, c.capture), c.diameter) << c.shown << " of " << c.capture;
}

TEST(PinGeometryTest, StandalonePinHeadHasRoomForItsShadow)
{
    // The canvas is 1.6 times the head, so 22.4 for 14, and the head sits (22.4 − 14) / 2 = 4.2 in
    // from each side.
    EXPECT_DOUBLE_EQ(PinGeometry::canvasSide(14), 22.4);
    const QRectF head = PinGeometry::headRectInCanvas(14);
    EXPECT_NEAR(head.x(), 4.2, 1e-9);
    EXPECT_NEAR(head.y(), 4.2, 1e-9);
    EXPECT_EQ(head.size(), QSizeF(14, 14));
}

TEST(DropMenuGeometryTest, ThreeRowsUnderATwentyPointPin)
{
    // The arguments are title width 30, 3 items and pin diameter 20. The rows are 21 high and
    // inset 4 inside the card, so the card is 3 × 21 + 8 = 71 high and the rows 74 − 8 = 66 wide.
    // The card is centred at x = (94 − 74) / 2 = 10.
    const DropMenuLayout layout = DropMenuLayout::compute(30, 3, 20);
    EXPECT_EQ(layout.cardWidth, 74);
    EXPECT_EQ(layout.width, 94);
    EXPECT_EQ(layout.height, 111);
    EXPECT_EQ(layout.cardRect, QRectF(10, 29.5, 74, 71));
    ASSERT_EQ(layout.rows.size(), 3);
    EXPECT_EQ(layout.rows[0], QRectF(14, 33.5, 66, 21));
    EXPECT_EQ(layout.rows[1], QRectF(14, 54.5, 66, 21));
    EXPECT_EQ(layout.rows[2], QRectF(14, 75.5, 66, 21));
    EXPECT_EQ(layout.pinRect, QRectF(37, 2, 20, 20));
    EXPECT_EQ(layout.pinCentre, QPointF(47, 12));
    // The pin centre lands on the anchor. x is 500 − 47 = 453, and with y counting up the menu's
    // top is at 400 + 12 = 412, so the origin is 412 − 111 = 301.
    const QPointF origin = layout.desktopOrigin({500, 400});
    EXPECT_EQ(origin, QPointF(453, 301));
    EXPECT_EQ(origin.y() + layout.height, 412); // the top edge
}

TEST(DropMenuGeometryTest, SizesForShortLongAndEmptyMenus)
{
    struct Case
    {
        double titleWidth;
        int items;
        double d;
        double cardWidth;
        double width;
        double height;
    };
    const Case cases[] = {
        // A single short item still gets a card 2.6 d wide plus the shadow room.
        {5, 1, 20, 49, 72, 69},
        {100.2, 2, 20, 145, 165, 90},
        // No items: an 84-point card.
        {0, 0, 20, 84, 104, 48},
        {30, 3, 12, 74, 94, 100},
    };
    for (const Case &c : cases) {
        // Every case pins the card width, the overall width and the height, and the row count
        // always equals the item count, zero included.
        const DropMenuLayout layout = DropMenuLayout::compute(c.titleWidth, c.items, c.d);
        EXPECT_EQ(layout.cardWidth, c.cardWidth) << c.titleWidth;
        EXPECT_EQ(layout.width, c.width) << c.titleWidth;
        EXPECT_EQ(layout.height, c.height) << c.titleWidth;
        EXPECT_EQ(layout.rows.size(), c.items);
    }
}

TEST(DropMenuGeometryTest, MenuIsMovedOntoItsScreen)
{
    // 94 x 111 points, the pin centre 12 points below the menu's top.
    const DropMenuLayout layout = DropMenuLayout::compute(30, 3, 20);
    const QRectF left(0, 0, 1280, 800);
    const QRectF right(1280, 0, 1280, 800);
    struct Case
    {
        const char *name;
        QPointF anchor;
        QRectF screen;
        QPointF origin;
    };
    // Near the bottom, 50 + 12 − 111 = −49 is raised to the screen's 0. Near the right edge, 1270
    // − 47 = 1223 would overrun 1280, so it becomes 1280 − 94 = 1186. With no screen, −49 is kept.
    const Case cases[] = {
        {"room below", {500, 400}, left, {453, 301}},
        {"near the bottom", {500, 50}, left, {453, 0}},
        {"on the bottom edge", {500, 0}, left, {453, 0}},
        {"near the right edge", {1270, 400}, left, {1186, 301}},
        {"near the left edge", {10, 400}, left, {0, 301}},
        {"bottom left of the second screen", {1290, 30}, right, {1280, 0}},
        {"no known screen", {500, 50}, QRectF(), {453, -49}},
        // Taller than the screen: the top row stays.
        {"screen too low", {500, 40}, QRectF(0, 0, 1280, 50), {453, -61}},
    };
    for (const Case &c : cases) {
        const QPointF origin = layout.desktopOrigin(c.anchor, c.screen);
        EXPECT_EQ(origin, c.origin) << c.name << ": " << origin.x() << "," << origin.y();
    }
}

TEST(DropMenuGeometryTest, RowAtFindsRowsButNotMarginsNeckOrPin)
{
    const DropMenuLayout layout = DropMenuLayout::compute(30, 3, 20);
    // Row 0 spans x 14 to 80 and y 33.5 to 54.5. Points in the card's 4-point margin, on the pin,
    // in the neck, or below the last row at 96.5 give −1.
    EXPECT_EQ(layout.rowAt({20, 40}), 0);
    EXPECT_EQ(layout.rowAt({79, 60}), 1);
    EXPECT_EQ(layout.rowAt({47, 96}), 2);
    EXPECT_EQ(layout.rowAt({12, 40}), -1); // card margin
    EXPECT_EQ(layout.rowAt({47, 12}), -1); // pin
    EXPECT_EQ(layout.rowAt({47, 25}), -1); // neck
    EXPECT_EQ(layout.rowAt({47, 98}), -1); // bottom margin
}

TEST(ToastGeometryTest, PillIsCentredOnItsCapture)
{
    const QSizeF size = ToastGeometry::toastSize(40);
    EXPECT_EQ(size, QSizeF(76, 28));
    // The pill is centred on the capture's centre (300, 200), so 300 − 38 = 262 and 200 − 14 =
    // 186. For a 21-point capture, 10.5 − 38 gives −27.5.
    EXPECT_EQ(ToastGeometry::toastFrame({100, 100, 400, 200}, size), QRectF(262, 186, 76, 28));
    // Over a capture smaller than the pill it still centres (unrounded).
    EXPECT_EQ(ToastGeometry::toastFrame({0, 0, 21, 21}, size), QRectF(-27.5, -3.5, 76, 28));
}

TEST(FloatingCaptureGeometryTest, PressMustTravelMoreThanFourPoints)
{
    // The travel must be strictly more than 4. Exactly 4 in either axis is not a drag, while (3,
    // 3) at about 4.24 is.
    EXPECT_FALSE(FloatingCaptureGeometry::isDrag({0, 0}, {4, 0}));
    EXPECT_FALSE(FloatingCaptureGeometry::isDrag({0, 0}, {0, -4}));
    EXPECT_TRUE(FloatingCaptureGeometry::isDrag({0, 0}, {4.01, 0}));
    EXPECT_TRUE(FloatingCaptureGeometry::isDrag({0, 0}, {3, 3}));
}

TEST(FloatingCaptureGeometryTest, ScrollFadesBetweenATenthAndFull)
{
    double opacity = 1.0;
    // Each unit of scroll moves the opacity by 0.02, so 45 steps take 1.0 to 0.1. It never drops
    // below 0.1. Scrolling back by 10 turns 0.5 into 0.7, and 0.99 + 0.06 is capped at 1.0.
    for (int i = 0; i < 45; ++i)
        opacity = FloatingCaptureGeometry::scrolledOpacity(opacity, 1);
    EXPECT_NEAR(opacity, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(FloatingCaptureGeometry::scrolledOpacity(opacity, 1), 0.1);
    EXPECT_DOUBLE_EQ(FloatingCaptureGeometry::scrolledOpacity(0.5, -10), 0.7);
    EXPECT_DOUBLE_EQ(FloatingCaptureGeometry::scrolledOpacity(0.99, -3), 1.0);
}

TEST(FloatingCaptureGeometryTest, ResizeKeepsTheAspectRatioAndTheMinimum)
{
    using FloatingCaptureGeometry::LeadingSide;
    struct Case
    {
        QSizeF proposed;
        LeadingSide leading;
        QSizeF expected;
    };
    const QSizeF aspect(300, 150);
    // The aspect is 2:1. Larger follows whichever side grew more relative to it: 600 is 2 times
    // 300 against 160 being 1.07 times 150, so the width leads. For 310 × 250, the height's 1.67
    // beats 1.03, so the height leads. A height of 20 is raised to 48, which gives a width of 96.
    const Case cases[] = {
        {{400, 150}, LeadingSide::Width, {400, 200}},
        {{300, 100}, LeadingSide::Height, {200, 100}},
        {{600, 160}, LeadingSide::Larger, {600, 300}},
        {{310, 250}, LeadingSide::Larger, {500, 250}},
        // Never below 48 on either side, the ratio kept.
        {{40, 20}, LeadingSide::Width, {96, 48}},
        {{10, 10}, LeadingSide::Larger, {96, 48}},
    };
    for (const Case &c : cases) {
        const QSizeF size = FloatingCaptureGeometry::aspectLockedSize(c.proposed, aspect, c.leading);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-9) << c.proposed.width() << "x" << c.proposed.height();
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-9) << c.proposed.width() << "x" << c.proposed.height();
    }
    // A tall capture keeps its width at 48 at least too.
    const QSizeF tall = FloatingCaptureGeometry::aspectLockedSize({10, 10}, {50, 200}, LeadingSide::Larger);
    // For a 1:4 capture the width is the smaller side, so it is held at 48 and the height becomes
    // 192.
    EXPECT_EQ(tall, QSizeF(48, 192));
}

TEST(FloatingCaptureGeometryTest, SaveOffersTheCaptureDateAndOnlyPng)
{
    const QDateTime taken(QDate(2025, 3, 9), QTime(14, 5, 33), QTimeZone::systemTimeZone());
    EXPECT_EQ(FloatingCaptureGeometry::defaultSaveFileName(taken),
              QStringLiteral("Tacklet 2025-03-09 at 14-05-33.png"));
    // ".png" is added only when the file name has no extension, and case and other extensions are
    // kept. A dot in a directory name such as v1.2 does not count.
    EXPECT_EQ(FloatingCaptureGeometry::pngPath(QStringLiteral("/tmp/a")), QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(FloatingCaptureGeometry::pngPath(QStringLiteral("/tmp/a.PNG")), QStringLiteral("/tmp/a.PNG"));
    EXPECT_EQ(FloatingCaptureGeometry::pngPath(QStringLiteral("/tmp/a.jpg")), QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(FloatingCaptureGeometry::pngPath(QStringLiteral("/tmp/v1.2/a")), QStringLiteral("/tmp/v1.2/a.png"));
}
