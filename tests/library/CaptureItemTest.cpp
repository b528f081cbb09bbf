/*
 * Checks CaptureItem's JSON form. toJson writes a compact object with members in a fixed order,
 * the id in upper case without braces and the date as whole-second UTC. It yields an empty result
 * when a number or the date cannot be written. fromJson accepts any member order, extra members,
 * lower-case ids and zone offsets, and rejects records with missing, mistyped or malformed
 * members. Every test starts from the record that sample() builds.
 */
#include "library/CaptureItem.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

CaptureItem sample()
{
    CaptureItem item;
    item.id = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
    // The 987 ms fraction shows that writing drops milliseconds rather than rounding, so
    // 23:59:58.987 is written as 23:59:58.
    item.date = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 987), Qt::UTC);
    // An integral 120 is written without a decimal part, and 0.1 in height is written in its
    // shortest form "0.1".
    item.originX = 120;
    item.originY = -33.25;
    item.width = 1280.5;
    item.height = 0.1;
    return item;
}

TEST(CaptureItem, WritesCompactJsonInMemberOrderWithCanonicalForms)
{
    EXPECT_EQ(sample().toJson().value(),
              QByteArray(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","date":"2024-12-31T23:59:58Z",)"
                         R"("originX":120,"originY":-33.25,"width":1280.5,"height":0.1})"));

    // The date is written in UTC whatever zone the value carries.
    CaptureItem zoned = sample();
    // 01:00 at UTC+1 is 00:00 UTC on the same day, which is what must be written.
    zoned.date = QDateTime(QDate(2025, 1, 1), QTime(1, 0, 0), QTimeZone(3600));
    EXPECT_TRUE(zoned.toJson().value().contains(R"("date":"2025-01-01T00:00:00Z")"));
}

TEST(CaptureItem, RoundTripKeepsEverythingButTheFractionOfASecond)
{
    const CaptureItem original = sample();
    const std::optional<CaptureItem> read = CaptureItem::fromJson(original.toJson().value());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, original.id);
    // Only the 987 ms are lost, since reading gives back exactly what was written.
    EXPECT_EQ(read->date, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC));
    EXPECT_EQ(read->desktopRect(), original.desktopRect());
    // Whatever is read is written back byte for byte.
    EXPECT_EQ(read->toJson(), original.toJson());
}

TEST(CaptureItem, NumbersThatJsonCannotHoldAreNotWritten)
{
    // NaN and infinity have no JSON form, so toJson yields nothing rather than an invalid
    // document.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CaptureItem item = sample();
        item.width = bad;
        EXPECT_FALSE(item.toJson());
    }
    CaptureItem undated = sample();
    undated.date = QDateTime();
    EXPECT_FALSE(undated.toJson());
}

TEST(CaptureItem, ReadsRecordsFromAnyPeerForm)
{
    // Another order, unknown members, lower-case id, a numeric offset, an
    // integer written with an exponent.
    const std::optional<CaptureItem> item = CaptureItem::fromJson(
        R"({ "height": 2e2, "width": 300, "extra": [1, 2], "originY": 5, "originX": -7.5,
             "date": "2025-03-09T14:05:33+01:00", "id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301" })");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->idString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // "+01:00" puts 14:05:33 local at 13:05:33 UTC; height "2e2" reads as 200.
    EXPECT_EQ(item->date.toUTC(), QDateTime(QDate(2025, 3, 9), QTime(13, 5, 33), Qt::UTC));
    EXPECT_EQ(item->desktopRect(), QRectF(-7.5, 5, 300, 200));

    const std::optional<CaptureItem> compactOffset =
        CaptureItem::fromJson(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","date":"2025-03-09T08:35:33-0430",)"
                              R"("originX":0,"originY":0,"width":1,"height":1})");
    ASSERT_TRUE(compactOffset);
    // "-0430" without a colon is accepted: 08:35:33 plus 4 h 30 min gives the same 13:05:33 UTC.
    EXPECT_EQ(compactOffset->date.toUTC(), QDateTime(QDate(2025, 3, 9), QTime(13, 5, 33), Qt::UTC));
}

TEST(CaptureItem, RejectsRecordsThatAreNotWhole)
{
    const QByteArray good = sample().toJson().value();
    // QByteArray::replace edits in place, so each case works on its own copy of good.
    const auto replaced = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    const struct
    {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"missing member", replaced(R"(,"height":0.1)", "")},
        {"number where a string belongs", replaced(R"("3F2504E0-4F89-11D3-9A0C-0305E82C3301")", "42")},
        {"string where a number belongs", replaced(R"("originX":120)", R"("originX":"120")")},
        {"null number", replaced(R"("width":1280.5)", R"("width":null)")},
        {"unparsable date", replaced("2024-12-31T23:59:58Z", "yesterday")},
        {"date without zone", replaced("2024-12-31T23:59:58Z", "2024-12-31T23:59:58")},
        {"impossible date", replaced("2024-12-31T23:59:58Z", "2024-02-30T23:59:58Z")},
        {"id with braces",
         replaced(R"("3F2504E0-4F89-11D3-9A0C-0305E82C3301")", R"("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")")},
        {"id without hyphens", replaced("3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3F2504E04F8911D39A0C0305E82C3301")},
        {"truncated file", good.left(good.size() / 2)},
        {"array", "[" + good + "]"},
        {"empty file", QByteArray()},
    };
    // The unedited record must parse, so each rejection below is due to its edit.
    ASSERT_TRUE(CaptureItem::fromJson(good));
    for (const auto &c : cases)
        EXPECT_FALSE(CaptureItem::fromJson(c.json)) << c.name;
}

} // namespace
