// Pinned captures on a real X server (Xvfb, two monitors, no compositor):
// pixels on screen, window properties and real pointer and key input.
#include "pins/CaptureEdgePanel.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/DropMenu.h"
#include "pins/DropMenuView.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHeadView.h"
#include "platform/DesktopCoordinates.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Every pixel is opaque with random RGB bits, so any pixel shifted, scaled or blended on
    // screen stands out; the same seed gives the same picture each run.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

CaptureItem itemAt(const QRect &qtRect)
{
    // The rect is turned into desktop coordinates first, so the pin is made from where the capture
    // would have been taken rather than from the Qt rect directly.
    return CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(qtRect)));
}

QString xid(QWidget *widget)
{
    // xprop takes the window's id as a number; asking for winId also gives the widget a native
    // window if it has none.
    return QString::number(widget->winId());
}

// Runs xdotool, then lets the events it caused arrive.
void xdotool(const QStringList &arguments)
{
    testXSession->xdotool(arguments);
    QTest::qWait(60);
}

void clickAt(const QPoint &global, int count = 1)
{
    // Moving first makes the click land at the given point, since xdotool clicks wherever the
    // pointer is.
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    QStringList click{QStringLiteral("click")};
    // For count 2 this runs "click --repeat 2 --delay 60 1": two left clicks 60 ms apart, close
    // enough together to count as one double click.
    if (count > 1)
        click << QStringLiteral("--repeat") << QString::number(count) << QStringLiteral("--delay")
              << QStringLiteral("60");
    xdotool(click << QStringLiteral("1"));
}

bool clipboardHasPng()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // A clipboard with no data counts as holding no PNG.
    return data && data->hasFormat(QStringLiteral("image/png"));
}

class PinnedPanelDisplayTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The menu goes first, while the panel it was opened from still exists.
        DropMenu::dismissCurrent();
        panels.clear();
        // Posted deferred deletes are flushed here, so windows closed with deleteLater are gone
        // before the next test starts, and the short wait lets the X server catch up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    FloatingCapturePanel *pin(const QRect &qtRect, quint32 seed)
    {
        auto panel =
            std::make_unique<FloatingCapturePanel>(noiseImage(qtRect.width(), qtRect.height(), seed), itemAt(qtRect));
        // Both the capture window and its separate pin-head window must be mapped before a test
        // looks at the screen or sends input.
        panel->orderFront();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 5000));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->pin(), 5000));
        // The fixture owns every panel, and TearDown destroys them; the returned pointer is good
        // only until then.
        panels.push_back(std::move(panel));
        QTest::qWait(150);
        return panels.back().get();
    }

    std::vector<std::unique_ptr<FloatingCapturePanel>> panels;
};

} // namespace

TEST_F(PinnedPanelDisplayTest, PinnedPixelsSitExactlyWhereTheyWereTakenOnBothMonitors)
{
    const QRect left(200, 300, 240, 160);
    const QRect right(1500, 100, 301, 199);
    FloatingCapturePanel *a = pin(left, 1);
    FloatingCapturePanel *b = pin(right, 2);
    // A single screenshot is taken after both pins are shown, so each panel is checked against the
    // same picture.
    const QImage screen = testXSession->screenshot();
    ASSERT_FALSE(screen.isNull());
    for (FloatingCapturePanel *panel : {a, b}) {
        const QRect frame = panel->geometry();
        const QRect pinSquare = panel->pin()->geometry();
        ASSERT_EQ(frame.size(), panel->capturedImage().size());
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QPoint global = frame.topLeft() + QPoint(x, y);
                // The head covers these pixels, so they are left out of the comparison.
                if (pinSquare.contains(global))
                    continue;
                if (screen.pixel(global) != panel->capturedImage().pixel(x, y))
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "panel at " << frame.x() << "," << frame.y();
        // The pin head sits on the middle of the top edge, half above it.
        const QColor head = screen.pixelColor(pinSquare.center() + QPoint(2, 2));
        EXPECT_GT(head.red(), 150) << head.name().toStdString();
        EXPECT_LT(head.green(), 120);
        EXPECT_EQ(pinSquare.center().x(), frame.center().x());
        // Without a compositor the pin is shaped: its corners show the capture.
        const QPoint corner(pinSquare.left() + 1, pinSquare.bottom() - 1);
        EXPECT_EQ(screen.pixel(corner), panel->capturedImage().pixel(corner - frame.topLeft()));
    }
}

TEST_F(PinnedPanelDisplayTest, PanelsAreStickyStayOnTopAndRefuseFocus)
{
    FloatingCapturePanel *panel = pin(QRect(300, 300, 120, 90), 3);
    for (QWidget *window : {static_cast<QWidget *>(panel), static_cast<QWidget *>(panel->pin())}) {
        const XSession::Result props = testXSession->run(QStringLiteral("xprop"), {QStringLiteral("-id"), xid(window)});
        const QString text = QString::fromLocal8Bit(props.out);
        EXPECT_TRUE(text.contains(QLatin1String("_NET_WM_STATE_STICKY"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << text.toStdString();
        // 4294967295 is 0xFFFFFFFF, the desktop number that EWMH uses for a window shown on all
        // desktops.
        EXPECT_TRUE(text.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Client accepts input or input focus: False"))) << text.toStdString();
    }
}

TEST_F(PinnedPanelDisplayTest, RealClickCopiesAfterTheIntervalAndDoubleClickCloses)
{
    QGuiApplication::clipboard()->clear();
    FloatingCapturePanel *panel = pin(QRect(400, 400, 200, 120), 4);
    clickAt(panel->geometry().center());
    // A single click only schedules the copy: it waits out the double-click interval in case a
    // second click follows.
    EXPECT_TRUE(panel->contentView()->hasPendingCopy());
    EXPECT_FALSE(clipboardHasPng());
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardHasPng(); },
                                QGuiApplication::styleHints()->mouseDoubleClickInterval() + 2000));
    // No window of the application may have taken the focus from the click.
    EXPECT_EQ(QApplication::focusWindow(), nullptr);

    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    QGuiApplication::clipboard()->clear();
    // Waiting a full interval keeps the double click below from joining up with the first click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Away from the middle, where the copied note of the first click sits.
    clickAt(panel->geometry().topLeft() + QPoint(30, 90), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 2000));
    EXPECT_FALSE(panel->isVisible());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    // The first click of a double click must not copy once the interval has passed.
    EXPECT_FALSE(clipboardHasPng());
}

TEST_F(PinnedPanelDisplayTest, ADoubleClickOnTheCopiedNoteClosesTheCapture)
{
    FloatingCapturePanel *panel = pin(QRect(400, 400, 240, 140), 6);
    auto *note = new ClipboardToastPanel(panel);
    note->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(note, 5000));
    // The note may be deleted when the capture closes; the QPointer turns null then instead of
    // dangling, and the wait below accepts either a deleted or a hidden note.
    QPointer<ClipboardToastPanel> weakNote(note);
    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    QGuiApplication::clipboard()->clear();
    clickAt(note->geometry().center(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 2000));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !weakNote || !weakNote->isVisible(); }, 2000));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    EXPECT_FALSE(clipboardHasPng());
}

TEST_F(PinnedPanelDisplayTest, PinClickOpensTheMenuEscapeAndOutsidePressesCloseIt)
{
    FloatingCapturePanel *panel = pin(QRect(600, 300, 200, 150), 5);
    const QPoint pinCentre = panel->pin()->geometry().center();
    clickAt(pinCentre);
    ASSERT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 2000));
    DropMenu *menu = DropMenu::current();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu, 2000));
    // Keys reach the menu although nothing of ours has the focus.
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    // Down from no row hovered lands on the first row, index 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->view()->hovered() == 0; }, 2000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([] { return DropMenu::current() == nullptr; }, 2000));

    // A press on the bare desktop (no window of ours) closes it too.
    clickAt(pinCentre);
    ASSERT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 2000));
    // A point near the bottom-left corner of the screen, far from the panel at 600,300.
    clickAt(QPoint(50, 760));
    EXPECT_TRUE(QTest::qWaitFor([] { return DropMenu::current() == nullptr; }, 2000));
}

TEST_F(PinnedPanelDisplayTest, DraggingThePinMovesTheCapture)
{
    FloatingCapturePanel *panel = pin(QRect(300, 200, 160, 100), 6);
    const QPoint start = panel->pos();
    const QPoint grip = panel->pin()->geometry().center();
    xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // Five moves of 20,10 carry the pointer 100,50 from the grip in all, which is how far the
    // panel must end up from its start.
    for (int step = 1; step <= 5; ++step) {
        const QPoint to = grip + QPoint(20 * step, 10 * step);
        xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->pos() == start + QPoint(100, 50); }, 2000))
        << panel->pos().x() << "," << panel->pos().y();
    // A drag that began on the pin must not also open the menu.
    EXPECT_EQ(DropMenu::current(), nullptr);
    EXPECT_EQ(panel->pin()->geometry().center().x(), panel->geometry().center().x());
}

TEST_F(PinnedPanelDisplayTest, MenuOpenedNearTheBottomEdgeShowsAllItsRows)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The capture ends 10 pixels above the bottom of the screen, so a menu opened below the pin
    // would run off it.
    FloatingCapturePanel *panel = pin(QRect(400, screen.bottom() - 60, 200, 50), 7);
    clickAt(panel->pin()->geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 2000));
    DropMenu *menu = DropMenu::current();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 2000));
    const QList<QWidget *> rows = menu->view()->findChildren<QWidget *>();
    // findChildren returns every descendant widget, so this also checks that the view holds
    // nothing but the four rows.
    ASSERT_EQ(rows.size(), 4); // Copy, Save…, Close, Click Through
    for (QWidget *row : rows) {
        const QRect global(row->mapToGlobal(QPoint(0, 0)), row->size());
        EXPECT_TRUE(screen.contains(global)) << row->objectName().toStdString() << " at " << global.y();
    }
    // The bottom row answers where it shows.
    const QWidget *last = menu->view()->findChild<QWidget *>(QStringLiteral("pin.menu.Close"));
    ASSERT_NE(last, nullptr);
    xdotool({QStringLiteral("mousemove"), QString::number(last->mapToGlobal(last->rect().center()).x()),
             QString::number(last->mapToGlobal(last->rect().center()).y())});
    // Close is the third of the four rows, so hovering it gives index 2 counted from zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->view()->hovered() == 2; }, 2000));
}

TEST_F(PinnedPanelDisplayTest, PinOfACaptureAtTheTopOfTheScreenIsWhollyOnIt)
{
    FloatingCapturePanel *panel = pin(QRect(500, 0, 200, 100), 8);
    // A capture that starts at y 0 leaves no room for half the head above its top edge, so the pin
    // square begins at the top of the screen instead.
    EXPECT_EQ(panel->pin()->geometry().top(), 0);
    const QColor head = testXSession->screenshot().pixelColor(panel->pin()->geometry().center());
    EXPECT_GT(head.red(), 150) << head.name().toStdString();
    // Six pixels above the centre is still inside the head and must open the menu.
    clickAt(panel->pin()->geometry().center() + QPoint(0, -6));
    EXPECT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 2000));
}

TEST_F(PinnedPanelDisplayTest, ARingJustOutsideTheCaptureFollowsIt)
{
    FloatingCapturePanel *panel = pin(QRect(300, 400, 120, 80), 9);
    const auto expectRing = [&] {
        const QImage screen = testXSession->screenshot();
        const QRect frame = panel->geometry();
        const QRect pinSquare = panel->pin()->geometry();
        const QRgb edge = CaptureEdgePanel::opaqueColor().rgb();
        // From left-1 to right+1, so the four corner pixels of the ring are checked too; on the
        // top row the pin square is skipped, since the head lies over it.
        for (int x = frame.left() - 1; x <= frame.right() + 1; ++x) {
            if (!pinSquare.contains(x, frame.top() - 1))
                EXPECT_EQ(screen.pixel(x, frame.top() - 1), edge) << "top, x " << x;
            EXPECT_EQ(screen.pixel(x, frame.bottom() + 1), edge) << "bottom, x " << x;
        }
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            EXPECT_EQ(screen.pixel(frame.left() - 1, y), edge) << "left, y " << y;
            EXPECT_EQ(screen.pixel(frame.right() + 1, y), edge) << "right, y " << y;
            // The capture's own pixels are untouched.
            EXPECT_EQ(screen.pixel(frame.left(), y), panel->capturedImage().pixel(0, y - frame.top()));
            EXPECT_EQ(screen.pixel(frame.right(), y), panel->capturedImage().pixel(frame.width() - 1, y - frame.top()));
        }
    };
    expectRing();
    // Moving the panel by code, not by dragging, must also carry the ring along; the 200 ms wait
    // lets it be redrawn.
    panel->move(panel->pos() + QPoint(150, -100));
    QTest::qWait(200);
    expectRing();
    panel->orderOut();
    // Hiding the panel must also hide its edge window.
    EXPECT_FALSE(panel->edge()->isVisible());
}
