#include "menubar/MenuBarIcon.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The icon as a panel of the given colour shows it: which share of the glyph's
// solid pixels stand out from the panel by at least 3 : 1.
double shareStandingOut(const QImage &icon, QColor panel)
{
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(QPoint(0, 0), icon.copy().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    int solid = 0;
    int standingOut = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            if (icon.pixelColor(x, y).alpha() < 128)
                continue;
            ++solid;
            if (contrast(shown.pixelColor(x, y), panel) >= 3.0)
                ++standingOut;
        }
    return solid ? double(standingOut) / solid : 0.0;
}

TEST(MenuBarIconTest, RedPinStandsOutOnLightAndDarkPanels)
{
    for (qreal ratio : {1.0, 2.0}) {
        QImage icon = MenuBarIcon::render(MenuBarIcon::Dot::Hidden, ratio);
        icon.setDevicePixelRatio(1.0);
        // White, a light grey, a dark grey and black panels.
        for (QColor panel : {QColor(255, 255, 255), QColor(222, 222, 222), QColor(43, 43, 43), QColor(0, 0, 0)})
            EXPECT_GE(shareStandingOut(icon, panel), 0.5)
                << panel.name().toStdString() << " at " << ratio << " share " << shareStandingOut(icon, panel);

        // It is the red pin: a good part of it is red.
        int red = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                if (c.alpha() > 200 && c.red() > 150 && c.green() < c.red() / 2 && c.blue() < c.red() / 2)
                    ++red;
            }
        EXPECT_GE(red, 40 * ratio * ratio) << ratio;
    }
}

} // namespace
