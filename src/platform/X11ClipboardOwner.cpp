/*
 * Owns the X11 CLIPBOARD selection for a PNG image on a thread of its own, with its own xcb
 * connection, so other programs' requests are answered while the GUI thread is busy. The public
 * methods post closures into the Worker's command queue and wake its poll loop through an eventfd,
 * so offer, clear and handOver run only on that thread. The Worker answers TARGETS, TIMESTAMP,
 * MULTIPLE and image/png. It sends large images in INCR pieces, each driven by the requestor
 * deleting the property. It drops its content when another client takes the selection.
 */
#include "X11ClipboardOwner.h"

#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// A piece-by-piece transfer stalls when the requesting program stops taking
// pieces (it crashed, or its window went away): given up after this long.
constexpr auto transferPatience = std::chrono::seconds(5);

// Interned once in the Worker constructor; XCB_NONE marks a name whose reply did not come back.
struct Atoms
{
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t timestamp = XCB_NONE;
    xcb_atom_t multiple = XCB_NONE;
    xcb_atom_t atomPair = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t png = XCB_NONE;
    xcb_atom_t clipboardManager = XCB_NONE;
    xcb_atom_t saveTargets = XCB_NONE;
    // Only appended to, with zero bytes, so that the server reports the time of the change.
    xcb_atom_t timeProbe = XCB_NONE;
    // The property that the clipboard manager's answer to SAVE_TARGETS names.
    xcb_atom_t handOver = XCB_NONE;
};

// Blocks for the server's reply.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return atom;
}

// xcb allocates events with malloc, so they are released with free.
struct EventDeleter
{
    void operator()(xcb_generic_event_t *event) const { std::free(event); }
};
using Event = std::unique_ptr<xcb_generic_event_t, EventDeleter>;

} // namespace

// After construction everything that uses m_connection runs on m_thread, up to the destructor's
// join. Other threads only post commands or read m_owned.
class X11ClipboardOwner::Worker
{
public:
    explicit Worker(const QByteArray &displayName)
    {
        // With nullptr, xcb takes the display from the environment.
        m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
        // A failed setup leaves m_connection null; isConnected then reports false, and the
        // destructor does nothing.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        // Non-blocking, so runCommands can read it even when nothing has been written since the
        // last read.
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // An input-only 1x1 window off screen: it owns the selection and receives the property
        // changes used for the time probe.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const char title[] = "Tacklet clipboard";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        m_atoms.clipboard = intern(m_connection, "CLIPBOARD");
        m_atoms.targets = intern(m_connection, "TARGETS");
        m_atoms.timestamp = intern(m_connection, "TIMESTAMP");
        m_atoms.multiple = intern(m_connection, "MULTIPLE");
        m_atoms.atomPair = intern(m_connection, "ATOM_PAIR");
        m_atoms.incr = intern(m_connection, "INCR");
        m_atoms.png = intern(m_connection, "image/png");
        m_atoms.clipboardManager = intern(m_connection, "CLIPBOARD_MANAGER");
        m_atoms.saveTargets = intern(m_connection, "SAVE_TARGETS");
        m_atoms.timeProbe = intern(m_connection, "_TACKLET_CLIPBOARD_TIME");
        m_atoms.handOver = intern(m_connection, "_TACKLET_CLIPBOARD_SAVED");
        // Room for the request header; larger images go in pieces.
        const size_t maximum = size_t(xcb_get_maximum_request_length(m_connection)) * 4;
        // The request length is counted in 4-byte units. For example, 262143 units give 1048572
        // bytes; 1024 are kept for the header, leaving 1047548 bytes for one whole property.
        m_largestWhole = maximum > 1024 ? maximum - 1024 : 0;
        // Pieces are at most 4 MiB and never larger than what fits whole. A value of zero, when
        // the server allows too little, turns pieces off in provide().
        m_piece = std::min<size_t>(m_largestWhole, size_t(4) << 20);
        xcb_flush(m_connection);
        // Started last, so the thread sees every field already set.
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        if (!m_connection)
            return;
        // m_stopping is set on the worker thread itself, so the loop ends after this command; join
        // then waits for run() to return.
        perform([this] { m_stopping = true; });
        m_thread.join();
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
        ::close(m_wake);
    }

    bool isConnected() const { return m_connection != nullptr; }
    // Atomic, so the GUI thread may read it while the worker thread changes it.
    bool ownsClipboard() const { return m_owned.load(); }

    // Runs the work on the clipboard's thread, in the order posted.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(std::move(work));
        }
        const uint64_t one = 1;
        // Adding one to the eventfd counter wakes the poll in run(); several posts before a wake
        // are read as one count.
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    // Runs the work on the clipboard's thread and waits for it.
    void perform(const std::function<void()> &work)
    {
        // The closure refers to locals, which outlive it because this call waits for set_value.
        // Called from the worker thread, the wait would never end, since only that thread runs the
        // queue.
        std::promise<void> done;
        post([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    bool offer(QFuture<QByteArray> png, std::function<void()> needed)
    {
        // Setting the selection owner has no reply and is ignored for a time older than the
        // selection's last change. So the code takes a server timestamp and then asks who the
        // owner is.
        const std::optional<xcb_timestamp_t> time = serverTime();
        if (!time)
            return false;
        xcb_set_selection_owner(m_connection, m_window, m_atoms.clipboard, *time);
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_atoms.clipboard), nullptr);
        const bool taken = reply && reply->owner == m_window;
        std::free(reply);
        // Piecewise transfers of earlier content are discarded whether or not the selection was
        // taken.
        m_transfers.clear();
        // On failure the old content goes too, so ownsClipboard reports false.
        if (!taken) {
            dropContent();
            return false;
        }
        // Kept as a future: encoding may still be running or not yet started, and m_needed starts
        // it on the first request.
        m_png = std::move(png);
        m_needed = std::move(needed);
        m_bytes.reset();
        m_ownedSince = *time;
        m_owned = true;
        return true;
    }

    void clear()
    {
        if (!m_owned)
            return;
        // Released with the time the selection was taken rather than the current time, so an
        // ownership that another client took later is left alone.
        xcb_set_selection_owner(m_connection, XCB_NONE, m_atoms.clipboard, m_ownedSince);
        xcb_flush(m_connection);
        dropContent();
    }

    // Converts SAVE_TARGETS on CLIPBOARD_MANAGER and then serves the manager until its
    // SelectionNotify arrives or timeoutMilliseconds pass. Does nothing when no image is owned or
    // no manager owns CLIPBOARD_MANAGER.
    void handOver(int timeoutMilliseconds)
    {
        if (!m_owned)
            return;
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_atoms.clipboardManager), nullptr);
        const bool managerRuns = reply && reply->owner != XCB_NONE;
        std::free(reply);
        if (!managerRuns)
            return;
        xcb_delete_property(m_connection, m_window, m_atoms.handOver);
        xcb_convert_selection(m_connection, m_window, m_atoms.clipboardManager, m_atoms.saveTargets, m_atoms.handOver,
                              m_ownedSince);
        xcb_flush(m_connection);
        // The manager now asks for the types and the bytes; they are served
        // until it says it is done.
        waitForEvent(
            [this](const xcb_generic_event_t *event) {
                // Unmatched events are handled during the wait, since the manager's own selection
                // requests must be answered before it reports done.
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
                return notify->requestor == m_window && notify->selection == m_atoms.clipboardManager;
            },
            std::chrono::milliseconds(timeoutMilliseconds), Unmatched::Handle);
    }

private:
    // Keep queues unmatched events in m_pending for run(); Handle answers them during the wait.
    enum class Unmatched { Keep, Handle };

    // Each pass runs commands, then events held back by earlier waits, then new events, then
    // flushes and sleeps until the connection or the eventfd has input. While transfers are
    // pending, the sleep is at most one second, so stalled ones are dropped near their deadline.
    void run()
    {
        while (!m_stopping) {
            runCommands();
            if (m_stopping)
                break;
            while (!m_pending.empty()) {
                Event event = std::move(m_pending.front());
                m_pending.pop_front();
                handle(event.get());
            }
            while (Event event{xcb_poll_for_event(m_connection)})
                handle(event.get());
            xcb_flush(m_connection);
            // A broken connection cannot serve the clipboard, so ownership is dropped, and from
            // then on only commands, including the stop, are run.
            if (xcb_connection_has_error(m_connection)) {
                m_owned = false;
                waitForCommandsOnly();
                continue;
            }
            dropStalledTransfers();
            pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wake, POLLIN, 0}};
            ::poll(fds, 2, m_transfers.empty() ? -1 : 1000);
        }
        // Runs commands posted while the last batch ran, so their perform() callers are not left
        // waiting.
        runCommands();
    }

    // After the connection broke only commands are answered.
    void waitForCommandsOnly()
    {
        pollfd fd{m_wake, POLLIN, 0};
        ::poll(&fd, 1, -1);
    }

    void runCommands()
    {
        uint64_t count = 0;
        // Reading resets the eventfd counter; when nothing was written, the read fails and the
        // queue is swapped anyway.
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
        std::deque<std::function<void()>> commands;
        {
            std::lock_guard lock(m_mutex);
            // Swapped out under the lock, so commands run unlocked and may post more.
            commands.swap(m_commands);
        }
        for (const std::function<void()> &command : commands)
            command();
    }

    // Waits for an event the predicate accepts; others are kept for later or
    // handled at once.
    Event waitForEvent(const std::function<bool(const xcb_generic_event_t *)> &wanted, Clock::duration patience,
                       Unmatched unmatched)
    {
        // The deadline bounds the whole wait, however many unrelated events arrive. An empty Event
        // means the time ran out or the connection broke.
        const Clock::time_point deadline = Clock::now() + patience;
        xcb_flush(m_connection);
        while (!xcb_connection_has_error(m_connection)) {
            while (Event event{xcb_poll_for_event(m_connection)}) {
                if (wanted(event.get()))
                    return event;
                if (unmatched == Unmatched::Keep)
                    m_pending.push_back(std::move(event));
                else
                    handle(event.get());
                xcb_flush(m_connection);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            // Polls one millisecond past the truncated rest, so the wait ends after the deadline
            // rather than just short of it.
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()) + 1);
        }
        return {};
    }

    // A timestamp from the server: owning a selection from "the current
    // time" would let requests made before it pass as ours.
    std::optional<xcb_timestamp_t> serverTime()
    {
        // Appending zero bytes leaves the property as it was, yet still produces a PropertyNotify
        // that carries the server's time. Other events are kept in m_pending, and the probe gives
        // up after two seconds.
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_atoms.timeProbe, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        Event event = waitForEvent(
            [this](const xcb_generic_event_t *candidate) {
                if ((candidate->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(candidate);
                return notify->window == m_window && notify->atom == m_atoms.timeProbe;
            },
            std::chrono::seconds(2), Unmatched::Keep);
        if (!event)
            return std::nullopt;
        return reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->time;
    }

    void dropContent()
    {
        m_owned = false;
        m_png = QFuture<QByteArray>();
        m_needed = nullptr;
        m_bytes.reset();
    }

    // Waits for the encoder on first use and caches the result in m_bytes for later requests.
    // Empty bytes count as no data, so the png target is then refused.
    const QByteArray *pngBytes()
    {
        if (!m_bytes) {
            if (!m_png.isValid())
                return nullptr;
            // Encoded on another thread, started now if it was waiting for
            // the pin: this request waits, the pin and everything else go on.
            if (const std::function<void()> needed = std::exchange(m_needed, nullptr))
                needed();
            m_png.waitForFinished();
            // A future with no result gives empty bytes, which are cached like a real result.
            m_bytes = m_png.isValid() && m_png.resultCount() > 0 ? m_png.result() : QByteArray();
        }
        return m_bytes->isEmpty() ? nullptr : &*m_bytes;
    }

    void handle(const xcb_generic_event_t *event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(reinterpret_cast<const xcb_selection_request_event_t *>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
            // Only a clear at or after the ownership time counts; an older one belongs to an
            // earlier ownership.
            if (clear->selection == m_atoms.clipboard && clear->time >= m_ownedSince)
                dropContent();
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            continueTransfer(reinterpret_cast<const xcb_property_notify_event_t *>(event));
            break;
        default:
            // Errors (a requestor window that went away) end in a transfer
            // that stalls and is dropped.
            break;
        }
    }

    enum class Pieces { Allowed, NotAllowed };

    // Writes the target's data to the requestor's property; false when the
    // target is not offered.
    bool provide(xcb_atom_t target, xcb_window_t requestor, xcb_atom_t property, Pieces pieces)
    {
        if (target == m_atoms.targets) {
            // MULTIPLE is listed here but answered in answer().
            const xcb_atom_t offered[] = {m_atoms.targets, m_atoms.timestamp, m_atoms.multiple, m_atoms.png};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(std::size(offered)), offered);
            return true;
        }
        if (target == m_atoms.timestamp) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                                &m_ownedSince);
            return true;
        }
        if (target != m_atoms.png)
            return false;
        const QByteArray *bytes = pngBytes();
        if (!bytes)
            return false;
        const size_t size = size_t(bytes->size());
        if (size <= m_largestWhole) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_atoms.png, 8,
                                uint32_t(size), bytes->constData());
            return true;
        }
        if (pieces == Pieces::NotAllowed || m_piece == 0)
            return false;
        // Announced with its size; each piece follows once the requestor has
        // deleted the property, an empty piece ends it.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Event masks are per client, so this selects property events on the requestor's window
        // for this connection alone; they show when it deletes the property.
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &events);
        // Sizes above 32 bits are capped in the announcement.
        const uint32_t announced = uint32_t(std::min<size_t>(size, UINT32_MAX));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_atoms.incr, 32, 1, &announced);
        // sent starts at 0; the first piece goes out when the requestor deletes the INCR property.
        m_transfers.push_back({requestor, property, *bytes, 0, Clock::now() + transferPatience});
        return true;
    }

    // A SelectionNotify is always sent; property None tells the requestor the conversion was
    // refused.
    void answer(const xcb_selection_request_event_t *request)
    {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = XCB_NONE;
        // Requests timed before the ownership began are refused; CurrentTime is accepted.
        const bool current = request->time == XCB_CURRENT_TIME || request->time >= m_ownedSince;
        if (m_owned && current && request->selection == m_atoms.clipboard) {
            // Old clients leave the property out and mean the target's name.
            const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
            if (request->target == m_atoms.multiple) {
                // MULTIPLE needs a property holding its pairs; without one it is refused.
                if (request->property != XCB_NONE && provideMultiple(request->requestor, request->property))
                    notify.property = request->property;
            } else if (provide(request->target, request->requestor, property, Pieces::Allowed)) {
                notify.property = property;
            }
        }
        xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(m_connection);
    }

    // MULTIPLE: a list of (target, property) pairs on the requestor's window;
    // each pair whose target is not offered gets None back.
    bool provideMultiple(xcb_window_t requestor, xcb_atom_t property)
    {
        // Reads at most 1024 32-bit values, that is 512 pairs.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        if (!reply || reply->format != 32) {
            std::free(reply);
            return false;
        }
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // An odd trailing atom is skipped by the loop below.
        std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply) / 4);
        const xcb_atom_t type = reply->type;
        std::free(reply);
        bool refused = false;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            // Pieces are not allowed inside MULTIPLE, so an image too large for one request is
            // refused there.
            if (pairs[i + 1] == XCB_NONE || !provide(pairs[i], requestor, pairs[i + 1], Pieces::NotAllowed)) {
                pairs[i + 1] = XCB_NONE;
                refused = true;
            }
        }
        // The list goes back only when a pair was refused, with ATOM_PAIR used when the property
        // had no type.
        if (refused)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property,
                                type == XCB_NONE ? m_atoms.atomPair : type, 32, uint32_t(pairs.size()), pairs.data());
        return true;
    }

    // One INCR transfer in progress: its window and property, the bytes, how many have gone out,
    // and when it is dropped unless the requestor takes the next piece.
    struct Transfer
    {
        xcb_window_t requestor;
        xcb_atom_t property;
        QByteArray bytes;
        size_t sent;
        Clock::time_point deadline;
    };

    void continueTransfer(const xcb_property_notify_event_t *event)
    {
        // Only a delete shows that the requestor has read the last piece.
        if (event->state != XCB_PROPERTY_DELETE)
            return;
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != event->window || it->property != event->atom)
                continue;
            // Once every byte has gone out, size is 0 and the empty closing piece is written. For
            // example, 10 MiB in 4 MiB pieces goes out as 4, 4, 2 and then 0.
            const size_t size = std::min(m_piece, size_t(it->bytes.size()) - it->sent);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, it->requestor, it->property, m_atoms.png, 8,
                                uint32_t(size), it->bytes.constData() + it->sent);
            it->sent += size;
            it->deadline = Clock::now() + transferPatience;
            // The empty piece that ends the transfer has now been written.
            if (size == 0) {
                const xcb_window_t requestor = it->requestor;
                m_transfers.erase(it);
                const bool more = std::any_of(m_transfers.begin(), m_transfers.end(),
                                              [requestor](const Transfer &t) { return t.requestor == requestor; });
                // Property events from that window stop only when no other transfer to it remains.
                if (!more) {
                    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                    xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
                }
            }
            xcb_flush(m_connection);
            return;
        }
    }

    // Called once per loop pass; a stalled transfer is discarded without telling the requestor.
    void dropStalledTransfers()
    {
        const Clock::time_point now = Clock::now();
        m_transfers.erase(std::remove_if(m_transfers.begin(), m_transfers.end(),
                                         [now](const Transfer &transfer) { return transfer.deadline < now; }),
                          m_transfers.end());
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    Atoms m_atoms;
    // The largest image written in one request; bigger ones need INCR.
    size_t m_largestWhole = 0;
    size_t m_piece = 0;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_commands;
    std::deque<Event> m_pending;
    std::vector<Transfer> m_transfers;
    QFuture<QByteArray> m_png;
    std::function<void()> m_needed;
    // Unset until the first image request, then the encoded bytes, possibly empty.
    std::optional<QByteArray> m_bytes;
    // The time the selection was taken; request and clear times are compared with it.
    xcb_timestamp_t m_ownedSince = XCB_CURRENT_TIME;
    std::atomic<bool> m_owned{false};
    // Read and written only on the worker thread.
    bool m_stopping = false;
};

namespace {
// Set once the shared owner has connected; existingInstance reads it without creating one.
std::atomic<X11ClipboardOwner *> made{nullptr};
}

// Only under the xcb platform. A failed connection is remembered, and null is returned for the
// rest of the run.
X11ClipboardOwner *X11ClipboardOwner::instance()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // Made on first use and kept for the life of the program, so that a
    // clipboard manager can still be handed the image while quitting.
    static X11ClipboardOwner *const shared = [] {
        auto *owner = new X11ClipboardOwner(qgetenv("DISPLAY"));
        if (!owner->isConnected()) {
            delete owner;
            return static_cast<X11ClipboardOwner *>(nullptr);
        }
        made = owner;
        return owner;
    }();
    return shared;
}

X11ClipboardOwner *X11ClipboardOwner::existingInstance()
{
    return made.load();
}

// The Worker connects and starts its thread in its constructor.
X11ClipboardOwner::X11ClipboardOwner(const QByteArray &displayName) : m_worker(std::make_unique<Worker>(displayName))
{}

X11ClipboardOwner::~X11ClipboardOwner() = default;

bool X11ClipboardOwner::isConnected() const
{
    return m_worker->isConnected();
}

// Returns at once; the offer happens on the worker thread. A failure there reaches failed through
// a queued call on qApp, so it runs on the GUI thread. Without a connection, failed runs right
// away.
void X11ClipboardOwner::offerPng(QFuture<QByteArray> png, std::function<void()> failed, std::function<void()> needed)
{
    if (!isConnected()) {
        if (failed)
            failed();
        return;
    }
    m_worker->post([this, png = std::move(png), failed = std::move(failed), needed = std::move(needed)]() mutable {
        if (!m_worker->offer(std::move(png), std::move(needed)) && failed)
            QMetaObject::invokeMethod(qApp, std::move(failed), Qt::QueuedConnection);
    });
}

bool X11ClipboardOwner::ownsClipboard() const
{
    return isConnected() && m_worker->ownsClipboard();
}

void X11ClipboardOwner::clear()
{
    // Waits, so the clipboard has been released when clear() returns.
    if (isConnected())
        m_worker->perform([this] { m_worker->clear(); });
}

void X11ClipboardOwner::handOverToClipboardManager(int timeoutMilliseconds)
{
    // Blocks the caller for up to the timeout while the worker serves the manager.
    if (isConnected())
        m_worker->perform([this, timeoutMilliseconds] { m_worker->handOver(timeoutMilliseconds); });
}
