/*
 * Implements the readers shared by every UserDefaults store, and the process-wide store pointer.
 * The readers go through the virtual value(), so a concrete store supplies only storage.
 * standard() returns a function-local in-memory store until setStandard installs one.
 */
#include "UserDefaults.h"

#include "platform/InMemoryUserDefaults.h"

namespace {
UserDefaults *standardDefaults = nullptr;
}

// Worked cases: " -007" skips the blank, the sign and two zeros and stops at '7', giving true.
// "000" runs out of characters, giving false. "no" gives false.
bool lenientBoolean(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (!value.isString())
        return false;
    const QString text = value.toString();
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

bool UserDefaults::boolValue(const QString &key) const
{
    return lenientBoolean(value(key));
}

bool UserDefaults::strictBool(const QString &key, bool fallback) const
{
    const QJsonValue stored = value(key);
    return stored.isBool() ? stored.toBool() : fallback;
}

QString UserDefaults::stringValue(const QString &key) const
{
    const QJsonValue stored = value(key);
    return stored.isString() ? stored.toString() : QString();
}

UserDefaults &UserDefaults::standard()
{
    if (!standardDefaults) {
        // Made on the first call with no store set; a later setStandard(nullptr) brings this same
        // object back.
        static InMemoryUserDefaults fallback;
        return fallback;
    }
    return *standardDefaults;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    // Not owned: the caller keeps the store alive while it is standard.
    standardDefaults = defaults;
}
