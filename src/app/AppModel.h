#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class CaptureCoordinator;
class LibraryViewModel;
class PreferencesStorage;
class ScreenRecordingPermission;
class Updater;
class UserDefaults;

// The one application model: owns the long-lived services and keeps the
// screen-reading permission current.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Section section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(bool showRating READ showRating WRITE setShowRating NOTIFY showRatingChanged)
    Q_PROPERTY(bool screenRecordingAllowed READ screenRecordingAllowed NOTIFY screenRecordingAllowedChanged)

public:
    // The main window's sections, in the order they are listed.
    enum class Section { Captures, Settings, Support, About };
    Q_ENUM(Section)

    static constexpr int permissionWatchIntervalMs = 2000;

    AppModel(UserDefaults &defaults, ScreenRecordingPermission &permission, QObject *parent = nullptr);
    ~AppModel() override;

    static QList<Section> allSections();
    // The section's title: "Captures", "Settings", "Support", "About".
    static QString rawValue(Section section);

    Section section() const { return m_section; }
    void setSection(Section section);
    bool showRating() const { return m_showRating; }
    void setShowRating(bool show);
    bool screenRecordingAllowed() const { return m_screenRecordingAllowed; }

    PreferencesStorage &prefs() const { return *m_prefs; }
    LibraryViewModel &library() const { return *m_library; }
    CaptureCoordinator &coordinator() const { return *m_coordinator; }
    Updater &updater() const { return *m_updater; }
    ScreenRecordingPermission &permission() const { return m_permission; }

    // The one entry for starting a capture. Uses the cached permission; without
    // it, asks for the permission instead.
    void startCapture();

    // One tick of the permission watch: reads the preflight and updates the
    // flag only when it flipped.
    void refreshScreenRecordingPermission();

Q_SIGNALS:
    void sectionChanged(AppModel::Section section);
    void showRatingChanged(bool show);
    void screenRecordingAllowedChanged(bool allowed);

private:
    Section m_section = Section::Captures;
    bool m_showRating = false;
    PreferencesStorage *m_prefs;
    LibraryViewModel *m_library;
    CaptureCoordinator *m_coordinator;
    Updater *m_updater;
    ScreenRecordingPermission &m_permission;
    bool m_screenRecordingAllowed;
    QTimer m_permissionWatch;
};
