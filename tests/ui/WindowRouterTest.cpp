// The router's windows on a real X server (two monitors side by side,
// 1280 x 800 each, no window manager).
#include "app/WindowRouter.h"
#include "app/AppModel.h"
#include "app/PreferenceKeys.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/WindowActivation.h"
#include "support/XvfbSession.h"
#include "ui/MainView.h"

#include <QCursor>
#include <QListWidget>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class WindowRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The router is a process-wide singleton, so each test gives it a fresh model and TearDown
        // detaches it before that model is destroyed.
        model = std::make_unique<AppModel>(defaults, permission);
        router().setModel(model.get());
    }

    void TearDown() override
    {
        router().setModel(nullptr);
        model.reset();
    }

    static WindowRouter &router() { return WindowRouter::shared(); }

    static void pointAt(const QPoint &position)
    {
        // The pointer position picks the monitor windows are centred on; ASSERT inside this helper
        // only returns from it, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        testXSession->xdotool({"mousemove", QString::number(position.x()), QString::number(position.y())});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == position; }, 5000));
    }

    static QListWidget *sidebar(QWidget *window) { return window->findChild<MainView *>()->sidebarList(); }

    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
};

TEST_F(WindowRouterTest, FirstShowCentresUnderThePointerAndASecondShowOnlySelects)
{
    // x 1500 is on the second monitor, which starts at 1280.
    ASSERT_NO_FATAL_FAILURE(pointAt(QPoint(1500, 300)));
    router().show(AppModel::Section::Settings);
    QWidget *window = router().mainWindow();
    ASSERT_NE(window, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tacklet"));
    // An 820 x 560 window centred on the second monitor: x = 1280 + (1280 - 820) / 2 = 1510, y =
    // (800 - 560) / 2 = 120.
    EXPECT_EQ(window->geometry(), QRect(1280 + 230, 120, 820, 560));
    EXPECT_EQ(window->minimumSize(), QSize(680, 440));
    EXPECT_EQ(model->section(), AppModel::Section::Settings);
    // Settings is row 1 of the sidebar.
    EXPECT_EQ(sidebar(window)->currentRow(), 1);
    // Kept above other windows until it is active.
    EXPECT_TRUE(WindowActivation::isKeptAbove(window));

    // Once it has the focus it goes back to normal stacking after a second.
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!WindowActivation::isKeptAbove(window), 5000);

    window->move(window->x() - 200, window->y() + 10);
    // Moved by -200 and +10 from 1510, 120, giving 1310, 130.
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(1280 + 30, 130, 820, 560), 5000);
    // The pointer moves to the first monitor, yet a second show of the open window keeps its place
    // and only selects Support, row 2.
    ASSERT_NO_FATAL_FAILURE(pointAt(QPoint(100, 100)));
    router().show(AppModel::Section::Support);
    EXPECT_EQ(router().mainWindow(), window);
    EXPECT_EQ(window->geometry(), QRect(1280 + 30, 130, 820, 560));
    EXPECT_EQ(sidebar(window)->currentRow(), 2);

    // Closed and shown again: same window, same section, centred afresh.
    window->close();
    // show() with no section keeps Support, and the reopened window is centred on the monitor
    // under the pointer at 100, 100: (1280 - 820) / 2 = 230, (800 - 560) / 2 = 120.
    router().show();
    EXPECT_EQ(router().mainWindow(), window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
    EXPECT_EQ(model->section(), AppModel::Section::Support);
    EXPECT_EQ(window->geometry(), QRect(230, 120, 820, 560));
}

// The rating sheet is window-modal over the main window: activating the
// main window (its late first expose, a second "Rate This App") must leave
// the keyboard with the sheet, or typing goes nowhere.
TEST_F(WindowRouterTest, ActivatingTheMainWindowUnderItsRatingSheetActivatesTheSheet)
{
    router().show();
    QWidget *window = router().mainWindow();
    ASSERT_NE(window, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    // Waits for the sheet to exist and hold the keyboard before the main window is activated under
    // it.
    model->setShowRating(true);
    QDialog *sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = window->findChild<MainView *>()->ratingSheet()) && sheet->isActiveWindow(), 5000);

    WindowActivation::activate(window);
    router().show();
    // A fixed wait lets any activation events arrive before checking the sheet still has the
    // keyboard.
    QTest::qWait(300);
    EXPECT_TRUE(sheet->isActiveWindow());
    // The widget with focus must sit in the sheet's window, not merely the sheet being the active
    // window.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr, sheet);
    // Cleared so the sheet does not outlive the test.
    model->setShowRating(false);
}

TEST_F(WindowRouterTest, CommandsWorkInTheWindow)
{
    router().show();
    QWidget *window = router().mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    // Keys go through X to the active window, so these check the window's own shortcuts: Ctrl+4
    // selects About, Ctrl+comma Settings, and Ctrl+W closes.
    testXSession->xdotool({"key", "--clearmodifiers", "ctrl+4"});
    QTRY_COMPARE_WITH_TIMEOUT(model->section(), AppModel::Section::About, 5000);
    testXSession->xdotool({"key", "--clearmodifiers", "ctrl+comma"});
    QTRY_COMPARE_WITH_TIMEOUT(model->section(), AppModel::Section::Settings, 5000);
    testXSession->xdotool({"key", "--clearmodifiers", "ctrl+w"});
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
}

TEST_F(WindowRouterTest, UserSizeIsKeptAcrossClosingAndLaunches)
{
    ASSERT_NO_FATAL_FAILURE(pointAt(QPoint(600, 400)));
    router().show();
    QWidget *window = router().mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
    QTest::qWait(1000); // past the window manager's own placement
    // The resize comes from outside the application through the window's X id, as a user resize
    // would.
    testXSession->xdotool({"windowsize", QString::number(window->windowHandle()->winId()), "900", "620"});
    // Waits until the preference records that the user sized the window.
    QTRY_VERIFY_WITH_TIMEOUT(defaults.value(QString::fromLatin1(PreferenceKeys::mainWindowSizedByUser)).toBool(), 5000);

    window->close();
    router().show();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
    // Reopened at the user's size, centred on the first monitor: (1280 - 900) / 2 = 190, (800 -
    // 620) / 2 = 90.
    EXPECT_EQ(window->geometry(), QRect((1280 - 900) / 2, (800 - 620) / 2, 900, 620));

    // The next launch: a new model over the same stored preferences.
    window->close();
    // The old model is detached before it is replaced, and the new one reads the same defaults, so
    // the size must come from the stored preferences.
    router().setModel(nullptr);
    model = std::make_unique<AppModel>(defaults, permission);
    router().setModel(model.get());
    router().show();
    QTRY_VERIFY_WITH_TIMEOUT(router().mainWindow() && router().mainWindow()->isVisible(), 5000);
    EXPECT_EQ(router().mainWindow()->size(), QSize(900, 620));
}

TEST_F(WindowRouterTest, GuideWindowHasOneSizeNoMinimiseAndIsKept)
{
    ASSERT_NO_FATAL_FAILURE(pointAt(QPoint(600, 400)));
    router().showOnboarding();
    QWidget *guide = router().onboardingWindow();
    ASSERT_NE(guide, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(guide->isVisible(), 5000);
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("Welcome to Tacklet"));
    // The 560 x 680 guide centred on the first monitor: (1280 - 560) / 2 = 360, (800 - 680) / 2 =
    // 60.
    EXPECT_EQ(guide->geometry(), QRect((1280 - 560) / 2, (800 - 680) / 2, 560, 680));
    // Equal minimum and maximum sizes leave the guide at one size.
    EXPECT_EQ(guide->minimumSize(), guide->maximumSize());
    EXPECT_FALSE(guide->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(guide->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Closing hides the guide, and showing it again reuses the same window.
    router().closeOnboarding();
    EXPECT_FALSE(guide->isVisible());
    router().showOnboarding();
    EXPECT_EQ(router().onboardingWindow(), guide);
    EXPECT_TRUE(guide->isVisible());
}

TEST(WindowRouterWithoutModel, ShowsNothing)
{
    // Plain TEST, not the fixture, so the shared router is explicitly left without a model.
    WindowRouter::shared().setModel(nullptr);
    WindowRouter::shared().show(AppModel::Section::About);
    WindowRouter::shared().showOnboarding();
    // With no model, neither show call leaves a window behind.
    EXPECT_EQ(WindowRouter::shared().mainWindow(), nullptr);
    EXPECT_EQ(WindowRouter::shared().onboardingWindow(), nullptr);
}

} // namespace
