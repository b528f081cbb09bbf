/*
 * Tests the update feed code: how version strings are ordered, how a Sparkle-style RSS feed is
 * parsed into items, how the newest applicable update is picked, and how long to wait before the
 * next automatic check. The two feed tests each parse the shared feedXml afresh. newestUpdate
 * works on the parsed Feed, so it only ever sees the items that parse kept. The schedule test
 * passes "now" in explicitly, so Updater::timeUntilAutomaticCheck is checked without a real clock.
 */
#include "install/Appcast.h"
#include "install/Updater.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionComparison, OrdersDottedNumbersThenPreReleaseSuffixes)
{
    struct Case
    {
        const char *left;
        const char *right;
        // Only the sign matters: -1 means left is older, 0 equal, 1 newer.
        int expected;
    };
    // The last two numeric pairs do not fit in 32 and 64 bits respectively (the 20-digit values
    // exceed 2^64), so the ordering must hold without converting whole parts to a fixed-width
    // integer.
    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.0", "1.0.0", 0}, // missing parts are zeros
        {"1.10", "1.9", 1},  // numbers, not text
        {"1.2", "1.10", -1},
        {"2.0", "10.0", -1},
        {"01.2", "1.2", 0}, // leading zeros do not count
        {"1.2.1", "1.2", 1},
        {"2b1", "2", -1},        // a pre-release comes before the release
        {"2.0b2", "2.0b10", -1}, // numbers inside a suffix count by value
        {"2.0a9", "2.0b1", -1},
        {"202612130342", "202612130341", 1}, // build numbers beyond 32 bits
        {"99999999999999999999", "100000000000000000000", -1},
        {"", "1", -1},
        {" 1.2 ", "1.2", 0},
    };
    // Every case is checked in both directions, so compareVersions must be antisymmetric: swapping
    // the arguments flips the sign.
    for (const Case &c : cases) {
        const int result = Appcast::compareVersions(QString::fromLatin1(c.left), QString::fromLatin1(c.right));
        const int mirrored = Appcast::compareVersions(QString::fromLatin1(c.right), QString::fromLatin1(c.left));
        // The result is reduced to its sign, so any magnitude is accepted; for example a result of
        // 7 counts as 1.
        EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.left << " vs " << c.right;
        EXPECT_EQ((mirrored > 0) - (mirrored < 0), -c.expected) << c.right << " vs " << c.left;
    }
}

// The marketing version decides first, so 1.1 with build 100 beats 1.0 with build 900. The build
// only breaks ties. Versions use the same equivalence as above (1.0 equals 1.0.0), and an empty
// build sorts below "1".
TEST(VersionComparison, ReleasesCompareByVersionThenBuild)
{
    EXPECT_GT(Appcast::compareReleases("1.1", "100", "1.0", "900"), 0);
    EXPECT_GT(Appcast::compareReleases("1.0", "202612140000", "1.0", "202612130000"), 0);
    EXPECT_EQ(Appcast::compareReleases("1.0", "5", "1.0.0", "5"), 0);
    EXPECT_LT(Appcast::compareReleases("1.0", "", "1.0", "1"), 0);
}

// Five items, of which only the first two are usable. The first has a Windows and a Linux
// enclosure. The second carries its versions as enclosure attributes. The third targets only
// another system, the fourth has no version, and the fifth links to a non-web URL.
const char feedXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Tacklet</title>
    <item>
      <title>Version 1.2.0</title>
      <link>https://tacklet.app/download</link>
      <sparkle:version>202612010000</sparkle:version>
      <sparkle:shortVersionString>1.2.0</sparkle:shortVersionString>
      <sparkle:releaseNotesLink>https://tacklet.app/notes/1.2.0.html</sparkle:releaseNotesLink>
      <description><![CDATA[<ul><li>Faster pins</li></ul>]]></description>
      <enclosure url="https://example.org/other.msi" sparkle:os="windows" length="9" sparkle:edSignature="b3RoZXI="/>
      <enclosure url="https://tacklet.app/Tacklet-1.2.0.AppImage" sparkle:os="linux" length="48123456"
                 type="application/octet-stream" sparkle:edSignature="c2lnbmF0dXJl"/>
    </item>
    <item>
      <title>Attributes on the enclosure only</title>
      <enclosure url="https://tacklet.app/Tacklet-1.1.0.AppImage" sparkle:version="202611010000"
                 sparkle:shortVersionString="1.1.0" length="100"/>
    </item>
    <item>
      <title>Only for another system</title>
      <sparkle:version>9.0</sparkle:version>
      <enclosure url="https://example.org/nine.exe" sparkle:os="windows" length="1"/>
    </item>
    <item>
      <title>No version</title>
      <enclosure url="https://tacklet.app/x.AppImage" length="1"/>
    </item>
    <item>
      <title>Not a web address</title>
      <sparkle:version>8.0</sparkle:version>
      <enclosure url="file:///etc/passwd" length="1"/>
    </item>
  </channel>
</rss>)";

TEST(AppcastParsing, ReadsItemsForThisSystemAndSkipsUnusableOnes)
{
    // Kept items stay in document order, which the indexes below rely on.
    const std::optional<Appcast::Feed> feed = Appcast::parse(QByteArray(feedXml));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 2);

    const Appcast::Item &first = feed->items[0];
    EXPECT_EQ(first.title, "Version 1.2.0");
    EXPECT_EQ(first.version, "202612010000");
    EXPECT_EQ(first.shortVersion, "1.2.0");
    EXPECT_EQ(first.releaseNotesLink, QUrl("https://tacklet.app/notes/1.2.0.html"));
    EXPECT_EQ(first.link, QUrl("https://tacklet.app/download"));
    EXPECT_EQ(first.description, "<ul><li>Faster pins</li></ul>");
    // The Windows enclosure comes first in the item but is passed over, so the enclosure is picked
    // by sparkle:os rather than by position.
    EXPECT_EQ(first.downloadUrl, QUrl("https://tacklet.app/Tacklet-1.2.0.AppImage"));
    EXPECT_EQ(first.length, 48123456);
    EXPECT_EQ(first.edSignature, "c2lnbmF0dXJl");

    const Appcast::Item &second = feed->items[1];
    EXPECT_EQ(second.version, "202611010000");
    EXPECT_EQ(second.shortVersion, "1.1.0");
    EXPECT_EQ(second.length, 100);
    // An item without sparkle:edSignature is still kept; the field is simply left empty.
    EXPECT_TRUE(second.edSignature.isEmpty());
}

TEST(AppcastParsing, RejectsWhatIsNotAnRssDocument)
{
    // Non-RSS roots, truncated XML and empty input give no Feed at all. A well-formed channel with
    // no items gives an empty Feed, which keeps a broken feed apart from one with nothing in it.
    EXPECT_FALSE(Appcast::parse("<html><body>Not found</body></html>"));
    EXPECT_FALSE(Appcast::parse("<rss><channel><item>")); // cut off
    EXPECT_FALSE(Appcast::parse(""));
    const std::optional<Appcast::Feed> empty = Appcast::parse("<rss version=\"2.0\"><channel/></rss>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->items.isEmpty());
}

TEST(AppcastParsing, NewestUpdatePicksTheHighestReleaseAboveTheRunningOne)
{
    const std::optional<Appcast::Feed> feed = Appcast::parse(QByteArray(feedXml));
    ASSERT_TRUE(feed);
    struct Case
    {
        const char *runningVersion;
        const char *runningBuild;
        const char *expected; // empty: none
    };
    // At 1.2.0 with an older build, the same short version is still offered; with an equal build
    // nothing is. Running 1.3 gets nothing even with build "1", because the version is compared
    // before the build.
    const Case cases[] = {
        {"1.0.0", "202610010000", "1.2.0"}, {"1.1.0", "202611010000", "1.2.0"},
        {"1.2.0", "202611300000", "1.2.0"}, // same version, newer build
        {"1.2.0", "202612010000", ""},      {"1.3", "1", ""},
    };
    for (const Case &c : cases) {
        const std::optional<Appcast::Item> update = Appcast::newestUpdate(*feed, c.runningVersion, c.runningBuild);
        // No update maps to an empty string, matching the empty expected entries.
        EXPECT_EQ(update ? update->shortVersion : QString(), QString::fromLatin1(c.expected))
            << c.runningVersion << " " << c.runningBuild;
    }
}

TEST(AutomaticCheckSchedule, DueOncePerDayAfterTheLastSuccessfulCheck)
{
    using namespace std::chrono;
    const QDateTime now = QDateTime::fromString("2026-12-13T12:00:00Z", Qt::ISODate);
    // An invalid QDateTime (never checked) makes a check due at once. One hour ago leaves 23
    // hours. Twenty-five hours ago gives zero rather than a negative wait.
    EXPECT_EQ(Updater::timeUntilAutomaticCheck(now, QDateTime()), milliseconds(0));
    EXPECT_EQ(Updater::timeUntilAutomaticCheck(now, now.addSecs(-3600)), hours(23));
    EXPECT_EQ(Updater::timeUntilAutomaticCheck(now, now.addSecs(-25 * 3600)), milliseconds(0));
    // A clock set back must not postpone checks by the difference.
    EXPECT_EQ(Updater::timeUntilAutomaticCheck(now, now.addDays(30)), hours(24));
}

} // namespace
