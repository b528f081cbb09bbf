#pragma once

#include "platform/GlobalPressMonitor.h"

#include <QSocketNotifier>
#include <memory>

struct xcb_connection_t;

// Watches raw button presses (XInput 2 raw events on the root window) on a
// connection of its own. Raw events reach every client that asks for them,
// whichever window receives the press, so nothing is grabbed or swallowed.
class X11GlobalPressMonitor : public GlobalPressMonitor
{
    Q_OBJECT

public:
    explicit X11GlobalPressMonitor(QObject *parent = nullptr);
    ~X11GlobalPressMonitor() override;

    // False when the display or its XInput 2 support could not be reached.
    bool isAvailable() const { return m_connection != nullptr; }

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }

private:
    void select(bool rawPresses);
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_inputOpcode = 0;
    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
