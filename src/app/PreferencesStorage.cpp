/*
 * Keeps four preferences in fields filled from the UserDefaults store when the object is built,
 * and sends every setter through one template that writes the store first and signals after. The
 * setters must run on the main thread, which the template asserts before it touches anything.
 */
#include "PreferencesStorage.h"

#include "app/PreferenceKeys.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

// The shutter sound and usage statistics fall back to on through strictBool's second argument. The
// onboarding flag and the rated version take whatever boolValue and stringValue give for a missing
// key.
PreferencesStorage::PreferencesStorage(UserDefaults &defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_shutterSoundEnabled(defaults.strictBool(QLatin1String(PreferenceKeys::shutterSoundEnabled), true)),
      m_hasSeenOnboarding(defaults.boolValue(QLatin1String(PreferenceKeys::hasSeenOnboarding))),
      m_shareUsageStats(defaults.strictBool(QLatin1String(PreferenceKeys::shareUsageStats), true)),
      m_ratedVersion(defaults.stringValue(QLatin1String(PreferenceKeys::ratedVersion)))
{
}

template<typename T>
void PreferencesStorage::assign(T &field, const T &value, const char *key, void (PreferencesStorage::*changed)(T))
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Compared before the field is overwritten, so setting true over true still writes the store
    // but emits nothing.
    const bool differs = field != value;
    field = value;
    // The store is written before the signal goes out, so a handler that reads the store sees the
    // new value.
    m_defaults.setValue(QLatin1String(key), QJsonValue(value));
    if (differs)
        Q_EMIT(this->*changed)(value);
}

void PreferencesStorage::setShutterSoundEnabled(bool enabled)
{
    assign(m_shutterSoundEnabled, enabled, PreferenceKeys::shutterSoundEnabled,
           &PreferencesStorage::shutterSoundEnabledChanged);
}

void PreferencesStorage::setHasSeenOnboarding(bool seen)
{
    assign(m_hasSeenOnboarding, seen, PreferenceKeys::hasSeenOnboarding, &PreferencesStorage::hasSeenOnboardingChanged);
}

void PreferencesStorage::setShareUsageStats(bool share)
{
    assign(m_shareUsageStats, share, PreferenceKeys::shareUsageStats, &PreferencesStorage::shareUsageStatsChanged);
}

void PreferencesStorage::setRatedVersion(const QString &version)
{
    assign(m_ratedVersion, version, PreferenceKeys::ratedVersion, &PreferencesStorage::ratedVersionChanged);
}
