#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class AppModel;

// What a support request needs to know about this copy of Tacklet and this
// computer, as plain text the user can read before sending it.
namespace AppInfo {

// The operating system as Qt names it, with the kernel:
// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString operatingSystemLine();

// The rules behind the version line, for any input.
std::optional<QString> buildDateFrom(const QString &buildNumber);
QString versionLineFor(const QString &appVersion, const QString &channel, const QString &buildNumber,
                       const QString &gitCommit);
// The running build's version line.
QString versionLine();

} // namespace AppInfo
