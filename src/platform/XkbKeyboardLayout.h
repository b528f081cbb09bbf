#pragma once

#include "platform/KeyboardLayout.h"

#include <QAbstractNativeEventFilter>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

// The X server's keyboard layout through xkbcommon: the keysym of a key at
// shift level 0, as text. Letters are named from the first layout group that
// types Latin letters, so with a Cyrillic or Greek layout first (or active)
// shortcuts still read "Ctrl+Shift+C" like menus do. The keymap is compiled
// once and again only when the server reports a new or changed keymap.
class XkbKeyboardLayout : public KeyboardLayout, public QAbstractNativeEventFilter
{
public:
    // Uses Qt's X connection.
    XkbKeyboardLayout();
    explicit XkbKeyboardLayout(xcb_connection_t *connection);
    ~XkbKeyboardLayout() override;

    std::optional<QString> textForKey(quint32 keyCode) const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void setUp();
    bool ensureKeymap() const;
    void dropKeymap();

    xcb_connection_t *m_connection = nullptr;
    bool m_extensionReady = false;
    quint8 m_xkbEventBase = 0;
    mutable xkb_context *m_context = nullptr;
    mutable xkb_keymap *m_keymap = nullptr;
    // The group letters are named from: the first one typing Latin letters,
    // else the group in use.
    mutable quint32 m_group = 0;
    mutable quint32 m_activeGroup = 0;
};
