#include "WindowRouter.h"

#include "platform/MainThread.h"
#include "ui/GuideWindow.h"

WindowRouter &WindowRouter::shared()
{
    static WindowRouter router;
    return router;
}

void WindowRouter::show(std::optional<AppModel::Section> section)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (section && m_model)
        m_model->setSection(*section);
    Q_EMIT mainWindowRequested();
}

void WindowRouter::showOnboarding()
{
    TACKLET_ASSERT_MAIN_THREAD();
    Q_EMIT onboardingRequested();
    if (!m_model)
        return;
    if (!m_guideWindow)
        m_guideWindow = createGuideWindow(*m_model);
    m_guideWindow->show();
    m_guideWindow->raise();
    m_guideWindow->activateWindow();
}
