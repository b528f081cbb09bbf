#pragma once

#include <QString>
#include <optional>

// The rules behind the offer to move a downloaded AppImage into the
// applications folder: where the copy runs from, whether to offer, where the
// copy goes and how the relaunch is scripted.
namespace ApplicationsFolder {

inline constexpr char systemFolder[] = "/Applications";

enum class Location {
    // Under /media or /run/media: a disk that may be unplugged.
    RemovableDisk,
    Elsewhere,
};

struct Situation
{
    // The build channel: only "release" builds offer.
    QString channel;
    // The AppImage's path with symbolic links resolved; empty when the
    // program does not run as an AppImage.
    QString appImagePath;
    // The user's home folder, as given and with symbolic links resolved.
    QString home;
    QString resolvedHome;
    bool dontAsk = false;
};

// Where an offer would come from, or nothing when no offer is made: not a
// release, not an AppImage, already inside /Applications or ~/Applications
// (at any depth), or the user asked not to be asked again.
std::optional<Location> offerLocation(const Situation &situation);

Location classify(const QString &resolvedPath);

// "/Applications" when it exists and the user may write to it, otherwise
// the Applications folder in the home folder.
QString targetFolder(const QString &systemApplications, const QString &home);
// How the standard-output line names the folder the copy went to.
QString folderLabel(const QString &folder, const QString &systemApplications);

// The path between single quotes, each single quote in it written as '\''.
QString shellQuoted(const QString &path);
// One line for /bin/sh -c: waits, polling every 0.2 seconds, until process
// processId has ended, then becomes the new copy.
QString relaunchScript(qint64 processId, const QString &destination);

} // namespace ApplicationsFolder
