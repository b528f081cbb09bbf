#include "library/CaptureStore.h"
#include "library/PngMimeData.h"
#include "support/XvfbSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

// Asks the X clipboard from another client while this process keeps serving
// its own clipboard on the main thread.
template <typename Result> Result fromAnotherClient(std::function<Result()> ask)
{
    QFuture<Result> answer = QtConcurrent::run(std::move(ask));
    if (!QTest::qWaitFor([&] { return answer.isFinished(); }, 10000))
        return Result();
    return answer.isFinished() ? answer.result() : Result();
}

TEST(CaptureClipboard, OffersOnlyPngAndEncodesItWhenAsked)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, 128 + x % 128));

    CaptureStore::copyImageToClipboard(image);
    const auto *offered = qobject_cast<const PngMimeData *>(QGuiApplication::clipboard()->mimeData());
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->formats(), QStringList({QStringLiteral("image/png")}));
    // Nothing is encoded until someone asks.
    EXPECT_FALSE(offered->isEncoded());

    const QStringList targets = fromAnotherClient<QStringList>([] { return testXSession->clipboardTargets(); });
    QStringList types;
    for (const QString &target : targets)
        if (target.contains(u'/'))
            types << target;
    EXPECT_EQ(types, QStringList({QStringLiteral("image/png")})) << qPrintable(targets.join(u' '));
    EXPECT_FALSE(targets.contains(QStringLiteral("UTF8_STRING")));

    const QByteArray png = fromAnotherClient<QByteArray>([] { return testXSession->clipboard(); });
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(png, "png"));
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_TRUE(offered->isEncoded());

    // Asked again, the same bytes.
    EXPECT_EQ(fromAnotherClient<QByteArray>([] { return testXSession->clipboard(); }), png);
}

TEST(CaptureClipboard, NullImageLeavesTheClipboardAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    CaptureStore::copyImageToClipboard(QImage());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

} // namespace
