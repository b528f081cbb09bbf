#include "SupportView.h"

#include <QLabel>
#include <QVBoxLayout>

SupportView::SupportView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("supportView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This section arrives soon."), this), 0, Qt::AlignCenter);
}
