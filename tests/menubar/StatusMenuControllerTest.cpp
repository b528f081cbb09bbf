/*
 * Drives StatusMenuController end to end over an AppModel built on in-memory defaults and a fake
 * Screen Recording permission. Captures are written to the real captures folder. Each test calls
 * start() to build the model and the controller, and calls rebuildMenu() before each look at the
 * menu. The tests cover the permission card, tray dot and labels; the Recent submenu with its
 * thumbnail and plain rows; and pinning a recent capture, with its clipboard copy, toast and Close
 * All Pins row.
 */
#include "menubar/StatusMenuController.h"
#include "KeyboardShortcuts/HeldShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppModel.h"
#include "capture/CaptureCoordinator.h"
#include "library/CaptureStore.h"
#include "library/LibraryViewModel.h"
#include "menubar/MenuCardView.h"
#include "menubar/ThumbnailMenuView.h"
#include "pins/FloatingCapturePanel.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// The fixture owns the defaults and the permission fake. The model and controller are built on
// demand by start(), because each test picks the permission before they exist.
class StatusMenuControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The in-memory defaults become the standard store before anything reads it. The captures
        // folder is emptied so files from an earlier run cannot show up in Recent.
        UserDefaults::setStandard(&defaults);
        QDir(CaptureStore::capturesFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // The controller is built from *model, so it is destroyed first. The standard store is
        // cleared last, after the folder is emptied.
        controller.reset();
        model.reset();
        QDir(CaptureStore::capturesFolder()).removeRecursively();
        UserDefaults::setStandard(nullptr);
    }

    void start(bool allowed = true)
    {
        // The permission is set before AppModel is built, so the model sees it from the start.
        permission.allowed = allowed;
        model = std::make_unique<AppModel>(defaults, permission);
        controller = std::make_unique<StatusMenuController>(*model);
    }

    // Stores a capture (files and list entry) taken secondsAgo.
    CaptureItem store(qint64 secondsAgo, QSize size = QSize(200, 100), QColor color = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.date = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        item.originX = 100;
        // Desktop y counts up from the bottom, so for an 800-point-high screen this puts the
        // capture's top 150 points below the screen's top. For a height of 90, originY is 560 and
        // the Qt top is 800 − 560 − 90 = 150.
        item.originY = 800 - 150 - size.height();
        item.width = size.width();
        item.height = size.height();
        // The image and its record are saved to disk first. Then the item is added to the library
        // list, which is what Recent reads.
        EXPECT_TRUE(CaptureStore::saveCaptureIn(CaptureStore::capturesFolder(), image, item).succeeded());
        model->library().addCapture(item);
        return item;
    }

    QList<QAction *> rows(QMenu *menu) const
    {
        QList<QAction *> visible;
        for (QAction *action : menu->actions())
            visible << action;
        return visible;
    }

    QStringList titles(QMenu *menu) const
    {
        QStringList texts;
        // Separators become "---" so that a whole menu can be compared as one string list.
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    QMenu *recentMenu() const
    {
        // The Recent submenu is found by its title. The helper returns nullptr if no such submenu
        // exists.
        for (QAction *action : controller->menu()->actions()) {
            if (action->menu() && action->text() == QStringLiteral("Recent"))
                return action->menu();
        }
        return nullptr;
    }

    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StatusMenuController> controller;
};

TEST_F(StatusMenuControllerTest, PermissionOffShowsCardDotAndLabelUntilItComesBack)
{
    // With the permission off, the dot, the label, the card row and a disabled "Not ready" line
    // must all appear.
    start(false);
    EXPECT_TRUE(controller->isDotShown());
    EXPECT_EQ(controller->accessibleLabel(), QStringLiteral("Tacklet, Screen Recording is off"));
    controller->rebuildMenu();
    const QList<QAction *> actions = controller->menu()->actions();
    auto *cardAction = qobject_cast<QWidgetAction *>(actions.value(0));
    ASSERT_NE(cardAction, nullptr);
    auto *card = qobject_cast<MenuCardView *>(cardAction->defaultWidget());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("Screen Recording is off · Turn On…"));
    EXPECT_EQ(card->color(), QColor(176, 80, 0));
    EXPECT_EQ(actions.value(1)->text(), QStringLiteral("Not ready"));
    EXPECT_FALSE(actions.value(1)->isEnabled());

    // The card asks for the permission once the menu has gone.
    cardAction->trigger();
    // The fake may be asked to request the permission or to open settings; either one counts, and
    // together they must total exactly one.
    QTRY_COMPARE_WITH_TIMEOUT(permission.requestCount + permission.openSettingsCount, 1, 2000);

    permission.allowed = true;
    model->refreshScreenRecordingPermission();
    // The tray state is polled rather than read at once, because the refresh may reach the
    // controller later.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isDotShown(), 2000);
    EXPECT_EQ(controller->accessibleLabel(), QStringLiteral("Tacklet"));
    EXPECT_EQ(controller->trayIcon().toolTip(), QStringLiteral("Tacklet"));
    controller->rebuildMenu();
    // Once the permission is back, row 0 is a plain action again rather than the card's widget
    // action.
    EXPECT_EQ(qobject_cast<QWidgetAction *>(controller->menu()->actions().value(0)), nullptr);
    EXPECT_EQ(controller->menu()->actions().value(0)->text(), QStringLiteral("Ready · press Ctrl+Shift+2 to capture"));
    // The Capture row carries the capture shortcut (⇧⌘2 is Shift+Ctrl+2 here).
    QAction *capture = controller->menu()->actions().value(2);
    EXPECT_EQ(capture->text(), QStringLiteral("Capture"));
    EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_2));

    // Another application holds the shortcut: the line says so, not "Ready".
    const KeyboardShortcuts::Shortcut shortcut =
        *KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen());
    // The shared held-shortcuts registry is marked directly. It is reset at the end with EXPECT
    // rather than ASSERT checks in between, so the reset still runs after a failure and later
    // tests see the shortcut free.
    KeyboardShortcuts::HeldShortcuts::shared().setHeld(shortcut, true);
    controller->rebuildMenu();
    EXPECT_EQ(controller->menu()->actions().value(0)->text(), QStringLiteral("Ctrl+Shift+2 is used by another app"));
    KeyboardShortcuts::HeldShortcuts::shared().setHeld(shortcut, false);
}

TEST_F(StatusMenuControllerTest, RecentHoldsAtMostThreeThumbnailsNewestFirst)
{
    start();
    controller->rebuildMenu();
    // With no captures, Recent holds only the empty notice, a separator and Show All Captures.
    EXPECT_EQ(titles(recentMenu()), (QStringList{"No captures yet", "---", "Show All Captures…"}));

    // Stored one day and 30 seconds ago, so the row reads "Yesterday".
    const CaptureItem only = store(86400 + 30, QSize(50, 50));
    controller->rebuildMenu();
    QList<QAction *> actions = recentMenu()->actions();
    // The four actions are the disabled hint, one thumbnail row, a separator and Show All
    // Captures.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Click to pin it again"));
    EXPECT_FALSE(actions[0]->isEnabled());
    auto *view = qobject_cast<ThumbnailMenuView *>(qobject_cast<QWidgetAction *>(actions[1])->defaultWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), QStringLiteral("Yesterday"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Capture from Yesterday. Pin it again"));
    // A 50 × 50 capture is scaled up to fill the 68-point height.
    EXPECT_EQ(view->thumbnailSize(), QSize(68, 68));
    EXPECT_EQ(view->captureWidth(), 50);
    EXPECT_EQ(view->sizeHint(), QSize(152, 90));
    // The row's action data carries the capture id, which is what a pin uses.
    EXPECT_EQ(actions[1]->data().toUuid(), only.id);

    QList<CaptureItem> newest;
    for (int i = 4; i >= 1; --i)
        newest.prepend(store(i * 60, QSize(600, 100)));
    controller->rebuildMenu();
    actions = recentMenu()->actions();
    // Five captures exist, but only the three newest are listed, so the day-old one and the
    // 4-minute one drop out.
    ASSERT_EQ(titles(recentMenu()), (QStringList{"Click to pin it again", "1 minute ago", "2 minutes ago",
                                                 "3 minutes ago", "---", "Show All Captures…"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i + 1]->data().toUuid(), newest[i].id);
        auto *row = qobject_cast<ThumbnailMenuView *>(qobject_cast<QWidgetAction *>(actions[i + 1])->defaultWidget());
        ASSERT_NE(row, nullptr);
        // 600 × 100 is limited by the 120-point width, which gives 120 × 20.
        EXPECT_EQ(row->thumbnailSize(), QSize(120, 20));
        // 120 shown of 600 points: 4, raised to the smallest pin of 6.
        EXPECT_EQ(row->pinRect().width(), 6);
    }

    // A thumbnail that cannot be read leaves a plain row that still pins.
    QFile::remove(CaptureStore::thumbnailFile(newest[0].id));
    // Without its thumbnail file, the newest capture falls back to a plain action that keeps its
    // title and stays enabled.
    controller->rebuildMenu();
    QAction *plain = recentMenu()->actions()[1];
    EXPECT_EQ(qobject_cast<QWidgetAction *>(plain), nullptr);
    EXPECT_EQ(plain->text(), QStringLiteral("1 minute ago"));
    EXPECT_TRUE(plain->isEnabled());
}

TEST_F(StatusMenuControllerTest, ChoosingARecentRowPinsItWhereItWasTakenWithClipboardAndToast)
{
    start();
    const CaptureItem item = store(30, QSize(160, 90), QColor(200, 40, 40));
    controller->rebuildMenu();
    // No pins exist yet, so the row must be absent before the first pin.
    EXPECT_FALSE(titles(controller->menu()).contains(QStringLiteral("Close All Pins")));
    // The clipboard is cleared so that any image found later came from pinning.
    QApplication::clipboard()->clear();

    // Index 0 is the disabled hint, so index 1 is the only capture's row.
    recentMenu()->actions()[1]->trigger();
    // Pinning completes asynchronously, so the panel count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(model->coordinator().activePanels().size(), qsizetype(1), 3000);
    FloatingCapturePanel *panel = model->coordinator().activePanels().first();
    EXPECT_EQ(panel->captureItem().id, item.id);
    // Desktop y counts up from the bottom of the 800-point-high primary screen.
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry(), QRect(100, 150, 160, 90), 3000);
    // Pinning also copies the capture to the clipboard as PNG; the red fill must survive the round
    // trip.
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("image/png")));
    const QImage fromClipboard = QImage::fromData(copied->data(QStringLiteral("image/png")));
    EXPECT_EQ(fromClipboard.pixelColor(10, 10), QColor(200, 40, 40));
    bool toastShown = false;
    // The toast is found among the top-level widgets by its object name and its visibility.
    for (QWidget *widget : QApplication::topLevelWidgets())
        toastShown |= widget->isVisible() && widget->objectName() == QStringLiteral("Copied note");
    EXPECT_TRUE(toastShown);

    // While pinned, the menu offers Close All Pins; afterwards it does not.
    controller->rebuildMenu();
    QAction *closeAll = nullptr;
    for (QAction *action : controller->menu()->actions())
        if (action->text() == QStringLiteral("Close All Pins"))
            closeAll = action;
    ASSERT_NE(closeAll, nullptr);
    closeAll->trigger();
    // Closing happens asynchronously, so the test waits until no panel remains.
    QTRY_VERIFY_WITH_TIMEOUT(model->coordinator().activePanels().isEmpty(), 2000);
    controller->rebuildMenu();
    EXPECT_FALSE(titles(controller->menu()).contains(QStringLiteral("Close All Pins")));

    // A record that vanished, or an image that cannot be read, pins nothing.
    controller->pinRecent(QUuid::createUuid());
    QFile::remove(CaptureStore::imageFile(item.id));
    controller->pinRecent(item.id);
    // The short wait gives any deferred pin time to appear before the check that none did.
    QTest::qWait(100);
    EXPECT_TRUE(model->coordinator().activePanels().isEmpty());
}

} // namespace
