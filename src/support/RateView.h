#pragma once

#include <QWidget>

class AppModel;

// The rating form, shown as a sheet over the main window while
// AppModel::showRating is true.
class RateView : public QWidget
{
    Q_OBJECT

public:
    explicit RateView(AppModel &model, QWidget *parent = nullptr);

Q_SIGNALS:
    // The form is done (sent or cancelled); whoever shows it closes the sheet.
    void dismissRequested();

private:
    AppModel &m_model;
};
