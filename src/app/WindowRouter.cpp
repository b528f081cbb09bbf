#include "WindowRouter.h"

#include "platform/MainThread.h"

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
}
