#include "PatternWindow.h"
#include "capture/ScreenCaptureService.h"
#include "capture/SelectionOverlayController.h"
#include "capture/SelectionView.h"
#include "platform/FakeScreenGrabber.h"
#include "platform/XcbScreenGrabber.h"
#include "support/TestPattern.h"
#include "support/XvfbSession.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

QString number(int value)
{
    return QString::number(value);
}

// One overlay up on the test display, with its outcome recorded.
class Overlay : public ::testing::Test
{
protected:
    void begin(const QPoint &pointer)
    {
        ASSERT_EQ(
            testXSession->xdotool({QStringLiteral("mousemove"), number(pointer.x()), number(pointer.y())}).exitCode, 0);
        ASSERT_TRUE(XSession::waitFor([&] { return QCursor::pos() == pointer; }, 3000));
        controller.emplace(std::make_shared<XcbScreenGrabber>());
        controller->begin([this](const QRectF &rect) { selections.append(rect); }, [this] { ++cancels; });
        ASSERT_TRUE(XSession::waitFor([&] { return windowsMapped(); }, 3000));
    }

    bool windowsMapped() const
    {
        for (SelectionView *view : controller->windows()) {
            if (!view->isVisible() || !view->windowHandle() || !view->windowHandle()->isExposed())
                return false;
        }
        return !controller->windows().isEmpty();
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(testXSession->xdotool(arguments).exitCode, 0); }

    // A real drag with the X pointer, from and to root-window positions.
    void drag(const QPoint &from, const QPoint &to) { ASSERT_TRUE(testXSession->drag(from, to)); }

    void TearDown() override
    {
        controller.reset();
        QCoreApplication::processEvents();
    }

    std::optional<SelectionOverlayController> controller;
    QList<QRectF> selections;
    int cancels = 0;
};

TEST_F(Overlay, CoversEveryScreenAndMakesTheOneUnderThePointerKey)
{
    begin(QPoint(1500, 300));
    const QList<SelectionView *> windows = controller->windows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows.at(0)->geometry(), QGuiApplication::screens().at(0)->geometry());
    EXPECT_EQ(windows.at(1)->geometry(), QGuiApplication::screens().at(1)->geometry());
    EXPECT_EQ(windows.at(0)->objectName(), QStringLiteral("Capture overlay"));
    EXPECT_TRUE(windows.at(0)->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(XSession::waitFor([&] { return QWidget::keyboardGrabber() == windows.at(1); }, 2000));

    // Keys other than Escape do nothing; Escape in the key window cancels.
    xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("Return")});
    QTest::qWait(100);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(controller->windows().size(), 2);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(XSession::waitFor([&] { return cancels == 1; }, 3000));
    EXPECT_TRUE(controller->windows().isEmpty());
    EXPECT_FALSE(windows.at(1)->isVisible());
    EXPECT_TRUE(selections.isEmpty());
}

TEST_F(Overlay, ReportsARealDragOnTheSecondScreenInDesktopPoints)
{
    begin(QPoint(200, 200));
    const qreal h = QGuiApplication::primaryScreen()->geometry().height();
    // Too small: a click, then 3 points wide. The overlay stays up.
    drag(QPoint(1300, 100), QPoint(1300, 100));
    drag(QPoint(1300, 100), QPoint(1303, 300));
    QTest::qWait(100);
    EXPECT_TRUE(selections.isEmpty());
    EXPECT_EQ(controller->windows().size(), 2);

    drag(QPoint(1290, 20), QPoint(1390, 70));
    ASSERT_TRUE(XSession::waitFor([&] { return !selections.isEmpty(); }, 3000));
    EXPECT_EQ(selections, QList<QRectF>{QRectF(1290, h - 70, 100, 50)});
    // The overlay keeps showing the screens' picture until its owner has put
    // the capture over it.
    const QList<SelectionView *> windows = controller->windows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows.at(1)->isVisible());
    controller->takeDown();
    EXPECT_TRUE(controller->windows().isEmpty());
    EXPECT_FALSE(windows.at(1)->isVisible());
    // One outcome: a late Escape changes nothing.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(50);
    EXPECT_EQ(cancels, 0);
}

// Counts the paints a window gets.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(Overlay, StopsPaintingOnceTheSelectionIsMadeAndPaintsAgainWhenShownNext)
{
    PaintCounter counter;
    int paintsAtSelection = -1;
    controller.emplace(std::make_shared<XcbScreenGrabber>());
    controller->begin([&](const QRectF &) { paintsAtSelection = counter.paints; }, [] {});
    ASSERT_TRUE(XSession::waitFor([&] { return windowsMapped(); }, 3000));
    for (SelectionView *view : controller->windows())
        view->installEventFilter(&counter);
    // The drag's last move asks for a repaint that is still to come when the
    // button goes up: the overlay is only waiting for the pin by then, and
    // painting all of it again would hold the pin up.
    drag(QPoint(300, 100), QPoint(500, 300));
    ASSERT_TRUE(XSession::waitFor([&] { return paintsAtSelection >= 0; }, 3000));
    EXPECT_GT(paintsAtSelection, 0);
    QTest::qWait(200);
    EXPECT_EQ(counter.paints, paintsAtSelection);
    EXPECT_TRUE(controller->windows().at(0)->isVisible());

    controller->takeDown();
    const int paintsBefore = counter.paints;
    begin(QPoint(200, 200));
    EXPECT_TRUE(XSession::waitFor([&] { return counter.paints > paintsBefore; }, 3000));
}

TEST_F(Overlay, ShowsTheScreensAsTheyWereAndCapturesExactlyThat)
{
    const QImage picture = testPattern(QSize(200, 120), 5);
    auto window = std::make_unique<PatternWindow>(picture, QPoint(300, 300));
    window->show();
    XcbScreenGrabber grabber;
    ASSERT_TRUE(XSession::waitFor([&] { return grabber.grab(QRect(300, 300, 200, 120)) == picture; }, 5000));

    begin(QPoint(10, 10));
    // The window goes away while the overlay is up; the picture stays.
    window.reset();
    const auto frozen = controller->frozenScreens();
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->grab(QRect(300, 300, 200, 120)), picture);
    // The overlay draws that picture, undimmed before a drag.
    SelectionView *view = controller->windows().at(0);
    EXPECT_EQ(view->grab(QRect(300, 300, 200, 120)).toImage().convertToFormat(QImage::Format_RGB32), picture);

    // During a drag everything outside the selection is dimmed to 80 %.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(320, 320));
    QMouseEvent move(QEvent::MouseMove, QPointF(420, 380), view->mapToGlobal(QPointF(420, 380)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    ASSERT_TRUE(view->isDragging());
    const QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.pixel(330, 330), picture.pixel(30, 30)); // inside, off the guide lines
    const QRgb original = picture.pixel(5, 5);
    const QRgb dimmed = drawn.pixel(305, 305);
    EXPECT_NEAR(qRed(dimmed), qRed(original) * 0.8, 2);
    EXPECT_NEAR(qBlue(dimmed), qBlue(original) * 0.8, 2);
    EXPECT_EQ(drawn.pixel(320, 350), qRgb(255, 255, 255)); // the outline

    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(324, 324));
    const qreal h = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(selections, QList<QRectF>{QRectF(320, h - 324, 4, 4)});
}

TEST_F(Overlay, WhatReachesTheScreenAfterEachMoveIsTheWholeOverlayAsItStands)
{
    // A picture under the overlay, so that dimming left behind would show.
    PatternWindow window(testPattern(QSize(700, 500), 9), QPoint(50, 50));
    window.show();
    XcbScreenGrabber grabber;
    ASSERT_TRUE(
        XSession::waitFor([&] { return grabber.grab(QRect(50, 50, 700, 500)) == window.grab().toImage(); }, 5000));
    begin(QPoint(20, 20));
    SelectionView *view = controller->windows().at(0);
    const QRect area(0, 0, 800, 600);
    // Empty once the screen shows what a whole repaint draws; otherwise where
    // it does not.
    const auto differenceFromAWholeRepaint = [&] {
        QImage shown, whole;
        XSession::waitFor(
            [&] {
                shown = grabber.grab(area).convertToFormat(QImage::Format_RGB32);
                whole = view->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
                return shown == whole;
            },
            5000);
        if (shown.size() != whole.size())
            return std::string("the screen could not be read");
        int differing = 0;
        QString first;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) == whole.pixel(x, y))
                    continue;
                if (differing++ == 0)
                    first = QStringLiteral(" from %1, %2: %3 on the screen, %4 repainted")
                                .arg(x)
                                .arg(y)
                                .arg(shown.pixel(x, y), 0, 16)
                                .arg(whole.pixel(x, y), 0, 16);
            }
        }
        return differing ? QStringLiteral("%1 pixels differ").arg(differing).append(first).toStdString()
                         : std::string();
    };
    const auto moveTo = [&](const QPoint &point) {
        xdotool({QStringLiteral("mousemove"), number(point.x()), number(point.y())});
        ASSERT_TRUE(XSession::waitFor([&] { return view->mouseLocation() == QPointF(point); }, 3000));
    };

    // The pointer alone, then a drag that grows, shrinks, turns over its
    // starting corner and leaves the area, each move drawn only where it
    // changed something.
    for (const QPoint point : {QPoint(300, 200), QPoint(340, 260)}) {
        moveTo(point);
        EXPECT_EQ(differenceFromAWholeRepaint(), "") << point.x() << ", " << point.y();
    }
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const QPoint point :
         {QPoint(500, 400), QPoint(520, 430), QPoint(420, 330), QPoint(200, 150), QPoint(330, 380), QPoint(900, 700)}) {
        moveTo(point);
        EXPECT_EQ(differenceFromAWholeRepaint(), "") << point.x() << ", " << point.y();
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::waitFor([&] { return !selections.isEmpty(); }, 3000));
}

TEST_F(Overlay, ADragOverTheEdgeIsDrawnOnBothScreensAndReportedWhole)
{
    begin(QPoint(1000, 300));
    const QList<SelectionView *> windows = controller->windows();
    ASSERT_EQ(windows.size(), 2);
    // Pressed on the left screen, held on the right one.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("300"), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1300"), QStringLiteral("350")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1400"), QStringLiteral("400")});
    ASSERT_TRUE(XSession::waitFor([&] { return windows.at(0)->currentRect() == QRectF(1200, 300, 200, 100); }, 3000));
    // The right screen's overlay outlines its 120-point part of the drag.
    const QImage right = windows.at(1)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(right.pixel(119, 350), qRgb(255, 255, 255));
    EXPECT_EQ(right.pixel(60, 300), qRgb(255, 255, 255));
    EXPECT_NE(right.pixel(60, 350), qRgb(255, 255, 255));
    EXPECT_NE(right.pixel(121, 350), qRgb(255, 255, 255));

    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::waitFor([&] { return !selections.isEmpty(); }, 3000));
    const qreal h = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_EQ(selections, QList<QRectF>{QRectF(1200, h - 400, 200, 100)});
}

TEST_F(Overlay, WithoutAPictureTheCaptureHasNothingToServe)
{
    auto failing = std::make_shared<FakeScreenGrabber>();
    failing->failing = true;
    controller.emplace(failing);
    controller->begin([this](const QRectF &rect) { selections.append(rect); }, [this] { ++cancels; });
    EXPECT_FALSE(controller->frozenScreens());
    ASSERT_EQ(controller->windows().size(), 2);
    // Not a black picture that passes for the screen: a plain grey with words.
    const QImage drawn = controller->windows().at(0)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.pixel(2, 2), qRgb(40, 40, 40));
    const QRect middle(drawn.width() / 2 - 200, drawn.height() / 2 - 20, 400, 40);
    bool hasText = false;
    for (int y = middle.top(); y <= middle.bottom() && !hasText; ++y) {
        for (int x = middle.left(); x <= middle.right() && !hasText; ++x)
            hasText = qRed(drawn.pixel(x, y)) > 200;
    }
    EXPECT_TRUE(hasText);
    QTest::keyClick(controller->windows().at(0), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

} // namespace
