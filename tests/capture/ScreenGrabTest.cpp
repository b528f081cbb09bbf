#include "PatternWindow.h"
#include "capture/ScreenCaptureService.h"
#include "platform/XcbScreenGrabber.h"
#include "support/TestPattern.h"
#include "support/XvfbSession.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows the picture and waits until the server shows it too.
bool showAndWait(PatternWindow &window, const QImage &picture, const QPoint &topLeft)
{
    window.show();
    XcbScreenGrabber grabber;
    return XSession::waitFor([&] { return grabber.grab(QRect(topLeft, picture.size())) == picture; }, 5000);
}

std::optional<ScreenCaptureService::CapturedImage> awaitCapture(const QRectF &rect)
{
    QFuture<std::optional<ScreenCaptureService::CapturedImage>> future = ScreenCaptureService::captureRegion(rect);
    EXPECT_TRUE(XSession::waitFor([&] { return future.isFinished(); }, 5000));
    return future.isFinished() ? future.result() : std::nullopt;
}

TEST(ScreenGrab, ReadsTheRootWindowPixelForPixel)
{
    const QImage picture = testPattern(QSize(300, 200), 1);
    PatternWindow window(picture, QPoint(40, 30));
    ASSERT_TRUE(showAndWait(window, picture, QPoint(40, 30)));

    XcbScreenGrabber grabber;
    EXPECT_EQ(grabber.grab(QRect(50, 40, 100, 60)), picture.copy(10, 10, 100, 60));
    EXPECT_TRUE(grabber.usesSharedMemory());
    // Outside the root window, or empty: nothing.
    EXPECT_TRUE(grabber.grab(QRect(2500, 700, 100, 200)).isNull());
    EXPECT_TRUE(grabber.grab(QRect(10, 10, 0, 5)).isNull());
    // Growing requests reuse the grabber; a refused rectangle does not cost
    // the shared memory, and memory given back comes again with the next read.
    EXPECT_EQ(grabber.grab(QRect(40, 30, 300, 200)), picture);
    EXPECT_TRUE(grabber.usesSharedMemory());
    grabber.releaseMemory();
    EXPECT_EQ(grabber.grab(QRect(50, 40, 100, 60)), picture.copy(10, 10, 100, 60));
    EXPECT_TRUE(grabber.usesSharedMemory());

    XcbScreenGrabber unreachable(":4095");
    EXPECT_TRUE(unreachable.grab(QRect(0, 0, 10, 10)).isNull());
}

// A read of the whole desktop is the shared segment itself: read again into
// the same image when nothing else shows it, never under an image that is
// still being shown or copied from.
TEST(ScreenGrab, DesktopReadsShareMemoryOnlyWithTheImageTheyAreReadInto)
{
    PatternWindow window(testPattern(QSize(300, 200), 4), QPoint(40, 30));
    ASSERT_TRUE(showAndWait(window, testPattern(QSize(300, 200), 4), QPoint(40, 30)));
    XcbScreenGrabber grabber;
    const QRect desktop(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualSize());

    QImage kept;
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 4));
    const uchar *memory = kept.constBits();
    const qint64 firstKey = kept.cacheKey();

    // Alone: read in place, with a new key for the new pixels.
    window.setPicture(testPattern(QSize(300, 200), 5));
    ASSERT_TRUE(XSession::waitFor(
        [&] { return grabber.grab(QRect(40, 30, 300, 200)) == testPattern(QSize(300, 200), 5); }, 5000));
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_EQ(kept.constBits(), memory);
    EXPECT_NE(kept.cacheKey(), firstKey);
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 5));

    // Shown elsewhere: that copy keeps its pixels, the read goes to fresh memory.
    const QImage shown = kept;
    window.setPicture(testPattern(QSize(300, 200), 6));
    ASSERT_TRUE(XSession::waitFor(
        [&] { return grabber.grab(QRect(40, 30, 300, 200)) == testPattern(QSize(300, 200), 6); }, 5000));
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_NE(kept.constBits(), shown.constBits());
    EXPECT_EQ(shown.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 5));
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 6));

    // Images outlive the memory given back, and the grabber itself.
    grabber.releaseMemory();
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 6));
}

// Readied while the shortcut is held: the read at its release still shows
// what the screen shows then, also after the memory was given back.
TEST(ScreenGrab, AReadReadiedAheadShowsThePixelsOfTheMomentItIsMade)
{
    PatternWindow window(testPattern(QSize(300, 200), 7), QPoint(40, 30));
    ASSERT_TRUE(showAndWait(window, testPattern(QSize(300, 200), 7), QPoint(40, 30)));
    XcbScreenGrabber grabber;
    const QRect desktop(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualSize());

    grabber.prepareToRead(desktop);
    grabber.prepareToRead(QRect(0, 0, 0x8000, 10)); // more than a request can say: ignored
    window.setPicture(testPattern(QSize(300, 200), 8));
    ASSERT_TRUE(XSession::waitFor(
        [&] { return grabber.grab(QRect(40, 30, 300, 200)) == testPattern(QSize(300, 200), 8); }, 5000));
    QImage kept;
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 8));

    // With the last picture still held, readying costs nothing and the next
    // read goes into that picture.
    const uchar *memory = kept.constBits();
    grabber.prepareToRead(desktop);
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_EQ(kept.constBits(), memory);

    kept = QImage();
    grabber.prepareToRead(desktop);
    grabber.releaseMemory();
    ASSERT_TRUE(grabber.grabInto(desktop, kept));
    EXPECT_EQ(kept.copy(40, 30, 300, 200), testPattern(QSize(300, 200), 8));
}

TEST(CaptureRegion, CapturesWhatEachMonitorShowsInDesktopCoordinates)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const qreal h = QGuiApplication::primaryScreen()->geometry().height();
    const QImage left = testPattern(QSize(320, 200), 2);
    const QImage right = testPattern(QSize(320, 200), 3);
    PatternWindow leftWindow(left, QPoint(100, 500));
    PatternWindow rightWindow(right, QPoint(1300, 100));
    ASSERT_TRUE(showAndWait(leftWindow, left, QPoint(100, 500)));
    ASSERT_TRUE(showAndWait(rightWindow, right, QPoint(1300, 100)));

    // The left window's rectangle, in desktop points: y up from the bottom.
    auto captured = awaitCapture(QRectF(100, h - 700, 320, 200));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->image.convertToFormat(QImage::Format_RGB32), left);
    EXPECT_EQ(captured->rect, QRectF(100, h - 700, 320, 200));

    captured = awaitCapture(QRectF(1310, h - 210, 200.4, 100.5));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->image.convertToFormat(QImage::Format_RGB32), right.copy(10, 10, 200, 101));

    // Reaching 40 points beyond the right monitor: the part on it is kept,
    // unstretched, and the rectangle says which part that is.
    captured = awaitCapture(QRectF(2520, h - 300, 80, 100));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->rect, QRectF(2520, h - 300, 40, 100));
    EXPECT_EQ(captured->image.size(), QSize(40, 100));

    EXPECT_FALSE(awaitCapture(QRectF(-400, 0, 100, 100)));
}

} // namespace
