#pragma once

#include "pins/PinKeys.h"

#include <QObject>
#include <QPointer>
#include <memory>

class FloatingCapturePanel;
class GlobalHotKeys;
class QTimer;

// Gives the pin under the pointer its keys without taking the keyboard focus
// from the application the user works in: while the pointer is over a pin
// (its picture or its pin head) the pin's keys are taken from the whole
// display, and given back as soon as it leaves. Nothing is set up until the
// pointer first comes over a pin; the keys are taken once the pointer has
// rested on a pin for a tenth of a second. Main thread only.
class PinKeyboard : public QObject
{
    Q_OBJECT

public:
    static PinKeyboard &shared();

    void pointerEntered(FloatingCapturePanel *panel);
    void pointerLeft(FloatingCapturePanel *panel);
    // The pin goes away or stops taking the pointer: its keys go too.
    void forget(FloatingCapturePanel *panel);

    FloatingCapturePanel *hoveredPanel() const { return m_hovered; }
    bool isGrabbing() const { return !m_references.isEmpty(); }

private:
    PinKeyboard();
    ~PinKeyboard() override;
    void grab();
    void releaseWhenNotHovered();
    void pressed(int bindingIndex);

    static constexpr int grabDelayMilliseconds = 100;

    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    QTimer *m_grabDelay = nullptr;
    QPointer<FloatingCapturePanel> m_hovered;
    QList<quint64> m_references;
};
