/*
 * Checks the settings view's widgets, found by object name, against an in-memory defaults store, a
 * fake global hot-key registry, a fake keyboard layout and a fake permission, all installed as
 * shared instances in SetUp and removed in TearDown. open() builds a model over them and shows the
 * view; find() looks a child up by name and records a non-fatal failure when it is missing. The
 * tests cover section order and texts, toggles that write their preference on the click and follow
 * changes made through the model, the launch-at-login entry file, and the last-checked label. The
 * login entry file is removed before and after each test so one test's entry cannot change
 * another's starting state.
 */
#include "ui/SettingsView.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "KeyboardShortcuts/Recorder.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "install/LoginItem.h"
#include "platform/FakeGlobalHotKeys.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/KeyboardLayout.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

class SettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(&defaults);
        GlobalHotKeys::setShared(&hotKeys);
        // The fake layout gives the text "2" to a single key code; the expected shortcut text
        // below is "Ctrl+Shift+2".
        layout.texts = {{11, QStringLiteral("2")}};
        KeyboardLayout::setCurrent(&layout);
        // Without this, an entry left on disk would make the launch toggle start checked.
        QFile::remove(LoginItem::mainApp().entryPath());
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse, with the view going before the model it was built over.
        view.reset();
        model.reset();
        QFile::remove(LoginItem::mainApp().entryPath());
        KeyboardShortcuts::detail::resetForTesting();
        KeyboardLayout::setCurrent(nullptr);
        GlobalHotKeys::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    SettingsView &open()
    {
        model = std::make_unique<AppModel>(defaults, permission);
        view = std::make_unique<SettingsView>(*model);
        view->resize(600, 900);
        view->show();
        return *view;
    }

    // EXPECT rather than ASSERT, so a missing widget is reported with its name and a null pointer
    // is returned to the caller.
    template <typename T> T *find(const QString &identifier) const
    {
        T *widget = view->findChild<T *>(identifier);
        EXPECT_NE(widget, nullptr) << identifier.toStdString();
        return widget;
    }

    InMemoryUserDefaults defaults;
    FakeGlobalHotKeys hotKeys;
    FakeKeyboardLayout layout;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, FiveSectionsInOrderWithTheirTexts)
{
    open();
    QStringList order;
    // The pattern takes one lowercase word after the dot, so "settings.launch" matches but
    // "settings.launchAtLogin" does not; of those, only direct children of the form are counted,
    // in the order findChildren returns them.
    for (QWidget *section : view->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^settings\\.[a-z]+$")))) {
        if (section->parentWidget() && section->parentWidget()->objectName() == QStringLiteral("settings.form"))
            order << section->objectName();
    }
    EXPECT_EQ(order, (QStringList{"settings.launch", "settings.capturing", "settings.permissions", "settings.privacy",
                                  "settings.updates"}));

    EXPECT_EQ(find<QCheckBox>(QStringLiteral("settings.launchAtLogin"))->text(),
              QStringLiteral("Launch Tacklet at startup"));
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("settings.launchAtLogin"))->accessibleName(),
              QStringLiteral("Launch Tacklet at startup"));
    auto *recorder = find<KeyboardShortcuts::Recorder>(QStringLiteral("settings.captureShortcut"));
    EXPECT_EQ(qobject_cast<QLabel *>(recorder->label())->text(), QStringLiteral("Capture shortcut"));
    EXPECT_EQ(recorder->field()->text(), QStringLiteral("Ctrl+Shift+2"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.captureHelp"))->text(),
              QStringLiteral("Press it anywhere, then drag over the part of the screen you want. For example "
                             "Ctrl+Shift+2."));
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("settings.shutterSound"))->text(), QStringLiteral("Shutter sound"));
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("settings.shareUsageStats"))->toolTip(),
              QStringLiteral("Counts only: the app opened, a capture was pinned and its rough size. Never the "
                             "picture, window titles, app names or your email."));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.privacyText"))->text(),
              QStringLiteral("Your captures stay on your computer and in your synced folder, and are never sent "
                             "to us. Usage stats are counts only (the app opened, a capture was made and its rough "
                             "size), never the picture, window titles, app names or your email."));
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("settings.automaticallyChecksForUpdates"))->text(),
              QStringLiteral("Check for updates automatically"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("settings.checkNow"))->text(), QStringLiteral("Check Now"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("settings.rateThisApp"))->text(), QStringLiteral("Rate This App"));
    // Before the first check there is no "Last checked" text.
    EXPECT_FALSE(find<QLabel>(QStringLiteral("settings.lastChecked"))->isVisible());
}

TEST_F(SettingsViewTest, TogglesActAtOnce)
{
    open();
    auto *shutter = find<QCheckBox>(QStringLiteral("settings.shutterSound"));
    auto *stats = find<QCheckBox>(QStringLiteral("settings.shareUsageStats"));
    auto *updates = find<QCheckBox>(QStringLiteral("settings.automaticallyChecksForUpdates"));
    // Both toggles start on when nothing is stored.
    EXPECT_TRUE(shutter->isChecked());
    EXPECT_TRUE(stats->isChecked());

    shutter->click();
    stats->click();
    // The update toggle's starting value is not fixed here, so the test keeps it and expects the
    // stored value to be its opposite.
    const bool checksBefore = updates->isChecked();
    updates->click();
    // Each value is in the store right after its click, with no separate apply step.
    EXPECT_EQ(defaults.value(QStringLiteral("shutterSoundEnabled")), QJsonValue(false));
    EXPECT_EQ(defaults.value(QStringLiteral("shareUsageStats")), QJsonValue(false));
    EXPECT_EQ(defaults.value(QStringLiteral("automaticallyChecksForUpdates")), QJsonValue(!checksBefore));

    // A change made elsewhere shows too.
    model->prefs().setShutterSoundEnabled(true);
    EXPECT_TRUE(shutter->isChecked());

    find<QPushButton>(QStringLiteral("settings.rateThisApp"))->click();
    // The rate button only sets the model's showRating flag.
    EXPECT_TRUE(model->showRating());
}

TEST_F(SettingsViewTest, LaunchAtStartupWritesAndRemovesTheEntryAndShowsTheRealState)
{
    const QString entry = LoginItem::mainApp().entryPath();
    // The entry lives in the autostart folder under the user's config location.
    EXPECT_TRUE(entry.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/autostart/")));
    open();
    auto *launch = find<QCheckBox>(QStringLiteral("settings.launchAtLogin"));
    EXPECT_FALSE(launch->isChecked());

    // The first click writes the entry file and the item reports Enabled; the second click removes
    // the file.
    launch->click();
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(LoginItem::mainApp().status(), LoginItem::Status::Enabled);
    launch->click();
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(QFile::exists(entry));

    // Read when the view is made.
    LoginItem item = LoginItem::mainApp();
    ASSERT_TRUE(item.registerItem());
    view.reset();
    open();
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("settings.launchAtLogin"))->isChecked());
    ASSERT_TRUE(item.unregisterItem());

    // The entry's place is taken: the toggle flips back off.
    launch = find<QCheckBox>(QStringLiteral("settings.launchAtLogin"));
    launch->setChecked(false);
    // A directory at the entry's path stops the file from being written, so the click fails and
    // the toggle must flip back off.
    QDir().mkpath(entry);
    testing::internal::CaptureStdout();
    launch->click();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(launch->isChecked());
    // rfind with position 0 only finds a match at the start, so this checks the printed message
    // begins with "Launch at login: ".
    EXPECT_EQ(printed.rfind("Launch at login: ", 0), 0u) << printed;
    QDir().rmdir(entry);
}

TEST_F(SettingsViewTest, LastCheckedShowsOnceTheUpdaterHasChecked)
{
    // Stored as seconds since the epoch in a double; two days earlier gives the text "2 days ago".
    defaults.setValue(QStringLiteral("lastUpdateCheckDate"),
                      double(QDateTime::currentSecsSinceEpoch() - 2 * 24 * 3600));
    open();
    auto *label = find<QLabel>(QStringLiteral("settings.lastChecked"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Last checked 2 days ago"));
}

} // namespace
