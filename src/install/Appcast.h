#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The update feed: an RSS document whose items each describe one release and
// its download, with the attributes of the common "sparkle" appcast namespace.
namespace Appcast {

inline constexpr char sparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";
// The value of an enclosure's "os" attribute that this program installs;
// enclosures without one are for every system.
inline constexpr char operatingSystem[] = "linux";

struct Item
{
    QString title;
    // The build ("202612130342") and the version people read ("1.2.0"). An item
    // that names only one of them uses it for both.
    QString version;
    QString shortVersion;
    QUrl releaseNotesLink;
    // The release's web page (the item's <link>), for installations that are
    // updated by hand.
    QUrl link;
    // Release notes given inline (HTML), when the item carries them.
    QString description;
    QUrl downloadUrl;
    // Bytes of the download; -1 when the feed does not say.
    qint64 length = -1;
    // Base64 Ed25519 signature of the whole download; empty when unsigned.
    QByteArray edSignature;
};

struct Feed
{
    QList<Item> items;
};

// The items of the feed, in the feed's order. Items without a usable version
// or download address, or meant for another system, are left out. Nothing when
// the text is not an RSS document.
std::optional<Feed> parse(const QByteArray &xml);

// Compares dotted versions number by number ("1.10" > "1.9", "1.0" == "1.0.0").
// Within one part, a suffix after the digits marks a pre-release that comes
// before the plain number ("2b1" < "2"). Negative, zero or positive.
int compareVersions(const QString &left, const QString &right);
// A version holds at least one part that starts with a digit.
bool isVersion(const QString &text);

// Compares releases by their readable version, then by build.
int compareReleases(const QString &leftShortVersion, const QString &leftBuild, const QString &rightShortVersion,
                    const QString &rightBuild);

// The newest item that is newer than the running release, if any.
std::optional<Item> newestUpdate(const Feed &feed, const QString &runningShortVersion, const QString &runningBuild);

} // namespace Appcast
