#pragma once

#include <QObject>
#include <memory>

// Reports every mouse-button press on the whole display, in this application
// and in all others, without taking the press away from the window that gets
// it. Menus use it to close on a press outside them.
class GlobalPressMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~GlobalPressMonitor() override = default;

    // The display's monitor (X11 input events), or one that never reports
    // when the display offers none.
    static std::unique_ptr<GlobalPressMonitor> createForDisplay();

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    // A primary, secondary or middle button went down somewhere.
    void pressed();
};
