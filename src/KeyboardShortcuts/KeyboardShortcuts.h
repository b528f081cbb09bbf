#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Named global shortcuts.
namespace KeyboardShortcuts {

// Calls handler each time the shortcut called name is released; the handler
// stays registered while context lives.
void onKeyUp(const QString &name, QObject *context, std::function<void()> handler);

} // namespace KeyboardShortcuts
