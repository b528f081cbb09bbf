#pragma once

#include <QColor>

class QWidget;

// The colours several views share. Colours that depend on the appearance take
// their dark value while the widget (or, without one, the application) is
// drawn in a dark colour scheme and their light value otherwise.
namespace Palette {

enum class Appearance { Light, Dark };

// The appearance the widget is drawn in, read from its palette's window colour.
Appearance appearanceOf(const QWidget *widget);

QColor brandRed();
QColor brandRedDark();
QColor warningOrange(Appearance appearance);
QColor successGreen(Appearance appearance);
QColor highlightYellow(Appearance appearance);
QColor warningOrangeSolid();
// The desktop's plain orange, used for tinted backgrounds and borders.
QColor standardOrange(Appearance appearance);

} // namespace Palette
