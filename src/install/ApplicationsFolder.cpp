/*
 * Decides whether to offer moving the AppImage into an Applications folder, and builds what that
 * move needs. offerLocation checks the channel, the path, whether the file is already in such a
 * folder and the don't-ask choice before classify says where the file sits. targetFolder and
 * folderLabel choose and name the destination. relaunchScript gives a shell line that starts the
 * moved copy once this process has ended.
 */
#include "ApplicationsFolder.h"

#include <QDir>
#include <QFileInfo>

namespace ApplicationsFolder {

namespace {

// Matches whole path components: with folder "/opt", "/opt/x" matches but "/optional/x" does not.
bool isUnder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

bool isInsideApplicationsFolder(const Situation &situation)
{
    const QString &path = situation.appImagePath;
    if (isUnder(path, QString::fromLatin1(systemFolder)))
        return true;
    // Both the home as given and its resolved form are tried, so a home reached through a symlink
    // still matches.
    for (const QString &home : {situation.home, situation.resolvedHome}) {
        if (!home.isEmpty() && isUnder(path, QDir::cleanPath(home) + QStringLiteral("/Applications")))
            return true;
    }
    return false;
}

} // namespace

std::optional<Location> offerLocation(const Situation &situation)
{
    // Only the "release" channel is offered the move.
    if (situation.channel != QLatin1String("release"))
        return std::nullopt;
    if (situation.appImagePath.isEmpty())
        return std::nullopt;
    if (isInsideApplicationsFolder(situation))
        return std::nullopt;
    if (situation.dontAsk)
        return std::nullopt;
    return classify(situation.appImagePath);
}

Location classify(const QString &resolvedPath)
{
    // Paths under /media or /run/media count as a removable disk.
    if (isUnder(resolvedPath, QStringLiteral("/media")) || isUnder(resolvedPath, QStringLiteral("/run/media")))
        return Location::RemovableDisk;
    return Location::Elsewhere;
}

QString targetFolder(const QString &systemApplications, const QString &home)
{
    // The system folder is used when it exists and is writable; otherwise the result is
    // Applications in the cleaned home, which may not exist yet.
    const QFileInfo system(systemApplications);
    if (system.isDir() && system.isWritable())
        return systemApplications;
    return QDir::cleanPath(home) + QStringLiteral("/Applications");
}

QString folderLabel(const QString &folder, const QString &systemApplications)
{
    // Both paths are cleaned first, so a trailing slash does not change the label.
    return QDir::cleanPath(folder) == QDir::cleanPath(systemApplications) ? QString::fromLatin1(systemFolder)
                                                                          : QStringLiteral("~/Applications");
}

QString shellQuoted(const QString &path)
{
    // Each ' becomes '\'' (close the quotes, an escaped quote, reopen), so "it's" becomes
    // 'it'\''s'.
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString relaunchScript(qint64 processId, const QString &destination)
{
    // The id is a plain number and the path is quoted, so neither can change the script; the loop
    // polls every 0.2 s.
    return QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec %2")
        .arg(QString::number(processId), shellQuoted(destination));
}

} // namespace ApplicationsFolder
