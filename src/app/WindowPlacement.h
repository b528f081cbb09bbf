#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window goes when it is brought forward: on the screen under the
// pointer, centred in the part of that screen that panels leave free, and
// shrunk to fit there. Pure geometry in Qt's logical coordinates (top-left
// origin), so it can be checked without a display.
namespace WindowPlacement {

struct Screen
{
    QRect frame;
    // The frame without panels and docks.
    QRect available;
};

struct Request
{
    // A visible window stays where it is, at the size it has.
    bool visible = false;
    // The window's content area as it is now.
    QRect content;
    // Set when the window has a size of its own to come back to; the content
    // takes it before fitting. Empty when the current size is kept.
    QSize resetSize;
    QSize minimumSize;
    // The window manager's decorations around the content, when known.
    QMargins frameMargins;
    QPoint pointer;
    QList<Screen> screens;
    // The screen used when none contains the pointer; -1 for none.
    int primaryScreen = 0;
};

struct Placement
{
    // The content area to give the window.
    QRect content;
    // The minimum the window may keep on that screen: its own minimum, lowered
    // where the screen is smaller.
    QSize minimumSize;
};

// The screen whose frame contains the pointer, in list order, else the
// primary one; -1 when there is neither.
int screenUnderPointer(const QList<Screen> &screens, const QPoint &pointer, int primaryScreen);

Placement place(const Request &request);

} // namespace WindowPlacement
