#include "AboutView.h"

#include <QLabel>
#include <QVBoxLayout>

AboutView::AboutView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("aboutView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This section arrives soon."), this), 0, Qt::AlignCenter);
}
