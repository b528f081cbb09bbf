#pragma once

#include <QWidget>

class AppModel;

// The Support section: help rows, permission rows, contact and support info.
class SupportView : public QWidget
{
    Q_OBJECT

public:
    explicit SupportView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
