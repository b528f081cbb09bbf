/*
 * Decides once per process whether the desktop has animations turned off. readDesktopSetting
 * tries, in order: the GTK 3 settings.ini, then kdeglobals on KDE sessions, then a gsettings query
 * on GNOME-family sessions. desktopReducesMotion keeps the first answer in a function-local
 * static. The two rule functions take their input as arguments rather than finding it themselves.
 */
#include "ReduceMotion.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

namespace ReduceMotion {

bool gnomeAnimationsOff(const QByteArray &gsettingsOutput)
{
    // Anything other than false after trimming, empty output included, counts as animations on.
    return gsettingsOutput.trimmed() == "false";
}

bool kdeAnimationsOff(const QString &kdeglobalsPath)
{
    if (!QFileInfo(kdeglobalsPath).isFile())
        return false;
    QSettings settings(kdeglobalsPath, QSettings::IniFormat);
    bool ok = false;
    const double factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // Animations count as off only when the factor parses and is zero or below; a missing key or a
    // non-number leaves them on.
    return ok && factor <= 0;
}

namespace {

bool readDesktopSetting()
{
    // GTK desktops without GSettings keep the switch in settings.ini.
    const QSettings gtk(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/gtk-3.0/settings.ini"),
                        QSettings::IniFormat);
    // Case and surrounding spaces are ignored; a missing file or key gives an empty string and
    // falls through to the next check.
    if (gtk.value(QStringLiteral("Settings/gtk-enable-animations")).toString().trimmed().toLower() ==
        QLatin1String("false"))
        return true;
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    // KDE sessions are answered from kdeglobals alone; gsettings is never asked there.
    if (desktop.contains(QLatin1String("KDE"))) {
        return kdeAnimationsOff(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                QStringLiteral("/kdeglobals"));
    }
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (desktop.isEmpty() || gsettings.isEmpty())
        return false;
    // The first family found by substring in the desktop name runs gsettings once; no match means
    // animations on.
    for (const char *family : {"GNOME", "UNITY", "CINNAMON", "MATE", "BUDGIE", "PANTHEON"}) {
        if (!desktop.contains(QLatin1String(family)))
            continue;
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("enable-animations")});
        // The wait lasts at most one second; on timeout the process is killed and the answer is
        // animations on.
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(500);
            return false;
        }
        return gnomeAnimationsOff(process.readAllStandardOutput());
    }
    return false;
}

} // namespace

bool desktopReducesMotion()
{
    // Initialised on the first call only, so a desktop change made later in the process is not
    // seen.
    static const bool value = readDesktopSetting();
    return value;
}

} // namespace ReduceMotion
