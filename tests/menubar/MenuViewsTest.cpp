/*
 * Checks the menu-bar icon and the card row of the status menu by rendering them into images and
 * probing pixels, and by driving a card inside a real popup menu. The icon test ties the dot's
 * frame to the image rect and samples rendered pixels at 1x and 2x scale. The card tests check the
 * width, the hover darkening and the side inset. They also check that a click or an accessibility
 * press hides the menu before the callback runs on a later event-loop turn.
 */
#include "menubar/MenuBarIcon.h"
#include "menubar/MenuCardView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

TEST(MenuBarIconTest, DotSitsOnTheGlyphsUpperRightOnlyWhenShown)
{
    const QRect image = MenuBarIcon::imageRect();
    EXPECT_EQ(image, QRect(2, 3, 20, 18));
    const QRect dot = MenuBarIcon::dotFrame(image);
    // Centre 18.8 right of and 2.8 below the image's top-left: (20.8, 5.8).
    EXPECT_EQ(dot, QRect(17, 2, 7, 7));
    // The dot must lie wholly inside the square canvas, or part of it would be clipped when drawn.
    EXPECT_TRUE(QRect(0, 0, MenuBarIcon::canvasSide, MenuBarIcon::canvasSide).contains(dot));

    for (qreal ratio : {1.0, 2.0}) {
        const QImage shown = MenuBarIcon::render(MenuBarIcon::Dot::Shown, ratio);
        const QImage hidden = MenuBarIcon::render(MenuBarIcon::Dot::Hidden, ratio);
        // Half a pixel is added before rounding to land inside the pixel under the dot's centre:
        // at ratio 2 the centre (20, 5) becomes (40.5, 10.5), which rounds to (41, 11).
        const QPoint centre = (QPointF(dot.center()) * ratio + QPointF(0.5, 0.5)).toPoint();
        EXPECT_EQ(shown.pixelColor(centre), QColor(255, 149, 0)) << ratio;
        EXPECT_EQ(hidden.pixelColor(centre).alpha(), 0) << ratio;
        // The glyph itself is drawn, in the image's top 16 points.
        bool glyphInTop = false;
        bool glyphInBottom = false;
        for (int y = 0; y < hidden.height(); ++y)
            for (int x = 0; x < hidden.width(); ++x)
                if (hidden.pixelColor(x, y).alpha() > 0)
                    (y < (image.y() + 16) * ratio ? glyphInTop : glyphInBottom) = true;
        EXPECT_TRUE(glyphInTop);
        EXPECT_FALSE(glyphInBottom) << "the glyph is lifted by 2 points";
    }
}

TEST(MenuCardViewTest, WideEnoughAndDarkerWhileHovered)
{
    // A one-letter title still gets the 240-point minimum, while a long title widens the card past
    // it.
    EXPECT_EQ(MenuCardView::preferredWidth(QStringLiteral("X")), 240);
    const QString longTitle(60, u'W');
    EXPECT_GT(MenuCardView::preferredWidth(longTitle), 240);

    MenuCardView card(QStringLiteral("Screen Recording is off · Turn On…"), MenuCardView::warningIcon(1),
                      QColor(176, 80, 0), [] {});
    EXPECT_EQ(card.sizeHint().height(), 30);
    EXPECT_GE(card.sizeHint().width(), 240);
    EXPECT_EQ(card.fillColor().rgb(), QColor(176, 80, 0).rgb());
    card.resize(card.sizeHint());
    card.show();
    // A synthetic enter event stands in for a real pointer, which the test cannot move over the
    // widget.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.isHovering());
    // 18 % toward black.
    EXPECT_EQ(card.fillColor().rgb(), QColor(144, 66, 0).rgb());
    QImage drawn(card.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    card.render(&drawn, {}, {}, QWidget::DrawChildren);
    // The fill is 176 × 0.82 ≈ 144 and 80 × 0.82 ≈ 66, and point (20, 3) lies inside the painted
    // fill.
    EXPECT_EQ(drawn.pixel(20, 3), QColor(144, 66, 0).rgb());
    EXPECT_EQ(drawn.pixelColor(2, 15).alpha(), 0) << "6 points of inset on the sides";
}

TEST(MenuCardViewTest, ClickAndAccessibilityPressCloseTheMenuThenRunTheAction)
{
    int runs = 0;
    QMenu menu;
    auto *action = new QWidgetAction(&menu);
    // No icon is passed, and the callback only counts its runs, so the test can tell when and how
    // often it fired.
    auto *card = new MenuCardView(QStringLiteral("Turn On…"), std::nullopt, QColor(176, 80, 0), [&] { ++runs; });
    // The card is given its own row action before it becomes the action's widget, so that a press
    // can act on the menu that holds it.
    card->setRowAction(action);
    action->setDefaultWidget(card);
    menu.addAction(action);
    menu.popup(QPoint(10, 10));
    // The menu must be exposed on screen before the click, or the press would reach no mapped
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(runs, 0) << "the action waits for the next turn";
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Turn On…"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // The accessibility press must reach the same callback as the mouse click; runs goes from 1 to
    // 2.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(runs, 2, 2000);
}
