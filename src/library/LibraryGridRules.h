#pragma once

#include "library/CaptureItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

// The rules of the Captures section that need no display: texts, file names
// and the geometry of the thumbnail grid. All lengths are in points.
namespace LibraryGridRules {

// "1 capture", "2 captures", "0 captures".
QString countText(qsizetype count);
// Where the library lives, as the count line says it.
enum class LibraryPlace { ThisComputer, SyncedFolder };
QString countSuffix(LibraryPlace place);
QString countLine(qsizetype count, LibraryPlace place);

inline const QString emptyTitle = QStringLiteral("No captures yet");
// The empty state's description; with the capture shortcut's display text
// when one is set.
QString emptyDescription(const std::optional<QString> &shortcutText);

inline const QString deleteConfirmationTitle = QStringLiteral("Delete this capture?");
inline const QString deleteConfirmationText =
    QStringLiteral("It's removed from Captures on all your computers. This can't be undone.");

// "Tacklet 2025-03-07 at 14-05-09.png": the name offered by the save dialog.
QString saveFileName(const QDateTime &date);
// "Tacklet 2025-03-07 at 14.05.09.png": the name of a file dragged out.
QString dragFileName(const QDateTime &date);

// The cell's accessibility label: "Capture from " and the local date and time
// in the locale's short forms.
QString accessibleLabel(const QDateTime &date, const QLocale &locale = QLocale());

// Columns are at least this wide, with this much space between columns and
// between rows, and the grid keeps this padding from the sides.
inline constexpr int minimumColumnWidth = 150;
inline constexpr int columnSpacing = 12;
inline constexpr int rowSpacing = 12;
inline constexpr int sidePadding = 20;
inline constexpr int verticalPadding = 12;
// Room above each thumbnail for the half of its pin that sticks out.
inline constexpr int pinRoom = 14;
// Thumbnails are fitted into a box of this height for the column's width, so
// that every row is equally high (tall captures stay within their row).
inline constexpr double boxAspect = 3.0 / 4.0;
// A placeholder is never lower than this.
inline constexpr double minimumPlaceholderHeight = 50;

struct GridMetrics
{
    int columns = 1;
    // The size of the area each cell owns (thumbnail box, its share of the
    // spacing and the pin's room); cells tile the grid without gaps.
    QSize cellSize;
    // The thumbnail box inside a cell.
    QRect boxInCell;
};

// The grid for a viewport of this width (the padding is inside it): as many
// columns of at least 150 points as fit, sharing the width.
GridMetrics gridMetrics(int viewportWidth);

// Where the picture of a capture is drawn inside its box: fitted with the
// recorded aspect ratio, centred. Without a usable size the whole box. A
// placeholder gets at least minimumPlaceholderHeight.
enum class Picture { Thumbnail, Placeholder };
QRectF pictureRect(const QRectF &box, double captureWidth, double captureHeight, Picture picture);

// The diameter of the pin on a picture shownWidth points wide.
double thumbnailPinDiameter(double shownWidth, double captureWidth);
// The pin's square (d + 8 points), centred on the middle of the picture's top
// edge.
QRectF thumbnailPinRect(const QRectF &picture, double diameter);
// The pin takes presses inside the circle of its head grown by 3 points.
bool hitsThumbnailPin(const QRectF &pinRect, double diameter, const QPointF &point);
// A pin press carries the capture once the pointer is this far away.
inline constexpr double pinCarryDistance = 4;
bool isPinCarry(const QPointF &start, const QPointF &current);
// Where a carried capture's window goes (top-left, y down) so that it hangs
// from the pointer by the middle of its top edge.
QPoint carriedWindowPosition(const QPointF &pointer, const QSize &windowSize);

// The drag picture fits 170 x 120 points and is never enlarged.
double dragPictureScale(const QSizeF &thumbnailSize);

// How a list of records became another, as a model wants to hear it.
struct ListChange
{
    enum class Kind { None, Patch, Reset };
    Kind kind = Kind::None;
    // Rows to remove from the old list (ascending), then rows of the new list
    // to insert (ascending), then rows of the new list whose record changed.
    QList<qsizetype> removed;
    QList<qsizetype> inserted;
    QList<qsizetype> changed;
};
ListChange listChange(const QList<CaptureItem> &before, const QList<CaptureItem> &after);

} // namespace LibraryGridRules
