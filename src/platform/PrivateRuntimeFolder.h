#pragma once

#include <QString>
#include <optional>

// Folders for short-lived files that only this user may see or change: drag
// files, the single-instance socket.
namespace PrivateRuntimeFolder {

enum class FolderCheck { Private, Missing, NotADirectory, WrongOwner, OpenToOthers };

// What stands at path: a directory owned by this user with no access for
// group or others is private. A symbolic link is never followed.
FolderCheck check(const QString &path);

// $XDG_RUNTIME_DIR when it is private; otherwise <temp>/<name>-<uid>, created
// with mode 0700 when missing and used only when it then checks private.
// None when no private folder can be had.
std::optional<QString> base(const QString &name = QStringLiteral("tacklet"));

// A private folder called name inside base(), created 0700 when missing.
std::optional<QString> subfolder(const QString &name);

} // namespace PrivateRuntimeFolder
