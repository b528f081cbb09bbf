#include "SettingsView.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsView::SettingsView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("settingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This section arrives soon."), this), 0, Qt::AlignCenter);
}
