/*
 * Tests MoveToApplications::offer, which decides whether to offer the move, asks a Prompt, copies
 * the AppImage into an applications folder, moves older copies to the trash and arranges a
 * relaunch. It also tests the message boxes MoveToApplicationsAlert builds. The first tests call
 * offer in-process with RecordingPrompt and InMemoryUserDefaults. The MoveProcess fixture instead
 * runs the separate helper binary at MOVE_HELPER with its own HOME, so copying, trashing and the
 * relaunch after exit happen in a real process that can end. Results are read from the helper's
 * stdout, exit status and the files it leaves.
 */
#include "install/MoveToApplications.h"
#include "install/MoveToApplicationsAlert.h"
#include "platform/InMemoryUserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using MoveToApplications::Answer;

// Counts each call and returns a fixed answer, so a test can tell whether offer reached the prompt
// and whether it reported a failure.
class RecordingPrompt : public MoveToApplications::Prompt
{
public:
    explicit RecordingPrompt(Answer answer) : m_answer(answer) {}
    Answer ask(ApplicationsFolder::Location) override
    {
        ++asked;
        return m_answer;
    }
    void showFailure() override { ++failures; }

    int asked = 0;
    int failures = 0;

private:
    Answer m_answer;
};

// Returns false on an open failure or a short write; permissions are set after closing the file.
bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array; tests always compare against
    // non-empty contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Owner read, write and execute, plus read and execute for group and others.
constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

TEST(MoveToApplications, DecliningOrNotOfferingChangesNothingButTheCheckbox)
{
    QTemporaryDir scratch;
    const QString appImage = scratch.path() + QStringLiteral("/Downloads/Tacklet.AppImage");
    ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/Downloads")));
    ASSERT_TRUE(writeFile(appImage, "image", executable));

    struct Case
    {
        const char *name;
        const char *channel;
        bool storedDontAsk;
        Answer answer;
        int asked;
        const char *output;
        bool dontAskAfter;
    };
    // A dev channel or a stored dontAsk never reaches the prompt and prints nothing. "Not now"
    // prints one line and stores dontAsk only if the box was ticked. In every case offer returns
    // false.
    const Case cases[] = {
        {"development build", "dev", false, {Answer::Choice::Move, false}, 0, "", false},
        {"asked not to ask", "release", true, {Answer::Choice::Move, false}, 0, "", true},
        {"not now", "release", false, {Answer::Choice::NotNow, false}, 1, "Move to Applications: not now\n", false},
        {"not now, don't ask again",
         "release",
         false,
         {Answer::Choice::NotNow, true},
         1,
         "Move to Applications: not now\n",
         true},
    };
    for (const Case &c : cases) {
        // The Environment is filled by hand, and its home folder never exists, so its absence
        // afterwards shows nothing was copied.
        MoveToApplications::Environment environment;
        environment.channel = QString::fromLatin1(c.channel);
        environment.appImage = appImage;
        environment.home = scratch.path() + QStringLiteral("/home");
        environment.systemApplications = scratch.path() + QStringLiteral("/Applications");
        InMemoryUserDefaults defaults;
        if (c.storedDontAsk)
            defaults.setValue(QStringLiteral("moveToApplicationsDontAsk"), true);
        RecordingPrompt prompt(c.answer);
        QString output;
        QTextStream out(&output);

        EXPECT_FALSE(MoveToApplications::offer(environment, defaults, prompt, out)) << c.name;
        out.flush();
        EXPECT_EQ(prompt.asked, c.asked) << c.name;
        EXPECT_EQ(output, QString::fromLatin1(c.output)) << c.name;
        EXPECT_EQ(defaults.boolValue(QStringLiteral("moveToApplicationsDontAsk")), c.dontAskAfter) << c.name;
        EXPECT_FALSE(QFileInfo::exists(environment.home)) << c.name << ": nothing copied";
        EXPECT_TRUE(QFileInfo::exists(appImage)) << c.name;
    }
}

TEST(MoveToApplications, AlertsSayWhatTheMoveIsFor)
{
    // Both locations produce the same title, two buttons with Move as default, and an unticked
    // checkbox; only the informative text differs, as checked below.
    for (auto location : {ApplicationsFolder::Location::Elsewhere, ApplicationsFolder::Location::RemovableDisk}) {
        MoveToApplicationsAlert::Offer offer = MoveToApplicationsAlert::makeOffer(location);
        EXPECT_EQ(offer.box->text(), QStringLiteral("Move Tacklet to your Applications folder?"));
        EXPECT_EQ(offer.box->buttons().size(), 2);
        EXPECT_EQ(offer.move->text(), QStringLiteral("Move to Applications"));
        EXPECT_EQ(offer.notNow->text(), QStringLiteral("Not Now"));
        EXPECT_EQ(offer.box->defaultButton(), offer.move);
        ASSERT_NE(offer.box->checkBox(), nullptr);
        EXPECT_EQ(offer.box->checkBox()->text(), QStringLiteral("Don't ask again"));
        EXPECT_FALSE(offer.box->checkBox()->isChecked());
    }
    EXPECT_EQ(MoveToApplicationsAlert::informativeText(ApplicationsFolder::Location::RemovableDisk),
              QStringLiteral("Tacklet is running from a removable disk. Move it to Applications so it keeps working "
                             "after you eject the disk, and gets updates."));
    EXPECT_EQ(MoveToApplicationsAlert::informativeText(ApplicationsFolder::Location::Elsewhere),
              QStringLiteral("Tacklet works best from the Applications folder: that's where it gets updates, and "
                             "where your startup applications keep finding it."));
    const std::unique_ptr<QMessageBox> failure = MoveToApplicationsAlert::makeFailure();
    EXPECT_EQ(failure->text(), QStringLiteral("Tacklet couldn't move itself"));
    EXPECT_EQ(
        failure->informativeText(),
        QStringLiteral("Drag Tacklet into the Applications folder in your file manager, then open it from there."));
    // The failure box has a single button, since there is nothing to choose.
    EXPECT_EQ(failure->buttons().size(), 1);
}

// The move in a process of its own, with a home folder of its own: a stand-in
// AppImage (a script that records each start) in ~/Downloads, an older copy
// already in ~/Applications.
class MoveProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        home = scratch.path() + QStringLiteral("/home");
        downloads = home + QStringLiteral("/Downloads");
        applications = home + QStringLiteral("/Applications");
        record = scratch.path() + QStringLiteral("/starts");
        pidFile = scratch.path() + QStringLiteral("/helper.pid");
        // The apostrophe and spaces in the name carry the quoting through the real copy, trash and
        // relaunch.
        appImage = downloads + QStringLiteral("/Ada's Tacklet 1.0.AppImage");
        ASSERT_TRUE(QDir().mkpath(downloads));
        // Each start records the path it was started by, and whether the
        // helper that arranged the relaunch was still running.
        const QByteArray script = "#!/bin/sh\n"
                                  "old=$(cat '" +
                                  pidFile.toLocal8Bit() +
                                  "')\n"
                                  "if kill -0 \"$old\" 2>/dev/null; then state=running; else state=ended; fi\n"
                                  "printf '%s %s\\n' \"$state\" \"$0\" >> '" +
                                  record.toLocal8Bit() + "'\n";
        // The script reads the helper's pid from pidFile and uses kill -0 to record whether the
        // helper was still running when the relaunch started it, followed by its own $0.
        ASSERT_TRUE(writeFile(appImage, script, executable));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing HOME at the scratch folder keeps ~/Applications and the trash inside it.
        // Removing XDG_DATA_HOME makes the trash fall back to $HOME/.local/share/Trash, which
        // trashed() reads, and DISPLAY is removed as well. APPIMAGE tells the helper which file it
        // runs from.
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("APPIMAGE"), appImage);
        env.insert(QStringLiteral("MOVE_HELPER_PID_FILE"), pidFile);
        return env;
    }

    struct Run
    {
        // -1 stays when the helper timed out or did not exit normally.
        int status = -1;
        QString output;
        QString errors;
    };

    // Runs the helper, optionally under a wrapper command.
    Run runHelper(const QString &answer, const QStringList &wrapper = {})
    {
        QProcess helper;
        helper.setProcessEnvironment(environment());
        QStringList command = wrapper;
        // The wrapper's first word becomes the program and the rest its arguments. The system
        // folder passed does not exist, so the copy goes to ~/Applications.
        command << QStringLiteral(MOVE_HELPER) << answer << scratch.path() + QStringLiteral("/no-system-folder");
        helper.start(command.takeFirst(), command);
        Run run;
        // A hung helper is killed so the test can still finish and report.
        if (!helper.waitForFinished(30000)) {
            helper.kill();
            helper.waitForFinished(5000);
        } else if (helper.exitStatus() == QProcess::NormalExit) {
            run.status = helper.exitCode();
        }
        run.output = QString::fromLocal8Bit(helper.readAllStandardOutput());
        run.errors = QString::fromLocal8Bit(helper.readAllStandardError());
        return run;
    }

    QStringList trashed(const QString &subfolder) const
    {
        // Lists the files or info subfolder of the trash, sorted by name, including hidden
        // entries.
        return QDir(home + QStringLiteral("/.local/share/Trash/") + subfolder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir scratch;
    QString home, downloads, applications, record, pidFile, appImage;
};

TEST_F(MoveProcess, CopiesIntoHomeApplicationsTrashesOldCopiesAndRelaunchesOnceAfterExit)
{
    ASSERT_TRUE(QDir().mkpath(applications));
    // An older copy already sits under the same name as the destination.
    const QString destination = applications + QStringLiteral("/Ada's Tacklet 1.0.AppImage");
    ASSERT_TRUE(writeFile(destination, "an older copy", executable));
    const QByteArray standIn = readFile(appImage);

    const auto [status, output, errors] = runHelper(QStringLiteral("move"));
    // Exit status 3 means the helper found a move under way.
    ASSERT_EQ(status, 3) << output.toStdString() << errors.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("asked from elsewhere\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nMove to Applications: moved to ~/Applications\n")))
        << output.toStdString();
    EXPECT_TRUE(output.endsWith(QStringLiteral("dontAsk=false\n"))) << output.toStdString();

    // The new copy: complete and executable, and no temporary file beside it.
    EXPECT_EQ(readFile(destination), standIn);
    EXPECT_TRUE(QFileInfo(destination).isExecutable());
    // The destination is the only file in the folder, so no partial or temporary copy remains.
    EXPECT_EQ(QDir(applications).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(destination).fileName()});

    // The downloaded copy and the older one are in the freedesktop trash, each
    // with its record of where it came from.
    EXPECT_FALSE(QFileInfo::exists(appImage));
    const QStringList files = trashed(QStringLiteral("files"));
    const QStringList info = trashed(QStringLiteral("info"));
    // Two trashed files: the downloaded copy and the older one it replaced.
    ASSERT_EQ(files.size(), 2) << files.join(u'|').toStdString();
    ASSERT_EQ(info.size(), 2);
    QByteArray trashInfo;
    for (const QString &name : info)
        trashInfo += readFile(home + QStringLiteral("/.local/share/Trash/info/") + name);
    // Qt 6.4 writes the path as it is; the trash format asks for it escaped.
    const auto recordsPath = [&](const QString &path) {
        // The Path= line is accepted either as written or percent-encoded with "/" kept, since
        // both forms occur.
        return trashInfo.contains("Path=" + path.toUtf8() + '\n') ||
               trashInfo.contains("Path=" + QUrl::toPercentEncoding(path, "/") + '\n');
    };
    EXPECT_TRUE(recordsPath(appImage)) << trashInfo.toStdString();
    EXPECT_TRUE(recordsPath(destination)) << trashInfo.toStdString();
    QStringList contents;
    for (const QString &name : files)
        contents << QString::fromLatin1(readFile(home + QStringLiteral("/.local/share/Trash/files/") + name));
    EXPECT_TRUE(contents.contains(QString::fromLatin1(standIn)));
    EXPECT_TRUE(contents.contains(QStringLiteral("an older copy")));

    // The relaunch started the new copy once, after the helper had ended.
    const QByteArray expected = "ended " + destination.toLocal8Bit() + '\n';
    // After the first start is recorded, another 1.5 s passes so that a second start would show up
    // in the exact comparison below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readFile(record).isEmpty(); }, 10000));
    QThread::msleep(1500);
    EXPECT_EQ(readFile(record), expected);
}

TEST_F(MoveProcess, ReadOnlyTargetReportsTheFailureAndKeepsTheDownloadedCopy)
{
    ASSERT_TRUE(QDir().mkpath(applications));
    QStringList wrapper;
    constexpr int mountFailed = 97;
    // For the superuser, unshare gives the helper a private mount namespace with a read-only tmpfs
    // over the applications folder. The inner shell exits with mountFailed if the mount fails, and
    // otherwise execs the helper with the remaining arguments.
    if (geteuid() == 0) {
        // The superuser writes through any permission bits; a read-only mount
        // seen by the helper alone stands in.
        wrapper = {QStringLiteral("unshare"),
                   QStringLiteral("--mount"),
                   QStringLiteral("--propagation"),
                   QStringLiteral("private"),
                   QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o ro tmpfs \"$1\" || exit %1; shift; exec \"$@\"").arg(mountFailed),
                   QStringLiteral("sh"),
                   applications};
    } else {
        ASSERT_TRUE(QFile::setPermissions(applications, QFile::ReadOwner | QFile::ExeOwner));
    }

    const auto [status, output, errors] = runHelper(QStringLiteral("move-dont-ask"), wrapper);
    // Write permission is restored right away so QTemporaryDir can remove the tree even if an
    // assertion below fails.
    QFile::setPermissions(applications, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Where private mounts are unavailable, the test is skipped instead of failing. This is
    // recognised either by the mount exit code or by unshare itself reporting an error with status
    // 1.
    if (status == mountFailed || (status == 1 && errors.contains(QStringLiteral("unshare"))))
        GTEST_SKIP() << "no private read-only mount here: " << errors.toStdString();

    // Status 0: offer returned false because no move is under way.
    EXPECT_EQ(status, 0) << output.toStdString();
    const QString failure =
        QStringLiteral("\nMove to Applications failed: Couldn't copy Ada's Tacklet 1.0.AppImage into ") + applications +
        QStringLiteral(": ");
    EXPECT_TRUE(output.contains(failure)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nfailure alert shown\n"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("moved to"))) << output.toStdString();
    // The box was ticked: no more offers, even though the move failed.
    EXPECT_TRUE(output.endsWith(QStringLiteral("dontAsk=true\n"))) << output.toStdString();

    // On failure the downloaded copy stays, the trash stays empty, and after half a second nothing
    // has been relaunched.
    EXPECT_TRUE(QFileInfo::exists(appImage));
    EXPECT_TRUE(trashed(QStringLiteral("files")).isEmpty());
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(record)) << "nothing was relaunched";
}

} // namespace
