#include "CapturesView.h"

#include <QLabel>
#include <QVBoxLayout>

CapturesView::CapturesView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("capturesView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This section arrives soon."), this), 0, Qt::AlignCenter);
}
