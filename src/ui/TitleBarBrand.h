#pragma once

#include <QWidget>

// The application's icon and name at the top of the main window.
class TitleBarBrand : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBarBrand(QWidget *parent = nullptr);
};
