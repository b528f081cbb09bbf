#pragma once

#include <QString>

namespace KeyboardShortcuts {

// The subsystem's own texts, by key ("space_key", "record_shortcut"…), in the
// user's language where a translation exists, else in English. An unknown
// key gives the key itself.
QString localized(const QString &key);

} // namespace KeyboardShortcuts
