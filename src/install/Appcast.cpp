/*
 * Reads an RSS update feed into release items and orders version strings. parse walks the XML
 * once, gathering the children of each <item> into one Item that finishItem checks at the item's
 * end tag. compareVersions splits dotted versions into parts, each a number plus a suffix that is
 * compared naturally. compareReleases and newestUpdate build on it to pick the highest release
 * above the running one.
 */
#include "Appcast.h"

#include <QXmlStreamReader>

namespace Appcast {

namespace {

// Only '0' to '9'; digits of other scripts do not count.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

struct Part
{
    QStringView digits; // without leading zeros
    QStringView suffix;
};

// Splits "012rc3" into digits "12" and suffix "rc3"; "", "0" and "000" all give empty digits, so
// they compare equal.
Part splitPart(QStringView part)
{
    qsizetype end = 0;
    while (end < part.size() && isAsciiDigit(part[end]))
        ++end;
    QStringView digits = part.left(end);
    // At least one digit is kept, so "000" becomes "0", which the next step empties.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    if (digits == u"0")
        digits = {};
    return {digits, part.mid(end)};
}

// For example "99" against "100": lengths 2 and 3 give -1. "12" against "19" have the same length
// and compare as text, giving a negative result.
int compareNumbers(QStringView left, QStringView right)
{
    // Digits without leading zeros: the longer is larger; equal lengths compare
    // as text. No overflow for build numbers of any length.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

// Maps any int to -1, 0 or 1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Text with numbers in it, the numbers compared by value: "b2" < "b10".
int compareNatural(QStringView left, QStringView right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // When both sides are at a run of digits, the whole runs compare by value, so "b10" >
        // "b2"; runs equal in value, like "02" and "2", move on.
        if (isAsciiDigit(left[i]) && isAsciiDigit(right[j])) {
            qsizetype endLeft = i;
            while (endLeft < left.size() && isAsciiDigit(left[endLeft]))
                ++endLeft;
            qsizetype endRight = j;
            while (endRight < right.size() && isAsciiDigit(right[endRight]))
                ++endRight;
            const Part a = splitPart(left.mid(i, endLeft - i));
            const Part b = splitPart(right.mid(j, endRight - j));
            if (const int byNumber = compareNumbers(a.digits, b.digits))
                return byNumber;
            i = endLeft;
            j = endRight;
            continue;
        }
        // Other characters compare by UTF-16 code unit, so upper and lower case differ.
        if (left[i] != right[j])
            return left[i] < right[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one side has run out, the one with text left is larger: "b" < "b1"; both used up gives
    // 0.
    return sign(int(left.size() - i) - int(right.size() - j));
}

// Only attributes in the sparkle namespace are read; a same-named attribute without it gives an
// empty string.
QString attribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    return attributes.value(QLatin1String(sparkleNamespace), name).toString().trimmed();
}

// Keeps only http or https URLs with a host; anything else becomes an empty QUrl, which finishItem
// takes as no download.
QUrl webUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ? url : QUrl();
}

// A missing version or shortVersion is filled from the other; the item is kept only when both
// start with an ASCII digit and it has a download URL.
std::optional<Item> finishItem(Item item)
{
    if (item.version.isEmpty())
        item.version = item.shortVersion;
    if (item.shortVersion.isEmpty())
        item.shortVersion = item.version;
    if (!isVersion(item.shortVersion) || !isVersion(item.version) || item.downloadUrl.isEmpty())
        return std::nullopt;
    return item;
}

} // namespace

// "1.10" against "1.9": in the second part "10" is longer than "9", so 1. "1.0" against "1.0.0":
// the missing third part is empty and splits to empty digits, like "0", so 0. "2b1" against "2":
// the digits are equal and only the left has a suffix, so -1.
int compareVersions(const QString &left, const QString &right)
{
    const QList<QStringView> leftParts = QStringView(left).trimmed().split(u'.');
    const QList<QStringView> rightParts = QStringView(right).trimmed().split(u'.');
    const qsizetype count = std::max(leftParts.size(), rightParts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Part a = splitPart(i < leftParts.size() ? leftParts[i] : QStringView());
        const Part b = splitPart(i < rightParts.size() ? rightParts[i] : QStringView());
        if (const int byNumber = compareNumbers(a.digits, b.digits))
            return byNumber;
        // A part with a suffix is a pre-release and sorts below the same number without one.
        if (a.suffix.isEmpty() != b.suffix.isEmpty())
            return a.suffix.isEmpty() ? 1 : -1;
        if (const int bySuffix = compareNatural(a.suffix, b.suffix))
            return bySuffix;
    }
    return 0;
}

// Only the first character is checked: "1.x" passes, while "v1.0" and a blank string do not.
bool isVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed.front().isDigit() && trimmed.front().unicode() < 128;
}

int compareReleases(const QString &leftShortVersion, const QString &leftBuild, const QString &rightShortVersion,
                    const QString &rightBuild)
{
    // The build decides only when the readable versions are equal.
    if (const int byVersion = compareVersions(leftShortVersion, rightShortVersion))
        return byVersion;
    return compareVersions(leftBuild, rightBuild);
}

std::optional<Feed> parse(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss"))
        return std::nullopt;

    Feed feed;
    Item item;
    // Elements outside an <item>, such as the channel's own title and link, are skipped.
    bool inItem = false;
    const QLatin1String sparkle(sparkleNamespace);
    while (!reader.atEnd()) {
        reader.readNext();
        // The end tag is handled before the start-tag test; the gathered item is added only if
        // finishItem accepts it.
        if (reader.isEndElement() && reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
            if (std::optional<Item> finished = finishItem(item))
                feed.items.append(*finished);
            inItem = false;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        const QStringView space = reader.namespaceUri();
        // A new item starts from empty fields, so nothing carries over from the previous one.
        if (name == QLatin1String("item") && space.isEmpty()) {
            item = Item();
            inItem = true;
            continue;
        }
        if (!inItem)
            continue;
        if (space.isEmpty() && name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString os = attribute(attributes, QLatin1String("os"));
            // A release may list downloads for several systems; only ours counts.
            if (!os.isEmpty() && os != QLatin1String(operatingSystem))
                continue;
            // A later enclosure that passes the os filter overwrites the URL, length and signature
            // of an earlier one; its version attributes override only when they are not empty.
            item.downloadUrl = webUrl(attributes.value(QLatin1String("url")).toString());
            bool ok = false;
            const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
            // A missing, non-numeric or negative length becomes -1, which checkDownload takes as
            // not given.
            item.length = ok && length >= 0 ? length : -1;
            item.edSignature = attribute(attributes, QLatin1String("edSignature")).toLatin1();
            if (const QString version = attribute(attributes, QLatin1String("version")); !version.isEmpty())
                item.version = version;
            if (const QString shortVersion = attribute(attributes, QLatin1String("shortVersionString"));
                !shortVersion.isEmpty())
                item.shortVersion = shortVersion;
        } else if (space.isEmpty() && name == QLatin1String("title")) {
            // readElementText leaves the reader on the element's end tag, so the loop goes on with
            // the next sibling.
            item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (space.isEmpty() && name == QLatin1String("link")) {
            item.link = webUrl(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (space.isEmpty() && name == QLatin1String("description")) {
            item.description = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (space == sparkle && name == QLatin1String("version")) {
            // The sparkle element and the enclosure attribute both set the version; whichever
            // comes later in the item wins.
            item.version = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (space == sparkle && name == QLatin1String("shortVersionString")) {
            item.shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (space == sparkle && name == QLatin1String("releaseNotesLink")) {
            item.releaseNotesLink = webUrl(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    // An XML error anywhere discards the whole feed, even items already gathered.
    if (reader.hasError())
        return std::nullopt;
    return feed;
}

// Items not strictly newer than the running release are skipped; among the rest the highest wins,
// and on a tie the earlier one in feed order is kept.
std::optional<Item> newestUpdate(const Feed &feed, const QString &runningShortVersion, const QString &runningBuild)
{
    std::optional<Item> newest;
    for (const Item &item : feed.items) {
        if (compareReleases(item.shortVersion, item.version, runningShortVersion, runningBuild) <= 0)
            continue;
        if (!newest || compareReleases(item.shortVersion, item.version, newest->shortVersion, newest->version) > 0)
            newest = item;
    }
    return newest;
}

} // namespace Appcast
