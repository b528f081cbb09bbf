#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

// The per-user key-value store. Values keep their JSON kind: booleans stay
// booleans, text stays text, numbers stay numbers. Readers decide how strictly
// to interpret a value of the wrong kind.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // Undefined when the key is absent.
    virtual QJsonValue value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QJsonValue &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString &key) const { return !value(key).isUndefined(); }

    // The lenient boolean reading: numbers are true when non-zero; text is true
    // when it starts (after blanks, a sign and zeros) with Y, y, T, t or 1-9.
    bool boolValue(const QString &key) const;
    // The stored boolean, or fallback when absent or not a boolean.
    bool strictBool(const QString &key, bool fallback) const;
    QString stringValue(const QString &key) const;

    // The store the running process uses. Set once at start (or by a test).
    static UserDefaults &standard();
    static void setStandard(UserDefaults *defaults);
};

bool lenientBoolean(const QJsonValue &value);
