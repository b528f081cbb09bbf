/*
 * Tests PreferencesStorage, which reads four preferences from a user-defaults store when it is
 * created and writes each assignment back. The flags that default to on accept only stored
 * booleans. The onboarding flag also accepts numbers and some text, and the rated version must be
 * text. Setters write every time but emit a change signal only when the value differs.
 */
#include "app/PreferencesStorage.h"
#include "platform/InMemoryUserDefaults.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(PreferencesStorage, FreshUserHasSoundAndStatsOnGuideUnseenAndNoRating)
{
    InMemoryUserDefaults defaults;
    PreferencesStorage prefs(defaults);
    EXPECT_TRUE(prefs.shutterSoundEnabled());
    EXPECT_TRUE(prefs.shareUsageStats());
    EXPECT_FALSE(prefs.hasSeenOnboarding());
    EXPECT_EQ(prefs.ratedVersion(), QString());
    // Reading the defaults writes nothing to the store.
    EXPECT_EQ(defaults.writeCount, 0);
}

TEST(PreferencesStorage, ReadsStoredValuesAndToleratesWrongKinds)
{
    struct Case
    {
        const char *name;
        QJsonObject stored;
        bool sound;
        bool stats;
        bool seen;
        QString rated;
    };
    // Text or numbers under the sound and stats keys are ignored, and the default true is kept.
    // The guide flag takes 1 and "YES" as true and "no" as false. A number under ratedVersion
    // reads as empty.
    const Case cases[] = {
        {"stored booleans", {{"shutterSoundEnabled", false}, {"shareUsageStats", false}, {"hasSeenOnboarding", true}, {"ratedVersion", "1.2"}},
         false, false, true, QStringLiteral("1.2")},
        {"text under the flags that default to on", {{"shutterSoundEnabled", "no"}, {"shareUsageStats", "false"}}, true, true, false, {}},
        {"numbers under the flags that default to on", {{"shutterSoundEnabled", 0}, {"shareUsageStats", 0}}, true, true, false, {}},
        {"guide flag stored as number 1", {{"hasSeenOnboarding", 1}}, true, true, true, {}},
        {"guide flag stored as text YES", {{"hasSeenOnboarding", "YES"}}, true, true, true, {}},
        {"guide flag stored as text no", {{"hasSeenOnboarding", "no"}}, true, true, false, {}},
        {"rated version stored as a number", {{"ratedVersion", 3}}, true, true, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryUserDefaults defaults(c.stored);
        PreferencesStorage prefs(defaults);
        EXPECT_EQ(prefs.shutterSoundEnabled(), c.sound);
        EXPECT_EQ(prefs.shareUsageStats(), c.stats);
        EXPECT_EQ(prefs.hasSeenOnboarding(), c.seen);
        EXPECT_EQ(prefs.ratedVersion(), c.rated);
    }
}

TEST(PreferencesStorage, EveryAssignmentWritesButOnlyChangesNotify)
{
    InMemoryUserDefaults defaults;
    PreferencesStorage prefs(defaults);
    QSignalSpy soundChanged(&prefs, &PreferencesStorage::shutterSoundEnabledChanged);

    // Setting the current value still writes it but emits nothing.
    prefs.setShutterSoundEnabled(true); // same as the default
    EXPECT_EQ(defaults.value(QStringLiteral("shutterSoundEnabled")), QJsonValue(true));
    EXPECT_EQ(soundChanged.count(), 0);

    prefs.setShutterSoundEnabled(false);
    EXPECT_EQ(defaults.value(QStringLiteral("shutterSoundEnabled")), QJsonValue(false));
    EXPECT_EQ(soundChanged.count(), 1);

    prefs.setRatedVersion(QStringLiteral("1.0.0"));
    prefs.setHasSeenOnboarding(true);
    prefs.setShareUsageStats(false);
    EXPECT_EQ(defaults.value(QStringLiteral("ratedVersion")), QJsonValue(QStringLiteral("1.0.0")));
    EXPECT_EQ(defaults.value(QStringLiteral("hasSeenOnboarding")), QJsonValue(true));
    EXPECT_EQ(defaults.value(QStringLiteral("shareUsageStats")), QJsonValue(false));
}

TEST(PreferencesStorage, ReadsTheStoreOnlyAtCreation)
{
    InMemoryUserDefaults defaults;
    PreferencesStorage prefs(defaults);
    // Changes made to the store after creation are not seen; a new instance reads them.
    defaults.setValue(QStringLiteral("shareUsageStats"), false);
    EXPECT_TRUE(prefs.shareUsageStats());
    EXPECT_FALSE(PreferencesStorage(defaults).shareUsageStats());
}

} // namespace
