/*
 * Gives the floating panels their X11 window traits through the xcb connection that Qt opened. Off
 * the xcb platform each helper returns early or gives a fixed default. Per-window state is kept as
 * dynamic properties: the content shape, input transparency, a PlaceKeeper event filter, and a
 * flag that marks the screen-change hook on the QWindow. placeAt records a geometry in the keeper,
 * which moves the window back a bounded number of times. shapeToContent and setTransparentForInput
 * send their requests and flush, then record what they set so that currentShape and
 * isTransparentForInput can answer without a round trip.
 */
#include "PanelWindows.h"

#include "platform/DesktopPortal.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace PanelWindows {

namespace {

// Dynamic property names under which shapeToContent and setTransparentForInput record the last
// state they gave a window.
const char *const shapeProperty = "tackletShape";
const char *const inputTransparentProperty = "tackletInputTransparent";

// Null off the xcb platform, or when Qt exposes no X11 native interface, so that callers can bail
// out before any xcb call.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Atoms never change for the life of a connection: each name is asked once.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    static xcb_connection_t *knownFor = nullptr;
    // A new connection invalidates every cached atom, so the cache is emptied rather than mixed.
    if (knownFor != connection) {
        known.clear();
        knownFor = connection;
    }
    const QByteArray key(name);
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(key.size()), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    // A failed lookup is not cached, so the next call for that name asks the server again.
    if (atom != XCB_ATOM_NONE)
        known.insert(key, atom);
    return atom;
}

} // namespace

// GetInputFocus is used only as a cheap request that needs a reply. Since the server handles
// requests in order, getting its reply means every earlier request has been handled.
bool syncWithServer()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    free(reply);
    return reply != nullptr;
}

void configure(QWidget *window, Placement placement)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    // Without a compositor that places X11 windows, a floating panel is mapped past the window
    // manager just like an overlay, so that it appears at the position it asks for.
    if (placement == Placement::Overlay || !DesktopPortal::compositorPlacesX11Windows())
        flags |= Qt::X11BypassWindowManagerHint;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window->setFocusPolicy(Qt::NoFocus);
}

void makeSticky(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // winId() creates the native window if it does not exist yet, which the property changes below
    // need.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    // An atom of 0 (XCB_ATOM_NONE) means the lookup failed, so that property is skipped.
    if (state && sticky) {
        // Qt merges its own states into this property when it maps the window.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    }
    if (desktop) {
        // Under the EWMH convention, a _NET_WM_DESKTOP value of all ones means every desktop.
        const uint32_t allDesktops = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    }
}

namespace {

// Puts a panel back where the program placed it when something else moved
// it; gives up after a few tries so that a manager insisting on its own
// place cannot start a tug of war.
class PlaceKeeper : public QObject
{
public:
    // Parented to the window, so it is destroyed with it; the event filter watches the window's
    // own events.
    explicit PlaceKeeper(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    // Resetting the count gives each new placement its full number of corrections.
    void hold(const QRect &geometry)
    {
        m_wanted = geometry;
        m_corrections = 0;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Corrects only a visible window whose top-left differs from the held one, and only while
        // tries remain. Size changes alone are ignored.
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Show) &&
            m_window->isVisible() && m_window->geometry().topLeft() != m_wanted.topLeft() &&
            m_corrections < maximumCorrections) {
            ++m_corrections;
            // The correction is deferred until the current event has been handled. The QPointer
            // and the re-check skip it if the window is gone or already back in place by then.
            QPointer<QWidget> window(m_window);
            const QRect wanted = m_wanted;
            QTimer::singleShot(0, m_window, [window, wanted] {
                if (window && window->geometry().topLeft() != wanted.topLeft())
                    window->setGeometry(wanted);
            });
        }
        // Never consumes the event, so the widget still sees every move and show.
        return false;
    }

private:
    static constexpr int maximumCorrections = 3;
    QWidget *m_window;
    QRect m_wanted;
    int m_corrections = 0;
};

// Keeps one keeper per window, found again through a dynamic property, so repeated placeAt calls
// reuse it instead of stacking filters.
PlaceKeeper *placeKeeper(QWidget *window)
{
    constexpr const char *property = "tackletPlaceKeeper";
    if (auto *keeper = static_cast<PlaceKeeper *>(window->property(property).value<QObject *>()))
        return keeper;
    auto *keeper = new PlaceKeeper(window);
    window->setProperty(property, QVariant::fromValue<QObject *>(keeper));
    return keeper;
}

} // namespace

void placeAt(QWidget *window, const QRect &geometry)
{
    // The target is held before setGeometry, so the move event that setGeometry causes already
    // matches it and costs no correction.
    placeKeeper(window)->hold(geometry);
    window->setGeometry(geometry);
}

void placeAt(QWidget *window, const QPoint &topLeft)
{
    // Keeps the current size and changes only the position.
    placeAt(window, QRect(topLeft, window->size()));
}

void announceSticky(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    // Unlike makeSticky, this does not create the native window: it returns until one exists.
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    if (!state || !sticky)
        return;
    // The message goes to the root window of the first screen in the connection setup.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = state;
    event.data.data32[0] = 1; // add
    event.data.data32[1] = sticky;
    event.data.data32[3] = 1; // from an application
    // EWMH requests go to the root window with both substructure masks set, so that the window
    // manager receives them.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

bool isCompositing()
{
    xcb_connection_t *connection = x11Connection();
    // Off X11, translucent pixels are taken to show through, so no mask is needed.
    if (!connection)
        return true;
    // A compositing manager owns the _NET_WM_CM_S0 selection for screen 0. A missing atom or an
    // unowned selection counts as no compositor.
    const xcb_atom_t selection = internAtom(connection, "_NET_WM_CM_S0");
    if (!selection)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}

// Scans each row for runs of pixels at or above the threshold and adds each run as a one-row
// rectangle, scaled by the image's device pixel ratio. For example, at ratio 2, a run over x 3 to
// 6 in row 5 becomes QRectF(1.5, 2.5, 2, 0.5), which toAlignedRect widens to (1, 2, 3, 1).
QRegion opaqueRegion(const QImage &source, int alphaThreshold)
{
    // ARGB32 lets each scan line be read as QRgb values for qAlpha, whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const double scale = image.devicePixelRatio();
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int start = -1;
        // The extra step at x == width counts as transparent, so a run that reaches the row's end
        // is still closed and added.
        for (int x = 0; x <= image.width(); ++x) {
            const bool opaque = x < image.width() && qAlpha(line[x]) >= alphaThreshold;
            if (opaque && start < 0) {
                start = x;
            } else if (!opaque && start >= 0) {
                const QRectF run(start / scale, y / scale, (x - start) / scale, 1 / scale);
                region += run.toAlignedRect();
                start = -1;
            }
        }
    }
    return region;
}

QRegion shapeToContent(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    const auto id = xcb_window_t(window->winId());
    // When compositing or off X11, any earlier bounding shape is removed (mask XCB_NONE) and the
    // recorded shape is cleared, so currentShape returns empty.
    if (!connection || isCompositing()) {
        if (connection)
            xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
        window->setProperty(shapeProperty, QVariant());
        return {};
    }
    // Qt's own mask is set in logical pixels and scaled once, for the screen
    // the window is on at that moment; the shape is set here in device pixels
    // from the content as drawn at the window's current density instead.
    const double scale = window->devicePixelRatioF();
    // Sized in device pixels: a 200×100 window at ratio 1.5 gives a 300×150 image.
    QImage image((QSizeF(window->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // With the ratio reset to 1, opaqueRegion divides by 1 and returns device pixels, the units
    // the X server shape expects.
    image.setDevicePixelRatio(1.0);
    const QRegion devicePixels = opaqueRegion(image);

    std::vector<xcb_rectangle_t> rectangles;
    rectangles.reserve(size_t(devicePixels.rectCount()));
    for (const QRect &rect : devicePixels) {
        rectangles.push_back({int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())});
    }
    // Replaces the whole bounding shape. No order is promised to the server for the region's
    // rectangles.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(connection);

    QRegion logical;
    // Converts back to logical coordinates; toAlignedRect rounds fractional edges outward, so the
    // returned shape covers every opaque device pixel.
    for (const QRect &rect : devicePixels) {
        logical +=
            QRectF(rect.x() / scale, rect.y() / scale, rect.width() / scale, rect.height() / scale).toAlignedRect();
    }
    window->setProperty(shapeProperty, QVariant::fromValue(logical));
    return logical;
}

// Empty for a window that was never shaped, or whose shape was cleared.
QRegion currentShape(const QWidget *window)
{
    return window->property(shapeProperty).value<QRegion>();
}

void keepShapedToContent(QWidget *window)
{
    shapeToContent(window);
    QWindow *handle = window->windowHandle();
    // The flag lives on the QWindow, so each native window gets the screen-change hook only once,
    // while repeated calls still reshape right away.
    if (!handle || handle->property("tackletShapeFollowsScreen").toBool())
        return;
    handle->setProperty("tackletShapeFollowsScreen", true);
    QPointer<QWidget> weak(window);
    // The widget learns its new density with the same notification: shape it
    // once the screen change has been handled.
    QObject::connect(handle, &QWindow::screenChanged, window, [weak] {
        // The widget is both the context and the guard, so a pending reshape is dropped if the
        // widget is destroyed.
        QTimer::singleShot(0, weak, [weak] {
            if (weak)
                shapeToContent(weak);
        });
    });
}

namespace {

// Input shapes need XFixes 2.0; the version is asked once per connection.
bool hasInputShapes(xcb_connection_t *connection)
{
    // Cached per connection like the atoms, so the version query costs one round trip per
    // connection.
    static xcb_connection_t *askedFor = nullptr;
    static bool supported = false;
    if (askedFor != connection) {
        askedFor = connection;
        xcb_xfixes_query_version_reply_t *reply = xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr);
        // The server replies with the highest version it supports up to the one asked for; input
        // shapes need major version 2.
        supported = reply && reply->major_version >= 2;
        free(reply);
    }
    return supported;
}

} // namespace

bool setTransparentForInput(QWidget *window, bool transparent)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !hasInputShapes(connection))
        return false;
    const auto id = xcb_window_t(window->winId());
    if (transparent) {
        // A region without rectangles: nothing of the window takes input.
        const xcb_xfixes_region_t region = xcb_generate_id(connection);
        xcb_xfixes_create_region(connection, region, 0, nullptr);
        xcb_xfixes_set_window_shape_region(connection, id, XCB_SHAPE_SK_INPUT, 0, 0, region);
        xcb_xfixes_destroy_region(connection, region);
    } else {
        // No region: the input shape is the window's own again.
        xcb_xfixes_set_window_shape_region(connection, id, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
    }
    xcb_flush(connection);
    // Recorded only once the request has been sent; when the function returns false, the property
    // keeps its old value.
    window->setProperty(inputTransparentProperty, transparent);
    return true;
}

bool isTransparentForInput(const QWidget *window)
{
    return window->property(inputTransparentProperty).toBool();
}

} // namespace PanelWindows
