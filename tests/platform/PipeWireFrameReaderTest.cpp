// The screen cast's frame reader against a real PipeWire daemon of the
// test's own, fed by video sources that stand in for a desktop's monitors.
#include "platform/PipeWireFrameReader.h"
#include "support/PipeWireVideoSource.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <gtest/gtest.h>

namespace {

using ScreenCastFrames::PixelLayout;

QImage pattern(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed) % 256, (y * 5 + seed) % 256, (x + y + seed * 7) % 256));
    return image;
}

TEST(PipeWireFrameReader, KeepsTheLatestFrameOfEveryStreamAndNoticesPipeWireGoing)
{
    ASSERT_TRUE(PipeWireFrameReader::isAvailable());
    PrivateBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    PipeWireDaemon daemon(bus.address());
    ASSERT_TRUE(daemon.start(&error)) << error.toStdString();

    // Two monitors in different layouts, one with padded rows.
    const QImage left = pattern(QSize(96, 64), 1);
    const QImage right = pattern(QSize(80, 64), 2);
    PipeWireVideoSource leftSource(daemon, left, PixelLayout::BGRx, 16);
    PipeWireVideoSource rightSource(daemon, right, PixelLayout::RGBA);
    ASSERT_TRUE(leftSource.start(&error)) << error.toStdString();
    ASSERT_TRUE(rightSource.start(&error)) << error.toStdString();

    PipeWireFrameReader reader;
    std::atomic<int> changes{0};
    ASSERT_TRUE(reader.start(daemon.connect(), {leftSource.nodeId(), rightSource.nodeId()}, [&] { ++changes; }));
    ASSERT_TRUE(XSession::waitFor([&] { return reader.state() == ScreenCastFrameReader::State::Ready; }, 20000, 20));
    EXPECT_GT(changes, 0);
    const std::optional<QList<QImage>> frames = reader.latestFrames();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2);
    EXPECT_EQ(frames->at(0), left);
    EXPECT_EQ(frames->at(1), right);

    // What the monitor shows now, not the first frame it sent.
    const QImage changed = pattern(left.size(), 3);
    leftSource.setPicture(changed);
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            const std::optional<QList<QImage>> now = reader.latestFrames();
            return now && now->at(0) == changed;
        },
        10000, 20));

    daemon.stop();
    EXPECT_TRUE(XSession::waitFor([&] { return reader.state() == ScreenCastFrameReader::State::Failed; }, 10000));
    EXPECT_FALSE(reader.latestFrames());
}

} // namespace
