/*
 * Maps X key codes to the text their key types at shift level 0, using an xkbcommon keymap that is
 * compiled from the server's core keyboard on first demand and discarded when the server reports a
 * new keyboard or map. XKB events arrive through the application's native event filter, which
 * setUp installs only when the extension is available; textForKey then recompiles lazily through
 * ensureKeymap. typesLatinLetters picks the group used for text among the keymap's layouts, and
 * the active group is the fallback. KeyboardLayout::current returns either an override set with
 * setCurrent, this layout, or a keyless one.
 */
#include "XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QGuiApplication>
// The XKB protocol header names a member "explicit"; the usual workaround.
#define explicit dont_use_cxx_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {
// Checked before the lazily built default, so a layout set here replaces it for every later
// current() call; it is not owned or deleted here.
KeyboardLayout *currentOverride = nullptr;

// Layout without keys, where no X server is at hand.
class NoKeyboardLayout : public KeyboardLayout
{
public:
    std::optional<QString> textForKey(quint32) const override { return std::nullopt; }
};

// The letter keys of the three letter rows (X key codes on evdev keyboards).
constexpr quint32 letterKeys[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                  41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};

// Counts the 26 letter keys whose level-0 entry yields exactly one keysym in a-z or A-Z; keys with
// no symbol or several are not counted. More than half must pass: 14 of 26 is enough, 13 is not.
bool typesLatinLetters(xkb_keymap *keymap, xkb_layout_index_t group)
{
    int latin = 0;
    for (const quint32 key : letterKeys) {
        const xkb_keysym_t *symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, group, 0, &symbols) == 1 &&
            ((symbols[0] >= XKB_KEY_a && symbols[0] <= XKB_KEY_z) ||
             (symbols[0] >= XKB_KEY_A && symbols[0] <= XKB_KEY_Z)))
            ++latin;
    }
    // Most of them: national layouts move a few letters, not most.
    return latin * 2 > int(std::size(letterKeys));
}
} // namespace

KeyboardLayout &KeyboardLayout::current()
{
    if (currentOverride)
        return *currentOverride;
    // Built on the first call made without an override and kept for the rest of the process; Qt's
    // X11 native interface decides whether an X connection exists.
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
    setUp();
}

XkbKeyboardLayout::XkbKeyboardLayout(xcb_connection_t *connection) : m_connection(connection)
{
    setUp();
}

XkbKeyboardLayout::~XkbKeyboardLayout()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    dropKeymap();
    xkb_context_unref(m_context);
}

void XkbKeyboardLayout::setUp()
{
    if (!m_connection)
        return;
    // Also stores the extension's first event code, which nativeEventFilter compares against;
    // without the extension no filter is installed and no keymap is ever built.
    m_extensionReady = xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                   XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                                   nullptr, nullptr, &m_xkbEventBase, nullptr) == 1;
    if (!m_extensionReady)
        return;
    // Qt's xcb connection already asks for the keyboard's keymap and state
    // notifications; they pass through the application's native filters.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

void XkbKeyboardLayout::dropKeymap()
{
    xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
}

bool XkbKeyboardLayout::ensureKeymap() const
{
    if (m_keymap)
        return true;
    if (!m_extensionReady)
        return false;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (device < 0)
        return false;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return false;
    m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!m_keymap)
        return false;
    // If the state cannot be read, m_activeGroup keeps its earlier value.
    if (xkb_state *state = xkb_x11_state_new_from_device(m_keymap, m_connection, device)) {
        m_activeGroup = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    // Example: with a Cyrillic layout in group 0 and a Latin one in group 1, m_group becomes 1
    // whatever the active group is; with no Latin group it stays the active one.
    m_group = m_activeGroup;
    const xkb_layout_index_t groups = xkb_keymap_num_layouts(m_keymap);
    for (xkb_layout_index_t group = 0; group < groups; ++group) {
        if (typesLatinLetters(m_keymap, group)) {
            m_group = group;
            break;
        }
    }
    return true;
}

std::optional<QString> XkbKeyboardLayout::textForKey(quint32 keyCode) const
{
    if (!m_connection || !ensureKeymap())
        return std::nullopt;
    const xkb_keysym_t *symbols = nullptr;
    // Text comes only from a single keysym at level 0 of the chosen group; keys with none or
    // several give nothing.
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keyCode, m_group, 0, &symbols);
    if (count != 1)
        return std::nullopt;
    char buffer[16] = {};
    // xkb_keysym_to_utf8 counts the terminating NUL in its result, returns 0 when the keysym has
    // no character and -1 when the buffer is too small. So any result up to 1 means no text, and
    // size - 1 drops the NUL.
    const int size = xkb_keysym_to_utf8(symbols[0], buffer, sizeof buffer);
    if (size <= 1)
        return std::nullopt;
    return QString::fromUtf8(buffer, size - 1);
}

bool XkbKeyboardLayout::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_extensionReady || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events sent by another client; masking it lets those events count too.
    if ((event->response_type & ~0x80) != m_xkbEventBase)
        return false;
    // Every XKB event carries its kind in the second byte.
    switch (reinterpret_cast<const quint8 *>(event)[1]) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        // The cached keymap no longer matches the server; the next textForKey compiles a fresh one
        // and picks the group again.
        dropKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
        m_activeGroup = state->group;
        // Only matters where no group types Latin letters.
        if (m_keymap && !typesLatinLetters(m_keymap, m_group))
            m_group = m_activeGroup;
        break;
    }
    default:
        break;
    }
    // Qt's own keyboard handling needs these too.
    return false;
}
