#pragma once

#include <QObject>

class AppModel;

// The tray icon and its menu.
class StatusMenuController : public QObject
{
    Q_OBJECT

public:
    explicit StatusMenuController(AppModel &model, QObject *parent = nullptr);

private:
    AppModel &m_model;
};
