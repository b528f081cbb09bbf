#pragma once

#include "app/AppModel.h"

#include <QColor>
#include <QIcon>
#include <QString>

// The sidebar's picture for each section: the desktop icon theme's icon when
// it has one, else a line drawing of our own so every section shows one on a
// bare system.
namespace SectionSymbols {

// The freedesktop icon name used for the section.
QString themeName(AppModel::Section section);

// The drawn stand-in, in one colour, and in another on a selected row.
QIcon drawnIcon(AppModel::Section section, const QColor &color, const QColor &selectedColor);

QIcon icon(AppModel::Section section, const QColor &color, const QColor &selectedColor);

} // namespace SectionSymbols
