#include "XcbGlobalHotKeys.h"

#include "platform/DesktopKeyBindings.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QPointer>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

constexpr quint32 lockMask = XCB_MOD_MASK_LOCK;
constexpr quint32 numLockKeysym = 0xff7f; // XK_Num_Lock

quint64 grabKey(GlobalHotKeys::Combination combination)
{
    return (quint64(combination.keyCode) << 32) | combination.modifiers;
}

} // namespace

XcbGlobalHotKeys::XcbGlobalHotKeys()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen ? screen->root : 0;
}

XcbGlobalHotKeys::XcbGlobalHotKeys(xcb_connection_t *connection, quint32 rootWindow)
    : m_connection(connection), m_root(rootWindow)
{}

XcbGlobalHotKeys::~XcbGlobalHotKeys()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The modifier bit that Num Lock sets, read from the server's modifier map.
QList<quint32> XcbGlobalHotKeys::lockVariants()
{
    m_numLockMask = 0;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t *numLockCodes = symbols ? xcb_key_symbols_get_keycode(symbols, numLockKeysym) : nullptr;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (mapping && numLockCodes) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !m_numLockMask; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t *n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        m_numLockMask = 1u << modifier;
                }
            }
        }
    }
    std::free(mapping);
    std::free(numLockCodes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    QList<quint32> variants{0, lockMask};
    if (m_numLockMask)
        variants << m_numLockMask << (m_numLockMask | lockMask);
    return variants;
}

int XcbGlobalHotKeys::grab(Combination combination)
{
    const QList<quint32> variants = lockVariants();
    QList<xcb_void_cookie_t> cookies;
    // Not owner events: while the grab is active, the release must come to
    // the root window too, even when one of our own windows has the focus.
    for (quint32 variant : variants) {
        cookies << xcb_grab_key_checked(m_connection, 0, m_root, quint16(combination.modifiers | variant),
                                        xcb_keycode_t(combination.keyCode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    int status = success;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (status == success)
                status = error->error_code;
            std::free(error);
        }
    }
    if (status != success) {
        // Keep nothing of a combination that is not wholly ours; variants
        // another client holds are not affected by our ungrab.
        ungrab(combination);
    }
    return status;
}

void XcbGlobalHotKeys::ungrab(Combination combination)
{
    for (quint32 variant : lockVariants()) {
        xcb_ungrab_key(m_connection, xcb_keycode_t(combination.keyCode), m_root,
                       quint16(combination.modifiers | variant));
    }
    xcb_flush(m_connection);
}

GlobalHotKeys::Registration XcbGlobalHotKeys::registerHotKey(Combination combination, Identifier identifier)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!m_connection || !m_root)
        return {unavailable, 0};
    if (combination.keyCode < 8 || combination.keyCode > 255 || combination.modifiers > 0xff)
        return {badValue, 0};
    const quint64 key = grabKey(combination);
    if (m_grabCounts.value(key) == 0) {
        const int status = grab(combination);
        if (status != success)
            return {status, 0};
    }
    ++m_grabCounts[key];
    const quint64 reference = ++m_lastReference;
    m_registered.insert(reference, Registered{combination, identifier});
    return {success, reference};
}

void XcbGlobalHotKeys::unregisterHotKey(quint64 reference)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const auto it = m_registered.find(reference);
    if (it == m_registered.end())
        return;
    const Combination combination = it->combination;
    m_registered.erase(it);
    const quint64 key = grabKey(combination);
    if (--m_grabCounts[key] > 0)
        return;
    m_grabCounts.remove(key);
    ungrab(combination);
    // A key held down while its grab goes away gets no release from us.
    m_held.remove(combination.keyCode);
}

bool XcbGlobalHotKeys::installEventHandler(Handler handler)
{
    if (!m_connection || !QCoreApplication::instance())
        return false;
    m_handler = std::move(handler);
    if (!m_installed) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // One press, one release per key, however long it is held.
        xcb_xkb_use_extension_reply_t *xkb = xcb_xkb_use_extension_reply(
            m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        if (xkb && xkb->supported) {
            const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            std::free(xcb_xkb_per_client_flags_reply(
                m_connection, xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
                nullptr));
        }
        std::free(xkb);
        m_installed = true;
    }
    return true;
}

void XcbGlobalHotKeys::setHotKeyEventsEnabled(bool enabled)
{
    m_eventsEnabled = enabled;
    if (!enabled)
        m_held.clear();
}

QList<GlobalHotKeys::Combination> XcbGlobalHotKeys::systemHotKeys()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // X11 itself keeps no list of the desktop's bindings: read them where the
    // desktop keeps them, and find the keys that produce their keysyms.
    // Anything else is caught by the probe grab of isHeldElsewhere.
    const QList<DesktopKeyBindings::Binding> bindings = DesktopKeyBindings::read();
    if (bindings.isEmpty() || !m_connection)
        return {};
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return {};
    QList<Combination> combinations;
    for (const DesktopKeyBindings::Binding &binding : bindings) {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, binding.keysym);
        for (const xcb_keycode_t *code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
            const Combination combination{*code, binding.modifiers};
            if (!combinations.contains(combination))
                combinations.append(combination);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return combinations;
}

bool XcbGlobalHotKeys::isHeldElsewhere(Combination combination)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (!m_connection || !m_root || m_grabCounts.contains(grabKey(combination)))
        return false;
    const int status = grab(combination);
    if (status == success)
        ungrab(combination);
    return status == badAccess;
}

std::optional<GlobalHotKeys::Identifier> XcbGlobalHotKeys::identifierFor(Combination combination) const
{
    for (const Registered &registered : m_registered) {
        if (registered.combination == combination)
            return registered.identifier;
    }
    return std::nullopt;
}

void XcbGlobalHotKeys::deliver(EventKind kind, Identifier identifier)
{
    // The handler may open windows or change grabs: not from inside Qt's
    // event processing, but right after it.
    QPointer<XcbGlobalHotKeys> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, kind, identifier] {
            if (self && self->m_handler)
                self->m_handler(kind, identifier);
        },
        Qt::QueuedConnection);
}

bool XcbGlobalHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_eventsEnabled)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (type == XCB_KEY_PRESS) {
        if (key->event != m_root)
            return false;
        const quint32 modifiers = key->state & ~(lockMask | m_numLockMask) & 0xff;
        const std::optional<Identifier> identifier = identifierFor({key->detail, modifiers});
        if (!identifier)
            return false;
        // A repeated press of a held key is not a new press.
        if (m_held.contains(key->detail))
            return true;
        m_held.insert(key->detail, *identifier);
        deliver(EventKind::Pressed, *identifier);
        return true;
    }
    // Releases often come with the modifiers already up: match the key alone.
    // While one of our own windows has the focus, the grab reports the
    // release to that window rather than to the root, so any window counts
    // for a key whose grabbed press was seen.
    const auto held = m_held.find(key->detail);
    if (held == m_held.end())
        return false;
    const Identifier identifier = *held;
    m_held.erase(held);
    deliver(EventKind::Released, identifier);
    return true;
}
