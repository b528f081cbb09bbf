#pragma once

#include "app/AppModel.h"
#include "app/WindowPlacement.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <optional>

class TackletCommands;

// Owns the two ordinary windows, the main window and the first-run guide:
// creates each on first use and keeps it, and brings it to the user on the
// screen under the pointer, in front of other programs' windows.
class WindowRouter : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize mainWindowSize{820, 560};
    static constexpr QSize mainWindowMinimumSize{680, 440};
    static constexpr QSize onboardingWindowSize{560, 680};
    // How long a presented window stays above others once it has the focus.
    static constexpr int keptAboveMs = 1000;

    static WindowRouter &shared();
    ~WindowRouter() override;

    // The windows belong to the model they show: a new model (or none)
    // discards them.
    void setModel(AppModel *model);
    AppModel *model() const { return m_model; }

    // Opens the main window and brings it forward; with a section, selects it.
    // Without a model there is nothing to show.
    void show(std::optional<AppModel::Section> section = std::nullopt);
    void showOnboarding();
    // Hides the guide window; it is kept for a later showOnboarding().
    void closeOnboarding();

    QWidget *mainWindow() const { return m_main; }
    QWidget *onboardingWindow() const { return m_onboarding; }

Q_SIGNALS:
    void mainWindowRequested();
    void onboardingRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowRouter();
    QWidget *createMainWindow();
    QWidget *createOnboardingWindow();
    void present(QWidget *window);
    WindowPlacement::Request placementRequest(QWidget *window, bool visible) const;
    void noticeFrame(QWidget *window);
    void discardWindows();
    void returnToNormalLevelLater(QWidget *window);
    void mainWindowResizedByUser();
    void storeMainWindowFrame();
    TackletCommands &commands();
    static void releaseWindows();

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_onboarding;
    TackletCommands *m_commands = nullptr;
    bool m_cleanupRegistered = false;
    // Windows waiting to be mapped before the focus request can reach the
    // window manager.
    QList<QPointer<QWidget>> m_awaitingActivation;
    // Resizes right after a window appears come from the window manager
    // placing it, not from the user.
    QElapsedTimer m_sinceMainShown;
    QTimer m_resizeSettle;
    // The window manager's decorations as last seen, for windows it has not
    // framed yet.
    QMargins m_lastFrameMargins;
};
