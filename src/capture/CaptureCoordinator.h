#pragma once

#include <QObject>
#include <QPointer>

class LibraryViewModel;

// Runs a capture from the selection to the pinned, copied and stored image,
// and keeps the pinned panels.
class CaptureCoordinator : public QObject
{
    Q_OBJECT

public:
    explicit CaptureCoordinator(QObject *parent = nullptr);

    void setLibrary(LibraryViewModel *library) { m_library = library; }
    LibraryViewModel *library() const { return m_library; }

    void beginCapture();
    void closeAllPins();

Q_SIGNALS:
    void captureBegan();

private:
    QPointer<LibraryViewModel> m_library;
};
