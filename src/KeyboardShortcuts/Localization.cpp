/*
 * Looks up the subsystem's texts in a JSON resource of per-language tables. Each lookup takes the
 * first table that matches the user's UI languages, trying the full tag before its primary subtag,
 * then falls back to English and finally to the key itself.
 */
#include "Localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

namespace KeyboardShortcuts {

namespace {

// The tables of every language, read once from the compiled-in resource.
const QJsonObject &tables()
{
    // The resource is parsed on first use and kept for the process. A missing resource aborts,
    // while JSON that fails to parse yields an empty object, so every lookup then returns the key.
    static const QJsonObject all = [] {
        QFile file(QStringLiteral(":/KeyboardShortcuts/Localizable.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fputs("unable to find bundle named KeyboardShortcuts_KeyboardShortcuts\n", stderr);
            std::abort();
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return all;
}

QJsonObject tableForUser()
{
    for (const QString &language : QLocale().uiLanguages()) {
        // "de-AT" → "de-AT", then "de"
        for (const QString &candidate : {language, language.section(u'-', 0, 0)}) {
            const QJsonValue table = tables().value(candidate);
            if (table.isObject())
                return table.toObject();
        }
    }
    return tables().value(QStringLiteral("en")).toObject();
}

} // namespace

QString localized(const QString &key)
{
    const QJsonValue text = tableForUser().value(key);
    if (text.isString())
        return text.toString();
    const QJsonValue english = tables().value(QStringLiteral("en")).toObject().value(key);
    return english.isString() ? english.toString() : key;
}

} // namespace KeyboardShortcuts
