#pragma once

#include <QString>
#include <functional>

// One row of a drop menu: its title (also its accessibility label), the name
// of the symbol drawn before it, and what it does.
struct DropMenuItem
{
    QString title;
    QString symbol;
    std::function<void()> action;
};
