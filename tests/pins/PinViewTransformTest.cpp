// The view of a pin: zoom steps and limits, zooming about the pointer,
// quarter turns and mirrors composed in any order, where pinned pictures go,
// and a pin brought back to its capture by Reset.
#include "pins/PinViewTransform.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinnableImages.h"
#include "platform/DesktopCoordinates.h"

#include <QMimeData>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace PinViewTransform;

namespace {

// Four distinct pixels, so that every turn and mirror gives another picture.
QImage corners()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    return image;
}

QImage turnedByQt(const QImage &image, int degrees)
{
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace

TEST(PinViewTransformTest, ZoomStepsStayWithinTheLimitsAndComeBackToExactlyOne)
{
    const struct
    {
        double from;
        int steps;
        double expected;
    } cases[] = {
        {1.0, 1, std::exp2(0.25)}, // one notch: a quarter of a doubling
        {1.0, 4, 2.0},
        {1.0, -4, 0.5},
        {2.0, -4, 1.0}, // back down lands on 100 % exactly
        {1.0, 12, 8.0}, // 800 %
        {8.0, 1, 8.0},  // and no further
        {1.0, -13, std::exp2(-13 / 4.0)},
        {1.0, -14, 0.1},            // 10 %
        {0.1, -5, 0.1},             // and no further
        {0.1, 1, 0.125},            // one notch in from the lowest step
        {1.37, 1, std::exp2(0.75)}, // resized by hand to about 141 %: zooms on from there
        {0.0, 1, std::exp2(0.25)},  // nonsense counts as 100 %
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(zoomedBy(c.from, c.steps), c.expected) << c.from << " by " << c.steps;
    EXPECT_EQ(zoomedBy(zoomedBy(1.0, 7), -7), 1.0);
}

TEST(PinViewTransformTest, ZoomKeepsThePointUnderThePointerWhereItIs)
{
    const QRectF frame(100, 200, 300, 150);
    const struct
    {
        QPointF anchor;
        QSizeF size;
        QRectF expected;
    } cases[] = {
        {{100, 200}, {600, 300}, {100, 200, 600, 300}}, // top-left corner stays
        {{400, 350}, {600, 300}, {-200, 50, 600, 300}}, // bottom-right corner stays
        {{250, 275}, {150, 75}, {175, 237.5, 150, 75}}, // centre stays
        {{130, 215}, {30, 15}, {127, 213.5, 30, 15}},   // a tenth in, a tenth in
    };
    for (const auto &c : cases) {
        const QRectF zoomed = zoomedAbout(frame, c.anchor, c.size);
        EXPECT_EQ(zoomed, c.expected) << c.anchor.x() << "," << c.anchor.y();
        // The pixel under the anchor is the same fraction of the picture.
        EXPECT_DOUBLE_EQ((c.anchor.x() - zoomed.x()) / zoomed.width(), (c.anchor.x() - frame.x()) / frame.width());
    }
    EXPECT_EQ(turnedAboutCentre(QRectF(100, 200, 300, 100)), QRectF(200, 100, 100, 300));
    EXPECT_EQ(shownSize({300, 100}, 2.0, Orientation{1, false}), QSizeF(200, 600));
    EXPECT_DOUBLE_EQ(zoomOf({200, 600}, {300, 100}, Orientation{3, true}), 2.0);
}

TEST(PinViewTransformTest, TurnsAndMirrorsShowWhatQtShowsForTheSameSteps)
{
    // Each sequence of operations on the picture as shown, and what Qt makes
    // of the picture by doing the same steps one after the other.
    using Step = Orientation (Orientation::*)() const;
    const Step cw = &Orientation::turnedClockwise;
    const Step ccw = &Orientation::turnedCounterClockwise;
    const Step h = &Orientation::flippedHorizontally;
    const Step v = &Orientation::flippedVertically;
    const QImage image = corners();
    const auto qtStep = [](const QImage &shown, Step step, Step cw, Step ccw, Step h) {
        if (step == cw)
            return turnedByQt(shown, 90);
        if (step == ccw)
            return turnedByQt(shown, -90);
        if (step == h)
            return shown.mirrored(true, false);
        return shown.mirrored(false, true);
    };
    const QList<QList<Step>> sequences{
        {cw},
        {ccw},
        {h},
        {v},
        {cw, cw},
        {cw, h},
        {h, cw},
        {cw, v},
        {v, ccw, h},
        {h, v},
        {cw, h, cw},
        {ccw, v, cw, h, cw},
        {cw, cw, cw, cw},
        {h, h},
        {v, cw, v, cw},
    };
    for (const QList<Step> &sequence : sequences) {
        Orientation orientation;
        QImage expected = image;
        for (Step step : sequence) {
            orientation = (orientation.*step)();
            expected = qtStep(expected, step, cw, ccw, h);
        }
        EXPECT_EQ(orientation.apply(image), expected)
            << sequence.size() << " steps, ending in " << orientation.quarterTurns << "/" << orientation.mirrored;
    }
    // Four turns or two mirrors undo themselves.
    EXPECT_TRUE(Orientation{}.turnedClockwise().turnedCounterClockwise().isIdentity());
    EXPECT_TRUE(Orientation{}.flippedVertically().flippedVertically().isIdentity());
}

TEST(PinViewTransformTest, PinnedPicturesAreCentredCappedAndCascaded)
{
    const QRect screen(1280, 0, 1280, 800);
    const struct
    {
        QSizeF natural;
        int index;
        QRect expected;
    } cases[] = {
        {{300, 200}, 0, {1770, 300, 300, 200}},   // natural size, centred
        {{300, 200}, 2, {1818, 348, 300, 200}},   // two further down and right
        {{2000, 500}, 0, {1344, 256, 1152, 288}}, // wider than 90 %: narrowed, aspect kept
        {{400, 1600}, 0, {1830, 40, 180, 720}},   // taller than 90 %
        {{300, 200}, 40, {2260, 600, 300, 200}},  // stays on the screen
        {{0, 200}, 0, {}},                        // no picture
    };
    for (const auto &c : cases)
        EXPECT_EQ(PinnableImages::placement(c.natural, screen, c.index), c.expected)
            << c.natural.width() << "x" << c.natural.height() << " #" << c.index;

    QImage doubleDensity(600, 400, QImage::Format_RGB32);
    doubleDensity.setDevicePixelRatio(2);
    EXPECT_EQ(PinnableImages::naturalSize(doubleDensity), QSizeF(300, 200));

    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl(QStringLiteral("https://example.com/b.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c d.jpg"))});
    EXPECT_EQ(PinnableImages::localFiles(&drag), (QStringList{"/tmp/a.png", "/tmp/c d.jpg"}));
}

TEST(PinViewTransformTest, ResetBringsAPinBackToItsCaptureAndTheCaptureNeverChanges)
{
    QImage image = corners().scaled(90, 60);
    const CaptureItem item = CaptureItem::taken(QRectF(200, 300, 90, 60));
    auto panel = std::make_unique<FloatingCapturePanel>(image, item);
    const QRect captured = panel->geometry();
    EXPECT_FALSE(panel->isViewChanged());

    panel->zoomBy(4, captured.topLeft());
    EXPECT_EQ(panel->geometry(), QRect(captured.topLeft(), QSize(180, 120)));
    EXPECT_DOUBLE_EQ(panel->zoom(), 2.0);
    panel->turnClockwise();
    EXPECT_EQ(panel->geometry().size(), QSize(120, 180));
    EXPECT_EQ(panel->contentView()->image().size(), QSize(60, 90));
    // Resizing by hand keeps the turned picture's proportions.
    panel->resizeFromEdges(panel->geometry(), QPoint(60, 0), Qt::RightEdge);
    EXPECT_EQ(panel->geometry().size(), QSize(180, 270));
    panel->flipHorizontally();
    panel->nudge({10, -1});
    EXPECT_TRUE(panel->isViewChanged());
    EXPECT_EQ(panel->capturedImage(), image);

    panel->resetView();
    EXPECT_EQ(panel->geometry(), captured);
    EXPECT_TRUE(panel->orientation().isIdentity());
    EXPECT_EQ(panel->contentView()->image(), image);
    EXPECT_FALSE(panel->isViewChanged());

    // The wheel adds up parts of a notch before it zooms.
    panel->zoomByWheel(60, captured.center());
    EXPECT_EQ(panel->geometry(), captured);
    panel->zoomByWheel(60, captured.center());
    EXPECT_DOUBLE_EQ(panel->zoom(), std::round(90 * std::exp2(0.25)) / 90);
}
