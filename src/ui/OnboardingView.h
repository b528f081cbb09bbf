#pragma once

#include <QWidget>
#include <functional>

class AppModel;

// The first-run guide shown in its own window.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    // close closes the guide window (the window is kept for later).
    OnboardingView(AppModel &model, std::function<void()> close, QWidget *parent = nullptr);

private:
    AppModel &m_model;
    std::function<void()> m_close;
};
