#pragma once

#include <QWidget>
#include <functional>

// The orange banner that says capturing is not possible and offers "Turn On…".
class PermissionWarning : public QWidget
{
    Q_OBJECT

public:
    PermissionWarning(const QString &title, const QString &detail, std::function<void()> turnOn,
                      QWidget *parent = nullptr);

private:
    std::function<void()> m_turnOn;
};
