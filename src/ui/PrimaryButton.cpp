#include "PrimaryButton.h"

PrimaryButton::PrimaryButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setAccessibleName(title);
}
