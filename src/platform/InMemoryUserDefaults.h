#pragma once

#include "platform/UserDefaults.h"

#include <QJsonObject>

// A store that lives only in memory: for tests and as the last resort when no
// store was set up.
class InMemoryUserDefaults : public UserDefaults
{
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(QJsonObject values) : m_values(std::move(values)) {}

    QJsonValue value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QJsonValue &value) override
    {
        m_values.insert(key, value);
        ++writeCount;
    }
    void remove(const QString &key) override { m_values.remove(key); }
    QStringList keys() const override { return m_values.keys(); }

    int writeCount = 0;

private:
    QJsonObject m_values;
};
