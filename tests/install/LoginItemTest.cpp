/*
 * Tests LoginItem, which keeps an XDG autostart .desktop entry named after an identifier inside a
 * given autostart folder. status() reads the entry back and checks its program. registerItem and
 * unregisterItem write and remove the entry, and applyLaunchAtLogin wraps them, printing failures
 * to stdout. Each test gets its own temporary root holding an executable program and a
 * config/autostart path that is not created in advance, so registering has to create the folder.
 */
#include "install/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Status = LoginItem::Status;

class LoginItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        autostart = root.filePath(QStringLiteral("config/autostart"));
        program = makeProgram(QStringLiteral("bin/tacklet"));
    }

    // Creates the parent folders and writes a minimal owner-executable script, so status() can
    // find an existing program at the path.
    QString makeProgram(const QString &relativePath)
    {
        const QString path = root.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    LoginItem item(const QString &programPath) const
    {
        // Every item uses the identifier com.example.Tacklet, so its entry is always
        // autostart/com.example.Tacklet.desktop, the file the helpers below write and remove.
        return LoginItem({autostart, QStringLiteral("com.example.Tacklet"), programPath});
    }

    void writeEntry(const QByteArray &contents) const
    {
        // Writes raw contents without going through LoginItem, so status() can be tested on
        // entries it did not produce.
        QDir().mkpath(autostart);
        QFile file(autostart + QStringLiteral("/com.example.Tacklet.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // desktop-file-validate's complaints; empty when the entry is valid.
    static QString validationErrors(const QString &path)
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A missing validator yields a non-empty message, so the comparison with an empty string
        // fails instead of passing unchecked.
        if (validator.isEmpty())
            return QStringLiteral("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess process;
        process.start(validator, {path});
        process.waitForFinished(10000);
        const QString output = QString::fromUtf8(process.readAll());
        // The entry counts as invalid on a non-zero exit or any output mentioning "error"; output
        // with warnings only is accepted.
        return process.exitCode() == 0 && !output.contains(QLatin1String("error")) ? QString() : output;
    }

    QTemporaryDir root;
    QString autostart;
    QString program;
};

TEST_F(LoginItemTest, StatusFollowsTheEntryAndItsProgram)
{
    struct Row
    {
        const char *what;
        std::optional<QByteArray> entry; // none: no file
        Status status;
    };
    // Built with LoginItem's own quoting, so the hand-written entries below point at the real
    // program.
    const QByteArray exec = "Exec=" + LoginItem::quotedExecArgument(program).toUtf8() + '\n';
    // Enabled needs an Exec in the [Desktop Entry] group naming an existing program, and an
    // unquoted Exec followed by a field code also matches. Hidden=true or
    // X-GNOME-Autostart-enabled=false give NotRegistered. A missing program, no Exec, or an Exec
    // only in another group give NotFound.
    const Row rows[] = {
        {"no entry", std::nullopt, Status::NotRegistered},
        {"our entry", LoginItem::desktopEntry(program, QStringLiteral("com.example.Tacklet")), Status::Enabled},
        {"an unquoted Exec with arguments", "[Desktop Entry]\nType=Application\nExec=" + program.toUtf8() + " %U\n",
         Status::Enabled},
        {"hidden by the user", "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n", Status::NotRegistered},
        {"switched off in GNOME", "[Desktop Entry]\nType=Application\n" + exec + "X-GNOME-Autostart-enabled=false\n",
         Status::NotRegistered},
        {"a program that is gone",
         LoginItem::desktopEntry(program + QStringLiteral(".old"), QStringLiteral("com.example.Tacklet")),
         Status::NotFound},
        {"no Exec at all", QByteArray("[Desktop Entry]\nType=Application\n"), Status::NotFound},
        {"Exec in another group", "[Desktop Action x]\n" + exec, Status::NotFound},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Removing the entry before each row keeps one row's file from affecting the next.
        QFile::remove(autostart + QStringLiteral("/com.example.Tacklet.desktop"));
        if (row.entry)
            writeEntry(*row.entry);
        EXPECT_EQ(item(program).status(), row.status);
    }

    // Something that is not a file where the entry belongs.
    QFile::remove(autostart + QStringLiteral("/com.example.Tacklet.desktop"));
    // A folder in the entry's place reads as NotFound, not NotRegistered.
    QDir().mkpath(autostart + QStringLiteral("/com.example.Tacklet.desktop"));
    EXPECT_EQ(item(program).status(), Status::NotFound);
}

TEST_F(LoginItemTest, RegisteringWritesAValidEntryForAnyPathAndUnregisteringRemovesIt)
{
    // Spaces, quotes, a dollar, a backslash and a percent sign all survive
    // the Exec quoting.
    const QString odd = makeProgram(QStringLiteral("My Apps/it's \"100%\" $HOME\\tacklet"));
    // Both paths go through a full register, check and unregister cycle in the same autostart
    // folder.
    for (const QString &path : {program, odd}) {
        SCOPED_TRACE(path.toStdString());
        LoginItem login = item(path);
        QString error;
        ASSERT_TRUE(login.registerItem(&error)) << error.toStdString();
        EXPECT_EQ(login.entryPath(), autostart + QStringLiteral("/com.example.Tacklet.desktop"));
        EXPECT_EQ(login.status(), Status::Enabled);
        EXPECT_EQ(validationErrors(login.entryPath()), QString());
        QFile written(login.entryPath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The icon the installation puts in place under the identifier.
        EXPECT_TRUE(written.readAll().contains("\nIcon=com.example.Tacklet\n"));

        ASSERT_TRUE(login.unregisterItem(&error)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(login.entryPath()));
        EXPECT_EQ(login.status(), Status::NotRegistered);
        // Nothing to remove is no failure.
        EXPECT_TRUE(login.unregisterItem(&error));
    }
    // Hidden files are listed too, so any temporary file left over from writing would show up
    // here.
    EXPECT_TRUE(QDir(autostart).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no temporary files left";
}

TEST_F(LoginItemTest, AFailureIsPrintedAndTheResultIsTheRealState)
{
    // The autostart folder's place is taken by a file: nothing can be written.
    QDir().mkpath(QFileInfo(autostart).absolutePath());
    // A regular file at the autostart path makes creating the folder, and so any write, fail.
    QFile blocker(autostart);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LoginItem login = item(program);
    testing::internal::CaptureStdout();
    // The result is the resulting state rather than the call's success: a failed enable returns
    // false.
    const bool enabled = applyLaunchAtLogin(login, true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(enabled);
    // rfind with position 0 checks that the output starts with the prefix; the message is one line
    // ending in a newline.
    EXPECT_EQ(printed.rfind("Launch at login: ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');

    QFile::remove(autostart);
    testing::internal::CaptureStdout();
    // Once the blocker is gone, enabling returns true and disabling false, and success prints
    // nothing.
    EXPECT_TRUE(applyLaunchAtLogin(login, true));
    EXPECT_FALSE(applyLaunchAtLogin(login, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A path no entry can hold is refused, not written half-way.
    LoginItem broken = item(program + QStringLiteral("\nrm -rf ~"));
    QString error;
    EXPECT_FALSE(broken.registerItem(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(broken.entryPath()));
}

TEST_F(LoginItemTest, TheAppImageIsStartedWhenRunningFromOne)
{
    const QString appImage = makeProgram(QStringLiteral("Tacklet-x86_64.AppImage"));
    const QString mounted = QStringLiteral("/tmp/.mount_Tackl1234/usr/bin/tacklet");
    // An existing AppImage path is preferred over the program running inside its mount. An empty
    // or missing AppImage path falls back to the running program.
    EXPECT_EQ(LoginItem::programToStart(appImage, mounted), appImage);
    EXPECT_EQ(LoginItem::programToStart(QString(), program), program);
    EXPECT_EQ(LoginItem::programToStart(root.filePath(QStringLiteral("gone.AppImage")), program), program);
}

} // namespace
