#pragma once

#include "KeyboardShortcuts/Key.h"
#include "KeyboardShortcuts/ModifierFlags.h"

#include <QList>
#include <QPoint>

// The keys a pinned capture answers while the pointer is over it.
namespace PinKeys {

enum class Action {
    Nudge,                // move by `offset` points
    Copy,                 // Ctrl+C
    Close,                // Escape, Delete
    SetOpacity,           // 1 … 9: 10 … 90 %, 0: fully opaque
    TurnClockwise,        // R
    TurnCounterClockwise, // Shift+R
    FlipHorizontally,     // H
    FlipVertically,       // V
    ToggleClickThrough,   // T
};

struct Binding
{
    KeyboardShortcuts::Key key;
    KeyboardShortcuts::ModifierFlags modifiers;
    Action action;
    QPoint offset;      // Nudge: Qt's direction (y down)
    double opacity = 1; // SetOpacity
};

// Every binding, each a distinct key and modifier combination.
const QList<Binding> &bindings();

} // namespace PinKeys
