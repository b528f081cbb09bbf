#include "RateView.h"

#include <QPushButton>
#include <QVBoxLayout>

RateView::RateView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("rateView"));
    auto *layout = new QVBoxLayout(this);
    auto *close = new QPushButton(tr("Close"), this);
    close->setAccessibleName(close->text());
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &RateView::dismissRequested);
}
