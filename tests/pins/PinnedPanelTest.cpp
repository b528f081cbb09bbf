// Pinned panels, pins, drop menus and copied notes as widgets on Qt's
// offscreen platform: placement, gestures, keyboard and lifetimes.
#include "pins/ClipboardToastPanel.h"
#include "pins/DropMenu.h"
#include "pins/DropMenuView.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCaptureGeometry.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinGeometry.h"
#include "pins/PinHeadView.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopCoordinates.h"
#include "platform/FakeGlobalPressMonitor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Fills the image with one colour but marks pixel (0, 0) yellow, so a copied or saved image that
// came back flipped or shifted would not equal capturedImage().
QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    image.setPixelColor(0, 0, Qt::yellow);
    return image;
}

// Each pinned panel in these tests is built from a taken CaptureItem covering exactly the given
// desktop rectangle.
CaptureItem itemAt(const QRectF &rect)
{
    return CaptureItem::taken(rect);
}

// Converts to Qt's coordinate space and rounds to whole pixels, so expectations compare directly
// with QWidget::geometry() of the panel and its pin.
QRect qtRect(const QRectF &desktop)
{
    return DesktopCoordinates::toQt(desktop).toRect();
}

// Returns false when the clipboard has no mime data at all, as well as when it has data but no
// PNG.
bool clipboardHasPng()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QStringLiteral("image/png"));
}

// The interval is read from the platform at run time because a single click only copies after it
// passes, and every wait below is sized from it.
int doubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

class PinnedPanelTest : public ::testing::Test
{
protected:
    // Clears the clipboard so a PNG left by an earlier test cannot satisfy clipboardHasPng, and
    // hands DropMenu the fake monitor so presses "in another application" can be simulated.
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        DropMenu::setPressMonitor(&monitor);
    }

    // Dismisses any open menu while the monitor is still installed, since closing a menu
    // deactivates the monitor, then detaches it before the fixture destroys it and flushes
    // deleteLater'd widgets so none outlive the test.
    void TearDown() override
    {
        DropMenu::dismissCurrent();
        DropMenu::setPressMonitor(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The image is sized to the rectangle, so {100, 200, 300, 150} gives a 300x150 image shown at
    // one pixel per point, and the panel is already on screen when returned.
    std::unique_ptr<FloatingCapturePanel> pinned(const QRectF &desktop)
    {
        auto panel = std::make_unique<FloatingCapturePanel>(testImage(int(desktop.width()), int(desktop.height())),
                                                            itemAt(desktop));
        panel->orderFront();
        return panel;
    }

    // Outlives every menu opened in a test because TearDown detaches it first.
    FakeGlobalPressMonitor monitor;
};

// QTest delivers mouse and key events to a QWindow, so events go to the native window of the
// widget's top level.
QWindow *windowOf(QWidget *widget)
{
    return widget->window()->windowHandle();
}

// Moves the pointer to a global position while the window may itself move.
void moveTo(QWindow *window, const QPoint &global)
{
    // The local point is computed at call time, so after a drag has moved the window the pointer
    // still lands on the same global spot.
    QTest::mouseMove(window, window->mapFromGlobal(global));
}

} // namespace

TEST_F(PinnedPanelTest, PanelCoversTheCapturedRectangleWithItsPinOnTop)
{
    const QRectF desktop(100, 200, 300, 150);
    auto panel = pinned(desktop);
    EXPECT_EQ(panel->geometry(), qtRect(desktop));
    EXPECT_EQ(panel->objectName(), QStringLiteral("Pinned capture"));
    EXPECT_EQ(panel->accessibleName(), QStringLiteral("Pinned capture"));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    ASSERT_NE(panel->pin(), nullptr);
    EXPECT_TRUE(panel->pin()->isVisible());
    EXPECT_EQ(panel->pin()->geometry(), qtRect({232, 332, 36, 36}));
    EXPECT_EQ(panel->pin()->objectName(), QStringLiteral("Pin"));
    auto *head = panel->pin()->findChild<PinHeadView *>(QStringLiteral("pin.head"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->accessibleName(), QStringLiteral("Pin"));

    // A capture smaller than the resize minimum keeps its size.
    auto tiny = pinned({10, 10, 20, 12});
    // Placement does not apply the 96x48 floor that edge resizing reaches below.
    EXPECT_EQ(tiny->size(), QSize(20, 12));
    // No widget takes keyboard focus, matching the WindowDoesNotAcceptFocus flag on the panel.
    EXPECT_FALSE(QApplication::focusWidget());
}

TEST_F(PinnedPanelTest, PinFollowsMovesAndResizes)
{
    auto panel = pinned({100, 200, 300, 150});
    panel->move(panel->pos() + QPoint(40, -25));
    // The pin frame is recomputed from the panel's new desktop frame after the move, not merely
    // shifted by the same offset.
    EXPECT_EQ(panel->pin()->geometry(), qtRect(PinGeometry::pinPanelFrame(panel->desktopFrame())));
    const QRect start = panel->geometry();
    panel->setGeometry(start.x(), start.y(), 400, 200);
    EXPECT_EQ(panel->pin()->geometry().center().x(), panel->geometry().center().x());
    // The pin's centre sits on the panel's top edge: half of its 36-point height is 18.
    EXPECT_EQ(panel->pin()->geometry().top(), panel->geometry().top() - 18);
}

TEST_F(PinnedPanelTest, EdgeResizeKeepsAspectAndMinimum)
{
    auto panel = pinned({100, 200, 300, 150});
    const QRect start = panel->geometry();
    panel->resizeFromEdges(start, {100, 0}, Qt::RightEdge);
    // Dragging the right edge 100 points widens 300 to 400; keeping the 2:1 aspect makes the
    // height 200, and the top-left corner stays put.
    EXPECT_EQ(panel->geometry(), QRect(start.topLeft(), QSize(400, 200)));
    // A 1000-point inward drag of the top-left corner would go past zero size, so it stops at
    // 96x48, still 2:1, with the opposite bottom-right corner as the anchor.
    panel->resizeFromEdges(start, {1000, 1000}, Qt::LeftEdge | Qt::TopEdge);
    EXPECT_EQ(panel->size(), QSize(96, 48));
    EXPECT_EQ(panel->geometry().bottomRight(), start.bottomRight());
}

TEST_F(PinnedPanelTest, ScrollFadesPanelAndPinTogether)
{
    auto panel = pinned({100, 200, 300, 150});
    QWindow *window = windowOf(panel.get());
    // Fifty wheel notches of +120 each bring the capture's opacity down to 0.1, and the pin's
    // window opacity follows it.
    for (int i = 0; i < 50; ++i) {
        QWheelEvent wheel(QPointF(50, 50), panel->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &wheel);
    }
    EXPECT_NEAR(panel->captureOpacity(), 0.1, 1e-9);
    EXPECT_NEAR(panel->pin()->windowOpacity(), 0.1, 0.01);
    // One event worth a hundred notches back is far more than the fifty taken, so opacity stops at
    // exactly 1.0 rather than overshooting.
    QWheelEvent back(QPointF(50, 50), panel->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 100),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &back);
    EXPECT_DOUBLE_EQ(panel->captureOpacity(), 1.0);
}

TEST_F(PinnedPanelTest, SingleClickCopiesOnlyAfterTheDoubleClickInterval)
{
    auto panel = pinned({100, 200, 300, 150});
    QWindow *window = windowOf(panel.get());
    // (150, 75) is the centre of the 300x150 panel.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 75));
    // The click only schedules the copy; nothing reaches the clipboard until the double-click
    // interval has passed.
    EXPECT_TRUE(panel->contentView()->hasPendingCopy());
    EXPECT_FALSE(clipboardHasPng());
    QTest::qWait(doubleClickInterval() / 2);
    EXPECT_FALSE(clipboardHasPng());
    // Waits for the full interval plus a second of slack for timer delivery.
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardHasPng(); }, doubleClickInterval() + 1000));
    QImage copied;
    copied.loadFromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG");
    // Both sides are compared as RGB32 so a decoded PNG in another pixel format still matches.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), panel->capturedImage());
    // The copy shows a note over the capture.
    const auto notes = panel->findChildren<ClipboardToastPanel *>();
    ASSERT_EQ(notes.size(), 1);
    // Centres are compared unrounded and allowed half a point, so an odd difference between note
    // and panel sizes does not fail the check.
    const QPointF offCentre = QRectF(notes.first()->geometry()).center() - QRectF(panel->geometry()).center();
    EXPECT_LE(std::abs(offCentre.x()), 0.5);
    EXPECT_LE(std::abs(offCentre.y()), 0.5);
}

TEST_F(PinnedPanelTest, DoubleClickClosesWithoutCopying)
{
    auto panel = pinned({100, 200, 300, 150});
    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    // The double click closes through onClose exactly once and cancels the copy its first click
    // had scheduled.
    QTest::mouseDClick(windowOf(panel.get()), Qt::LeftButton, {}, QPoint(150, 75));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->pin()->isVisible());
    EXPECT_FALSE(panel->contentView()->hasPendingCopy());
    // Waiting past the interval proves no deferred copy fires later and no note appears.
    QTest::qWait(doubleClickInterval() + 100);
    EXPECT_FALSE(clipboardHasPng());
    EXPECT_TRUE(panel->findChildren<ClipboardToastPanel *>().isEmpty());
}

TEST_F(PinnedPanelTest, PressTravellingMoreThanFourPointsMovesInsteadOfCopying)
{
    auto panel = pinned({100, 200, 300, 150});
    QWindow *window = windowOf(panel.get());
    const QPoint start = panel->pos();

    // Exactly 4 points is still a click.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 60));
    // A travel of exactly 4 points, from x 100 to 104.
    QTest::mouseMove(window, QPoint(104, 60));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(104, 60));
    EXPECT_EQ(panel->pos(), start);
    EXPECT_TRUE(panel->contentView()->hasPendingCopy());
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardHasPng(); }, doubleClickInterval() + 1000));
    // Cleared so the no-copy check at the end is not satisfied by the PNG this click just copied.
    QGuiApplication::clipboard()->clear();

    // The press is recorded globally because the window moves under the pointer once dragging
    // starts, which changes local coordinates.
    const QPoint pressed = window->mapToGlobal(QPoint(100, 60));
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 60));
    // Six points passes the threshold and starts the drag.
    moveTo(window, pressed + QPoint(6, 0));
    moveTo(window, pressed + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(pressed + QPoint(30, 20)));
    // The panel moves by the whole travel of (30, 20), including the 6 points covered before the
    // drag began.
    EXPECT_EQ(panel->pos(), start + QPoint(30, 20));
    EXPECT_EQ(panel->pin()->geometry(), qtRect(PinGeometry::pinPanelFrame(panel->desktopFrame())));
    EXPECT_FALSE(panel->contentView()->hasPendingCopy());
    QTest::qWait(doubleClickInterval() + 100);
    EXPECT_FALSE(clipboardHasPng());
}

TEST_F(PinnedPanelTest, PinClickOpensTheMenuOnReleaseAndDragMovesTheCapture)
{
    auto panel = pinned({100, 200, 300, 150});
    QWindow *pinWindow = windowOf(panel->pin());
    const QPoint centre(18, 18);

    // A press outside the circle does nothing.
    QTest::mousePress(pinWindow, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(pinWindow, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(DropMenu::current(), nullptr);

    QTest::mousePress(pinWindow, Qt::LeftButton, {}, centre);
    // A press alone opens nothing; the menu waits for the release.
    EXPECT_EQ(DropMenu::current(), nullptr);
    QTest::mouseRelease(pinWindow, Qt::LeftButton, {}, centre);
    DropMenu *menu = DropMenu::current();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("Pin menu"));
    // Its drawn pin lies over the real one, within half a point each way
    // (measured unrounded: the menu's width follows its longest title).
    const QPointF drawnPin = QPointF(menu->geometry().topLeft()) + menu->view()->menuLayout().pinCentre;
    const QPointF realPin = QRectF(panel->pin()->geometry()).center();
    EXPECT_LE(std::abs(drawnPin.x() - realPin.x()), 0.5) << drawnPin.x() << " vs " << realPin.x();
    EXPECT_LE(std::abs(drawnPin.y() - realPin.y()), 0.5) << drawnPin.y() << " vs " << realPin.y();

    // 2.9 points is still a click: the menu opens again (a new one).
    QTest::mousePress(pinWindow, Qt::LeftButton, {}, centre);
    QTest::mouseMove(pinWindow, centre + QPoint(2, 2));
    QTest::mouseRelease(pinWindow, Qt::LeftButton, {}, centre + QPoint(2, 2));
    ASSERT_NE(DropMenu::current(), nullptr);
    EXPECT_NE(DropMenu::current(), menu);

    // A drag of 3 points or more closes the menu, moves the capture and
    // opens nothing.
    const QPoint start = panel->pos();
    // Global reference point, because the pin window moves with the capture during the drag.
    const QPoint pressed = pinWindow->mapToGlobal(centre);
    QTest::mousePress(pinWindow, Qt::LeftButton, {}, centre);
    moveTo(pinWindow, pressed + QPoint(3, 0));
    // The open menu closes as soon as travel reaches 3 points, before any release.
    EXPECT_EQ(DropMenu::current(), nullptr);
    moveTo(pinWindow, pressed + QPoint(10, -7));
    QTest::mouseRelease(pinWindow, Qt::LeftButton, {}, pinWindow->mapFromGlobal(pressed + QPoint(10, -7)));
    EXPECT_EQ(DropMenu::current(), nullptr);
    EXPECT_EQ(panel->pos(), start + QPoint(10, -7));
    EXPECT_EQ(panel->pin()->geometry(), qtRect(PinGeometry::pinPanelFrame(panel->desktopFrame())));
}

TEST_F(PinnedPanelTest, MenuKeyboardMovesTheHighlightAndPicks)
{
    QStringList ran;
    const QList<DropMenu::Item> items{{QStringLiteral("One"), QString(), [&] { ran << QStringLiteral("one"); }},
                                      {QStringLiteral("Two"), QString(), [&] { ran << QStringLiteral("two"); }},
                                      {QStringLiteral("Three"), QString(), [&] { ran << QStringLiteral("three"); }}};
    DropMenu *menu = DropMenu::show(items, {400, 300}, 20);
    DropMenuView *view = menu->view();
    // A freshly shown menu has no highlighted row.
    EXPECT_EQ(view->hovered(), std::nullopt);
    // Return with no highlighted row does nothing.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(DropMenu::current(), menu);
    // Up with nothing highlighted goes to the last row, index 2.
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->hovered(), 2);
    view->setHovered(std::nullopt);
    // Down with nothing highlighted starts at row 0, steps through the rows and stays on the last
    // one instead of wrapping.
    for (int expected : {0, 1, 2, 2}) {
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->hovered(), expected);
    }
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->hovered(), 1);

    // Keypad Enter picks; the menu is gone before the action runs.
    bool menuGoneWhenRun = false;
    QPointer<DropMenu> weak(menu);
    const QList<DropMenu::Item> checked{{QStringLiteral("Check"), QString(), [&] {
                                             // Records, at the moment the action runs, that no
                                             // menu is current and the menu is either deleted or
                                             // hidden.
                                             menuGoneWhenRun = !DropMenu::current() && (!weak || !weak->isVisible());
                                         }}};
    menu = DropMenu::show(checked, {400, 300}, 20);
    EXPECT_TRUE(!weak || weak->isDismissed()); // the earlier menu closed
    weak = menu;
    QTest::keyClick(menu->view(), Qt::Key_Down);
    QTest::keyClick(menu->view(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(DropMenu::current(), nullptr);
    EXPECT_FALSE(menuGoneWhenRun); // not yet run
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuGoneWhenRun; }, 1000));
    // None of the first menu's actions ran, because that menu was replaced without a pick.
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(PinnedPanelTest, EscapeClosesTheMenuAndReachesNoOtherHandler)
{
    // A single row with an empty action, so only the closing itself is under test.
    DropMenu *menu = DropMenu::show({{QStringLiteral("One"), QString(), {}}}, {400, 300}, 20);
    QPointer<DropMenu> weak(menu);
    QTest::keyClick(menu->view(), Qt::Key_Down);
    EXPECT_EQ(menu->view()->hovered(), 0);
    QTest::keyClick(menu->view(), Qt::Key_Escape);
    EXPECT_EQ(DropMenu::current(), nullptr);
    EXPECT_FALSE(menu->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once deferred deletions are flushed the menu object is gone, so Escape dismissal ends in
    // deletion, not just hiding.
    EXPECT_FALSE(weak);
}

TEST_F(PinnedPanelTest, PressesOutsideCloseTheMenu)
{
    auto panel = pinned({100, 200, 300, 150});
    // In this application: the press closes the menu and still reaches its
    // window (a click there schedules a copy).
    panel->showPinMenu();
    ASSERT_NE(DropMenu::current(), nullptr);
    QTest::mouseClick(windowOf(panel.get()), Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(DropMenu::current(), nullptr);
    // The press that closed the menu was still delivered to the panel, which scheduled a copy.
    EXPECT_TRUE(panel->contentView()->hasPendingCopy());

    // In another application: the display reports a press away from the menu.
    panel->showPinMenu();
    DropMenu *menu = DropMenu::current();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(monitor.isActive());
    // The monitor decides by cursor position: a press with the cursor on the menu keeps it open.
    QCursor::setPos(menu->geometry().center());
    monitor.simulatePress();
    EXPECT_EQ(DropMenu::current(), menu); // a press on the menu keeps it
    QCursor::setPos(menu->geometry().bottomRight() + QPoint(50, 50));
    monitor.simulatePress();
    EXPECT_EQ(DropMenu::current(), nullptr);
    EXPECT_FALSE(monitor.isActive());
}

TEST_F(PinnedPanelTest, OrderOutRemovesMenuPinAndPanelWithoutOnClose)
{
    auto panel = pinned({100, 200, 300, 150});
    auto other = pinned({500, 200, 100, 100});
    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    other->showPinMenu();
    ASSERT_NE(DropMenu::current(), nullptr);
    panel->orderOut();
    EXPECT_EQ(DropMenu::current(), nullptr); // any open menu goes
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->pin()->isVisible());
    // Unlike the Close action, orderOut hides the panel without calling onClose.
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(other->isVisible());
}

TEST_F(PinnedPanelTest, MenuActionsRunThePanelOperations)
{
    auto panel = pinned({100, 200, 300, 150});
    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    panel->showPinMenu();
    DropMenuView *view = DropMenu::current()->view();
    // Copy, Save… and Close come first, in that order; Click Through follows.
    ASSERT_EQ(view->items().size(), 4);
    EXPECT_EQ(view->items()[0].title, QStringLiteral("Copy"));
    EXPECT_EQ(view->items()[1].title, QStringLiteral("Save…"));
    EXPECT_EQ(view->items()[2].title, QStringLiteral("Close"));
    EXPECT_EQ(view->items()[3].title, QStringLiteral("Click Through"));
    // Picking Copy does not copy synchronously: the clipboard is still empty right after and fills
    // within a second.
    view->pick(0);
    EXPECT_FALSE(clipboardHasPng());
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardHasPng(); }, 1000));

    // Click Through turns on, and the same row (ticked) turns it off. A pin
    // moved, zoomed or turned also offers Reset.
    panel->showPinMenu();
    DropMenu::current()->view()->pick(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isClickThrough(); }, 1000));
    const QRect captured = panel->geometry();
    // Moving the panel is enough to add a fifth row, Reset, after Click Through.
    panel->nudge({10, 0});
    panel->showPinMenu();
    view = DropMenu::current()->view();
    ASSERT_EQ(view->items().size(), 5);
    // The ticked state of Click Through is shown through the row's symbol.
    EXPECT_EQ(view->items()[3].symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(view->items()[4].title, QStringLiteral("Reset"));
    view->pick(4);
    // Reset puts the panel back at the geometry it had when Click Through was turned on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->geometry() == captured; }, 1000));
    panel->showPinMenu();
    DropMenu::current()->view()->pick(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isClickThrough(); }, 1000));

    panel->showPinMenu();
    // Row 2 is Close, which, unlike orderOut, calls onClose.
    DropMenu::current()->view()->pick(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 1000));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PinnedPanelTest, SaveWritesThePngTheUserChose)
{
    auto panel = pinned({100, 200, 40, 30});
    panel->saveAction();
    // The save dialog may not be the active modal widget, so the test falls back to finding it
    // among top-level widgets by its object name.
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("Save capture"))
                dialog = qobject_cast<QFileDialog *>(w);
        }
    }
    ASSERT_NE(dialog, nullptr);
    // Only the last path component is compared: the suggested name comes from the capture's date.
    EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1),
              FloatingCaptureGeometry::defaultSaveFileName(panel->captureItem().date));
    const QString path =
        QDir::temp().filePath(QStringLiteral("tacklet-save-test-%1").arg(QCoreApplication::applicationPid()));
    QFile::remove(path + QStringLiteral(".png"));
    Q_EMIT dialog->fileSelected(path);
    dialog->reject();
    QImage saved(path + QStringLiteral(".png"), "PNG");
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), panel->capturedImage());

    // A name that gains ".png" on the way and exists: asked first, kept on
    // Cancel, replaced on Yes.
    const auto answer = [](QMessageBox::StandardButton button) {
        QMessageBox *box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("Save capture message") && w->isVisible())
                        box = qobject_cast<QMessageBox *>(w);
                }
                return box != nullptr;
            },
            2000));
        if (box)
            box->button(button)->click();
    };
    QFile existing(path + QStringLiteral(".png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly | QIODevice::Truncate));
    existing.write("keep me");
    existing.close();
    // The chosen name has no extension and gains ".png", which already exists, so the overwrite
    // question is asked.
    panel->saveTo(path);
    answer(QMessageBox::Cancel);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
    existing.close();
    panel->saveTo(path);
    answer(QMessageBox::Yes);
    EXPECT_EQ(QImage(path + QStringLiteral(".png"), "PNG").convertToFormat(QImage::Format_RGB32),
              panel->capturedImage());
    QFile::remove(path + QStringLiteral(".png"));

    // The typed extension stays; a folder that cannot be written says so.
    panel->saveTo(path + QStringLiteral(".capture"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".capture")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".capture.png")));
    QFile::remove(path + QStringLiteral(".capture"));
    // The parent folder does not exist, so the save fails and shows a message that is answered
    // with OK.
    panel->saveTo(path + QStringLiteral("-missing-folder/a.png"));
    answer(QMessageBox::Ok);
}

TEST_F(PinnedPanelTest, NotesFadeInFollowTheCaptureAndGoOnClick)
{
    auto panel = pinned({100, 200, 300, 150});
    auto *note = new ClipboardToastPanel(panel.get());
    EXPECT_EQ(note->objectName(), QStringLiteral("Copied note"));
    // The note is as wide as its label, rounded up, plus 36 points of padding, and 28 points tall.
    EXPECT_EQ(note->size(), QSize(int(std::ceil(ClipboardToastPanel::labelWidth())) + 36, 28));
    note->present();
    EXPECT_TRUE(note->isVisible());
    // The note starts mostly transparent and fades in to nearly full opacity within a second.
    EXPECT_LT(note->windowOpacity(), 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->windowOpacity() > 0.99; }, 1000));
    const QPoint offset = note->pos() - panel->pos();
    panel->move(panel->pos() + QPoint(25, 40));
    // The note keeps its offset from the panel when the panel moves.
    EXPECT_EQ(note->pos() - panel->pos(), offset);

    QPointer<ClipboardToastPanel> weak(note);
    QTest::mouseClick(windowOf(note), Qt::LeftButton, {}, QPoint(5, 5));
    // A click starts the dismissal, and the note deletes itself within a second.
    EXPECT_TRUE(note->isDismissing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !weak; }, 1000));
}

TEST_F(PinnedPanelTest, EachCopyGetsItsOwnNoteThatLeavesAfterThreeSeconds)
{
    auto panel = pinned({100, 200, 300, 150});
    QElapsedTimer clock;
    clock.start();
    // First copy at time zero; two more follow 1.5 seconds later.
    panel->copyAction();
    QTest::qWait(1500);
    panel->copyAction();
    panel->copyAction();
    auto notes = panel->findChildren<ClipboardToastPanel *>();
    // Each copy adds its own note rather than reusing one that is still showing.
    ASSERT_EQ(notes.size(), 3);
    QPointer<ClipboardToastPanel> first(notes[0]);
    QPointer<ClipboardToastPanel> last(notes[2]);
    // With 1.5 seconds already passed, this wait covers the three-second dwell plus the fade.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first; }, 3000));
    // The first went three seconds (and its fade) after its own copy; the
    // later ones are still up.
    EXPECT_GE(clock.elapsed(), 3000);
    // The 4.2-second bound also proves the later notes did not extend the first one's life.
    EXPECT_LT(clock.elapsed(), 4200);
    // The last note counts its three seconds from its own copy at 1.5 seconds, so it is still
    // fully up here.
    EXPECT_TRUE(last && !last->isDismissing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !last; }, 3000));
    EXPECT_TRUE(panel->findChildren<ClipboardToastPanel *>().isEmpty());
}

// Saving over a file keeps it whole when the disk fills, and a FIFO at the
// chosen name is neither opened nor replaced.
TEST_F(PinnedPanelTest, SaveLeavesTheOldFileOnAFailedWriteAndRefusesAFifo)
{
    auto panel = pinned({100, 200, 40, 30});
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/Saved.png");
    // AtomicFile seeds the old content that the failed save must leave intact.
    ASSERT_TRUE(AtomicFile::write(path, "old").isEmpty());
    AtomicFile::setWriteFaultForTesting([](const QString &, qint64) { return ENOSPC; });
    EXPECT_FALSE(panel->writePng(path));
    AtomicFile::setWriteFaultForTesting({});
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");

    const QString fifo = folder.path() + QStringLiteral("/Pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(panel->writePng(fifo));
    // The FIFO is neither opened for writing nor replaced by a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    // With no fault set, the same path is now replaced by the PNG.
    EXPECT_TRUE(panel->writePng(path));
    EXPECT_EQ(QImage(path, "PNG").convertToFormat(QImage::Format_RGB32), panel->capturedImage());
}
