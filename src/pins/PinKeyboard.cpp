#include "PinKeyboard.h"

#include "KeyboardShortcuts/X11KeyCodes.h"
#include "pins/DropMenu.h"
#include "pins/FloatingCapturePanel.h"
#include "platform/MainThread.h"
#include "platform/XcbGlobalHotKeys.h"

#include <QGuiApplication>
#include <QTimer>

namespace {
// "PinK": tells our events from any other registration's.
constexpr quint32 pinKeySignature = 0x50696e4b;
} // namespace

PinKeyboard &PinKeyboard::shared()
{
    static auto *keyboard = new PinKeyboard;
    return *keyboard;
}

PinKeyboard::PinKeyboard() : QObject(qApp)
{}

PinKeyboard::~PinKeyboard() = default;

void PinKeyboard::pointerEntered(FloatingCapturePanel *panel)
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_hovered = panel;
    // A pin that goes without saying so still gives its keys back.
    connect(panel, &QObject::destroyed, this, &PinKeyboard::releaseWhenNotHovered, Qt::UniqueConnection);
    if (!m_references.isEmpty())
        return;
    // Taking the keys costs a few round trips to the X server: not while a
    // pointer merely passes over a pin, nor while a new pin comes up under it.
    if (!m_grabDelay) {
        m_grabDelay = new QTimer(this);
        m_grabDelay->setSingleShot(true);
        m_grabDelay->setInterval(grabDelayMilliseconds);
        connect(m_grabDelay, &QTimer::timeout, this, [this] {
            if (m_hovered)
                grab();
        });
    }
    m_grabDelay->start();
}

void PinKeyboard::pointerLeft(FloatingCapturePanel *panel)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_hovered != panel)
        return;
    m_hovered.clear();
    // Going from the picture to its pin head is a leave and an enter: the
    // keys are let go only if no pin has the pointer once both are through.
    QTimer::singleShot(0, this, &PinKeyboard::releaseWhenNotHovered);
}

void PinKeyboard::forget(FloatingCapturePanel *panel)
{
    if (m_hovered != panel)
        return;
    m_hovered.clear();
    releaseWhenNotHovered();
}

void PinKeyboard::grab()
{
    if (!m_references.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!m_hotKeys) {
        auto hotKeys = std::make_unique<XcbGlobalHotKeys>();
        QPointer<PinKeyboard> self(this);
        hotKeys->installEventHandler([self](GlobalHotKeys::EventKind kind, GlobalHotKeys::Identifier identifier) {
            if (identifier.signature != pinKeySignature)
                return false;
            if (self && kind == GlobalHotKeys::EventKind::Pressed)
                self->pressed(int(identifier.number));
            return true;
        });
        hotKeys->setHotKeyEventsEnabled(true);
        m_hotKeys = std::move(hotKeys);
    }
    const QList<PinKeys::Binding> &bindings = PinKeys::bindings();
    for (int i = 0; i < bindings.size(); ++i) {
        const std::optional<quint32> keyCode = KeyboardShortcuts::X11KeyCodes::x11KeyCode(bindings[i].key);
        const std::optional<quint32> modifiers =
            KeyboardShortcuts::X11KeyCodes::x11Modifiers(KeyboardShortcuts::carbonModifiers(bindings[i].modifiers));
        if (!keyCode || !modifiers)
            continue;
        // A key another program holds stays with it; the others still work.
        const GlobalHotKeys::Registration registration =
            m_hotKeys->registerHotKey({*keyCode, *modifiers}, {pinKeySignature, quint32(i)});
        if (registration.status == GlobalHotKeys::success)
            m_references << registration.reference;
    }
}

void PinKeyboard::releaseWhenNotHovered()
{
    if (m_hovered || !m_hotKeys)
        return;
    for (quint64 reference : std::as_const(m_references))
        m_hotKeys->unregisterHotKey(reference);
    m_references.clear();
}

void PinKeyboard::pressed(int bindingIndex)
{
    const QList<PinKeys::Binding> &bindings = PinKeys::bindings();
    // The pin's menu takes the keyboard while it is open.
    if (bindingIndex < 0 || bindingIndex >= bindings.size() || DropMenu::current())
        return;
    QPointer<FloatingCapturePanel> panel = m_hovered;
    if (!panel || !panel->isVisible()) {
        m_hovered.clear();
        releaseWhenNotHovered();
        return;
    }
    panel->performKeyAction(bindings[bindingIndex]);
}
