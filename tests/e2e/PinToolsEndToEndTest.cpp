// Pins of pictures that were not captured (from another program's clipboard,
// from files on the command line), pins that let clicks through, hiding and
// showing every pin, and zooming, turning and mirroring a pin, all with the
// real program under a window manager and a tray host.
#include "support/TackletProcess.h"
#include "support/TestPattern.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString number(int value)
{
    return QString::number(value);
}

class PinToolsEndToEnd : public ::testing::Test
{
protected:
    // Preferences with Ctrl+Shift+H as the shortcut that hides and shows every pin.
    static constexpr char toggleAllPinsWithCtrlShiftH[] =
        R"(, "KeyboardShortcuts_toggleAllPins": "{\"carbonKeyCode\":4,\"carbonModifiers\":768}")";

    // The middle of the right-hand monitor: new pins are centred on it.
    static constexpr QPoint rightMonitorMiddle{1920, 400};

    void SetUp() override
    {
        XSession::Options options;
        options.windowManager = XSession::WindowManager::Openbox;
        options.trayHost = XSession::TrayHost::Trayer;
        session = std::make_unique<XSession>(options);
        QString error;
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        app = std::make_unique<TackletProcess>(*session);
    }

    void TearDown() override
    {
        if (app)
            app->stop();
    }

    // Starts Tacklet with the guide seen and the extra preferences given.
    void startApp(const QByteArray &extraDefaults = {}, const QStringList &arguments = {})
    {
        QDir().mkpath(app->configFolder());
        QFile defaults(app->configFolder() + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("{\"hasSeenOnboarding\": true" + extraDefaults + "}");
        defaults.close();
        ASSERT_TRUE(app->start(arguments));
        ASSERT_TRUE(app->waitForLog(QStringLiteral(" app opened, "))) << app->standardOutput().toStdString();
    }

    QString writeImage(const QString &name, const QImage &image, const char *format)
    {
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, format, 95)) << path.toStdString();
        return path;
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session->xdotool(arguments).exitCode, 0); }
    void moveTo(const QPoint &p) { xdotool({QStringLiteral("mousemove"), number(p.x()), number(p.y())}); }
    void clickAt(const QPoint &p)
    {
        moveTo(p);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    void keys(const QStringList &names)
    {
        for (const QString &name : names) {
            xdotool({QStringLiteral("key"), name});
            QTest::qWait(80);
        }
    }

    int visibleWindows(const QString &title) const { return windowFrames(title).size(); }

    // The frames of the visible windows of that title, in stacking order.
    QList<QRect> windowFrames(const QString &title) const
    {
        const XSession::Result found = session->xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$'});
        QList<QRect> frames;
        for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
            const XSession::Result geometry =
                session->xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            QRect frame;
            for (const QString &line : QString::fromLatin1(geometry.out).split(u'\n', Qt::SkipEmptyParts)) {
                const QString value = line.section(u'=', 1);
                if (line.startsWith(QLatin1String("X=")))
                    frame.moveLeft(value.toInt());
                else if (line.startsWith(QLatin1String("Y=")))
                    frame.moveTop(value.toInt());
                else if (line.startsWith(QLatin1String("WIDTH=")))
                    frame.setWidth(value.toInt());
                else if (line.startsWith(QLatin1String("HEIGHT=")))
                    frame.setHeight(value.toInt());
            }
            if (frame.isValid())
                frames << frame;
        }
        return frames;
    }

    std::optional<QRect> onlyPin() const
    {
        const QList<QRect> frames = windowFrames(QStringLiteral("Pinned capture"));
        return frames.size() == 1 ? std::optional(frames.first()) : std::nullopt;
    }

    static QPoint pinHeadOf(const QRect &frame) { return {frame.x() + frame.width() / 2, frame.y()}; }

    // Clicks the pin head of the pin with that frame and waits for its menu,
    // which then has the keyboard.
    void openPinMenu(const QRect &frame)
    {
        moveTo(pinHeadOf(frame));
        QTest::qWait(150);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin menu")) == 1; }, 5000, 50))
            << app->logText().toStdString();
        QTest::qWait(150);
    }

    // Pixels of the screen inside frame that differ from expected by more
    // than the tolerance in any channel, leaving out the pin head's square at
    // the middle of the top edge.
    int differingPixels(const QRect &frame, const QImage &expected, int tolerance = 0) const
    {
        if (frame.size() != expected.size())
            return frame.width() * frame.height() + 1;
        const QImage screen = session->screenshot();
        const QRect pin(frame.x() + frame.width() / 2 - 18, frame.y() - 18, 36, 36);
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QPoint at = frame.topLeft() + QPoint(x, y);
                if (pin.contains(at))
                    continue;
                const QRgb shown = screen.pixel(at);
                const QRgb wanted = expected.pixel(x, y);
                if (std::abs(qRed(shown) - qRed(wanted)) > tolerance ||
                    std::abs(qGreen(shown) - qGreen(wanted)) > tolerance ||
                    std::abs(qBlue(shown) - qBlue(wanted)) > tolerance)
                    ++differing;
            }
        }
        return differing;
    }

    // Waits until the pin shows exactly the expected picture at its frame.
    void expectPinShows(const QImage &expected, int tolerance = 0)
    {
        std::optional<QRect> frame;
        const bool shown = XSession::waitFor(
            [&] {
                frame = onlyPin();
                return frame && differingPixels(*frame, expected, tolerance) == 0;
            },
            5000, 100);
        EXPECT_TRUE(shown) << (frame ? differingPixels(*frame, expected, tolerance) : -1) << " pixels differ";
    }

    QStringList storedImages() const
    {
        return QDir(app->applicationSupportFolder() + QStringLiteral("/Captures"))
            .entryList({QStringLiteral("*.png")}, QDir::Files)
            .filter(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.png$")));
    }

    QImage storedImage(const QString &name) const
    {
        return QImage(app->applicationSupportFolder() + QStringLiteral("/Captures/") + name)
            .convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TackletProcess> app;
    QTemporaryDir files;
};

} // namespace

TEST_F(PinToolsEndToEnd, PictureOnAnotherProgramsClipboardIsPinnedFromTheTrayWithItsExactPixelsAndStored)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    const QImage picture = testPattern(QSize(240, 160), 11);
    const QString png = writeImage(QStringLiteral("clip.png"), picture, "PNG");
    session->startClient(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                          QStringLiteral("image/png"), QStringLiteral("-quiet"), QStringLiteral("-i"), png});
    ASSERT_TRUE(
        XSession::waitFor([&] { return session->clipboardTargets().contains(QStringLiteral("image/png")); }, 5000, 50));

    // Tray menu: Capture, Recent, then Pin from Clipboard (enabled now).
    std::optional<QPoint> icon;
    ASSERT_TRUE(XSession::waitFor([&] { return (icon = session->trayIconCentre()).has_value(); }, 10000, 100));
    clickAt(*icon);
    QTest::qWait(400);
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});

    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin().has_value(); }, 10000, 100));
    EXPECT_EQ(onlyPin()->size(), picture.size());
    expectPinShows(picture);
    // Pinning copied nothing: the clipboard still belongs to xclip.
    EXPECT_EQ(QImage::fromData(session->clipboard(), "PNG").convertToFormat(QImage::Format_RGB32), picture);

    // Stored like a capture, pixels and all.
    ASSERT_TRUE(XSession::waitFor([&] { return storedImages().size() == 1; }, 10000, 100));
    EXPECT_TRUE(XSession::waitFor([&] { return storedImage(storedImages().first()) == picture; }, 5000, 100));
    EXPECT_TRUE(app->logText().contains(QStringLiteral("image pinned, 240x160")));
}

TEST_F(PinToolsEndToEnd, PinOnTheCommandLinePinsEveryFileAndStoresThemAndNamesTheOnesItCannotRead)
{
    const QImage first = testPattern(QSize(200, 120), 3);
    const QImage second = testPattern(QSize(160, 100), 4);
    const QImage third = testPattern(QSize(100, 60), 6);
    const QString a = writeImage(QStringLiteral("a.png"), first, "PNG");
    const QString b = writeImage(QStringLiteral("b.jpg"), second, "JPEG");
    const QString c = writeImage(QStringLiteral("c.png"), third, "PNG");
    moveTo(rightMonitorMiddle);

    // Tacklet started with a file pins it; a later launch hands its files over.
    ASSERT_NO_FATAL_FAILURE(startApp({}, {QStringLiteral("--pin"), a}));
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 1; }, 10000, 100));
    const XSession::Result pinned = app->runAnother({QStringLiteral("--pin"), b, c});
    EXPECT_EQ(pinned.exitCode, 0) << pinned.err.toStdString();
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 3; }, 10000, 100));
    QList<QRect> frames = windowFrames(QStringLiteral("Pinned capture"));
    std::sort(frames.begin(), frames.end(), [](const QRect &l, const QRect &r) { return l.width() > r.width(); });
    EXPECT_EQ(frames[0].size(), first.size());
    EXPECT_EQ(frames[1].size(), second.size());
    EXPECT_EQ(frames[2].size(), third.size());
    // All on the monitor under the pointer, centred there; the second file of
    // one request a little further on.
    const QRect rightMonitor(1280, 0, 1280, 800);
    for (const QRect &frame : frames)
        EXPECT_TRUE(rightMonitor.contains(frame));
    EXPECT_LT(std::abs(frames[0].center().x() - rightMonitorMiddle.x()), 4);
    EXPECT_LT(std::abs(frames[1].center().x() - rightMonitorMiddle.x()), 4);
    EXPECT_EQ(frames[2].center() - frames[1].center(), QPoint(24, 24));
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin")), 3);
    ASSERT_TRUE(XSession::waitFor([&] { return storedImages().size() == 3; }, 10000, 100));

    // A missing file and a file that is no picture are named, and nothing
    // more is pinned.
    const QString text = files.filePath(QStringLiteral("notes.png"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    const XSession::Result refused =
        app->runAnother({QStringLiteral("--pin"), files.filePath(QStringLiteral("missing.png")), text});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("cannot pin") && refused.err.contains("missing.png") &&
                refused.err.contains("notes.png"))
        << refused.err.toStdString();
    QTest::qWait(500);
    EXPECT_EQ(visibleWindows(QStringLiteral("Pinned capture")), 3);
    EXPECT_EQ(storedImages().size(), 3);
}

TEST_F(PinToolsEndToEnd, ClickThroughPinLetsClicksReachTheWindowBelowWhileItsPinHeadStillOpensTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(startApp(toggleAllPinsWithCtrlShiftH));
    // A window that reports every press it gets, under where the pin goes.
    QProcess below;
    below.setProcessEnvironment(session->environment());
    below.start(QStringLiteral("xev"), {QStringLiteral("-geometry"), QStringLiteral("900x600+1470+100"),
                                        QStringLiteral("-event"), QStringLiteral("button")});
    ASSERT_TRUE(below.waitForStarted(5000));
    const auto endBelow = qScopeGuard([&] {
        below.kill();
        below.waitForFinished(5000);
    });
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Event Tester")) == 1; }, 10000, 100));
    QByteArray seen;
    const auto pressesBelow = [&] {
        below.waitForReadyRead(50);
        seen += below.readAllStandardOutput();
        return int(seen.count("ButtonPress event"));
    };

    moveTo(rightMonitorMiddle);
    const QImage picture = testPattern(QSize(300, 200), 5);
    ASSERT_EQ(
        app->runAnother({QStringLiteral("--pin"), writeImage(QStringLiteral("trace.png"), picture, "PNG")}).exitCode,
        0);
    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin().has_value(); }, 10000, 100));
    const QRect frame = *onlyPin();
    // The pin head sits on the middle of the capture's top edge, wherever the
    // window manager would have put a new window of its own accord.
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            const QList<QRect> heads = windowFrames(QStringLiteral("Pin"));
            return heads.size() == 1 && (heads.first().center() - pinHeadOf(frame)).manhattanLength() <= 2;
        },
        5000, 100))
        << windowFrames(QStringLiteral("Pin")).value(0).x() << "," << windowFrames(QStringLiteral("Pin")).value(0).y();
    const QPoint onPicture = frame.center() + QPoint(-80, 40);
    const QRect xev = windowFrames(QStringLiteral("Event Tester")).value(0);
    ASSERT_TRUE(xev.contains(onPicture)) << "the window below is not under the pin";

    // An ordinary pin takes the press itself.
    clickAt(onPicture);
    QTest::qWait(700);
    EXPECT_EQ(pressesBelow(), 0);

    // Click Through from the pin's menu (the fourth row).
    ASSERT_NO_FATAL_FAILURE(openPinMenu(frame));
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Return")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin menu")) == 0; }, 5000, 50));
    QTest::qWait(300);

    // Now the press goes through to the window below, and the pin stays.
    clickAt(onPicture);
    EXPECT_TRUE(XSession::waitFor([&] { return pressesBelow() == 1; }, 5000, 50)) << seen.toStdString();
    EXPECT_EQ(onlyPin(), frame);
    expectPinShows(picture);

    // Hidden and shown again, it still lets the press through.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 5000, 100));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")});
    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin() == frame; }, 5000, 100));
    QTest::qWait(300);
    clickAt(onPicture);
    EXPECT_TRUE(XSession::waitFor([&] { return pressesBelow() == 2; }, 5000, 50)) << seen.toStdString();

    // The pin head still opens the menu.
    ASSERT_NO_FATAL_FAILURE(openPinMenu(frame));
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pin menu")) == 0; }, 5000, 50));

    // With the pointer on the pin head, T turns click-through off again.
    moveTo(pinHeadOf(frame) + QPoint(0, 2));
    QTest::qWait(200);
    keys({QStringLiteral("t")});
    QTest::qWait(300);
    clickAt(onPicture);
    QTest::qWait(700);
    EXPECT_EQ(pressesBelow(), 2);
    EXPECT_EQ(visibleWindows(QStringLiteral("Pinned capture")), 1);
}

TEST_F(PinToolsEndToEnd, HideAllAndShowAllBringEveryPinBackToItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(startApp(toggleAllPinsWithCtrlShiftH));
    moveTo(rightMonitorMiddle);
    const QImage first = testPattern(QSize(220, 140), 8);
    const QImage second = testPattern(QSize(180, 120), 9);
    ASSERT_EQ(app->runAnother({QStringLiteral("--pin"), writeImage(QStringLiteral("1.png"), first, "PNG"),
                               writeImage(QStringLiteral("2.png"), second, "PNG")})
                  .exitCode,
              0);
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 2; }, 10000, 100));

    // Move the first one away by its pin head, so the places are the user's.
    QList<QRect> frames = windowFrames(QStringLiteral("Pinned capture"));
    std::sort(frames.begin(), frames.end(), [](const QRect &l, const QRect &r) { return l.width() > r.width(); });
    const QPoint head = pinHeadOf(frames[0]);
    moveTo(head);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 4; ++step)
        moveTo(head + QPoint(-500, 100) * step / 4);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            frames = windowFrames(QStringLiteral("Pinned capture"));
            std::sort(frames.begin(), frames.end(),
                      [](const QRect &l, const QRect &r) { return l.width() > r.width(); });
            return frames.size() == 2 && frames[0].x() < 1400;
        },
        5000, 100));
    const QList<QRect> placed = frames;

    // Hide All Pins from the tray: Capture, Recent, Close All Pins, Hide All Pins.
    std::optional<QPoint> icon;
    ASSERT_TRUE(XSession::waitFor([&] { return (icon = session->trayIconCentre()).has_value(); }, 10000, 100));
    clickAt(*icon);
    QTest::qWait(400);
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Return")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 5000, 100));
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin")), 0);

    // The shortcut brings them back where they were.
    moveTo({200, 700});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")});
    ASSERT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 2; }, 5000, 100));
    EXPECT_EQ(visibleWindows(QStringLiteral("Pin")), 2);
    QList<QRect> back = windowFrames(QStringLiteral("Pinned capture"));
    std::sort(back.begin(), back.end(), [](const QRect &l, const QRect &r) { return l.width() > r.width(); });
    EXPECT_EQ(back, placed);
    QTest::qWait(300);
    EXPECT_EQ(differingPixels(back[0], first), 0);

    // And the shortcut hides them again.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")});
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 5000, 100));
}

TEST_F(PinToolsEndToEnd, ZoomTurnAndFlipShowThePictureAsQtTransformsItAndKeysActOnThePinUnderThePointer)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    moveTo(rightMonitorMiddle);
    const QImage picture = testPattern(QSize(120, 80), 21);
    ASSERT_EQ(app->runAnother({QStringLiteral("--pin"), writeImage(QStringLiteral("p.png"), picture, "PNG")}).exitCode,
              0);
    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin().has_value(); }, 10000, 100));
    const QRect original = *onlyPin();
    expectPinShows(picture);

    // Keys go to the pin under the pointer.
    const QPoint middle = original.center();
    moveTo(middle);
    QTest::qWait(200);
    keys({QStringLiteral("r")});
    QImage expected = picture.transformed(QTransform().rotate(90));
    expectPinShows(expected);
    EXPECT_LE((onlyPin()->center() - original.center()).manhattanLength(), 2);

    keys({QStringLiteral("h")});
    expected = expected.mirrored(true, false);
    expectPinShows(expected);

    // Ctrl+wheel: four notches double the size about the pointer, smoothly.
    const QRect turned = *onlyPin();
    for (int notch = 0; notch < 4; ++notch) {
        xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("4"),
                 QStringLiteral("keyup"), QStringLiteral("ctrl")});
        QTest::qWait(80);
    }
    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin() && onlyPin()->size() == turned.size() * 2; }, 5000, 100));
    const QRect zoomed = *onlyPin();
    // The pointer stays over the same point of the picture.
    EXPECT_EQ(zoomed.topLeft(), middle - (middle - turned.topLeft()) * 2);
    QImage smooth(zoomed.size(), QImage::Format_RGB32);
    {
        QPainter painter(&smooth);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(), zoomed.size()), expected);
    }
    expectPinShows(smooth, 2);

    // Four notches back: 100 % again, every pixel exact.
    for (int notch = 0; notch < 4; ++notch) {
        xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("5"),
                 QStringLiteral("keyup"), QStringLiteral("ctrl")});
        QTest::qWait(80);
    }
    ASSERT_TRUE(XSession::waitFor([&] { return onlyPin() && onlyPin()->size() == turned.size(); }, 5000, 100));
    expectPinShows(expected);

    // Shift+Right nudges ten points.
    const QRect beforeNudge = *onlyPin();
    keys({QStringLiteral("shift+Right")});
    EXPECT_TRUE(XSession::waitFor([&] { return onlyPin() == beforeNudge.translated(10, 0); }, 5000, 100));

    // Reset, the fifth row of the pin's menu, brings back the captured view.
    ASSERT_NO_FATAL_FAILURE(openPinMenu(*onlyPin()));
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(XSession::waitFor([&] { return onlyPin() == original; }, 5000, 100));
    expectPinShows(picture);

    // The stored picture never changed.
    ASSERT_TRUE(XSession::waitFor([&] { return storedImages().size() == 1; }, 10000, 100));
    EXPECT_EQ(storedImage(storedImages().first()), picture);

    // Below the "Copied" note's place: Ctrl+C on a turned pin copies the
    // picture as it was taken, 3 sets 30 % opacity, Escape closes.
    moveTo(original.center() + QPoint(0, 30));
    QTest::qWait(200);
    keys({QStringLiteral("r"), QStringLiteral("ctrl+c")});
    QImage copied;
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            copied = QImage::fromData(session->clipboard(), "PNG").convertToFormat(QImage::Format_RGB32);
            return copied == picture;
        },
        5000, 100));
    const QString pinId =
        QString::fromLatin1(session
                                ->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^Pinned capture$")})
                                .out)
            .trimmed();
    keys({QStringLiteral("3")});
    const auto opacity = [&] {
        const QByteArray line =
            session
                ->run(QStringLiteral("xprop"), {QStringLiteral("-id"), pinId, QStringLiteral("_NET_WM_WINDOW_OPACITY")})
                .out;
        return line.contains('=') ? line.mid(line.indexOf('=') + 1).trimmed().toDouble() / 0xffffffffu : 1.0;
    };
    EXPECT_TRUE(XSession::waitFor([&] { return std::abs(opacity() - 0.3) < 0.01; }, 5000, 100)) << opacity();
    keys({QStringLiteral("Escape")});
    EXPECT_TRUE(XSession::waitFor([&] { return visibleWindows(QStringLiteral("Pinned capture")) == 0; }, 5000, 100));
    EXPECT_TRUE(app->isRunning());
}
