/*
 * Tests WindowPlacement::place, which decides where a window opens. A hidden window is centred on
 * the free area of the screen under the pointer and shrunk to fit; its minimum size is lowered
 * when the area is smaller. A visible window stays as it is. Each Request carries, in order:
 * whether the window is visible, its current frame, the size to reset to, the minimum, the frame
 * margins, the pointer, the screens and the primary screen's index. Each Screen pairs its full
 * geometry with its free area.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using WindowPlacement::Request;
using WindowPlacement::Screen;

// Two monitors side by side; the left one has a 30-point panel at its top.
const QList<Screen> twoScreens = {
    {QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
    {QRect(1280, 0, 640, 400), QRect(1280, 0, 640, 400)},
};

TEST(WindowPlacement, CentresOnTheScreenUnderThePointerAndShrinksToFit)
{
    struct Case
    {
        const char *name;
        Request request;
        QRect content;
        QSize minimum;
    };
    // main is the size a fresh window is reset to; an empty size, as in the user-sized cases,
    // keeps the current frame's size.
    const QSize main(820, 560);
    const QSize minimum(680, 440);
    // In the first case the free area is 1280 x 770 from y 30, so the 820 x 560 window sits at x
    // (1280 - 820) / 2 = 230 and y 30 + (770 - 560) / 2 = 30 + 105.
    const Case cases[] = {
        {"fresh window on the left screen, panel excluded",
         {false, QRect(0, 0, 500, 300), main, minimum, {}, QPoint(100, 100), twoScreens, 0},
         QRect(230, 30 + 105, 820, 560),
         minimum},
        {"the pointer on the right screen, smaller than the window and its minimum",
         {false, QRect(0, 0, 820, 560), main, minimum, {}, QPoint(1500, 10), twoScreens, 0},
         QRect(1280, 0, 640, 400),
         QSize(640, 400)},
        {"an 800 x 500 free area is filled",
         {false,
          QRect(0, 0, 820, 560),
          main,
          minimum,
          {},
          QPoint(5, 5),
          {{QRect(0, 0, 800, 540), QRect(0, 40, 800, 500)}},
          0},
         QRect(0, 40, 800, 500),
         minimum},
        {"sized by the user: the current size stays",
         {false, QRect(50, 50, 900, 600), QSize(), minimum, {}, QPoint(100, 100), twoScreens, 0},
         QRect(190, 30 + 85, 900, 600),
         minimum},
        {"sized by the user larger than the screen: shrunk",
         {false, QRect(50, 50, 1500, 900), QSize(), minimum, {}, QPoint(100, 100), twoScreens, 0},
         QRect(0, 30, 1280, 770),
         minimum},
        {"decorations count: the frame is centred and fits",
         {false, QRect(0, 0, 820, 560), main, minimum, QMargins(1, 20, 1, 4), QPoint(100, 100), twoScreens, 0},
         QRect(229 + 1, 30 + 93 + 20, 820, 560),
         minimum},
        {"pointer outside every screen: the primary one",
         {false, QRect(0, 0, 820, 560), main, minimum, {}, QPoint(-50, 2000), twoScreens, 1},
         QRect(1280, 0, 640, 400),
         QSize(640, 400)},
        {"no screen at all: the frame stays, at the reset size",
         {false, QRect(10, 20, 700, 500), main, minimum, {}, QPoint(0, 0), {}, -1},
         QRect(10, 20, 820, 560),
         minimum},
        {"a visible window neither moves nor resizes",
         {true, QRect(400, 300, 700, 450), main, minimum, {}, QPoint(1500, 10), twoScreens, 0},
         QRect(400, 300, 700, 450),
         minimum},
    };
    // With margins of 1, 20, 1 and 4, the 822 x 584 frame is centred at x 229 and y 30 + 93, and
    // the content sits inside it at 229 + 1 and 30 + 93 + 20. When the area is smaller than the
    // minimum, as on the 640 x 400 screen, the window fills the area and the minimum drops to its
    // size.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement::Placement placement = WindowPlacement::place(c.request);
        EXPECT_EQ(placement.content, c.content);
        EXPECT_EQ(placement.minimumSize, c.minimum);
    }
}

TEST(WindowPlacement, ScreenUnderPointerTakesTheFirstInListOrder)
{
    // The two screens overlap from x 500 to 1000, so a point there belongs to the first screen in
    // the list.
    const QList<Screen> overlapping = {{QRect(0, 0, 1000, 800), {}}, {QRect(500, 0, 1000, 800), {}}};
    EXPECT_EQ(WindowPlacement::screenUnderPointer(overlapping, QPoint(700, 10), 1), 0);
    EXPECT_EQ(WindowPlacement::screenUnderPointer(overlapping, QPoint(1200, 10), 0), 1);
    // A point on no screen falls back to the given primary index, which may itself be -1.
    EXPECT_EQ(WindowPlacement::screenUnderPointer(overlapping, QPoint(5000, 10), 1), 1);
    EXPECT_EQ(WindowPlacement::screenUnderPointer(overlapping, QPoint(5000, 10), -1), -1);
}

} // namespace
