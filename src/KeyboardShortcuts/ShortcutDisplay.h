#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace KeyboardShortcuts {

// The single character the key produces in the user's current keyboard
// layout with no modifier held; none for special keys, for keys without a
// place on this keyboard, and for keys that produce nothing or more than one
// character (dead keys among them). Read afresh on every call.
std::optional<QString> keyToCharacter(qint64 keyCode);

} // namespace KeyboardShortcuts
