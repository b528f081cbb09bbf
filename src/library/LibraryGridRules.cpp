/*
 * Computes the display-free rules of the Captures section: count and empty-state texts, file and
 * accessibility names, the grid's column layout, each thumbnail's picture and pin geometry, and
 * the row-level difference between two capture lists. The functions hold no state and do not
 * depend on each other's order. The grid view calls gridMetrics on each resize. For each cell it
 * then calls pictureRect, thumbnailPinDiameter and thumbnailPinRect, and during presses the pin
 * hit and carry tests. listChange turns two list snapshots into removals, insertions and changed
 * rows, or into a reset when the kept records change order.
 */
#include "LibraryGridRules.h"

#include "pins/FloatingCaptureGeometry.h"
#include "pins/PinGeometry.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace LibraryGridRules {

QString countText(qsizetype count)
{
    // Only exactly one takes the singular; zero falls through to the plural form.
    if (count == 1)
        return QStringLiteral("1 capture");
    return QString::number(count) + QStringLiteral(" captures");
}

QString countSuffix(LibraryPlace place)
{
    return place == LibraryPlace::SyncedFolder ? QStringLiteral(" · in your synced folder, on all your computers")
                                               : QStringLiteral(" · on this computer");
}

QString countLine(qsizetype count, LibraryPlace place)
{
    return countText(count) + countSuffix(place);
}

QString emptyDescription(const std::optional<QString> &shortcutText)
{
    // An absent or empty shortcut gives the text that mentions only the Capture button.
    if (!shortcutText || shortcutText->isEmpty())
        return QStringLiteral("Click Capture and drag over the part of the screen you want to keep in sight.");
    return QStringLiteral("Press ") + *shortcutText +
           QStringLiteral(", or click Capture, and drag over the part of the screen you want to keep in sight.");
}

QString saveFileName(const QDateTime &date)
{
    return FloatingCaptureGeometry::defaultSaveFileName(date);
}

QString dragFileName(const QDateTime &date)
{
    // Local time with dots between the time parts, so 14:05:09 becomes "14.05.09".
    return QStringLiteral("Tacklet ") + date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) +
           QStringLiteral(".png");
}

QString accessibleLabel(const QDateTime &date, const QLocale &locale)
{
    const QDateTime local = date.toLocalTime();
    return QStringLiteral("Capture from ") + locale.toString(local.date(), QLocale::ShortFormat) +
           QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}

GridMetrics gridMetrics(int viewportWidth)
{
    GridMetrics metrics;
    // Clamped to columnSpacing + 1 so the box width stays positive even for a zero or negative
    // viewport width.
    const int width = std::max(viewportWidth, columnSpacing + 1);
    // Example: width 500 / (150 + 12) = 3 columns, cellWidth 166, boxWidth 154, boxHeight
    // lround(115.5) = 116, cell 166 x 130 with the 14 points of pin room. A result below one
    // column is raised to one.
    metrics.columns = std::max(1, width / (minimumColumnWidth + columnSpacing));
    const int cellWidth = width / metrics.columns;
    const int boxWidth = cellWidth - columnSpacing;
    const int boxHeight = int(std::lround(boxWidth * boxAspect));
    // Half the spacing on the box's left centres it in its cell; it starts below the pin's room.
    metrics.boxInCell = QRect(columnSpacing / 2, pinRoom, boxWidth, boxHeight);
    metrics.cellSize = QSize(cellWidth, pinRoom + boxHeight);
    return metrics;
}

QRectF pictureRect(const QRectF &box, double captureWidth, double captureHeight, Picture picture)
{
    QRectF rect = box;
    // A zero, negative, NaN or infinite recorded size leaves the rect as the whole box.
    if (captureWidth > 0 && captureHeight > 0 && std::isfinite(captureWidth) && std::isfinite(captureHeight)) {
        // Example: a 400 x 100 capture in a 154 x 116 box scales to 154 x 38.5.
        const QSizeF fitted = QSizeF(captureWidth, captureHeight).scaled(box.size(), Qt::KeepAspectRatio);
        rect.setSize(fitted);
    }
    if (picture == Picture::Placeholder)
        rect.setHeight(std::min(std::max(rect.height(), minimumPlaceholderHeight), box.height()));
    // Centring comes after any resizing, so the fitted or raised rect sits in the middle of the
    // box.
    rect.moveCenter(box.center());
    return rect;
}

double thumbnailPinDiameter(double shownWidth, double captureWidth)
{
    return pinDiameter(shownWidth, captureWidth);
}

QRectF thumbnailPinRect(const QRectF &picture, double diameter)
{
    // Four points of margin around the head on each side; the square straddles the picture's top
    // edge.
    const double side = diameter + 8;
    return {picture.center().x() - side / 2, picture.top() - side / 2, side, side};
}

bool hitsThumbnailPin(const QRectF &pinRect, double diameter, const QPointF &point)
{
    // The hit test is a circle around the square's centre, not the square itself.
    const double radius = diameter / 2 + 3;
    const QPointF centre = pinRect.center();
    return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= radius;
}

bool isPinCarry(const QPointF &start, const QPointF &current)
{
    return std::hypot(current.x() - start.x(), current.y() - start.y()) >= pinCarryDistance;
}

QPoint carriedWindowPosition(const QPointF &pointer, const QSize &windowSize)
{
    // y is the pointer's own y, so the window's top edge sits at the pointer.
    return {int(std::lround(pointer.x() - windowSize.width() / 2.0)), int(std::lround(pointer.y()))};
}

double dragPictureScale(const QSizeF &thumbnailSize)
{
    // Each divisor is at least 1 to avoid dividing by zero, and the 1.0 term keeps small
    // thumbnails at full size. Example: 340 x 120 gives min(0.5, 1, 1) = 0.5.
    return std::min({170.0 / std::max(thumbnailSize.width(), 1.0), 120.0 / std::max(thumbnailSize.height(), 1.0), 1.0});
}

namespace {

// Fills ids while scanning and stops at the first repeat, so the set is complete only when false
// is returned.
bool hasDuplicateIds(const QList<CaptureItem> &items, QSet<QUuid> &ids)
{
    ids.reserve(items.size());
    for (const CaptureItem &item : items) {
        if (ids.contains(item.id))
            return true;
        ids.insert(item.id);
    }
    return false;
}

} // namespace

ListChange listChange(const QList<CaptureItem> &before, const QList<CaptureItem> &after)
{
    ListChange change;
    // Equal lists give Kind::None with all three row lists empty.
    if (before == after)
        return change;
    QSet<QUuid> beforeIds;
    QSet<QUuid> afterIds;
    // Repeated ids would make matching by id ambiguous, so a repeat on either side resets.
    if (hasDuplicateIds(before, beforeIds) || hasDuplicateIds(after, afterIds)) {
        change.kind = ListChange::Kind::Reset;
        return change;
    }
    // Records kept on both sides must keep their order; then the change is a
    // set of removals and insertions (a new capture at the front, a deleted
    // one, a few arriving from another machine).
    QList<const CaptureItem *> keptBefore;
    // Rows of before whose id is gone become removals in ascending order; kept records remember
    // their order for the next pass.
    for (qsizetype row = 0; row < before.size(); ++row) {
        if (afterIds.contains(before[row].id))
            keptBefore.append(&before[row]);
        else
            change.removed.append(row);
    }
    qsizetype kept = 0;
    for (qsizetype row = 0; row < after.size(); ++row) {
        if (!beforeIds.contains(after[row].id)) {
            change.inserted.append(row);
            continue;
        }
        // A kept record out of step with the old order is a move, which a patch cannot express.
        // Example: before A,B and after B,A; row 0 of after is B, but the first kept record is A,
        // so the result is a reset.
        if (kept >= keptBefore.size() || keptBefore[kept]->id != after[row].id) {
            change = ListChange();
            change.kind = ListChange::Kind::Reset;
            return change;
        }
        // Kept records that compare unequal are reported by their row in the new list.
        if (!(*keptBefore[kept] == after[row]))
            change.changed.append(row);
        ++kept;
    }
    // A wholesale replacement reads better as a reset than as thousands of
    // single steps.
    if (change.removed.size() + change.inserted.size() > std::max<qsizetype>(64, after.size() / 2)) {
        change = ListChange();
        change.kind = ListChange::Kind::Reset;
        return change;
    }
    change.kind = ListChange::Kind::Patch;
    return change;
}

} // namespace LibraryGridRules
