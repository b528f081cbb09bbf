#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The small line symbols of the pinned-capture menus, drawn by the program
// itself so that they show on every system: "doc.on.doc" (copy),
// "square.and.arrow.down" (save), "xmark" (close), "xmark.circle.fill",
// "pin" (open), "trash" (delete) and "rectangle" (open as a window).
namespace Symbols {

// True when the name is one of the drawn symbols.
bool has(const QString &name);

// Draws the symbol centred in box, in one colour. Unknown names draw nothing.
void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// An icon of the symbol for Qt menus, in the given colour.
QIcon icon(const QString &name, const QColor &color);

} // namespace Symbols
