/*
 * Fixed RGB colours shared by the views; the appearance-dependent ones pick their dark or light
 * value from a lightness test on a palette's window colour.
 */
#include "Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace Palette {

Appearance appearanceOf(const QWidget *widget)
{
    // A null widget falls back to the application palette. Window lightness below 0.5 counts as
    // Dark, so exactly 0.5 counts as Light.
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

QColor brandRed()
{
    return QColor(217, 45, 32);
}

QColor brandRedDark()
{
    return QColor(192, 38, 26);
}

// Dark values follow the desktop's usual bright accents on dark backgrounds.
QColor warningOrange(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(255, 159, 10) : QColor(176, 80, 0);
}

QColor successGreen(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(48, 209, 88) : QColor(26, 127, 55);
}

QColor highlightYellow(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(255, 214, 10) : QColor(184, 128, 0);
}

QColor warningOrangeSolid()
{
    return QColor(176, 80, 0);
}

QColor standardOrange(Appearance appearance)
{
    return appearance == Appearance::Dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

} // namespace Palette
