// The pin head and the drop menu drawn into images: key pixels of each part.
#include "pins/DropMenuView.h"
#include "pins/PinHead.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage whiteCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

bool isReddish(QColor c)
{
    return c.red() > 150 && c.green() < 120 && c.blue() < 120;
}

QList<DropMenuItem> captureItems()
{
    return {{QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), {}},
            {QStringLiteral("Save…"), QStringLiteral("square.and.arrow.down"), {}},
            {QStringLiteral("Close"), QStringLiteral("xmark"), {}}};
}

} // namespace

TEST(PinDrawingTest, PinHeadHasShadowGradientAndHighlight)
{
    QImage image = whiteCanvas(40, 40);
    {
        QPainter painter(&image);
        drawPinHead(painter, QRectF(10, 10, 20, 20));
    }
    const QColor centre = image.pixelColor(20, 20);
    EXPECT_TRUE(isReddish(centre)) << centre.name().toStdString();
    // The highlight disc: 2.6 points around (16.8, 16.8), nearly white.
    const QColor highlight = image.pixelColor(16, 16);
    EXPECT_GT(highlight.green(), 180) << highlight.name().toStdString();
    EXPECT_GT(highlight.red(), 240);
    // The gradient is lightest toward the upper left, darkest lower right.
    const QColor upperLeft = image.pixelColor(13, 20);
    const QColor lowerRight = image.pixelColor(27, 24);
    EXPECT_TRUE(isReddish(upperLeft) && isReddish(lowerRight));
    EXPECT_GT(upperLeft.red(), lowerRight.red() + 10);
    EXPECT_GT(upperLeft.green(), lowerRight.green() + 15);
    // The shadow falls below and to the right, not above.
    const QColor below = image.pixelColor(21, 31);
    EXPECT_LT(below.red(), 235) << below.name().toStdString();
    EXPECT_NEAR(below.red(), below.green(), 12); // grey, not red
    const QColor above = image.pixelColor(20, 8);
    EXPECT_GT(above.red(), 248) << above.name().toStdString();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

TEST(PinDrawingTest, PinHeadWidgetCentresTheHeadWithRoomForTheShadow)
{
    PinHead head(14);
    EXPECT_EQ(head.size(), QSize(23, 23));
    QImage image = whiteCanvas(23, 23);
    head.render(&image);
    EXPECT_TRUE(isReddish(image.pixelColor(12, 13)));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
}

TEST(PinDrawingTest, DropMenuDrawsCardNeckRowsAndPin)
{
    DropMenuView view(captureItems(), 20);
    const DropMenuLayout &layout = view.menuLayout();
    EXPECT_EQ(view.size(), QSize(int(layout.width), int(layout.height)));
    QImage plain = whiteCanvas(view.width(), view.height());
    view.render(&plain);

    // Card margin: black at 85 % over white.
    const QRectF card = layout.cardRect;
    const QColor margin = plain.pixelColor(int(card.x() + 2), int(card.center().y()));
    EXPECT_LT(margin.red(), 60) << margin.name().toStdString();
    EXPECT_GT(margin.red(), 25);
    // The neck joins the pin to the card.
    const QColor neck = plain.pixelColor(int(layout.width / 2), int(card.y() - 3));
    EXPECT_LT(neck.red(), 60) << neck.name().toStdString();
    // The pin head copy over the real one.
    EXPECT_TRUE(isReddish(plain.pixelColor(int(layout.pinCentre.x()) + 2, int(layout.pinCentre.y()) + 2)));
    // Far corners stay untouched; the shadow falls below the card.
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::white));
    const QColor shadow = plain.pixelColor(int(card.center().x()), int(card.bottom() + 3));
    EXPECT_LT(shadow.red(), 250) << shadow.name().toStdString();
    EXPECT_GT(shadow.red(), 150);

    // White title text in the first row.
    const QRectF row0 = layout.rows[0];
    int whitish = 0;
    for (int y = int(row0.top()); y < int(row0.bottom()); ++y) {
        for (int x = int(row0.left() + 24); x < int(row0.right()); ++x)
            whitish += plain.pixelColor(x, y).red() > 180 ? 1 : 0;
    }
    EXPECT_GT(whitish, 5);

    // The highlighted row is lighter at a spot without text.
    view.setHovered(1);
    QImage hovered = whiteCanvas(view.width(), view.height());
    view.render(&hovered);
    const QPoint spot(int(layout.rows[1].right() - 3), int(layout.rows[1].center().y()));
    EXPECT_GT(hovered.pixelColor(spot).red(), plain.pixelColor(spot).red() + 20);
    const QPoint otherRow(int(layout.rows[0].right() - 3), int(layout.rows[0].center().y()));
    EXPECT_EQ(hovered.pixelColor(otherRow), plain.pixelColor(otherRow));
}

TEST(PinDrawingTest, RowsCarryIdentifiersAndLabels)
{
    DropMenuView view(captureItems(), 20);
    for (const char *name : {"Copy", "Save", "Close"}) {
        auto *row = view.findChild<QWidget *>(QStringLiteral("pin.menu.") + QLatin1String(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->accessibleName().startsWith(QLatin1String(name)));
    }
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("pin.menu.Save"))->accessibleName(), QStringLiteral("Save…"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Pin menu"));
}
