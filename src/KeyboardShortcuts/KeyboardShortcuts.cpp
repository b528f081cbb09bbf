#include "KeyboardShortcuts.h"

namespace KeyboardShortcuts {

void onKeyUp(const QString &, QObject *, std::function<void()>) {}

} // namespace KeyboardShortcuts
