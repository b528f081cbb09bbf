#pragma once

#include <QObject>

// Checks for new versions of the program.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject *parent = nullptr);

    void checkForUpdates();
};
