#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

// The record of one stored capture. The rectangle is in desktop points
// (origin at the bottom-left of the primary screen, y up).
//
// On disk (and between machines sharing a library) a record is one compact
// JSON object whose members are written in this order:
//   {"id":"9F1C…-…","date":"2025-03-09T13:05:33Z","originX":120,"originY":80.5,"width":640,"height":480}
// "id" is the upper-case canonical UUID, "date" is UTC with whole seconds and a
// "Z", and whole numbers carry no fraction.
struct CaptureItem
{
    QUuid id;
    QDateTime date;
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;

    QRectF desktopRect() const { return {originX, originY, width, height}; }

    // A new capture of the desktop rectangle: a fresh random id, taken now.
    static CaptureItem taken(const QRectF &desktopRect)
    {
        return {QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                desktopRect.x(),     desktopRect.y(),
                desktopRect.width(), desktopRect.height()};
    }

    // The id in the form that names the capture's files: 36 characters,
    // upper-case hexadecimal groups of 8-4-4-4-12 joined by hyphens.
    QString idString() const { return canonicalIdString(id); }
    static QString canonicalIdString(const QUuid &id);

    // The JSON record; nothing when a field cannot be written (an invalid date,
    // or a number that JSON cannot hold such as NaN or infinity).
    std::optional<QByteArray> toJson() const;
    // Reads a record written by any peer: members in any order, unknown members
    // ignored, all six required with their JSON types; the date may carry "Z"
    // or a numeric offset. Nothing when the bytes are not such a record.
    static std::optional<CaptureItem> fromJson(const QByteArray &json);

    friend bool operator==(const CaptureItem &, const CaptureItem &) = default;
};
