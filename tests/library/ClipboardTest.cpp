#include "library/CaptureStore.h"
#include "platform/X11ClipboardOwner.h"
#include "support/XvfbSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage translucentPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, 128 + x % 128));
    return image;
}

QStringList typesOf(const QStringList &targets)
{
    QStringList types;
    for (const QString &target : targets)
        if (target.contains(u'/'))
            types << target;
    return types;
}

// Another program reads the clipboard while this test's main thread waits
// for it and handles no events: the answers come from the clipboard's own
// thread.
TEST(CaptureClipboard, AnotherProgramGetsOnlyThePngWhileTheMainThreadIsBusy)
{
    ASSERT_NE(X11ClipboardOwner::instance(), nullptr);
    const QImage image = translucentPattern(400, 300);
    const CaptureStore::PendingPng offered =
        CaptureStore::copyImageToClipboard(image, CaptureStore::PngEncoding::WhenStarted);
    ASSERT_TRUE(offered.bytes().isValid());

    const QStringList targets = testXSession->clipboardTargets();
    EXPECT_EQ(typesOf(targets), QStringList({QStringLiteral("image/png")})) << qPrintable(targets.join(u' '));
    EXPECT_FALSE(targets.contains(QStringLiteral("UTF8_STRING")));

    // The bytes wait for the encoding, which starts after the types were
    // already answered.
    offered.start();
    const QByteArray png = testXSession->clipboard();
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(png, "PNG"));
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(offered.bytes().result(), png);
    EXPECT_EQ(testXSession->clipboard(), png);

    // Qt's own clipboard in this process reads it like any other program.
    QImage readBack;
    readBack.loadFromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(readBack.convertToFormat(QImage::Format_ARGB32), image);
}

// A capture's PNG is encoded once its pin is up; a program asking sooner
// starts it, also while the image is still being cut out, and an offer whose
// image never comes answers nothing instead of holding the clipboard up.
TEST(CaptureClipboard, APasteBeforeThePinIsUpStartsTheEncoding)
{
    ASSERT_NE(X11ClipboardOwner::instance(), nullptr);
    const QImage image = translucentPattern(200, 150);
    const auto pasted = [](const QByteArray &png) {
        QImage read;
        read.loadFromData(png, "PNG");
        return read.convertToFormat(QImage::Format_ARGB32);
    };
    // Another program pasting while this thread goes on.
    const auto startPaste = [](QProcess &xclip) {
        xclip.setProcessEnvironment(testXSession->environment());
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")});
        EXPECT_TRUE(xclip.waitForStarted(5000));
        QTest::qWait(300);
    };

    {
        const CaptureStore::PendingPng offered =
            CaptureStore::copyImageToClipboard(image, CaptureStore::PngEncoding::WhenStarted);
        EXPECT_EQ(pasted(testXSession->clipboard()), image);
        EXPECT_TRUE(offered.bytes().isFinished());
    }
    {
        const CaptureStore::PendingPng ahead = CaptureStore::PendingPng::forImageToCome();
        ASSERT_TRUE(CaptureStore::offerPngAhead(ahead));
        QProcess xclip;
        startPaste(xclip);
        EXPECT_EQ(xclip.state(), QProcess::Running);
        ahead.provide(image);
        ASSERT_TRUE(xclip.waitForFinished(5000));
        EXPECT_EQ(pasted(xclip.readAllStandardOutput()), image);
    }
    QProcess xclip;
    {
        const CaptureStore::PendingPng ahead = CaptureStore::PendingPng::forImageToCome();
        ASSERT_TRUE(CaptureStore::offerPngAhead(ahead));
        startPaste(xclip);
    }
    ASSERT_TRUE(xclip.waitForFinished(5000));
    EXPECT_TRUE(xclip.readAllStandardOutput().isEmpty());
    CaptureStore::withdrawPngOffer();
    CaptureStore::copyImageToClipboard(image);
    EXPECT_EQ(pasted(testXSession->clipboard()), image);
}

// Bytes beyond the largest request the server takes go in pieces (INCR).
TEST(CaptureClipboard, LargeImagesArriveWholeInPieces)
{
    QImage noise(3000, 2000, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
    const CaptureStore::PendingPng offered = CaptureStore::copyImageToClipboard(noise);
    offered.bytes().waitForFinished();
    ASSERT_GT(offered.bytes().result().size(), 16 * 1024 * 1024);

    const QByteArray png = testXSession->clipboard();
    EXPECT_EQ(png, offered.bytes().result());
}

TEST(CaptureClipboard, AnotherOwnerOrClearingEndsTheOffer)
{
    X11ClipboardOwner *owner = X11ClipboardOwner::instance();
    ASSERT_NE(owner, nullptr);
    CaptureStore::copyImageToClipboard(translucentPattern(40, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->ownsClipboard(); }, 5000));

    // xclip keeps serving its text in the background after it returns.
    testXSession->run(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")}, 5000,
                      "other text");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !owner->ownsClipboard(); }, 5000));
    EXPECT_EQ(testXSession->clipboard(QStringLiteral("UTF8_STRING")), QByteArray("other text"));

    CaptureStore::copyImageToClipboard(translucentPattern(40, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner->ownsClipboard(); }, 5000));
    owner->clear();
    EXPECT_FALSE(owner->ownsClipboard());
    EXPECT_TRUE(testXSession->clipboard().isEmpty());
}

TEST(CaptureClipboard, NullImageLeavesTheClipboardAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(CaptureStore::copyImageToClipboard(QImage()).bytes().isValid());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

} // namespace
