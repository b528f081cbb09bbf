#include "PermissionRows.h"

#include <QLabel>
#include <QVBoxLayout>

PermissionRows::PermissionRows(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("permissionRows"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Screen Recording"), this));
}
