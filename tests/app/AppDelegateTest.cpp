/*
 * Tests AppDelegate's launch sequence against a fake LaunchServices that records, by name, each
 * step the delegate asks for. applicationDidFinishLaunching runs the steps and returns an exit
 * status only for the self-test. The tests check the full order and the early stops. They also
 * check how the onboarding flag, the stats switch and tray availability steer the end of the
 * launch, plus the capture shortcut wiring and reopening. The fake owns in-memory user defaults
 * and a fake permission, and the model it creates reads those, so tests set them before launching.
 */
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/LaunchServices.h"
#include "app/PreferencesStorage.h"
#include "menubar/StatusMenuController.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Records each launch step it is asked for, by name.
class RecordingLaunchServices : public LaunchServices
{
public:
    // Names of the steps called, in call order; tests compare this list with an expected sequence.
    QStringList steps;
    // Canned answers that make the launch stop early.
    bool runningTests = false;
    bool moveUnderWay = false;
    int selfTestStatus = 0;
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    // Keeps the shortcut handler and its context object, so a test can fire the handler by hand.
    std::function<void()> captureHandler;
    QObject *captureHandlerContext = nullptr;
    QString loggedMessage;
    std::optional<bool> reportedShareUsageStats;

    int runSelfTest() override
    {
        steps << QStringLiteral("selfTest");
        return selfTestStatus;
    }
    bool isRunningTests() override
    {
        steps << QStringLiteral("isRunningTests");
        return runningTests;
    }
    bool offerMoveToApplications() override
    {
        steps << QStringLiteral("offerMove");
        return moveUnderWay;
    }
    std::unique_ptr<AppModel> createModel() override
    {
        steps << QStringLiteral("createModel");
        // The model reads the defaults and permission held here.
        return std::make_unique<AppModel>(defaults, permission);
    }
    void recordFirstLaunchDate() override { steps << QStringLiteral("recordFirstLaunchDate"); }
    void giveModelToWindowRouter(AppModel *) override { steps << QStringLiteral("windowRouter"); }
    std::unique_ptr<StatusMenuController> createStatusMenu(AppModel &model) override
    {
        steps << QStringLiteral("statusMenu");
        return std::make_unique<StatusMenuController>(model);
    }
    void onCaptureShortcutKeyUp(QObject *context, std::function<void()> handler) override
    {
        steps << QStringLiteral("captureShortcut");
        captureHandlerContext = context;
        captureHandler = std::move(handler);
    }
    void logActivity(const QString &message) override
    {
        steps << QStringLiteral("log");
        loggedMessage = message;
    }
    void reportAppOpen(bool shareUsageStats) override
    {
        steps << QStringLiteral("appOpen");
        reportedShareUsageStats = shareUsageStats;
    }
    void showOnboarding() override { steps << QStringLiteral("onboarding"); }
    void showMainWindow() override { steps << QStringLiteral("mainWindow"); }
    // Answers without recording a step, so it never appears in steps.
    bool trayHostAvailable() override { return trayHost; }
    bool trayHost = true;
};

// Holds only the program name, so no switch such as --self-test is present.
const QStringList program = {QStringLiteral("tacklet")};

TEST(AppDelegate, LaunchRunsEveryStepInOrder)
{
    RecordingLaunchServices services;
    AppDelegate delegate(services, program);
    // A normal launch returns no exit status.
    EXPECT_EQ(delegate.applicationDidFinishLaunching(), std::nullopt);
    EXPECT_EQ(services.steps,
              QStringList({"isRunningTests", "offerMove", "createModel", "recordFirstLaunchDate", "windowRouter",
                           "statusMenu", "captureShortcut", "log", "appOpen", "onboarding"}));
    ASSERT_NE(delegate.model(), nullptr);
    EXPECT_NE(delegate.statusMenu(), nullptr);
    EXPECT_TRUE(services.loggedMessage.startsWith(QStringLiteral("app opened, ")));
    // With nothing stored, the stats switch is on and is passed on as true.
    EXPECT_EQ(services.reportedShareUsageStats, true);
}

TEST(AppDelegate, GuideAlreadySeenOpensNoWindowAndStatsSwitchIsPassedOn)
{
    RecordingLaunchServices services;
    services.defaults.setValue(QStringLiteral("hasSeenOnboarding"), true);
    services.defaults.setValue(QStringLiteral("shareUsageStats"), false);
    AppDelegate delegate(services, program);
    delegate.applicationDidFinishLaunching();
    // With the guide already seen and a tray host present, launch opens no window at all.
    EXPECT_FALSE(services.steps.contains(QStringLiteral("onboarding")));
    EXPECT_FALSE(services.steps.contains(QStringLiteral("mainWindow")));
    EXPECT_EQ(services.reportedShareUsageStats, false);
}

TEST(AppDelegate, WithoutATrayHostLaunchOpensTheMainWindowUnderTheGuide)
{
    for (const bool seenGuide : {false, true}) {
        SCOPED_TRACE(seenGuide);
        RecordingLaunchServices services;
        services.trayHost = false;
        services.defaults.setValue(QStringLiteral("hasSeenOnboarding"), seenGuide);
        AppDelegate delegate(services, program);
        delegate.applicationDidFinishLaunching();
        const QStringList expected =
            seenGuide ? QStringList{"appOpen", "mainWindow"} : QStringList{"appOpen", "mainWindow", "onboarding"};
        // Only the steps from appOpen on are compared. The main window opens first, and the guide,
        // if not yet seen, is shown after it.
        EXPECT_EQ(services.steps.mid(services.steps.indexOf(QStringLiteral("appOpen"))), expected);
    }
}

TEST(AppDelegate, LaunchStopsEarly)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool runningTests;
        bool moveUnderWay;
        QStringList steps;
        std::optional<int> status;
    };
    // The self-test switch is checked before anything else, even the test-host check. A test host
    // stops the launch right after its check, and a move under way stops it right after the move
    // offer. None of these cases builds the model or the status menu.
    const Case cases[] = {
        {"self-test as a later argument", {"tacklet", "--verbose", "--self-test"}, false, false, {"selfTest"}, 0},
        {"self-test wins over the test host", {"tacklet", "--self-test"}, true, false, {"selfTest"}, 0},
        {"hosted by the test runner", {"tacklet"}, true, false, {"isRunningTests"}, std::nullopt},
        {"moving to the applications folder", {"tacklet"}, false, true, {"isRunningTests", "offerMove"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLaunchServices services;
        services.runningTests = c.runningTests;
        services.moveUnderWay = c.moveUnderWay;
        AppDelegate delegate(services, c.arguments);
        EXPECT_EQ(delegate.applicationDidFinishLaunching(), c.status);
        EXPECT_EQ(services.steps, c.steps);
        EXPECT_EQ(delegate.model(), nullptr);
        EXPECT_EQ(delegate.statusMenu(), nullptr);
    }
}

TEST(AppDelegate, SelfTestExitStatusIsPassedThrough)
{
    RecordingLaunchServices services;
    services.selfTestStatus = 1;
    AppDelegate delegate(services, {QStringLiteral("tacklet"), QStringLiteral("--self-test")});
    // The self-test result becomes the launch's exit status unchanged.
    EXPECT_EQ(delegate.applicationDidFinishLaunching(), 1);
}

TEST(AppDelegate, CaptureShortcutStartsACaptureOnTheModel)
{
    RecordingLaunchServices services;
    AppDelegate delegate(services, program);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(services.captureHandler);
    // The shortcut is registered with the model as its context object.
    EXPECT_EQ(services.captureHandlerContext, delegate.model());
    // The permission is denied and the model rereads it, so the shortcut's capture attempt is
    // refused.
    services.permission.allowed = false;
    delegate.model()->refreshScreenRecordingPermission();
    services.captureHandler(); // refused: asks for the permission instead
    EXPECT_EQ(services.permission.requestCount, 1);
}

TEST(AppDelegate, ReopenBringsTheMainWindowForwardKeepingTheSection)
{
    RecordingLaunchServices services;
    AppDelegate delegate(services, program);
    delegate.applicationDidFinishLaunching();
    delegate.model()->setSection(AppModel::Section::Support);
    // Clearing the record leaves only the steps caused by reopening.
    services.steps.clear();
    // Reopening returns true and shows the main window without resetting the chosen section.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(services.steps, QStringList{QStringLiteral("mainWindow")});
    EXPECT_EQ(delegate.model()->section(), AppModel::Section::Support);
}

} // namespace
