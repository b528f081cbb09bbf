#include "OnboardingView.h"

#include <QLabel>
#include <QVBoxLayout>

OnboardingView::OnboardingView(AppModel &model, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_model(model), m_close(std::move(close))
{
    setObjectName(QStringLiteral("onboardingView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Welcome to Tacklet"), this), 0, Qt::AlignCenter);
}
