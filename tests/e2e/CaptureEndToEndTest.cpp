/*
 * Runs the real program against an X session with two side-by-side monitors and no window manager,
 * and checks what a drag on either monitor produces. SetUp starts the session first, then a
 * pattern helper that draws pictures with known pixels, and launches the program only after that
 * helper has printed a line. The program runs with the right screen scaled 2x. Each capture is
 * requested by a second invocation with --capture. The test then does a real xdotool drag and
 * checks the log line, the clipboard PNG and the files in the Captures folder.
 */
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

// The real program on two monitors side by side, the right one at 2x, with
// pictures of known pixels on both.
class CaptureEndToEnd : public ::testing::Test
{
protected:
    // Root-window pixels of the two pictures.
    static constexpr QRect leftPicture{700, 450, 300, 200};
    static constexpr QRect rightPicture{1400, 200, 400, 300};

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(session.start(&error)) << error.toStdString();
        patterns.setProcessEnvironment(session.environment());
        patterns.start(QStringLiteral(TACKLET_TEST_PATTERN),
                       {patternArgument(leftPicture, 1), patternArgument(rightPicture, 2)});
        // The helper's first line of output is taken as the sign that its pictures are up; the
        // check polls in 50 ms reads for up to 10 s.
        ASSERT_TRUE(XSession::waitFor([&] { return patterns.canReadLine() || patterns.waitForReadyRead(50); }, 10000));
        app = std::make_unique<TackletProcess>(session);
        // The name=factor pairs give the screen named R two pixels per point and the screen named
        // L one.
        app->setEnvironmentValue(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("L=1;R=2"));
        ASSERT_TRUE(app->markGuideSeen());
        ASSERT_TRUE(app->start());
        // The program counts as ready only once this text appears in its log.
        ASSERT_TRUE(app->waitForLog(QStringLiteral(" app opened, "))) << app->standardOutput().toStdString();
    }

    static QString patternArgument(const QRect &r, int seed)
    {
        // For leftPicture with seed 1 this gives "700,450,300,200,1", the form the helper is
        // given.
        return QStringLiteral("%1,%2,%3,%4,%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(seed);
    }

    int visibleOverlays() const
    {
        const XSession::Result found = session.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral("^Capture overlay$")});
        // xdotool prints one window id per line; skipping empty parts makes no match count as 0
        // rather than 1.
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).size();
    }

    void startCapture()
    {
        ASSERT_EQ(app->runAnother({QStringLiteral("--capture")}).exitCode, 0);
        // Two overlays are expected, one for each monitor.
        ASSERT_TRUE(XSession::waitFor([&] { return visibleOverlays() == 2; }, 10000))
            << app->standardOutput().toStdString();
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session.xdotool(arguments).exitCode, 0); }

    // A real drag between two root-window positions.
    void drag(const QPoint &from, const QPoint &to) { ASSERT_TRUE(session.drag(from, to)); }

    QString capturesFolder() const { return app->applicationSupportFolder() + QStringLiteral("/Captures"); }

    // The library's finished files; a save under way also has a temporary.
    QStringList storedFiles() const
    {
        return QDir(capturesFolder())
            .entryList({QStringLiteral("*.png"), QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }

    // Captures one picture and checks clipboard, log and library.
    void captureAndCheck(const QRect &picture, int seed, const QSize &points, int capturesBefore)
    {
        startCapture();
        // The drag ends at the picture's bottom-right corner; for rightPicture it runs from (1400,
        // 200) to (1800, 500).
        drag(picture.topLeft(), picture.topLeft() + QPoint(picture.width(), picture.height()));
        const QString line = QStringLiteral("capture %1x%2 in ").arg(points.width()).arg(points.height());
        ASSERT_TRUE(app->waitForLog(line)) << app->logText().toStdString();
        // The log line must end with a whole number of milliseconds and a newline.
        EXPECT_TRUE(app->logText().contains(
            QRegularExpression(QRegularExpression::escape(line) + QStringLiteral("\\d+ ms\n"))));
        EXPECT_EQ(visibleOverlays(), 0);

        QImage copied;
        ASSERT_TRUE(XSession::waitFor(
            [&] {
                copied = QImage::fromData(session.clipboard(QStringLiteral("image/png")), "PNG");
                // The size is in pixels: the right picture comes back 400 x 300 although the log
                // reports 200 x 150 points.
                return copied.size() == picture.size();
            },
            5000));
        EXPECT_EQ(session.clipboardTargets().filter(QStringLiteral("image/")),
                  QStringList{QStringLiteral("image/png")});
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), testPattern(picture.size(), seed));

        // Each capture adds three files, a .png, a .thumb.png and a .json, all matched by
        // storedFiles(). After a second capture with capturesBefore 1 the count is therefore 6.
        ASSERT_TRUE(XSession::waitFor([&] { return storedFiles().size() == (capturesBefore + 1) * 3; }, 5000))
            << storedFiles().join(u' ').toStdString();
        const QStringList records =
            QDir(capturesFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
        // Sorting by time puts the newest record first, and dropping the five characters of
        // ".json" leaves its id.
        const QString id = records.first().chopped(5);
        EXPECT_TRUE(storedFiles().contains(id + QStringLiteral(".png")));
        EXPECT_TRUE(storedFiles().contains(id + QStringLiteral(".thumb.png")));
        QImage stored(capturesFolder() + u'/' + id + QStringLiteral(".png"));
        EXPECT_EQ(stored.size(), picture.size());
    }

    void TearDown() override
    {
        // app is null when SetUp failed before the program was created.
        if (app)
            app->stop();
        patterns.kill();
        patterns.waitForFinished(5000);
    }

    // With a tray host the launch opens no window of its own.
    XSession session{XSession::Options{XSession::Monitors::TwoSideBySide, XSession::WindowManager::None,
                                       XSession::TrayHost::Trayer}};
    QProcess patterns;
    std::unique_ptr<TackletProcess> app;
};

TEST_F(CaptureEndToEnd, CopiesPinsAndStoresWhatIsDraggedOnEachMonitor)
{
    // The right monitor shows 2 pixels per point: 400 x 300 pixels are
    // 200 x 150 points, and the picture keeps every pixel.
    captureAndCheck(rightPicture, 2, QSize(200, 150), 0);
    captureAndCheck(leftPicture, 1, QSize(300, 200), 1);
    EXPECT_EQ(app->logText().count(QStringLiteral(" capture ")), 2);
}

TEST_F(CaptureEndToEnd, EscapeAndATooSmallDragLeaveNothingBehind)
{
    startCapture();
    // A drag 3 points wide is too small to select, so both overlays must still be up afterwards.
    drag(QPoint(800, 500), QPoint(803, 600));
    QThread::msleep(200);
    EXPECT_EQ(visibleOverlays(), 2);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleOverlays() == 0; }, 5000));

    // A new request after a cancel puts the overlay up again.
    startCapture();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleOverlays() == 0; }, 5000));

    // With no trailing space, this text matches any capture line in the log.
    EXPECT_FALSE(app->logText().contains(QStringLiteral(" capture")));
    EXPECT_TRUE(storedFiles().isEmpty());
    EXPECT_TRUE(session.clipboardTargets().filter(QStringLiteral("image/")).isEmpty());
    EXPECT_TRUE(app->isRunning());
}

} // namespace
