#pragma once

#include <QPushButton>

// The red call-to-action button: semibold white title on brand red, a soft
// red shadow, raised while hovered (unless the desktop turns animations off),
// dimmed and desaturated while disabled.
class PrimaryButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PrimaryButton(const QString &title, QWidget *parent = nullptr);
};
