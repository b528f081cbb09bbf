/*
 * Checks the grid's pure rules with tables of inputs and expected results: the count line and
 * empty-state texts, the file names used for Save and for dragging, the pin's diameter, square,
 * hit area and carry gesture, the column layout, picture rectangles and drag scale, and how one
 * list of captures turns into another. Nothing here touches files or a display. The records helper
 * builds captures in memory, with ids and dates taken from small numbers, so the list cases can
 * name captures by number.
 */
#include "library/LibraryGridRules.h"

#include <gtest/gtest.h>

namespace {

using namespace LibraryGridRules;

TEST(LibraryGridRules, CountLineAndEmptyStateTexts)
{
    struct Case
    {
        qsizetype count;
        LibraryPlace place;
        const char *expected;
    };
    // One capture takes the singular, zero and larger counts take the plural, and the place picks
    // the phrase after the dot.
    const Case cases[] = {
        {1, LibraryPlace::ThisComputer, "1 capture · on this computer"},
        {1, LibraryPlace::SyncedFolder, "1 capture · in your synced folder, on all your computers"},
        {2, LibraryPlace::ThisComputer, "2 captures · on this computer"},
        {0, LibraryPlace::SyncedFolder, "0 captures · in your synced folder, on all your computers"},
        {10000, LibraryPlace::ThisComputer, "10000 captures · on this computer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countLine(c.count, c.place), QString::fromUtf8(c.expected)) << c.count;

    EXPECT_EQ(emptyTitle, QStringLiteral("No captures yet"));
    EXPECT_EQ(emptyDescription(std::nullopt),
              QStringLiteral("Click Capture and drag over the part of the screen you want to keep in sight."));
    // An empty shortcut string reads the same as having no shortcut at all.
    EXPECT_EQ(emptyDescription(QStringLiteral("")), emptyDescription(std::nullopt));
    EXPECT_EQ(
        emptyDescription(QStringLiteral("Ctrl+Shift+2")),
        QStringLiteral(
            "Press Ctrl+Shift+2, or click Capture, and drag over the part of the screen you want to keep in sight."));
}

TEST(LibraryGridRules, SaveAndDragNamesUseLocalTimeWithTheirOwnSeparators)
{
    // The 730 milliseconds are dropped from both names.
    const QDateTime local(QDate(2025, 3, 7), QTime(14, 5, 9, 730), Qt::LocalTime);
    // Records carry UTC; the names show the user's own clock.
    const QDateTime utc = local.toUTC();
    // Save names put hyphens between hour, minute and second, drag names put dots; the date keeps
    // its hyphens in both.
    EXPECT_EQ(saveFileName(utc), QStringLiteral("Tacklet 2025-03-07 at 14-05-09.png"));
    EXPECT_EQ(dragFileName(utc), QStringLiteral("Tacklet 2025-03-07 at 14.05.09.png"));
    // A local-time value given directly gives the same clock digits, with midnight as 00.00.00.
    EXPECT_EQ(dragFileName(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0), Qt::LocalTime)),
              QStringLiteral("Tacklet 2024-12-31 at 00.00.00.png"));
    EXPECT_TRUE(accessibleLabel(utc, QLocale(QLocale::English, QLocale::UnitedStates))
                    .startsWith(QStringLiteral("Capture from 3/7/25")));
}

TEST(LibraryGridRules, PinDiameterInCells)
{
    struct Case
    {
        double shownWidth;
        double captureWidth;
        double diameter;
    };
    // The cases fit 20 × shownWidth / captureWidth kept between 6 and 20: 188 of 376 gives 10, 200
    // of 100 gives 40 and is capped; a capture width of zero or below gives 8.
    const Case cases[] = {
        {200, 1000, 6}, // 4 raised to 6
        {200, 100, 20}, // 40 capped at 20
        {200, 0, 8},    // no width recorded
        {200, -5, 8},   //
        {400, 400, 20}, // full size
        {200, 400, 10}, // half size
        {188, 1880, 6}, //
        {188, 376, 10}, //
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(thumbnailPinDiameter(c.shownWidth, c.captureWidth), c.diameter)
            << c.shownWidth << " of " << c.captureWidth;

    // The pin's square is d + 8 wide, centred on the middle of the picture's
    // top edge; it takes presses within the head grown by 3 points.
    const QRectF picture(10, 30, 200, 100);
    // The middle of the top edge is (110, 30) and the square is 10 + 8 = 18 wide, so it starts 9
    // to the left and 9 above: (101, 21).
    const QRectF pin = thumbnailPinRect(picture, 10);
    EXPECT_EQ(pin, QRectF(101, 21, 18, 18));
    // The hit area is a circle of radius 10/2 + 3 = 8 around (110, 30): (118, 30) is exactly 8
    // away and hits, 118.5 misses, and the square's far corner, about 12 away, misses though it
    // lies inside the square.
    EXPECT_TRUE(hitsThumbnailPin(pin, 10, QPointF(110, 30)));
    EXPECT_TRUE(hitsThumbnailPin(pin, 10, QPointF(118, 30)));
    EXPECT_FALSE(hitsThumbnailPin(pin, 10, QPointF(118.5, 30)));
    EXPECT_FALSE(hitsThumbnailPin(pin, 10, pin.bottomRight() - QPointF(0.5, 0.5)));
}

TEST(LibraryGridRules, PinGesturesCarryFromFourPointsAndHangTheCaptureFromThePointer)
{
    // The cases fit a straight-line distance of at least 4: (102.8, 102.8) is about 3.96 away and
    // stays a press, while (97, 97) is about 4.24 away and carries.
    EXPECT_FALSE(isPinCarry(QPointF(100, 100), QPointF(103.9, 100)));
    EXPECT_FALSE(isPinCarry(QPointF(100, 100), QPointF(102.8, 102.8)));
    EXPECT_TRUE(isPinCarry(QPointF(100, 100), QPointF(104, 100)));
    EXPECT_TRUE(isPinCarry(QPointF(100, 100), QPointF(97, 97)));
    // The window's top edge sits at the pointer, with the pointer centred across its width: 500 −
    // 200/2 = 400, and 500.5 − 101/2 = 450 with 300.4 going to 300.
    EXPECT_EQ(carriedWindowPosition(QPointF(500, 300), QSize(200, 100)), QPoint(400, 300));
    EXPECT_EQ(carriedWindowPosition(QPointF(500.5, 300.4), QSize(101, 100)), QPoint(450, 300));
}

TEST(LibraryGridRules, GridColumnsAreAtLeast150WideAndShareTheWidth)
{
    struct Case
    {
        int width;
        int columns;
        int boxWidth;
    };
    // The cases fit columns = width / 162 rounded down (at least one), each cell width / columns
    // wide and each box 12 less: 800 gives 4 cells of 200 with boxes of 188, and 1600 gives 9
    // cells of 177 with boxes of 165.
    const Case cases[] = {
        {100, 1, 88}, {161, 1, 149}, {162, 1, 150}, {323, 1, 311}, {324, 2, 150}, {800, 4, 188}, {1600, 9, 165},
    };
    for (const Case &c : cases) {
        const GridMetrics metrics = gridMetrics(c.width);
        EXPECT_EQ(metrics.columns, c.columns) << c.width;
        EXPECT_EQ(metrics.boxInCell.width(), c.boxWidth) << c.width;
        EXPECT_LE(metrics.columns * metrics.cellSize.width(), c.width) << c.width;
        // 12 points between neighbouring boxes, room for the pin above each.
        EXPECT_EQ(metrics.cellSize.width() - metrics.boxInCell.width(), columnSpacing);
        EXPECT_EQ(metrics.boxInCell.top(), pinRoom);
        EXPECT_EQ(metrics.cellSize.height(), metrics.boxInCell.bottom() + 1);
    }
}

TEST(LibraryGridRules, PicturesFitTheirBoxWithTheRecordedAspect)
{
    const QRectF box(0, 0, 200, 150);
    // 400×100 fitted to 200×150 is 200×50, centred with (150 − 50)/2 = 50 above it; 100×300
    // becomes 50×150 with 75 to its left.
    EXPECT_EQ(pictureRect(box, 400, 100, Picture::Thumbnail), QRectF(0, 50, 200, 50));
    EXPECT_EQ(pictureRect(box, 100, 300, Picture::Thumbnail), QRectF(75, 0, 50, 150));
    // A zero capture width gives the whole box.
    EXPECT_EQ(pictureRect(box, 0, 100, Picture::Thumbnail), box);
    // A placeholder is never lower than 50 points (within its box).
    EXPECT_EQ(pictureRect(box, 1000, 50, Picture::Placeholder), QRectF(0, 50, 200, 50));
    EXPECT_EQ(pictureRect(QRectF(0, 0, 200, 40), 1000, 50, Picture::Placeholder), QRectF(0, 0, 200, 40));

    // The cases step by halves: 340×120 is halved once, 170×480 twice, and 100×60 or an empty size
    // stays at full scale.
    EXPECT_DOUBLE_EQ(dragPictureScale(QSizeF(340, 120)), 0.5);
    EXPECT_DOUBLE_EQ(dragPictureScale(QSizeF(170, 480)), 0.25);
    EXPECT_DOUBLE_EQ(dragPictureScale(QSizeF(100, 60)), 1.0);
    EXPECT_DOUBLE_EQ(dragPictureScale(QSizeF(0, 0)), 1.0);
}

// Each number gives an id made from it and a date that many seconds before 1700000000, so smaller
// numbers are newer and equal numbers share an id.
QList<CaptureItem> records(const QList<int> &numbers)
{
    QList<CaptureItem> list;
    for (int n : numbers) {
        CaptureItem item;
        item.id = QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        item.date = QDateTime::fromSecsSinceEpoch(1700000000 - n, Qt::UTC);
        item.width = 100;
        item.height = 50;
        list.append(item);
    }
    return list;
}

TEST(LibraryGridRules, ListChangesBecomeRowInsertionsAndRemovalsWhenOrderIsKept)
{
    using Kind = ListChange::Kind;
    struct Case
    {
        const char *name;
        QList<int> before;
        QList<int> after;
        Kind kind;
        QList<qsizetype> removed;
        QList<qsizetype> inserted;
    };
    // In "arrived and left", before-positions 1 and 3 (captures 2 and 4) are removed and
    // after-positions 1 and 3 (7 and 8) are inserted; a changed order or repeated ids give a reset
    // instead.
    const Case cases[] = {
        {"same", {1, 2, 3}, {1, 2, 3}, Kind::None, {}, {}},
        {"new capture at the front", {1, 2, 3}, {9, 1, 2, 3}, Kind::Patch, {}, {0}},
        {"deleted in the middle", {1, 2, 3}, {1, 3}, Kind::Patch, {1}, {}},
        {"arrived and left", {1, 2, 3, 4}, {1, 7, 3, 8}, Kind::Patch, {1, 3}, {1, 3}},
        {"reordered", {1, 2, 3}, {2, 1, 3}, Kind::Reset, {}, {}},
        {"duplicate ids", {1, 2}, {1, 1, 2}, Kind::Reset, {}, {}},
        {"first load", {}, QList<int>(200, 0), Kind::Reset, {}, {}},
    };
    for (const Case &c : cases) {
        QList<CaptureItem> after = records(c.after);
        // The 200 first-load records all share id 0, so they get fresh ids here, and the expected
        // reset comes from loading into an empty list rather than from duplicates.
        if (QByteArray(c.name) == "first load")
            for (int i = 0; i < after.size(); ++i)
                after[i].id = QUuid::createUuid();
        const ListChange change = listChange(records(c.before), after);
        EXPECT_EQ(change.kind, c.kind) << c.name;
        EXPECT_EQ(change.removed, c.removed) << c.name;
        EXPECT_EQ(change.inserted, c.inserted) << c.name;
    }
    // A record rewritten in place (same id) is a changed row.
    QList<CaptureItem> before = records({1, 2});
    QList<CaptureItem> after = before;
    // Only the width differs between the two lists, and row 1 is reported as changed.
    after[1].width = 640;
    const ListChange change = listChange(before, after);
    EXPECT_EQ(change.kind, Kind::Patch);
    EXPECT_EQ(change.changed, QList<qsizetype>({1}));
}

} // namespace
