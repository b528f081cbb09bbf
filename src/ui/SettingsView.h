#pragma once

#include <QWidget>

class AppModel;

// The Settings section.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
