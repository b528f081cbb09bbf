#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondClaimHandsItsRequestToTheFirst)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    SingleInstance primary(socket);
    ASSERT_EQ(primary.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    QSignalSpy received(&primary, &SingleInstance::requestReceived);

    // The second instance blocks while it hands over, so it runs on a worker
    // while this thread serves the socket.
    QFuture<SingleInstance::Role> second = QtConcurrent::run([socket] {
        SingleInstance other(socket);
        return other.claimOrForward(SingleInstance::Request::Capture);
    });
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.at(0).at(0).value<SingleInstance::Request>(), SingleInstance::Request::Capture);
    while (!second.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second.result(), SingleInstance::Role::Secondary);
}

TEST(SingleInstance, LeftOverSocketFileDoesNotBlockANewPrimary)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/app.socket");
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(socket);
    EXPECT_EQ(instance.claimOrForward(SingleInstance::Request::Reopen), SingleInstance::Role::Primary);
}

TEST(SingleInstance, RequestWireFormat)
{
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(SingleInstance::Request::Capture)),
              SingleInstance::Request::Capture);
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(SingleInstance::Request::Reopen)),
              SingleInstance::Request::Reopen);
    EXPECT_EQ(SingleInstance::decode("quit\n"), std::nullopt);
}

} // namespace
