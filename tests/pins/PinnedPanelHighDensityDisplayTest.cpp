// Pin heads on a monitor of twice the pixel density (Xvfb, no compositor):
// the right monitor is scaled by 2, so each point there is 2 x 2 pixels of
// the root window. The head must be drawn and shaped in those pixels, also
// after its capture was dragged over from the left monitor.
#include "pins/CaptureEdgePanel.h"
#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHeadView.h"
#include "platform/DesktopCoordinates.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Read by the application object, which the test entry creates after the
// program's static objects.
const bool rightMonitorScaled = qputenv("QT_SCREEN_SCALE_FACTORS", "L=1;R=2");

const QColor backdropColor(0x30, 0x90, 0x40);

void xdotool(const QStringList &arguments)
{
    testXSession->xdotool(arguments);
    QTest::qWait(60);
}

void moveTo(const QPoint &device)
{
    xdotool({QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y())});
}

// A point in Qt's coordinates as a pixel of the root window.
QPointF devicePoint(const QPointF &point, const QScreen *screen)
{
    const QPointF origin = screen->geometry().topLeft();
    return origin + (point - origin) * screen->devicePixelRatio();
}

bool looksLikeHead(QRgb pixel)
{
    return qRed(pixel) > 150 && qRed(pixel) > qGreen(pixel) + 60;
}

class PinnedPanelHighDensityDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rightMonitorScaled);
        const QList<QScreen *> screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2);
        left = screens.at(0)->devicePixelRatio() == 1 ? screens.at(0) : screens.at(1);
        right = left == screens.at(0) ? screens.at(1) : screens.at(0);
        ASSERT_EQ(right->devicePixelRatio(), 2.0);
        // A plain backdrop over both monitors, so that every pixel the pin
        // does not cover has a known colour.
        backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        QPalette palette;
        palette.setColor(QPalette::Window, backdropColor);
        backdrop->setPalette(palette);
        backdrop->setAutoFillBackground(true);
        backdrop->setGeometry(left->geometry().united(right->geometry()));
        backdrop->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(backdrop.get(), 5000));
    }

    void TearDown() override
    {
        DropMenu::dismissCurrent();
        panels.clear();
        backdrop.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    FloatingCapturePanel *pin(const QRect &qtRect)
    {
        QImage image(qtRect.size(), QImage::Format_RGB32);
        image.fill(backdropColor);
        auto panel = std::make_unique<FloatingCapturePanel>(
            image, CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(qtRect))));
        panel->orderFront();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 5000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->pin(), 5000));
        panels.push_back(std::move(panel));
        QTest::qWait(200);
        return panels.back().get();
    }

    // The head's centre in root pixels, checked against the screenshot: a
    // red disc of the head's diameter in pixels of the pin's screen, and in
    // the pin's square nothing but the head and the backdrop (no dark disc,
    // no dark rim) but the capture's edge.
    QPoint expectCleanHead(PinPanel *pinPanel)
    {
        const QScreen *screen = pinPanel->windowHandle()->screen();
        const double scale = screen->devicePixelRatio();
        const QPointF centre = devicePoint(QRectF(pinPanel->geometry()).center() + QPointF(0.5, 0.5), screen);
        const QImage shot = testXSession->screenshot();
        const double side = PinGeometry::panelSide * scale;
        const QRect square(QPoint(int(centre.x() - side / 2), int(centre.y() - side / 2)), QSize(int(side), int(side)));
        const double diameter = PinGeometry::headDiameter * scale;
        const QPointF highlight = centre - QPointF(0.16, 0.16) * diameter;
        const double highlightRadius = 0.13 * diameter;
        int headPixels = 0;
        int foreign = 0;
        QPointF sum;
        for (int y = square.top(); y <= square.bottom(); ++y) {
            for (int x = square.left(); x <= square.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if (looksLikeHead(pixel)) {
                    ++headPixels;
                    sum += QPointF(x + 0.5, y + 0.5);
                } else if (pixel != backdropColor.rgb() && pixel != CaptureEdgePanel::opaqueColor().rgb() &&
                           std::hypot(x + 0.5 - highlight.x(), y + 0.5 - highlight.y()) > highlightRadius + 1) {
                    // Only the white highlight inside the head may differ.
                    ++foreign;
                    if (foreign < 4)
                        ADD_FAILURE() << "at " << x - centre.x() << "," << y - centre.y() << ": "
                                      << QColor(pixel).name().toStdString();
                }
            }
        }
        const double radius = PinGeometry::headDiameter * scale / 2;
        const double area = M_PI * radius * radius;
        EXPECT_GT(headPixels, 0.9 * area) << "scale " << scale;
        EXPECT_LT(headPixels, 1.1 * area) << "scale " << scale;
        EXPECT_EQ(foreign, 0) << "pixels neither head nor backdrop, scale " << scale;
        if (headPixels > 0) {
            // The highlight (left out above) sits up and left: allow for it.
            const QPointF mean = sum / headPixels;
            EXPECT_LT(std::abs(mean.x() - centre.x()), 0.1 * radius);
            EXPECT_LT(std::abs(mean.y() - centre.y()), 0.1 * radius);
        }
        return centre.toPoint();
    }

    // A click on the head's rim opens the menu; one on the pin's corner,
    // outside the head, does not.
    void expectClickArea(PinPanel *pinPanel, const QPoint &deviceCentre)
    {
        const double scale = pinPanel->windowHandle()->screen()->devicePixelRatio();
        const int rim = int(PinGeometry::headDiameter / 2 * scale) - 3;
        moveTo(deviceCentre + QPoint(0, rim));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 3000)) << "scale " << scale;
        DropMenu::dismissCurrent();
        QTest::qWait(100);
        const int corner = int(PinGeometry::panelSide / 2 * scale) - 2;
        moveTo(deviceCentre + QPoint(corner, -corner));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
        EXPECT_EQ(DropMenu::current(), nullptr) << "scale " << scale;
    }

    QScreen *left = nullptr;
    QScreen *right = nullptr;
    std::unique_ptr<QWidget> backdrop;
    std::vector<std::unique_ptr<FloatingCapturePanel>> panels;
};

} // namespace

TEST_F(PinnedPanelHighDensityDisplayTest, HeadIsDrawnAndPressableInThePixelsOfEachMonitor)
{
    const QRect r = right->geometry();
    FloatingCapturePanel *onRight = pin(QRect(r.x() + 100, r.y() + 100, 200, 120));
    ASSERT_EQ(onRight->pin()->windowHandle()->screen(), right);
    expectClickArea(onRight->pin(), expectCleanHead(onRight->pin()));

    FloatingCapturePanel *onLeft = pin(QRect(300, 300, 200, 120));
    ASSERT_EQ(onLeft->pin()->windowHandle()->screen(), left);
    expectClickArea(onLeft->pin(), expectCleanHead(onLeft->pin()));
}

TEST_F(PinnedPanelHighDensityDisplayTest, HeadFollowsItsCaptureDraggedOntoTheDenserMonitor)
{
    const QRect l = left->geometry();
    FloatingCapturePanel *panel = pin(QRect(l.right() - 400, 300, 200, 120));
    PinPanel *pinPanel = panel->pin();
    const QPoint grip = devicePoint(QRectF(pinPanel->geometry()).center() + QPointF(0.5, 0.5), left).toPoint();
    expectCleanHead(pinPanel);
    moveTo(grip);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 8; ++step)
        moveTo(grip + QPoint(100 * step, 0));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pinPanel->windowHandle()->screen() == right; }, 3000));
    QTest::qWait(300);
    expectClickArea(pinPanel, expectCleanHead(pinPanel));
}
