#include "JsonFileUserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/SafeFiles.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString JsonFileUserDefaults::defaultFilePath(const QString &bundleIdentifier)
{
    return StandardPaths::configFolder(bundleIdentifier) + QStringLiteral("/defaults.json");
}

QJsonValue JsonFileUserDefaults::value(const QString &key) const
{
    reloadIfChanged();
    return m_values.value(key);
}

void JsonFileUserDefaults::setValue(const QString &key, const QJsonValue &value)
{
    reloadIfChanged();
    m_values.insert(key, value);
    save();
}

void JsonFileUserDefaults::remove(const QString &key)
{
    reloadIfChanged();
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

QStringList JsonFileUserDefaults::keys() const
{
    reloadIfChanged();
    return m_values.keys();
}

void JsonFileUserDefaults::reloadIfChanged() const
{
    const QFileInfo info(m_filePath);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (size != m_loadedSize || modified != m_loadedModified)
        load();
}

void JsonFileUserDefaults::load() const
{
    const QFileInfo info(m_filePath);
    m_loadedSize = info.exists() ? info.size() : -1;
    m_loadedModified = info.exists() ? info.lastModified() : QDateTime();
    // Only a regular file is read, so a pipe or device in its place cannot
    // hold up the start; it is replaced by the next write.
    constexpr qint64 largestStore = 16 * 1024 * 1024;
    const std::optional<QByteArray> content = SafeFiles::readAll(m_filePath, largestStore);
    if (!content) {
        m_values = {};
        return;
    }
    const QByteArray &bytes = *content;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }
    // Keep the damaged file for the user instead of replacing it with an empty
    // store on the next write.
    const QString aside = m_filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(m_filePath, aside)) {
        m_setAsidePath = aside;
        std::printf("Preferences: %s could not be read; kept it as %s and started with defaults\n",
                    qPrintable(m_filePath), qPrintable(aside));
    } else {
        std::printf("Preferences: %s could not be read and could not be moved aside\n", qPrintable(m_filePath));
    }
    std::fflush(stdout);
    m_values = {};
    m_loadedSize = -1;
    m_loadedModified = {};
}

void JsonFileUserDefaults::save()
{
    SafeFiles::makePrivateFolder(QFileInfo(m_filePath).absolutePath());
    // A failed write (a full disk) keeps the previous file whole; the values
    // stay in memory and the next change tries again.
    if (const QString error = AtomicFile::write(m_filePath, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
        !error.isEmpty()) {
        std::printf("Preferences: %s\n", qPrintable(error));
        std::fflush(stdout);
        return;
    }
    const QFileInfo info(m_filePath);
    m_loadedSize = info.size();
    m_loadedModified = info.lastModified();
}
