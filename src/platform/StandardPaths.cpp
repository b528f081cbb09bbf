/*
 * Builds per-user folders from XDG variables, falling back to fixed folders under home when a
 * variable is unset, empty or relative, and finds installed data either beside the binary or at
 * the build-time install path.
 */
#include "StandardPaths.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString xdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // Example: XDG_CONFIG_HOME set to "cfg" is ignored and the home fallback is used.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackUnderHome);
}

} // namespace

namespace StandardPaths {

QString applicationSupportFolder(const QString &bundleIdentifier)
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + u'/' + bundleIdentifier;
}

QString configFolder(const QString &bundleIdentifier)
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + u'/' + bundleIdentifier;
}

QString autostartFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/autostart");
}

QString installationDataFolder()
{
    // applicationDirPath needs an application object; without one only the build-time folder is
    // returned.
    if (QCoreApplication::instance()) {
        // Looks for the share folder next to the binary's bin folder, as in a relocated install.
        const QString besideBinary = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                     + QStringLiteral("/../share/tacklet"));
        if (QFileInfo(besideBinary).isDir())
            return besideBinary;
    }
    return QStringLiteral(TACKLET_CONFIG_INSTALL_DATA_DIR);
}

} // namespace StandardPaths
