#include "XkbKeyboardLayout.h"

#include <QGuiApplication>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {
KeyboardLayout *currentOverride = nullptr;

// Layout without keys, where no X server is at hand.
class NoKeyboardLayout : public KeyboardLayout
{
public:
    std::optional<QString> textForKey(quint32) const override { return std::nullopt; }
};
} // namespace

KeyboardLayout &KeyboardLayout::current()
{
    if (currentOverride)
        return *currentOverride;
    static KeyboardLayout *layout = []() -> KeyboardLayout * {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 && x11->connection())
            return new XkbKeyboardLayout(x11->connection());
        return new NoKeyboardLayout;
    }();
    return *layout;
}

void KeyboardLayout::setCurrent(KeyboardLayout *layout)
{
    currentOverride = layout;
}

XkbKeyboardLayout::XkbKeyboardLayout()
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_connection = x11->connection();
}

XkbKeyboardLayout::XkbKeyboardLayout(xcb_connection_t *connection) : m_connection(connection)
{}

std::optional<QString> XkbKeyboardLayout::textForKey(quint32 keyCode) const
{
    if (!m_connection)
        return std::nullopt;
    static bool extensionReady =
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 1;
    if (!extensionReady)
        return std::nullopt;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (device < 0)
        return std::nullopt;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return std::nullopt;
    std::optional<QString> text;
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, m_connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state *state = keymap ? xkb_x11_state_new_from_device(keymap, m_connection, device) : nullptr;
    if (state) {
        const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        const xkb_keysym_t *symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keyCode, layout, 0, &symbols);
        if (count == 1) {
            char buffer[16] = {};
            const int size = xkb_keysym_to_utf8(symbols[0], buffer, sizeof buffer);
            if (size > 1)
                text = QString::fromUtf8(buffer, size - 1);
        }
    }
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return text;
}
