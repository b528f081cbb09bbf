#pragma once

#include "KeyboardShortcuts/Shortcut.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <optional>

namespace KeyboardShortcuts {

// A named, persisted shortcut slot. The user's choice lives in the standard
// defaults store under "KeyboardShortcuts_" + rawValue.
struct Name
{
    QString rawValue;
    std::optional<Shortcut> defaultShortcut;

    // An empty name, for containers and queued signals.
    Name() = default;
    // A name without default.
    explicit Name(QString rawValue);
    // A name with a default: when nothing at all is stored for it yet, the
    // default is stored (and registered, and announced) right away.
    Name(QString rawValue, std::optional<Shortcut> defaultShortcut);

    // The application's capture shortcut: Shift+Command+2, created on first use.
    static const Name &captureScreen();
    // Hides every pin, or shows them again: no shortcut until the user
    // records one.
    static const Name &toggleAllPins();

    QString defaultsKey() const;

    std::optional<Shortcut> shortcut() const;
    void setShortcut(const std::optional<Shortcut> &shortcut) const;

    friend bool operator==(const Name &a, const Name &b) { return a.rawValue == b.rawValue; }
    friend bool operator!=(const Name &a, const Name &b) { return !(a == b); }
};

inline size_t qHash(const Name &name, size_t seed = 0) noexcept
{
    return qHash(name.rawValue, seed);
}

inline const QString defaultsKeyPrefix = QStringLiteral("KeyboardShortcuts_");

} // namespace KeyboardShortcuts

Q_DECLARE_METATYPE(KeyboardShortcuts::Name)
