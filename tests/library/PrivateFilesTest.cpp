// Captures are pictures of private screens: what the program creates for them,
// for its log and its preferences is the user's alone, whatever the umask.
#include "LibraryTestFolders.h"
#include "app/ActivityLog.h"
#include "library/CaptureStore.h"
#include "platform/JsonFileUserDefaults.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Folders = LibraryTestFolders;

// Returns the permission bits together with the setuid, setgid and sticky bits. When stat fails it
// returns 0xFFFF, which lies outside 07777, so it can never match the expected 0700 or 0600.
unsigned modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0xFFFF;
    return info.st_mode & 07777;
}

TEST(PrivateFiles, LibraryLogAndPreferencesAreCreatedForTheUserOnly)
{
    // With umask 0 nothing is stripped, so only modes the program sets itself yield owner-only
    // access. 022 checks the usual default as well.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        Folders folders(Folders::SyncContainer::Present);
        // The mask is set after Folders has made its temporary tree, so only what CaptureStore,
        // ActivityLog and JsonFileUserDefaults create falls under it.
        const mode_t oldMask = ::umask(mask);

        const QString folder = CaptureStore::capturesFolder(Folders::releaseBuild());
        const CaptureItem item = Folders::item(QStringLiteral("2025-03-09T13:05:33Z"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(CaptureStore::saveCaptureIn(folder, image, item).succeeded());
        const QString local = CaptureStore::localBaseFolder(Folders::releaseBuild());

        const QString logPath = local + QStringLiteral("/logs/tacklet.log");
        {
            ActivityLog log(logPath);
            log.log(QStringLiteral("app opened"));
            log.recent(1);
        }
        const QString defaultsPath = folders.root() + QStringLiteral("/config/app/defaults.json");
        JsonFileUserDefaults(defaultsPath).setValue(QStringLiteral("hasSeenOnboarding"), true);
        ::umask(oldMask);

        // Directories checked: the captures folder, its parent, the local base folder, the logs
        // folder and the defaults folder.
        for (const QString &path :
             {folder, QFileInfo(folder).path(), local, QFileInfo(logPath).path(), QFileInfo(defaultsPath).path()})
            EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
        // Files checked: the capture's record, image and thumbnail, the log and the preferences.
        for (const QString &path : {folder + u'/' + CaptureStore::recordFileName(item.id),
                                    folder + u'/' + CaptureStore::imageFileName(item.id),
                                    folder + u'/' + CaptureStore::thumbnailFileName(item.id), logPath, defaultsPath})
            EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
    }
}

} // namespace
