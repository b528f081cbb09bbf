#pragma once

#include <QObject>

// The in-memory library of stored captures.
class LibraryViewModel : public QObject
{
    Q_OBJECT

public:
    explicit LibraryViewModel(QObject *parent = nullptr);
};
