/*
 * Turns a capture record into its compact JSON text and back. toJson writes the members by hand in
 * a fixed order, with jsonNumber keeping whole values free of a fraction. fromJson parses with
 * Qt's JSON reader, checks the id's shape with isCanonicalUuidText and reads the date with
 * parseInternetDateTime, giving nothing at the first field that fails.
 */
#include "CaptureItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cctype>
#include <cmath>

namespace {

// Whole values as integers ("120"), others in the shortest form that reads
// back to the same double ("120.5", "0.1").
std::optional<QByteArray> jsonNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The bound keeps the cast to qint64 exact: 120.0 writes "120", while 1e20 goes to the
    // shortest general form.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        if (value == 0)
            return QByteArray("0");
        return QByteArray::number(static_cast<qint64>(value));
    }
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isCanonicalUuidText(const QString &text)
{
    // Either case of hexadecimal passes here, and so does any character that has no Latin-1 form,
    // since it fails isxdigit.
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        // The hyphens between the groups of 8-4-4-4-12.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) {
            return false;
        }
    }
    return true;
}

// An internet date-time: 2025-03-09T13:05:33Z, optionally with a fraction of a
// second, and "Z" or a numeric offset (+01:00, -0530).
std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.capturedView(1).toInt(), match.capturedView(2).toInt(), match.capturedView(3).toInt());
    int milliseconds = 0;
    // The fraction is padded and cut to milliseconds without rounding: ".5" becomes "500", and
    // ".123456" becomes 123.
    if (match.hasCaptured(7))
        milliseconds = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(), match.capturedView(6).toInt(),
                     milliseconds);
    // The pattern only counts digits, so values such as month 13, hour 24 or second 60 are turned
    // away here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    // Group 8 holds either "Z" or the whole offset, which groups 9 to 11 split into sign, hours
    // and minutes.
    if (match.capturedView(8) != u"Z") {
        const int hours = match.capturedView(10).toInt();
        const int minutes = match.capturedView(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+01:30" gives 5400 seconds and "-0530" gives -19800.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    QDateTime local(day, time, Qt::UTC);
    // Subtracting the offset turns the wall time into UTC: 13:05 at +01:00 becomes 12:05Z.
    return local.addSecs(-offsetSeconds);
}

} // namespace

QString CaptureItem::canonicalIdString(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QByteArray> CaptureItem::toJson() const
{
    if (!date.isValid())
        return std::nullopt;
    const QDateTime utc = date.toUTC();
    // The date is written with four year digits, so years outside 0 to 9999 cannot be written.
    if (utc.date().year() < 0 || utc.date().year() > 9999)
        return std::nullopt;
    QByteArray json;
    json.reserve(160);
    json += "{\"id\":\"";
    json += idString().toLatin1();
    json += "\",\"date\":\"";
    // Any milliseconds are dropped, so a date with a fraction reads back as whole seconds and no
    // longer compares equal.
    json += utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
    json += "Z\"";
    const std::pair<const char *, double> numbers[] = {
        {"originX", originX}, {"originY", originY}, {"width", width}, {"height", height}};
    for (const auto &[name, value] : numbers) {
        const std::optional<QByteArray> text = jsonNumber(value);
        // A single non-finite number makes the whole record unwritable.
        if (!text)
            return std::nullopt;
        json += ",\"";
        json += name;
        json += "\":";
        json += *text;
    }
    json += '}';
    return json;
}

std::optional<CaptureItem> CaptureItem::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue idValue = object.value(QLatin1String("id"));
    const QJsonValue dateValue = object.value(QLatin1String("date"));
    if (!idValue.isString() || !dateValue.isString() || !isCanonicalUuidText(idValue.toString()))
        return std::nullopt;
    const std::optional<QDateTime> date = parseInternetDateTime(dateValue.toString());
    if (!date)
        return std::nullopt;

    CaptureItem item;
    item.id = QUuid::fromString(idValue.toString());
    item.date = *date;
    const std::pair<const char *, double *> numbers[] = {
        {"originX", &item.originX}, {"originY", &item.originY}, {"width", &item.width}, {"height", &item.height}};
    for (const auto &[name, field] : numbers) {
        const QJsonValue value = object.value(QLatin1String(name));
        // isDouble holds for every JSON number, integers included, while a number written as a
        // string fails.
        if (!value.isDouble())
            return std::nullopt;
        *field = value.toDouble();
    }
    return item;
}
