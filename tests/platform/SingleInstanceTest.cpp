/*
 * Exercises SingleInstance, where the first launch to claim a local socket path becomes primary
 * and a later launch forwards one request to it and reports itself secondary. Tests cover handing
 * over plain and pin requests, a leftover socket file, a listener that never takes the request,
 * paths where no socket can be made, the same-user peer check, the choice of a private socket
 * folder, and the one-line wire format. A secondary blocks while it forwards, so each handover
 * runs it on a QtConcurrent worker while this thread pumps events for the primary.
 */
#include "platform/SingleInstance.h"
#include "platform/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstance, SecondClaimHandsItsRequestToTheFirst)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    SingleInstance primary(socket);
    ASSERT_EQ(primary.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
    // The socket file must not be readable or writable by others, nor readable by its group.
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    QSignalSpy received(&primary, &SingleInstance::requestReceived);

    // The second instance blocks while it hands over, so it runs on a worker
    // while this thread serves the socket.
    QFuture<SingleInstance::Role> second = QtConcurrent::run([socket] {
        SingleInstance other(socket);
        return other.claimOrForward(SingleInstance::Request::Capture);
    });
    // Gives the primary up to three seconds, with events processed by the spy's wait, to receive
    // the forwarded request.
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).value<SingleInstance::Request>(), SingleInstance::Request::Capture);
    // The primary needs events processed to finish its side of the exchange before the worker can
    // return its role.
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second.result(), SingleInstance::Role::Secondary);
}

TEST(SingleInstance, LeftOverSocketFileDoesNotBlockANewPrimary)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    // A plain file at the socket path, with nothing listening, must not be mistaken for a running
    // instance.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(socket);
    EXPECT_EQ(instance.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
}

// A request that nobody takes: a listener that never answers, and one that
// does not understand the request. The second launch must not report success.
TEST(SingleInstance, ARunningInstanceThatDoesNotTakeTheRequestIsUnreachable)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    // This server accepts connections but never reads or replies.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socket));
    QFuture<std::pair<SingleInstance::Role, QString>> second = QtConcurrent::run([socket] {
        SingleInstance other(socket);
        const SingleInstance::Role role = other.claimOrForward(SingleInstance::Request::Capture);
        return std::pair{role, other.errorString()};
    });
    // Pumping events lets the silent server accept while the worker waits for an answer that does
    // not come.
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second.result().first, SingleInstance::Role::Unreachable);
    EXPECT_FALSE(second.result().second.isEmpty());
    // The socket of the instance that did not answer is left alone.
    EXPECT_TRUE(silent.isListening());
    EXPECT_TRUE(QFileInfo::exists(socket));
}

TEST(SingleInstance, ASocketThatCannotBeMadeIsReported)
{
    // With an empty path the claim still returns Primary, but nothing listens and errorString says
    // why.
    SingleInstance noFolder{QString()};
    EXPECT_EQ(noFolder.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
    EXPECT_FALSE(noFolder.isListening());
    EXPECT_FALSE(noFolder.errorString().isEmpty());

    QTemporaryDir dir;
    SingleInstance missingFolder(dir.path() + QStringLiteral("/gone/app.socket"));
    EXPECT_EQ(missingFolder.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
    EXPECT_FALSE(missingFolder.isListening());
    // The error text names the path that could not be used.
    EXPECT_TRUE(missingFolder.errorString().contains(QStringLiteral("gone/app.socket")));
}

// The peer check on a real connection: both ends are this user.
TEST(SingleInstance, PeerCheckSeesTheSameUser)
{
    int pair[2];
    // Both ends of a connected pair made in this process belong to the same effective user.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(SingleInstance::peerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // Not a socket at all.
    EXPECT_FALSE(SingleInstance::peerIsSameUser(-1));
}

// The socket's folder: $XDG_RUNTIME_DIR only when it is private to this user,
// else a private folder of our own.
TEST(SingleInstance, SocketFolderMustBePrivateToThisUser)
{
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    EXPECT_EQ(SingleInstance::defaultSocketPath(QStringLiteral("app")), runtime + QStringLiteral("/app.socket"));

    struct Case
    {
        const char *name;
        std::function<bool()> spoil;
    };
    // Each case spoils the runtime folder one way; a case that cannot be set up here, such as
    // handing the folder to another uid without the right to do so, is skipped with a note instead
    // of failing.
    const std::vector<Case> cases{
        {"open to others", [&] { return ::chmod(QFile::encodeName(runtime).constData(), 01777) == 0; }},
        {"owned by another user",
         [&] {
             return ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(runtime).constData(), 65534, 65534) == 0;
         }},
        {"unset", [&] { return qunsetenv("XDG_RUNTIME_DIR"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.spoil()) {
            std::printf("skipped \"%s\": cannot set that up here\n", c.name);
            continue;
        }
        const QString path = SingleInstance::defaultSocketPath(QStringLiteral("app"));
        ASSERT_FALSE(path.isEmpty());
        // The fallback folder lies outside the spoiled one, and must itself be judged private,
        // with mode exactly 0700 and owned by the effective user.
        EXPECT_FALSE(path.startsWith(runtime));
        const QString folder = QFileInfo(path).path();
        EXPECT_EQ(PrivateRuntimeFolder::check(folder), PrivateRuntimeFolder::FolderCheck::Private);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    ::chown(QFile::encodeName(runtime).constData(), ::geteuid(), ::getegid());
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST(SingleInstance, RequestWireFormat)
{
    // Each plain request survives an encode and decode round trip.
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(SingleInstance::Request::Capture)),
              SingleInstance::Request::Capture);
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(SingleInstance::Request::Reopen)),
              SingleInstance::Request::Reopen);
    // A line naming no known request decodes to nothing.
    EXPECT_EQ(SingleInstance::decode("quit\n"), std::nullopt);
    EXPECT_EQ(SingleInstance::decode("pin\n"), std::nullopt);

    // File names keep spaces, line breaks and anything else; the line stays one line.
    const QStringList files{QStringLiteral("/tmp/a b.png"), QStringLiteral("/tmp/line\nbreak%20.jpg"),
                            QStringLiteral("/tmp/ümlaut.webp")};
    const QByteArray line = SingleInstance::encode(SingleInstance::Request::Pin, files);
    // One line break, at the end, even though a file name holds one; decodeFiles gives back the
    // list unchanged, spaces, a literal %20 and non-ASCII letters included.
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(SingleInstance::decode(line), SingleInstance::Request::Pin);
    EXPECT_EQ(SingleInstance::decodeFiles(line), files);
}

TEST(SingleInstance, PinRequestCarriesItsFilesToTheFirst)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    SingleInstance primary(socket);
    ASSERT_EQ(primary.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
    // A pin request arrives on pinRequested with the file list as the signal's first argument.
    QSignalSpy pinned(&primary, &SingleInstance::pinRequested);
    const QStringList files{QStringLiteral("/tmp/one.png"), QStringLiteral("/tmp/two three.jpg")};
    QFuture<SingleInstance::Role> second = QtConcurrent::run([socket, files] {
        SingleInstance other(socket);
        return other.claimOrForward(SingleInstance::Request::Pin, files);
    });
    ASSERT_TRUE(pinned.wait(3000));
    EXPECT_EQ(pinned.at(0).at(0).toStringList(), files);
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second.result(), SingleInstance::Role::Secondary);
}

} // namespace
