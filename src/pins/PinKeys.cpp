/*
 * Builds the table of every key a pin answers, once, and hands back that same list on each call. A
 * binding's index in the list is the number PinKeyboard registers the key under and gets back when
 * it is pressed, so the order is part of what this table means.
 */
#include "PinKeys.h"

namespace PinKeys {

using KeyboardShortcuts::Key;
using KeyboardShortcuts::ModifierFlags;

const QList<Binding> &bindings()
{
    // The lambda runs on the first call only, since it initialises a function-local static; later
    // calls return the list it built.
    static const QList<Binding> all = [] {
        const ModifierFlags none;
        const ModifierFlags shift(ModifierFlags::shift);
        const ModifierFlags command(ModifierFlags::command);
        QList<Binding> list;
        const struct
        {
            Key key;
            QPoint direction;
        } arrows[] = {
            {Key::leftArrow, {-1, 0}}, {Key::rightArrow, {1, 0}}, {Key::upArrow, {0, -1}}, {Key::downArrow, {0, 1}}};
        for (const auto &arrow : arrows) {
            list << Binding{arrow.key, none, Action::Nudge, arrow.direction};
            // Shift moves ten times as far as the plain arrow: Shift+Left gives an offset of (-10,
            // 0).
            list << Binding{arrow.key, shift, Action::Nudge, arrow.direction * 10};
        }
        list << Binding{Key::c, command, Action::Copy, {}};
        list << Binding{Key::escape, none, Action::Close, {}};
        list << Binding{Key::deleteForward, none, Action::Close, {}};
        const Key digits[] = {Key::zero, Key::one, Key::two,   Key::three, Key::four,
                              Key::five, Key::six, Key::seven, Key::eight, Key::nine};
        for (int n = 0; n <= 9; ++n)
            list << Binding{digits[n], none, Action::SetOpacity, {}, n == 0 ? 1.0 : n / 10.0};
        list << Binding{Key::r, none, Action::TurnClockwise, {}};
        // R and Shift+R share one key and differ only in their modifiers.
        list << Binding{Key::r, shift, Action::TurnCounterClockwise, {}};
        list << Binding{Key::h, none, Action::FlipHorizontally, {}};
        list << Binding{Key::v, none, Action::FlipVertically, {}};
        list << Binding{Key::t, none, Action::ToggleClickThrough, {}};
        return list;
    }();
    return all;
}

} // namespace PinKeys
