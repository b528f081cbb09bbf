/*
 * Computes a window's content rectangle and minimum size. A visible window is left as it is. A
 * hidden one goes on the screen under the pointer, or else the primary screen, shrunk so the
 * framed window fits that screen's available area, and centred there.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

int screenUnderPointer(const QList<Screen> &screens, const QPoint &pointer, int primaryScreen)
{
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).frame.contains(pointer))
            return i;
    }
    return primaryScreen >= 0 && primaryScreen < screens.size() ? primaryScreen : -1;
}

Placement place(const Request &request)
{
    const QSize size = request.resetSize.isValid() ? request.resetSize : request.content.size();
    if (request.visible)
        return {request.content, request.minimumSize};

    const int index = screenUnderPointer(request.screens, request.pointer, request.primaryScreen);
    // With no usable screen, the window keeps its position and takes the wanted size unfitted,
    // with its own minimum.
    if (index < 0)
        return {QRect(request.content.topLeft(), size), request.minimumSize};

    // The whole frame, decorations included, has to fit the free area.
    const QRect area = request.screens.at(index).available;
    const QMargins &margins = request.frameMargins;
    // max(1, …) keeps the room positive even when the margins exceed the area.
    const int widthRoom = std::max(1, area.width() - margins.left() - margins.right());
    const int heightRoom = std::max(1, area.height() - margins.top() - margins.bottom());
    const QSize fitted(std::min(size.width(), widthRoom), std::min(size.height(), heightRoom));
    const QSize minimum(std::min(request.minimumSize.width(), widthRoom),
                        std::min(request.minimumSize.height(), heightRoom));

    const QSize outer = fitted.grownBy(margins);
    // Example: area 0,0 1920x1050, margins {4,32,4,4}, fitted 820x560 gives outer 828x596 at
    // (546,227), so the content goes at (550,259).
    const QPoint outerTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    return {QRect(outerTopLeft + QPoint(margins.left(), margins.top()), fitted), minimum};
}

} // namespace WindowPlacement
