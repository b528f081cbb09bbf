/*
 * Tests the decisions behind offering to move the AppImage. offerLocation classifies a Situation
 * into a Location or no offer. targetFolder and folderLabel choose and name the destination.
 * shellQuoted and relaunchScript build the /bin/sh command that restarts the copy once the current
 * process is gone. The last test runs that script through a real /bin/sh against awkward file
 * names to show the quoting survives the shell.
 */
#include "install/ApplicationsFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ApplicationsFolder::Location;

// std::nullopt means no offer is made. /media and /run/media give RemovableDisk, and other places
// give Elsewhere. A path inside an Applications folder, under the root or under home at any depth,
// is already in place. Only the channel "release", a non-empty path and dontAsk false allow an
// offer.
TEST(ApplicationsFolder, OffersOnlyAReleaseAppImageOutsideTheApplicationsFolders)
{
    const QString home = QStringLiteral("/home/ada");
    struct Case
    {
        const char *channel;
        const char *path;
        bool dontAsk;
        std::optional<Location> expected;
    };
    const Case cases[] = {
        {"release", "/home/ada/Downloads/Tacklet.AppImage", false, Location::Elsewhere},
        {"release", "/tmp/Tacklet.AppImage", false, Location::Elsewhere},
        {"release", "/media/ada/STICK/Tacklet.AppImage", false, Location::RemovableDisk},
        {"release", "/run/media/ada/STICK/Tacklet.AppImage", false, Location::RemovableDisk},
        // Only whole folder names count.
        {"release", "/mediathek/Tacklet.AppImage", false, Location::Elsewhere},
        {"release", "/home/ada/ApplicationsOld/Tacklet.AppImage", false, Location::Elsewhere},
        {"release", "/ApplicationsX/Tacklet.AppImage", false, Location::Elsewhere},
        // Already in place, at any depth.
        {"release", "/Applications/Tacklet.AppImage", false, std::nullopt},
        {"release", "/Applications/Tools/Tacklet.AppImage", false, std::nullopt},
        {"release", "/home/ada/Applications/Tacklet.AppImage", false, std::nullopt},
        {"release", "/home/ada/Applications/Tools/Tacklet.AppImage", false, std::nullopt},
        // The home folder through its resolved path.
        {"release", "/data/home/ada/Applications/Tacklet.AppImage", false, std::nullopt},
        // Other channels, no AppImage, or the user said no for good.
        {"dev", "/home/ada/Downloads/Tacklet.AppImage", false, std::nullopt},
        {"beta", "/home/ada/Downloads/Tacklet.AppImage", false, std::nullopt},
        {"", "/home/ada/Downloads/Tacklet.AppImage", false, std::nullopt},
        {"release", "", false, std::nullopt},
        {"release", "/home/ada/Downloads/Tacklet.AppImage", true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Each case builds a fresh Situation with the same home and a different resolved home, so
        // the cases under the resolved home test the second spelling of the home folder.
        ApplicationsFolder::Situation situation;
        situation.channel = QString::fromLatin1(c.channel);
        situation.appImagePath = QString::fromLatin1(c.path);
        situation.home = home;
        situation.resolvedHome = QStringLiteral("/data/home/ada");
        situation.dontAsk = c.dontAsk;
        EXPECT_EQ(ApplicationsFolder::offerLocation(situation), c.expected) << c.channel << ' ' << c.path;
    }
}

TEST(ApplicationsFolder, CopyGoesToTheSystemFolderOnlyWhenItIsThereAndWritable)
{
    QTemporaryDir scratch;
    const QString system = scratch.path() + QStringLiteral("/Applications");
    const QString home = scratch.path() + QStringLiteral("/home");
    const QString homeApplications = home + QStringLiteral("/Applications");

    // With no system folder, the copy goes to home/Applications; once the folder exists, the
    // system folder wins.
    EXPECT_EQ(ApplicationsFolder::targetFolder(system, home), homeApplications) << "missing system folder";
    ASSERT_TRUE(QDir().mkpath(system));
    EXPECT_EQ(ApplicationsFolder::targetFolder(system, home), system);
    // The labels are fixed texts, not the scratch paths passed in.
    EXPECT_EQ(ApplicationsFolder::folderLabel(system, system), QStringLiteral("/Applications"));
    EXPECT_EQ(ApplicationsFolder::folderLabel(homeApplications, system), QStringLiteral("~/Applications"));

    // Permissions do not hold back the superuser.
    if (geteuid() != 0) {
        // The folder exists but is not writable, so targetFolder must test writability, not just
        // existence. Write permission is restored afterwards so QTemporaryDir can delete the tree.
        QFile::setPermissions(system, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(ApplicationsFolder::targetFolder(system, home), homeApplications) << "read-only system folder";
        QFile::setPermissions(system, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(ApplicationsFolder, RelaunchScriptQuotesThePathForTheShell)
{
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), and the whole is
    // wrapped in single quotes, so nothing inside is expanded by the shell.
    EXPECT_EQ(ApplicationsFolder::shellQuoted(QStringLiteral("/media/Disk's copy")),
              QStringLiteral("'/media/Disk'\\''s copy'"));
    // The script polls with kill -0 every 0.2 s until the given pid is gone, then execs the quoted
    // path, replacing the shell with the program.
    EXPECT_EQ(ApplicationsFolder::relaunchScript(4242, QStringLiteral("/home/ada/Applications/Tacklet.AppImage")),
              QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.2; done; "
                             "exec '/home/ada/Applications/Tacklet.AppImage'"));
}

// Each path holds a small program that records the path it was started by;
// the script, run by /bin/sh, must start exactly that file.
TEST(ApplicationsFolder, RelaunchScriptStartsTheRightFileWhateverItsName)
{
    QTemporaryDir scratch;
    const QString record = scratch.path() + QStringLiteral("/record");
    // A process that has ended: the script must not wait for it.
    QProcess finished;
    finished.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(finished.waitForFinished(5000));
    // processId() of a QProcess that has finished can be 0, so a large pid is used instead. Either
    // way kill -0 fails at once and the wait loop is skipped.
    const qint64 endedProcess = finished.processId() ? finished.processId() : 999999;

    // The names cover spaces, parentheses, quotes, repeated quotes, newlines, shell expansions and
    // metacharacters, and a leading dash.
    const QStringList names = {
        QStringLiteral("Tacklet.AppImage"),       QStringLiteral("Tacklet 1.0 (x86_64).AppImage"),
        QStringLiteral("Ada's Tacklet.AppImage"), QStringLiteral("'quoted' ''twice'' '"),
        QStringLiteral("line\nbreak\n"),          QStringLiteral("$HOME `id` $(id) \\ \" ; & | * ?.AppImage"),
        QStringLiteral("-starts with a dash"),
    };
    for (const QString &name : names) {
        const QString folder = scratch.path() + QStringLiteral("/in 'a' folder");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString program = folder + u'/' + name;
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        // The program appends its $0 followed by a NUL byte to $RECORD; NUL is used because some
        // names contain newlines.
        file.write("#!/bin/sh\nprintf '%s\\0' \"$0\" >> \"$RECORD\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Removing the record first means each name's check sees only its own start.
        QFile::remove(record);

        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RECORD"), record);
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), ApplicationsFolder::relaunchScript(endedProcess, program)});
        ASSERT_TRUE(shell.waitForFinished(10000)) << name.toStdString();
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

        QFile recorded(record);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << name.toStdString();
        // Exactly one NUL-terminated record equal to the full path shows the script started that
        // file, once, under its exact name.
        EXPECT_EQ(QString::fromLocal8Bit(recorded.readAll()), program + QChar(0)) << name.toStdString();
        QFile::remove(program);
    }
}

} // namespace
