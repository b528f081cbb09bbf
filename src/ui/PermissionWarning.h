#pragma once

#include <QWidget>
#include <functional>

class PrimaryButton;

// The orange banner that says capturing is not possible and offers "Turn On…".
class PermissionWarning : public QWidget
{
    Q_OBJECT

public:
    PermissionWarning(const QString &title, const QString &detail, std::function<void()> turnOn,
                      QWidget *parent = nullptr);

    PrimaryButton *turnOnButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_turnOn;
    PrimaryButton *m_button;
};
