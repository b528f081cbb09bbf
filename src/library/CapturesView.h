#pragma once

#include <QWidget>

class AppModel;

// The Captures section: the library as a grid of thumbnails.
class CapturesView : public QWidget
{
    Q_OBJECT

public:
    explicit CapturesView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &m_model;
};
