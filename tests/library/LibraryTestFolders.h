/*
 * Gives each test a private temporary tree and points XDG_DATA_HOME at its "data" folder. When
 * asked, it also creates a "sync" folder and points CaptureStore's sync variable at it; otherwise
 * that variable is unset. The constructor saves both variables before changing them, and the
 * destructor puts them back. The QTemporaryDir member is destroyed after that and removes the
 * tree. Static helpers build release and development Build values, make capture records with fresh
 * ids, and write raw files or record JSON straight into a folder, bypassing CaptureStore's own
 * saving.
 */
#pragma once

#include "library/CaptureItem.h"
#include "library/CaptureStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <optional>

// A fresh application-support folder and an optional synced container for one
// test; the environment is put back when it goes away.
class LibraryTestFolders
{
public:
    enum class SyncContainer { None, Present };

    // m_root is declared first, so it is constructed first; the initializer list only reads the
    // environment, so the old values are saved before anything is changed.
    explicit LibraryTestFolders(SyncContainer sync = SyncContainer::None)
        : m_oldDataHome(qgetenv("XDG_DATA_HOME")), m_oldSync(qgetenv(CaptureStore::syncFolderVariable))
    {
        QDir(m_root.path()).mkpath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        if (sync == SyncContainer::Present) {
            QDir(m_root.path()).mkpath(QStringLiteral("sync"));
            qputenv(CaptureStore::syncFolderVariable, syncFolder().toLocal8Bit());
        } else {
            qunsetenv(CaptureStore::syncFolderVariable);
        }
    }
    // This runs before m_root is destroyed, so the environment is restored while the temporary
    // tree still exists.
    ~LibraryTestFolders()
    {
        qputenv("XDG_DATA_HOME", m_oldDataHome);
        if (m_oldSync.isEmpty())
            qunsetenv(CaptureStore::syncFolderVariable);
        else
            qputenv(CaptureStore::syncFolderVariable, m_oldSync);
    }

    QString root() const { return m_root.path(); }
    QString dataHome() const { return m_root.path() + QStringLiteral("/data"); }
    QString syncFolder() const { return m_root.path() + QStringLiteral("/sync"); }

    // The two builds differ in the leading flag and in the identifier, which is enough for
    // CaptureStore to give each its own captures folder.
    static CaptureStore::Build releaseBuild() { return {false, QStringLiteral("com.brindlex.Tacklet")}; }
    static CaptureStore::Build developmentBuild() { return {true, QStringLiteral("com.brindlex.Tacklet.dev")}; }

    // WriteOnly truncates an existing file. A failed open writes nothing and is not reported.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Each call makes a new UUID, so two items with the same date are still distinct captures. A
    // date string that is not ISO 8601 leaves an invalid QDateTime.
    static CaptureItem item(const QString &isoDate, double x = 10, double y = 20, double width = 300,
                            double height = 200)
    {
        CaptureItem made;
        made.id = QUuid::createUuid();
        made.date = QDateTime::fromString(isoDate, Qt::ISODate);
        made.originX = x;
        made.originY = y;
        made.width = width;
        made.height = height;
        return made;
    }

    // A record file written straight into the folder.
    static void writeRecord(const QString &folder, const CaptureItem &record)
    {
        // value() throws std::bad_optional_access if toJson yields nothing, so a record that
        // cannot be serialized aborts the test instead of leaving an empty file.
        writeFile(folder + u'/' + CaptureStore::recordFileName(record.id), record.toJson().value());
    }

private:
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;
    QByteArray m_oldSync;
};
