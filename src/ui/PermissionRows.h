#pragma once

#include <QWidget>

class AppModel;

// One row for the screen-reading permission: its state and the Allow… button.
// Shared by Settings, Support and the first-run guide.
class PermissionRows : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionRows(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
