#pragma once

#include <QDateTime>
#include <QRectF>
#include <QUuid>

// The record of one stored capture. The rectangle is in desktop points
// (origin at the bottom-left of the primary screen, y up).
struct CaptureItem
{
    QUuid id;
    QDateTime date;
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;

    QRectF desktopRect() const { return {originX, originY, width, height}; }

    friend bool operator==(const CaptureItem &, const CaptureItem &) = default;
};
