/*
 * Declares the preference object as Qt properties, so each getter, setter and change signal can be
 * reached by name through Qt's property system. The getters return the cached fields and never
 * read the store; all four setters share one private helper.
 */
#pragma once

#include <QObject>
#include <QString>

class UserDefaults;

// The user-facing preferences. Read once from the store at creation; every
// assignment is written back at once (also when the value is unchanged), and
// observers hear only of real changes.
class PreferencesStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shutterSoundEnabled READ shutterSoundEnabled WRITE setShutterSoundEnabled NOTIFY
                   shutterSoundEnabledChanged)
    Q_PROPERTY(bool hasSeenOnboarding READ hasSeenOnboarding WRITE setHasSeenOnboarding NOTIFY
                   hasSeenOnboardingChanged)
    Q_PROPERTY(bool shareUsageStats READ shareUsageStats WRITE setShareUsageStats NOTIFY shareUsageStatsChanged)
    Q_PROPERTY(QString ratedVersion READ ratedVersion WRITE setRatedVersion NOTIFY ratedVersionChanged)

public:
    explicit PreferencesStorage(UserDefaults &defaults, QObject *parent = nullptr);

    bool shutterSoundEnabled() const { return m_shutterSoundEnabled; }
    bool hasSeenOnboarding() const { return m_hasSeenOnboarding; }
    bool shareUsageStats() const { return m_shareUsageStats; }
    QString ratedVersion() const { return m_ratedVersion; }

    void setShutterSoundEnabled(bool enabled);
    void setHasSeenOnboarding(bool seen);
    void setShareUsageStats(bool share);
    void setRatedVersion(const QString &version);

    // Gives other code the store this object writes into. After any setter returns, that store
    // holds the same value as the cached field.
    UserDefaults &defaults() const { return m_defaults; }

Q_SIGNALS:
    void shutterSoundEnabledChanged(bool enabled);
    void hasSeenOnboardingChanged(bool seen);
    void shareUsageStatsChanged(bool share);
    void ratedVersionChanged(QString version);

private:
    // Stores value in field, writes it under key and emits changed only when field held something
    // else. It is used here with bool and QString, both of which QJsonValue takes.
    template<typename T>
    void assign(T &field, const T &value, const char *key, void (PreferencesStorage::*changed)(T));

    // A reference, not owned: the store must outlive this object.
    UserDefaults &m_defaults;
    bool m_shutterSoundEnabled;
    bool m_hasSeenOnboarding;
    bool m_shareUsageStats;
    QString m_ratedVersion;
};
