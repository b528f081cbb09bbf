#include "PermissionWarning.h"

#include "ui/PrimaryButton.h"

#include <QHBoxLayout>
#include <QLabel>

PermissionWarning::PermissionWarning(const QString &title, const QString &detail, std::function<void()> turnOn,
                                     QWidget *parent)
    : QWidget(parent), m_turnOn(std::move(turnOn))
{
    setObjectName(QStringLiteral("permissionWarning"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(title + QLatin1Char('\n') + detail, this), 1);
    auto *button = new PrimaryButton(tr("Turn On…"), this);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_turnOn)
            m_turnOn();
    });
}
