/*
 * Tests AppModel, which holds the selected section, a cached screen-recording permission, and a
 * capture coordinator wired to the model's library. The model reads defaults and permission
 * through in-memory fakes, so each test sets the fake's answer and watches what the model caches,
 * signals or requests. Captures go by the cached permission. It is updated by
 * refreshScreenRecordingPermission and by a periodic watch.
 */
#include "app/AppModel.h"
#include "capture/CaptureCoordinator.h"
#include "library/LibraryViewModel.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(AppModel, StartsAtCapturesWithServicesWiredAndPermissionRead)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    permission.allowed = false;
    AppModel model(defaults, permission);
    EXPECT_EQ(model.section(), AppModel::Section::Captures);
    EXPECT_FALSE(model.showRating());
    EXPECT_FALSE(model.screenRecordingAllowed());
    // The coordinator is given the model's own library.
    EXPECT_EQ(model.coordinator().library(), &model.library());
}

TEST(AppModel, SectionsInOrderWithTheirTitles)
{
    QStringList titles;
    // allSections gives the sections in menu order, and rawValue gives their display titles.
    for (AppModel::Section section : AppModel::allSections())
        titles << AppModel::rawValue(section);
    EXPECT_EQ(titles, QStringList({"Captures", "Settings", "Support", "About"}));
}

TEST(AppModel, PermissionWatchNotifiesOnlyWhenThePermissionFlips)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    permission.allowed = false;
    AppModel model(defaults, permission);
    QSignalSpy changed(&model, &AppModel::screenRecordingAllowedChanged);

    model.refreshScreenRecordingPermission();
    // A refresh that finds the same answer emits nothing.
    EXPECT_EQ(changed.count(), 0);
    permission.allowed = true;
    // The watch ticks every two seconds on its own.
    EXPECT_TRUE(changed.wait(AppModel::permissionWatchIntervalMs + 1500));
    EXPECT_TRUE(model.screenRecordingAllowed());
    // The watch has already cached the new value, so a manual refresh adds no second signal.
    model.refreshScreenRecordingPermission();
    EXPECT_EQ(changed.count(), 1);
}

TEST(AppModel, CaptureWithoutPermissionAsksFirstThenOpensSettings)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    permission.allowed = false;
    AppModel model(defaults, permission);
    QSignalSpy began(&model.coordinator(), &CaptureCoordinator::captureBegan);

    // Granted meanwhile, but the cached flag has not caught up: still refused.
    permission.allowed = true;
    model.startCapture();
    // The first refused capture asks for the permission once and records in the defaults that it
    // asked.
    EXPECT_EQ(permission.requestCount, 1);
    EXPECT_EQ(defaults.value(QStringLiteral("askedScreenRecording")), QJsonValue(true));
    // Once it has asked, a second refusal opens the system settings instead of asking again.
    model.startCapture();
    EXPECT_EQ(permission.requestCount, 1);
    EXPECT_EQ(permission.openSettingsCount, 1);
    EXPECT_EQ(began.count(), 0);

    // Only after a refresh does the cached flag let the capture begin.
    model.refreshScreenRecordingPermission();
    model.startCapture();
    EXPECT_EQ(began.count(), 1);
}

} // namespace
