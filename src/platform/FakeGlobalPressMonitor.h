#pragma once

#include "platform/GlobalPressMonitor.h"

// A monitor for tests: reports a press when told to, while started.
class FakeGlobalPressMonitor : public GlobalPressMonitor
{
    Q_OBJECT

public:
    using GlobalPressMonitor::GlobalPressMonitor;

    void start() override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void simulatePress()
    {
        if (m_active)
            Q_EMIT pressed();
    }

private:
    bool m_active = false;
};
