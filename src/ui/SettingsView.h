#pragma once

#include <QWidget>

class AppModel;
class QCheckBox;
class QLabel;
class QPushButton;

namespace KeyboardShortcuts {
class Recorder;
}

// The Settings section: one grouped form in five sections (start at login,
// capturing, permissions, privacy, updates). Every control acts at once.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsView(AppModel &model, QWidget *parent = nullptr);

    // "Press it anywhere, … For example Ctrl+Shift+2." The example is always
    // the default combination, whatever the user recorded.
    static QString captureHelpText();
    static QString privacyText();
    // Where the desktop keeps global shortcuts from X11 programs (Wayland
    // without the portal's global shortcuts): how to bind the capture
    // command in the desktop instead.
    static QString compositorBindingText();
    static bool needsCompositorBinding();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildLaunchSection();
    QWidget *buildCapturingSection();
    QWidget *buildPermissionsSection();
    QWidget *buildPrivacySection();
    QWidget *buildUpdatesSection();
    void launchAtLoginToggled(bool on);
    void refreshLastChecked();

    AppModel &m_model;
    QCheckBox *m_launchAtLogin = nullptr;
    QCheckBox *m_shutterSound = nullptr;
    QCheckBox *m_shareUsageStats = nullptr;
    QCheckBox *m_automaticUpdates = nullptr;
    QLabel *m_lastChecked = nullptr;
    QPushButton *m_checkNow = nullptr;
    KeyboardShortcuts::Recorder *m_recorder = nullptr;
    KeyboardShortcuts::Recorder *m_pinsRecorder = nullptr;
};
