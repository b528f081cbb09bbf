#pragma once

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonObject>

// The per-user store kept as one JSON object in a file. Every change is written
// at once and atomically. Reads come from memory, but a file changed by another
// process is read again, so values set from outside are seen by later reads.
//
// A file that cannot be parsed is moved aside (never overwritten) and the store
// starts empty; the move is reported on standard output.
class JsonFileUserDefaults : public UserDefaults
{
public:
    explicit JsonFileUserDefaults(QString filePath);

    QJsonValue value(const QString &key) const override;
    void setValue(const QString &key, const QJsonValue &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

    QString filePath() const { return m_filePath; }
    // Where an unreadable file was moved, if one was.
    QString setAsidePath() const { return m_setAsidePath; }

    static QString defaultFilePath(const QString &bundleIdentifier);

private:
    void reloadIfChanged() const;
    void load() const;
    void save();

    QString m_filePath;
    mutable QJsonObject m_values;
    mutable QDateTime m_loadedModified;
    mutable qint64 m_loadedSize = -1;
    mutable QString m_setAsidePath;
};
