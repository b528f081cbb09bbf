// A capture pinned by the real program under a window manager: its pixels on
// screen, copy on click, the pin's menu, moving by the pin, closing.
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

class PinEndToEnd : public ::testing::Test
{
protected:
    static constexpr QRect picture{700, 450, 300, 200};
    static constexpr int seed = 7;

    void SetUp() override
    {
        XSession::Options options;
        options.windowManager = XSession::WindowManager::Openbox;
        // With a tray the launch opens no window over the picture.
        options.trayHost = XSession::TrayHost::Trayer;
        session = std::make_unique<XSession>(options);
        QString error;
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        patterns.setProcessEnvironment(session->environment());
        patterns.start(QStringLiteral(TACKLET_TEST_PATTERN), {QStringLiteral("%1,%2,%3,%4,%5")
                                                                  .arg(picture.x())
                                                                  .arg(picture.y())
                                                                  .arg(picture.width())
                                                                  .arg(picture.height())
                                                                  .arg(seed)});
        ASSERT_TRUE(XSession::waitFor([&] { return patterns.canReadLine() || patterns.waitForReadyRead(50); }, 10000));
        app = std::make_unique<TackletProcess>(*session);
        ASSERT_TRUE(app->markGuideSeen());
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForLog(QStringLiteral(" app opened, "))) << app->standardOutput().toStdString();
    }

    void TearDown() override
    {
        if (app)
            app->stop();
        patterns.kill();
        patterns.waitForFinished(5000);
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session->xdotool(arguments).exitCode, 0); }

    QStringList visibleWindowIds(const QString &title) const
    {
        const XSession::Result found = session->xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$'});
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts);
    }

    int visibleWindows(const QString &title) const { return int(visibleWindowIds(title).size()); }

    // The X windows inside the one window of that title (-1: not one).
    int childWindows(const QString &title) const
    {
        const QStringList ids = visibleWindowIds(title);
        if (ids.size() != 1)
            return -1;
        const XSession::Result tree =
            session->run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), ids.first()});
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("^\\s*(\\d+) child"), QRegularExpression::MultilineOption)
                .match(QString::fromLatin1(tree.out));
        return count.hasMatch() ? count.captured(1).toInt() : -1;
    }

    void moveTo(const QPoint &p) { xdotool({QStringLiteral("mousemove"), number(p.x()), number(p.y())}); }

    void clickAt(const QPoint &p, int count = 1)
    {
        moveTo(p);
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), number(count), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    }

    // Captures the picture with a real drag, then takes the picture away:
    // what stays on screen is the pinned capture.
    void captureThePictureAndTakeItAway()
    {
        ASSERT_EQ(app->runAnother({QStringLiteral("--capture")}).exitCode, 0);
        ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Capture overlay")) == 2; }, 10000));
        const QPoint end = picture.topLeft() + QPoint(picture.width(), picture.height());
        ASSERT_TRUE(session->drag(picture.topLeft(), end));
        ASSERT_TRUE(app->waitForLog(QStringLiteral("capture 300x200 in "))) << app->logText().toStdString();
        patterns.kill();
        patterns.waitForFinished(5000);
    }

    // Pixels of the screen that differ from the picture placed at topLeft,
    // leaving out the pin head's square at the middle of the top edge.
    int differingPixels(const QPoint &topLeft) const
    {
        const QImage screen = session->screenshot();
        const QImage expected = testPattern(picture.size(), seed);
        const QRect pin(topLeft.x() + picture.width() / 2 - 18, topLeft.y() - 18, 36, 36);
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint at = topLeft + QPoint(x, y);
                if (!pin.contains(at) && screen.pixel(at) != expected.pixel(x, y))
                    ++differing;
            }
        }
        return differing;
    }

    std::unique_ptr<XSession> session;
    QProcess patterns;
    std::unique_ptr<TackletProcess> app;
};

} // namespace

TEST_F(PinEndToEnd, PinnedCaptureShowsCopiesOpensItsMenuMovesAndCloses)
{
    captureThePictureAndTakeItAway();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 1; }, 5000));
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin")), 1);
    // The picture is drawn in the pin's own window: a window of its own
    // inside the pin would be painted while the window manager is still
    // taking the pin in, and hold the pin up.
    EXPECT_EQ(childWindows(QStringLiteral("Pinned capture")), 0);
    // The "Copied" note goes after its three seconds; then every pixel but
    // the pin head's is the captured one, exactly where it was taken.
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Copied note")) == 0; }, 6000));
    EXPECT_TRUE(XSession::waitFor([&] { return differingPixels(picture.topLeft()) == 0; }, 3000))
        << differingPixels(picture.topLeft());

    // A click copies only once the double-click interval has passed.
    QTemporaryDir folder;
    const QString textFile = folder.filePath(QStringLiteral("text"));
    QFile text(textFile);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a capture");
    text.close();
    session->startClient(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                   QStringLiteral("-quiet"), textFile});
    ASSERT_TRUE(
        XSession::waitFor([&] { return session->clipboard(QStringLiteral("UTF8_STRING")) == "not a capture"; }, 5000));
    const QPoint offCentre = picture.topLeft() + QPoint(40, 150);
    QElapsedTimer sinceClick;
    clickAt(offCentre);
    sinceClick.start();
    const bool copiedEarly = session->clipboardTargets().contains(QStringLiteral("image/png"));
    if (sinceClick.elapsed() < 300) // the check itself must come well inside the interval
        EXPECT_FALSE(copiedEarly);
    QImage copied;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            copied = QImage::fromData(session->clipboard(QStringLiteral("image/png")), "PNG");
            return !copied.isNull();
        },
        5000));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), testPattern(picture.size(), seed));

    // A click on the pin head opens its menu; Escape closes it.
    const QPoint pinHead(picture.x() + picture.width() / 2, picture.y());
    clickAt(pinHead);
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin menu")) == 1; }, 5000))
        << app->logText().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin menu")) == 0; }, 5000));

    // Dragging the pin moves the capture, pixels and all.
    const QPoint shift(120, 60);
    moveTo(pinHead);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 4; ++step)
        moveTo(pinHead + shift * step / 4);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QPoint moved = picture.topLeft() + shift;
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Copied note")) == 0; }, 6000));
    EXPECT_TRUE(XSession::waitFor([&] { return differingPixels(moved) == 0; }, 3000)) << differingPixels(moved);
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin menu")), 0);

    // A double-click closes it. Now and then the second press of a quick
    // double-click sent by xdotool never reaches the program (seen with and
    // without a window manager, not understood): one more double-click then.
    clickAt(moved + QPoint(40, 150), 2);
    if (!XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 2000))
        clickAt(moved + QPoint(40, 150), 2);
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 5000));
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin")), 0);
    EXPECT_TRUE(app->isRunning());
}

TEST_F(PinEndToEnd, ADoubleClickOnTheCopiedNoteClosesThePin)
{
    // Without the picture the presses can only reach the pin.
    captureThePictureAndTakeItAway();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Copied note")) == 1; }, 5000));

    // The note sits over the middle of the capture for three seconds; a
    // double-click there closes the pin as anywhere else on it, also with a
    // window manager framing windows. One more double-click while the note
    // still shows, should xdotool's second press get lost (see above).
    clickAt(picture.center(), 2);
    if (!XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 1000))
        clickAt(picture.center(), 2);
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 2000));
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin")) == 0; }, 2000));
}
