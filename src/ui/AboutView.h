#pragma once

#include <QWidget>

class AppModel;

// The About section.
class AboutView : public QWidget
{
    Q_OBJECT

public:
    explicit AboutView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
