/*
 * Exercises the first-run guide, the support and about panes, the permission row and the pin
 * drawing, both through their widgets and through their static rules. Pure rules are checked as
 * tables in plain TEST cases. Widget tests use GuideFixture, which installs an in-memory defaults
 * store, fake global hot keys, a fake keyboard layout and a permission the test controls before it
 * builds the AppModel, and which unhooks them after the model is dropped. Widgets are found by
 * object name, and shown() judges their visibility against their own window. ManualTimers takes
 * the place of the copy button's real delay, so its two-second Copied state can be stepped through
 * without waiting.
 */
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "app/AppModel.h"
#include "app/PreferenceKeys.h"
#include "app/PreferencesStorage.h"
#include "app/WindowRouter.h"
#include "library/LibraryViewModel.h"
#include "platform/FakeGlobalHotKeys.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/KeyboardLayout.h"
#include "support/AppInfo.h"
#include "support/CopySupportInfoButton.h"
#include "support/SupportView.h"
#include "ui/AboutView.h"
#include "ui/GuideSymbols.h"
#include "ui/OnboardingView.h"
#include "ui/PermissionRows.h"
#include "ui/PinDrawing.h"
#include "ui/ReduceMotion.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

// Receives the links the program asks the desktop to open.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to open, in the order the calls arrive; a test reads its size to check that
    // exactly one link was opened.
    QList<QUrl> opened;

public Q_SLOTS:
    // It is registered by name as a handler slot with QDesktopServices::setUrlHandler, which is
    // why it sits under Q_SLOTS and why the file includes its own moc output.
    void open(const QUrl &url) { opened << url; }
};

namespace {

using std::chrono::milliseconds;
using ButtonBar = OnboardingView::ButtonBar;
using ReturnKey = OnboardingView::ButtonBar::ReturnKey;

// Timers that run only when the test moves its clock on.
struct ManualTimers
{
    // One scheduled call. due is an absolute time on the fake clock, and context guards the action
    // so that it is dropped if that object is gone when the call falls due.
    struct Pending
    {
        milliseconds due;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    // Returns a scheduler of the CopySupportInfoButton::Scheduler type that only records calls;
    // nothing runs until advance moves now past their due time. The lambda captures this, so these
    // ManualTimers must outlive the button that holds the scheduler.
    CopySupportInfoButton::Scheduler scheduler()
    {
        return [this](milliseconds delay, QObject *context, std::function<void()> action) {
            pending.push_back({now + delay, context, std::move(action)});
        };
    }

    // Moves the clock on, then keeps taking the earliest pending entry and runs it while it is
    // due, so calls fire in due order even if they were queued out of order. Because min_element
    // picks the first match, equal due times run in queue order. Entries added by a running action
    // are seen by the same loop. Example: a call scheduled at 0 with a 2000 ms delay does not fire
    // on advance(1999) and fires on the following advance(1).
    void advance(milliseconds by)
    {
        now += by;
        while (true) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Pending &a, const Pending &b) { return a.due < b.due; });
            if (next == pending.end() || next->due > now)
                return;
            // The entry is moved out and erased before it runs, so an action that schedules again
            // cannot invalidate next or run twice.
            Pending due = std::move(*next);
            pending.erase(next);
            // An entry whose context was destroyed is still removed, but its action is skipped.
            if (due.context)
                due.action();
        }
    }

    milliseconds now{0};
    std::vector<Pending> pending;
};

// A model on an in-memory store and a permission the test controls; the
// library starts empty in the test's own home.
class GuideFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared singletons point at this fixture's fakes before the model is built, so the
        // model finds them from the start.
        UserDefaults::setStandard(&defaults);
        GlobalHotKeys::setShared(&hotKeys);
        // Gives the fake layout a single key text so the stored shortcut can be shown with a
        // readable key; the tests expect it as Ctrl+Shift+2.
        layout.texts = {{11, QStringLiteral("2")}};
        KeyboardLayout::setCurrent(&layout);
        // The capture shortcut as the first launch stores it: Shift+Ctrl+2.
        defaults.setValue(QStringLiteral("KeyboardShortcuts_captureScreen"),
                          QStringLiteral(R"({"carbonKeyCode":19,"carbonModifiers":768})"));
        model = std::make_unique<AppModel>(defaults, permission);
    }

    // Drops the model first and flushes posted events, then clears the shortcut registry and
    // unhooks the fakes in the reverse order of SetUp, so nothing still alive refers to a fake
    // that is being unhooked.
    void TearDown() override
    {
        model.reset();
        QCoreApplication::processEvents();
        KeyboardShortcuts::detail::resetForTesting();
        KeyboardLayout::setCurrent(nullptr);
        GlobalHotKeys::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    // Adds a taken capture of fixed size to the model's library and returns it, so a test can
    // later delete that same item.
    CaptureItem addCapture()
    {
        const CaptureItem item = CaptureItem::taken(QRectF(10, 10, 40, 30));
        model->library().addCapture(item);
        return item;
    }

    // Looks a child up by object name. A miss is a non-fatal failure tagged with the name, and the
    // null pointer is still returned.
    template <typename T> T *find(QWidget &root, const char *identifier)
    {
        T *found = root.findChild<T *>(QString::fromLatin1(identifier));
        EXPECT_NE(found, nullptr) << identifier;
        return found;
    }

    // Null counts as not shown. isVisibleTo the top window checks whether the widget shows along
    // with its window, so hidden ancestors count but the window's own state does not.
    static bool shown(QWidget *widget) { return widget && widget->isVisibleTo(widget->window()); }

    InMemoryUserDefaults defaults;
    FakeGlobalHotKeys hotKeys;
    FakeKeyboardLayout layout;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
};

// Each row gives a page, whether a capture was made, and the expected bar. Page 0 alone has false
// in the first field. Page 2 without a capture alone sends Return to Capture; once a capture
// exists, page 2 sends Return to the primary button like the other pages.
TEST(OnboardingRules, ButtonBarPerPageAndCaptureState)
{
    const struct
    {
        int page;
        bool captureMade;
        ButtonBar bar;
    } cases[] = {
        {0, false, {false, false, "Continue", true, ReturnKey::Primary}},
        {1, false, {true, false, "Continue", true, ReturnKey::Primary}},
        {1, true, {true, false, "Continue", true, ReturnKey::Primary}},
        {2, false, {true, true, "Start Capturing", false, ReturnKey::Capture}},
        {2, true, {true, false, "Start Capturing", true, ReturnKey::Primary}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingView::buttonBar(c.page, c.captureMade), c.bar) << c.page << " " << c.captureMade;
}

// The stored page is a double. An in-range fraction truncates (1.5 gives 1) and values above the
// last page clamp to 2. Negatives, NaN and infinity all fall back to page 0, while the finite
// 1e300 clamps to 2.
TEST(OnboardingRules, StoredPageIsClamped)
{
    const struct
    {
        double stored;
        int page;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}, {1.5, 1}, {NAN, 0}, {INFINITY, 0}, {1e300, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingView::clampedPage(c.stored), c.page) << c.stored;
}

// Each screen-reading mode gets its own caption and body, but all three bodies end with the same
// privacy sentence.
TEST(OnboardingRules, PermissionPageSaysWhatThisSessionNeeds)
{
    using Reading = OnboardingView::ScreenReading;
    const OnboardingView::PermissionTexts x11 = OnboardingView::permissionTexts(Reading::X11);
    const OnboardingView::PermissionTexts portal = OnboardingView::permissionTexts(Reading::DesktopPortal);
    const OnboardingView::PermissionTexts closed = OnboardingView::permissionTexts(Reading::WaylandWithoutPortal);
    EXPECT_TRUE(x11.body.startsWith(QStringLiteral("On an X11 desktop any app can read the screen")));
    // Where the portal reads the screen, logging in with X11 is not the way
    // to turn it on; where nothing can, it is.
    EXPECT_FALSE(portal.body.contains(QStringLiteral("X11")) || portal.caption.contains(QStringLiteral("X11")))
        << portal.caption.toStdString();
    EXPECT_TRUE(portal.caption.contains(QStringLiteral("turn it on")));
    EXPECT_TRUE(closed.caption.startsWith(QStringLiteral("Log in with an X11 session")));
    for (const OnboardingView::PermissionTexts &texts : {x11, portal, closed})
        EXPECT_TRUE(texts.body.endsWith(
            QStringLiteral("Tacklet reads the screen only when you ask it to, and your captures stay yours.")));
}

// Both texts have one form for when a capture shortcut is set and another for when none is, passed
// as std::nullopt.
TEST(OnboardingRules, InstructionAndHelpRowsWithAndWithoutShortcut)
{
    EXPECT_EQ(OnboardingView::captureInstruction(QStringLiteral("Ctrl+Shift+2")),
              QStringLiteral("Press Ctrl+Shift+2, or click Capture, and drag over any part of the screen, like this "
                             "window."));
    EXPECT_EQ(OnboardingView::captureInstruction(std::nullopt),
              QStringLiteral("Click Capture and drag over any part of the screen, like this window."));

    const QList<SupportView::HelpRow> withShortcut = SupportView::helpRows(QStringLiteral("Ctrl+Shift+2"));
    QStringList titles;
    for (const SupportView::HelpRow &row : withShortcut)
        titles << row.title;
    EXPECT_EQ(titles, QStringList({"Press Ctrl+Shift+2 and drag", "It stays in sight", "It's already copied",
                                   "Find it again", "Click the red pin"}));
    for (const SupportView::HelpRow &row : withShortcut) {
        // Every help symbol must exist in GuideSymbols, and no detail may keep the ⌘ sign.
        EXPECT_TRUE(GuideSymbols::has(row.symbol)) << row.symbol.toStdString();
        EXPECT_FALSE(row.detail.contains(u'⌘')) << row.detail.toStdString();
    }
    EXPECT_TRUE(withShortcut[2].detail.contains(QStringLiteral("Press Ctrl+V to paste")));
    EXPECT_TRUE(withShortcut[3].detail.contains(QStringLiteral("in your synced folder, on all your computers")));
    EXPECT_EQ(SupportView::helpRows(std::nullopt).first().title, QStringLiteral("Press the capture shortcut and drag"));
}

// versionValue strips each leading Version word, repeated ones included, and keeps the rest
// unchanged; the last check runs it on the real version line.
TEST(OnboardingRules, VersionRowDropsEveryVersionWord)
{
    const struct
    {
        QString line, value;
    } cases[] = {
        {"Version 1.4 (build 2025-03-07 14:22)", "1.4 (build 2025-03-07 14:22)"},
        {"Version 1.4 · development build 3f2a9c1", "1.4 · development build 3f2a9c1"},
        {"Version Version 2", "2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SupportView::versionValue(c.line), c.value);
    EXPECT_FALSE(SupportView::versionValue(AppInfo::versionLine()).startsWith(QStringLiteral("Version ")));
}

// Each OnboardingView is built and destroyed in its own scope, so the next one reads what the
// previous one stored, as after a relaunch.
TEST_F(GuideFixture, FirstShowStartsOnWelcomeAndAStoredPageComesBackClamped)
{
    {
        OnboardingView view(*model, {});
        view.show();
        EXPECT_EQ(view.page(), 0);
        EXPECT_FALSE(shown(find<QPushButton>(view, "onboardingBack")));
        EXPECT_EQ(find<QPushButton>(view, "onboardingPrimary")->text(), QStringLiteral("Continue"));
        // On the welcome page, Return triggers Continue, which moves to page 1 and writes it to
        // the store at once.
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(view.page(), 1);
        EXPECT_EQ(defaults.value(QLatin1String(PreferenceKeys::onboardingPage)), QJsonValue(1));
    }
    {
        OnboardingView relaunched(*model, {});
        relaunched.show();
        EXPECT_EQ(relaunched.page(), 1);
        EXPECT_TRUE(shown(find<QPushButton>(relaunched, "onboardingBack")));
    }
    // For an out-of-range value, the view shows the clamped page 2 and also writes 2 back to the
    // store.
    defaults.setValue(QLatin1String(PreferenceKeys::onboardingPage), 9);
    {
        OnboardingView view(*model, {});
        view.show();
        EXPECT_EQ(view.page(), 2);
        EXPECT_EQ(defaults.value(QLatin1String(PreferenceKeys::onboardingPage)), QJsonValue(2));
    }
    // A stored value that is not a number at all gives page 0.
    defaults.setValue(QLatin1String(PreferenceKeys::onboardingPage), QStringLiteral("two"));
    OnboardingView unreadable(*model, {});
    unreadable.show();
    EXPECT_EQ(unreadable.page(), 0);
}

// The capture page takes the library count when it is first shown, and a capture counts only while
// the library holds more than that. Here the starting count is 1, so a second capture makes
// captureMade true, and deleting that capture makes it false again.
TEST_F(GuideFixture, OnlyACaptureMadeAfterTheCapturePageFirstShowsCounts)
{
    OnboardingView view(*model, {});
    view.show();
    QPushButton *primary = find<QPushButton>(view, "onboardingPrimary");
    QPushButton *skip = find<QPushButton>(view, "onboardingSkip");
    // Moves from the welcome page to page 1.
    primary->click();
    // Made before the capture page was shown: part of the starting count.
    addCapture();
    primary->click();
    ASSERT_EQ(view.page(), 2);
    EXPECT_EQ(view.capturesAtStart(), 1);
    EXPECT_FALSE(view.captureMade());
    EXPECT_TRUE(shown(find<QWidget>(view, "onboardingWaiting")));
    EXPECT_TRUE(shown(skip));
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_EQ(primary->text(), QStringLiteral("Start Capturing"));

    const CaptureItem made = addCapture();
    EXPECT_TRUE(view.captureMade());
    EXPECT_TRUE(shown(find<QWidget>(view, "onboardingWorks")));
    EXPECT_FALSE(shown(find<QWidget>(view, "onboardingWaiting")));
    EXPECT_FALSE(shown(skip));
    EXPECT_TRUE(primary->isEnabled());

    // Going back and forth keeps the starting count.
    find<QPushButton>(view, "onboardingBack")->click();
    // Coming back to page 2 does not take a new starting count: it stays 1 even though the library
    // now holds 2.
    primary->click();
    EXPECT_EQ(view.capturesAtStart(), 1);
    EXPECT_TRUE(view.captureMade());

    // Deleting back down to the starting count waits again.
    model->library().deleteCapture(made);
    EXPECT_FALSE(view.captureMade());
    EXPECT_TRUE(shown(find<QWidget>(view, "onboardingWaiting")));
    EXPECT_FALSE(primary->isEnabled());
}

TEST_F(GuideFixture, ReturnCapturesUntilACaptureIsMadeThenFinishes)
{
    permission.allowed = false;
    model->refreshScreenRecordingPermission();
    defaults.setValue(QLatin1String(PreferenceKeys::onboardingPage), 2);
    int closed = 0;
    // Spies on the shared router to show that finishing from the guide never requests the main
    // window.
    QSignalSpy mainWindow(&WindowRouter::shared(), &WindowRouter::mainWindowRequested);
    OnboardingView view(*model, [&] { ++closed; });
    view.show();
    // With the permission off, the warning takes the place of the waiting row.
    EXPECT_TRUE(shown(find<QWidget>(view, "permissionWarning")));
    EXPECT_FALSE(shown(find<QWidget>(view, "onboardingWaiting")));

    // Return belongs to Capture, which asks for the permission while it is off.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(permission.requestCount, 1);
    EXPECT_EQ(closed, 0);

    addCapture();
    // After a capture, Enter acts on the primary button and finishes: the close callback runs
    // once, onboarding is marked seen in both the prefs and the store, and the stored page is
    // reset to 0.
    QTest::keyClick(&view, Qt::Key_Enter);
    // The sum stays 1, so finishing did not ask for the permission a second time.
    EXPECT_EQ(permission.requestCount + permission.openSettingsCount, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(model->prefs().hasSeenOnboarding());
    EXPECT_TRUE(defaults.value(QLatin1String(PreferenceKeys::hasSeenOnboarding)).toBool());
    EXPECT_EQ(defaults.value(QLatin1String(PreferenceKeys::onboardingPage)), QJsonValue(0));
    EXPECT_EQ(mainWindow.count(), 0);
}

TEST_F(GuideFixture, StatusRowNeverWidensItsWindow)
{
    // Opened straight on the capture page, whose status row holds three
    // states of which one shows: the window keeps its width, also when the
    // state changes.
    defaults.setValue(QLatin1String(PreferenceKeys::onboardingPage), 2);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Added with the window as its parent, so the window owns and deletes it.
    layout->addWidget(new OnboardingView(*model, {}, &window));
    window.resize(560, 680);
    window.show();
    EXPECT_EQ(window.size(), QSize(560, 680));
    // Both this capture and the permission change below switch the status row's state, and each
    // new state could bring another preferred width.
    addCapture();
    permission.allowed = false;
    model->refreshScreenRecordingPermission();
    EXPECT_EQ(window.size(), QSize(560, 680));
}

// Closing the window only hides the guide. The router keeps the window and shows the same instance
// again, and only Skip marks onboarding as seen.
TEST_F(GuideFixture, SkipFinishesButClosingTheWindowDoesNot)
{
    WindowRouter &router = WindowRouter::shared();
    // The router is shared across tests, so its model is set here and cleared at the end.
    router.setModel(model.get());
    router.showOnboarding();
    QPointer<QWidget> window = router.onboardingWindow();
    ASSERT_FALSE(window.isNull());
    window->close();
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(model->prefs().hasSeenOnboarding());

    router.showOnboarding();
    EXPECT_EQ(router.onboardingWindow(), window.data());
    // Two clicks on the primary button go from page 0 to the capture page, where Skip is shown.
    find<QPushButton>(*window, "onboardingPrimary")->click();
    find<QPushButton>(*window, "onboardingPrimary")->click();
    find<QPushButton>(*window, "onboardingSkip")->click();
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(model->prefs().hasSeenOnboarding());
    EXPECT_EQ(defaults.value(QLatin1String(PreferenceKeys::onboardingPage)), QJsonValue(0));
    router.setModel(nullptr);
}

// The row follows the model rather than the fake, so each change to the permission is followed by
// refreshScreenRecordingPermission. While the permission is on, Allow is hidden and the state
// reads On.
TEST_F(GuideFixture, PermissionRowFollowsTheModel)
{
    PermissionRows rows(*model);
    rows.show();
    QPushButton *allow = find<QPushButton>(rows, "permissionAllow");
    QWidget *state = find<QWidget>(rows, "permissionState");
    EXPECT_FALSE(shown(allow));
    EXPECT_EQ(state->accessibleDescription(), QStringLiteral("On"));

    permission.allowed = false;
    model->refreshScreenRecordingPermission();
    EXPECT_TRUE(shown(allow));
    EXPECT_EQ(state->accessibleDescription(), QStringLiteral("Off"));
    EXPECT_EQ(find<QLabel>(rows, "permissionDetail")->text(), PermissionRows::detail(false));
    // Allow asks the permission fake exactly once.
    allow->click();
    EXPECT_EQ(permission.requestCount, 1);
}

// With the fake timers, a copy shows Copied for exactly 2000 ms. In the second part the first
// copy, at 2000 ms, schedules a clear at 4000 and the second copy, at 3500, schedules one at 5500.
// Reaching 4000 runs the first clear, which ends Copied although the second copy is younger than
// two seconds; the clear at 5500 leaves it ended.
TEST_F(GuideFixture, CopiedForTwoSecondsAfterEachCopyFirstTimerClears)
{
    SupportView support(*model);
    CopySupportInfoButton *button = support.copyButton();
    ManualTimers timers;
    button->setScheduler(timers.scheduler());
    // Other text is placed on the clipboard first, so the copy is seen to replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Copied"));
    // The copy puts only plain text on the clipboard, with no other formats.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(AppInfo::supportReport(*model)));
    timers.advance(milliseconds(1999));
    EXPECT_EQ(button->text(), QStringLiteral("Copied"));
    timers.advance(milliseconds(1));
    EXPECT_EQ(button->text(), QStringLiteral("Copy Support Info"));

    // A second copy within the two seconds: the first wait to end clears.
    button->click();
    timers.advance(milliseconds(1500));
    button->click();
    timers.advance(milliseconds(500));
    EXPECT_FALSE(button->isCopied());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy Support Info"));
    timers.advance(milliseconds(2000));
    EXPECT_FALSE(button->isCopied());
}

// The About pane is copied first, and the Support pane's copy must reproduce the same clipboard
// text.
TEST_F(GuideFixture, AboutCopiesWhatSupportCopiesAndItsVersionCanBeSelected)
{
    AboutView about(*model);
    ManualTimers timers;
    // With fake timers, Copied stays set until the fake clock moves.
    about.copyButton()->setScheduler(timers.scheduler());
    about.copyButton()->click();
    EXPECT_TRUE(about.copyButton()->isCopied());
    const QString fromAbout = QGuiApplication::clipboard()->text();
    SupportView support(*model);
    support.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fromAbout);

    QLabel *version = find<QLabel>(about, "aboutVersion");
    EXPECT_EQ(version->text(), AppInfo::versionLine());
    EXPECT_TRUE(version->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(find<QLabel>(support, "versionValue")->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QString credit = find<QLabel>(about, "aboutCredit")->text();
    // The credit must hold an https link.
    EXPECT_TRUE(credit.contains(QStringLiteral("href=\"https://"))) << credit.toStdString();
}

TEST_F(GuideFixture, ContactSupportOpensTheSupportLinkWithTheCurrentReport)
{
    LinkCatcher browser;
    // Both web schemes are routed to the catcher, so no real browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    SupportView support(*model);
    addCapture();
    find<QPushButton>(support, "contactSupport")->click();
    // The handlers are removed before the assertions, so a failing ASSERT cannot leave them
    // installed for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), AppInfo::supportURL(*model));
    // The encoded link ends with the library line counting the one capture added before the click,
    // which shows the report is built at click time.
    EXPECT_TRUE(browser.opened.first().toEncoded().endsWith("%0ALibrary:%20this%20computer,%201%20captures"));
}

// Clearing the shortcut through the KeyboardShortcuts registry updates both the help row on screen
// and the support report text.
TEST_F(GuideFixture, HelpRowFollowsTheCaptureShortcut)
{
    SupportView support(*model);
    auto firstTitle = [&] {
        // Help rows share the object name helpRow; the accessible name of the first one starts
        // with its title and a full stop.
        return support.findChildren<QWidget *>(QStringLiteral("helpRow")).first()->accessibleName();
    };
    EXPECT_TRUE(firstTitle().startsWith(QStringLiteral("Press Ctrl+Shift+2 and drag.")));
    KeyboardShortcuts::setShortcut(std::nullopt, KeyboardShortcuts::Name::captureScreen());
    EXPECT_TRUE(firstTitle().startsWith(QStringLiteral("Press the capture shortcut and drag.")));
    EXPECT_TRUE(AppInfo::supportReport(*model).contains(QStringLiteral("\nCapture shortcut: none\n")));
}

// Full motion animates while the drawing is shown and stops when it is hidden; qWaitFor polls for
// up to 5 s until the lift passes 0.2. Reduced motion never animates, and its lift is still 0
// after 100 ms.
TEST(PinDrawingMotion, FloatsUnlessMotionIsReduced)
{
    PinDrawing moving(nullptr, PinDrawing::Motion::Full);
    moving.resize(480, 210);
    moving.show();
    EXPECT_TRUE(moving.isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return moving.lift() > 0.2; }, 5000));
    moving.hide();
    EXPECT_FALSE(moving.isAnimating());

    PinDrawing still(nullptr, PinDrawing::Motion::Reduced);
    still.show();
    QTest::qWait(100);
    EXPECT_FALSE(still.isAnimating());
    EXPECT_EQ(still.lift(), 0);
}

TEST(PinDrawingMotion, DesktopSwitches)
{
    // A setting text of false means animations are off; true or an empty text does not.
    EXPECT_TRUE(ReduceMotion::gnomeAnimationsOff("false\n"));
    EXPECT_FALSE(ReduceMotion::gnomeAnimationsOff("true\n"));
    EXPECT_FALSE(ReduceMotion::gnomeAnimationsOff(""));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kdeglobals"));
    // For the settings file, a missing file or a nonzero AnimationDurationFactor means animations
    // are on; only 0 means off.
    EXPECT_FALSE(ReduceMotion::kdeAnimationsOff(path));
    for (const auto &[factor, off] : {std::pair{"0", true}, {"0.5", false}, {"1", false}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each pass rewrites the whole file with another group ahead of the one read, so the
        // reader has to find the key within its own group.
        file.write(QByteArray("[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=") + factor + "\n");
        file.close();
        EXPECT_EQ(ReduceMotion::kdeAnimationsOff(path), off) << factor;
    }
}

} // namespace

#include "GuideViewsTest.moc"
