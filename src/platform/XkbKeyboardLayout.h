#pragma once

#include "platform/KeyboardLayout.h"

struct xcb_connection_t;

// The X server's keyboard layout through xkbcommon: the keysym of a key at
// shift level 0 in the active layout group, as text. The keymap is read from
// the server on every call, so a layout switch shows at once.
class XkbKeyboardLayout : public KeyboardLayout
{
public:
    // Uses Qt's X connection.
    XkbKeyboardLayout();
    explicit XkbKeyboardLayout(xcb_connection_t *connection);

    std::optional<QString> textForKey(quint32 keyCode) const override;

private:
    xcb_connection_t *m_connection = nullptr;
};
