/*
 * Reads screen-cast frames from PipeWire, whose library is loaded at run time so that the program
 * also runs without it. start takes a descriptor and a list of nodes, and opens one stream per
 * node on a thread loop of PipeWire's own. PipeWire's callbacks run on that thread under the loop
 * lock: they record each stream's format and size and hold its newest readable buffer. The
 * caller's thread takes the same lock in state and latestFrames to read those buffers. The changed
 * callback runs on PipeWire's thread, after the first frame of a stream and once on failure. The
 * destructor stops the thread before freeing anything the callbacks use.
 */
#include "PipeWireFrameReader.h"

#include "platform/ScreenCastFrames.h"

#include <QLibrary>
#include <QMutex>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

namespace {

// The few functions of libpipewire used here; the rest of its interface is
// header-only.
struct PipeWire
{
    // Each pointer takes the exact type of the PipeWire function of the same name, so calls
    // through it are type-checked against the headers.
    decltype(&pw_init) init = nullptr;
    decltype(&pw_thread_loop_new) threadLoopNew = nullptr;
    decltype(&pw_thread_loop_get_loop) threadLoopGetLoop = nullptr;
    decltype(&pw_thread_loop_start) threadLoopStart = nullptr;
    decltype(&pw_thread_loop_stop) threadLoopStop = nullptr;
    decltype(&pw_thread_loop_destroy) threadLoopDestroy = nullptr;
    decltype(&pw_thread_loop_lock) threadLoopLock = nullptr;
    decltype(&pw_thread_loop_unlock) threadLoopUnlock = nullptr;
    decltype(&pw_context_new) contextNew = nullptr;
    decltype(&pw_context_destroy) contextDestroy = nullptr;
    decltype(&pw_context_connect_fd) contextConnectFd = nullptr;
    decltype(&pw_core_disconnect) coreDisconnect = nullptr;
    decltype(&pw_properties_new) propertiesNew = nullptr;
    decltype(&pw_stream_new) streamNew = nullptr;
    decltype(&pw_stream_add_listener) streamAddListener = nullptr;
    decltype(&pw_stream_connect) streamConnect = nullptr;
    decltype(&pw_stream_destroy) streamDestroy = nullptr;
    decltype(&pw_stream_dequeue_buffer) streamDequeueBuffer = nullptr;
    decltype(&pw_stream_queue_buffer) streamQueueBuffer = nullptr;
    decltype(&pw_stream_update_params) streamUpdateParams = nullptr;

    // True only when every symbol resolved and pw_init ran; the other fields must not be called
    // otherwise.
    bool loaded = false;
};

template <typename Function> bool resolve(QLibrary &library, const char *name, Function &function)
{
    // The resolved address is cast to the declared pointer type of the matching function.
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

const PipeWire &pipeWire()
{
    // Built once on first use; a static local's initialisation runs only once even when several
    // threads get here.
    static const PipeWire loaded = [] {
        PipeWire functions;
        // The name and version 0 make QLibrary look for the libpipewire-0.3 library with major
        // version 0.
        QLibrary library(QStringLiteral("pipewire-0.3"), 0);
        if (!library.load())
            return functions;
        // The && chain stops at the first missing symbol, which leaves loaded false.
        functions.loaded = resolve(library, "pw_init", functions.init) &&
                           resolve(library, "pw_thread_loop_new", functions.threadLoopNew) &&
                           resolve(library, "pw_thread_loop_get_loop", functions.threadLoopGetLoop) &&
                           resolve(library, "pw_thread_loop_start", functions.threadLoopStart) &&
                           resolve(library, "pw_thread_loop_stop", functions.threadLoopStop) &&
                           resolve(library, "pw_thread_loop_destroy", functions.threadLoopDestroy) &&
                           resolve(library, "pw_thread_loop_lock", functions.threadLoopLock) &&
                           resolve(library, "pw_thread_loop_unlock", functions.threadLoopUnlock) &&
                           resolve(library, "pw_context_new", functions.contextNew) &&
                           resolve(library, "pw_context_destroy", functions.contextDestroy) &&
                           resolve(library, "pw_context_connect_fd", functions.contextConnectFd) &&
                           resolve(library, "pw_core_disconnect", functions.coreDisconnect) &&
                           resolve(library, "pw_properties_new", functions.propertiesNew) &&
                           resolve(library, "pw_stream_new", functions.streamNew) &&
                           resolve(library, "pw_stream_add_listener", functions.streamAddListener) &&
                           resolve(library, "pw_stream_connect", functions.streamConnect) &&
                           resolve(library, "pw_stream_destroy", functions.streamDestroy) &&
                           resolve(library, "pw_stream_dequeue_buffer", functions.streamDequeueBuffer) &&
                           resolve(library, "pw_stream_queue_buffer", functions.streamQueueBuffer) &&
                           resolve(library, "pw_stream_update_params", functions.streamUpdateParams);
        if (functions.loaded)
            functions.init(nullptr, nullptr);
        // Kept loaded for the life of the program.
        return functions;
    }();
    return loaded;
}

// Only the four 8-bit RGB layouts that start asks for map to a layout; any other format gives
// nullopt.
std::optional<ScreenCastFrames::PixelLayout> layoutOf(uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return ScreenCastFrames::PixelLayout::BGRx;
    case SPA_VIDEO_FORMAT_RGBx:
        return ScreenCastFrames::PixelLayout::RGBx;
    case SPA_VIDEO_FORMAT_BGRA:
        return ScreenCastFrames::PixelLayout::BGRA;
    case SPA_VIDEO_FORMAT_RGBA:
        return ScreenCastFrames::PixelLayout::RGBA;
    default:
        return std::nullopt;
    }
}

// Whether a buffer holds a whole frame this reader can read.
bool readable(const pw_buffer *buffer)
{
    // Requires a first data plane with mapped memory and a chunk, of a memory type this reader can
    // read directly, holding bytes and not flagged corrupted.
    const spa_buffer *frame = buffer ? buffer->buffer : nullptr;
    if (!frame || frame->n_datas < 1 || !frame->datas[0].data || !frame->datas[0].chunk)
        return false;
    const spa_data &data = frame->datas[0];
    if (data.type != SPA_DATA_MemFd && data.type != SPA_DATA_MemPtr)
        return false;
    return data.chunk->size > 0 && !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
}

} // namespace

struct PipeWireFrameReader::Stream
{
    // Back pointer through which the stream callbacks reach the reader.
    PipeWireFrameReader *reader = nullptr;
    pw_stream *stream = nullptr;
    // PipeWire keeps a pointer to this hook, which is why each Stream lives on the heap.
    spa_hook listener{};
    // Set on PipeWire's thread, read under its lock.
    std::optional<ScreenCastFrames::PixelLayout> layout;
    QSize size;
    // The dequeued buffer held for latestFrames. It goes back to PipeWire only when a newer one
    // replaces it, or when the stream is destroyed.
    pw_buffer *latest = nullptr;
};

// PipeWire's callbacks, all on its thread with its lock held.
struct PipeWireFrameReaderEvents
{
    static void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *stream = static_cast<PipeWireFrameReader::Stream *>(data);
        // An error, or a stream that dropped back to unconnected, fails the whole reader.
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            stream->reader->fail();
    }

    static void paramChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *stream = static_cast<PipeWireFrameReader::Stream *>(data);
        // Only the negotiated format matters here; other params and a cleared format are ignored.
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw info{};
        // A format that cannot be parsed, or that has no pixel layout here, fails the reader
        // rather than leaving the stream without a layout.
        if (spa_format_video_raw_parse(param, &info) < 0 || !layoutOf(info.format)) {
            stream->reader->fail();
            return;
        }
        stream->layout = layoutOf(info.format);
        stream->size = QSize(int(info.size.width), int(info.size.height));
        // Shared memory only: a buffer this reader maps and reads as it is.
        uint8_t bytes[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        const spa_pod *buffers = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        // Tells the producer which buffer memory types this stream accepts, once the format is
        // fixed.
        pipeWire().streamUpdateParams(stream->stream, &buffers, 1);
    }

    static void removeBuffer(void *data, pw_buffer *buffer)
    {
        auto *stream = static_cast<PipeWireFrameReader::Stream *>(data);
        // Forgets a held buffer that PipeWire takes away, so latestFrames never reads memory that
        // was freed.
        if (stream->latest == buffer)
            stream->latest = nullptr;
    }

    static void process(void *data)
    {
        auto *stream = static_cast<PipeWireFrameReader::Stream *>(data);
        const PipeWire &pw = pipeWire();
        // Keeps the newest readable frame and gives every other back.
        pw_buffer *newest = nullptr;
        // Drains every queued buffer and keeps the last readable one. Unreadable buffers go
        // straight back, so the producer can refill them.
        while (pw_buffer *buffer = pw.streamDequeueBuffer(stream->stream)) {
            if (!readable(buffer)) {
                pw.streamQueueBuffer(stream->stream, buffer);
                continue;
            }
            if (newest)
                pw.streamQueueBuffer(stream->stream, newest);
            newest = buffer;
        }
        if (!newest)
            return;
        // Notifies only on a stream's first frame. Later frames just replace the held buffer, and
        // the caller pulls them with latestFrames.
        const bool first = !stream->latest;
        if (stream->latest)
            pw.streamQueueBuffer(stream->stream, stream->latest);
        stream->latest = newest;
        if (first)
            stream->reader->notify();
    }

    static void coreError(void *data, uint32_t id, int, int, const char *)
    {
        // Only errors about the core itself fail the reader; errors about other objects are
        // ignored. Here data is the reader, not a Stream.
        if (id == PW_ID_CORE)
            static_cast<PipeWireFrameReader *>(data)->fail();
    }

    static const pw_stream_events &streamEvents()
    {
        // One shared, constant table of callbacks for every stream; each stream passes its own
        // Stream as the data pointer.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = stateChanged;
            e.param_changed = paramChanged;
            e.remove_buffer = removeBuffer;
            e.process = process;
            return e;
        }();
        return events;
    }

    static const pw_core_events &coreEvents()
    {
        static const pw_core_events events = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = coreError;
            return e;
        }();
        return events;
    }
};

PipeWireFrameReader::PipeWireFrameReader() = default;

bool PipeWireFrameReader::isAvailable()
{
    return pipeWire().loaded;
}

// Takes ownership of fd: it is closed on each early failure here, or handed to the core. start
// runs only once: without PipeWire, with no nodes, or when already started, it fails at once.
bool PipeWireFrameReader::start(int fd, const QList<quint32> &nodes, std::function<void()> changed)
{
    const PipeWire &pw = pipeWire();
    if (!pw.loaded || m_loop || nodes.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        m_failed = true;
        return false;
    }
    m_changed = std::move(changed);
    m_loop = pw.threadLoopNew("tacklet-screencast", nullptr);
    // The context runs on the thread loop, so all its callbacks come from PipeWire's thread.
    if (m_loop)
        m_context = pw.contextNew(pw.threadLoopGetLoop(m_loop), nullptr, 0);
    if (!m_loop || !m_context || pw.threadLoopStart(m_loop) < 0) {
        ::close(fd);
        m_failed = true;
        return false;
    }
    // Held while the core and streams are set up, so no callback runs on a half-built stream.
    pw.threadLoopLock(m_loop);
    // The core takes the descriptor over, also when it fails.
    m_core = pw.contextConnectFd(m_context, fd, nullptr, 0);
    bool connected = m_core != nullptr;
    if (connected) {
        m_coreListener = std::make_unique<spa_hook>();
        *m_coreListener = {};
        pw_core_add_listener(m_core, m_coreListener.get(), &PipeWireFrameReaderEvents::coreEvents(), this);
    }
    // The size is offered as a range from 1×1 to 16384×16384, with 1920×1080 preferred.
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle smallest{1, 1};
    spa_rectangle largest{16384, 16384};
    for (quint32 node : nodes) {
        if (!connected)
            break;
        // Each Stream is heap-allocated, so its address and its hook stay fixed while m_streams
        // grows.
        auto stream = std::make_unique<Stream>();
        stream->reader = this;
        stream->stream = pw.streamNew(m_core, "tacklet-screencast",
                                      pw.propertiesNew(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                       PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream->stream) {
            connected = false;
            break;
        }
        pw.streamAddListener(stream->stream, &stream->listener, &PipeWireFrameReaderEvents::streamEvents(),
                             stream.get());
        // The four RGB layouts with eight bits a channel, without modifiers:
        // the producer then hands over shared memory rather than GPU buffers.
        uint8_t bytes[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        const spa_pod *format = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &smallest, &largest)));
        // MAP_BUFFERS has PipeWire map memfd buffers, so that data.data is a readable pointer when
        // process sees them.
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
        if (pw.streamConnect(stream->stream, PW_DIRECTION_INPUT, node, flags, &format, 1) < 0)
            connected = false;
        // Kept even when connecting failed, so the destructor still destroys the stream.
        m_streams.push_back(std::move(stream));
    }
    pw.threadLoopUnlock(m_loop);
    if (!connected)
        m_failed = true;
    return connected;
}

void PipeWireFrameReader::fail()
{
    // exchange makes sure only the first failure calls the changed callback, whichever thread gets
    // there first.
    if (!m_failed.exchange(true))
        notify();
}

void PipeWireFrameReader::notify()
{
    if (m_changed)
        m_changed();
}

// Ready only when every stream holds a frame; failure takes precedence, and before start the state
// is Waiting.
ScreenCastFrameReader::State PipeWireFrameReader::state() const
{
    if (m_failed)
        return State::Failed;
    if (!m_loop)
        return State::Waiting;
    const PipeWire &pw = pipeWire();
    pw.threadLoopLock(m_loop);
    bool ready = !m_streams.empty();
    for (const auto &stream : m_streams)
        ready = ready && stream->latest;
    pw.threadLoopUnlock(m_loop);
    return ready ? State::Ready : State::Waiting;
}

std::optional<QList<QImage>> PipeWireFrameReader::latestFrames()
{
    if (m_failed || !m_loop)
        return std::nullopt;
    const PipeWire &pw = pipeWire();
    QList<QImage> frames;
    pw.threadLoopLock(m_loop);
    for (const auto &stream : m_streams) {
        // A stream without a frame or a layout stops the loop; the size check below then returns
        // nullopt.
        if (!stream->latest || !stream->layout)
            break;
        const spa_data &data = stream->latest->buffer->datas[0];
        // Keeps the offset inside the mapped block; qMax guards against a zero maxsize, so an
        // offset of 10 with maxsize 0 becomes 10 % 1 = 0.
        const qsizetype offset = qsizetype(data.chunk->offset) % qMax<qsizetype>(1, data.maxsize);
        // The byte count is capped at what remains after the offset, so toImage is never told of
        // bytes beyond the mapping.
        const qsizetype available = qMin<qsizetype>(data.chunk->size, qsizetype(data.maxsize) - offset);
        // A chunk that gives no stride is read as tightly packed rows: the width times
        // bytesPerPixel.
        const qsizetype stride = data.chunk->stride > 0
                                     ? data.chunk->stride
                                     : qsizetype(stream->size.width()) * ScreenCastFrames::bytesPerPixel;
        // Called with the lock held, so PipeWire cannot requeue or remove the buffer while it is
        // read.
        frames.append(ScreenCastFrames::toImage(static_cast<const uchar *>(data.data) + offset, available, stream->size,
                                                stride, *stream->layout));
    }
    pw.threadLoopUnlock(m_loop);
    // All frames or none: a missing stream frame makes the whole result nullopt.
    if (frames.size() != qsizetype(m_streams.size()))
        return std::nullopt;
    for (const QImage &frame : frames) {
        // A frame that toImage could not build also makes the whole result nullopt.
        if (frame.isNull())
            return std::nullopt;
    }
    return frames;
}

PipeWireFrameReader::~PipeWireFrameReader()
{
    // A reader whose start never created a loop owns nothing PipeWire-side.
    if (!m_loop)
        return;
    const PipeWire &pw = pipeWire();
    pw.threadLoopStop(m_loop);
    // With the thread stopped, nothing runs the callbacks any more.
    for (auto &stream : m_streams) {
        if (stream->stream)
            pw.streamDestroy(stream->stream);
    }
    // The Streams and their hooks are freed only after their PipeWire streams are destroyed.
    // Teardown goes streams, core, context, then loop, each before what it was built on.
    m_streams.clear();
    if (m_core)
        pw.coreDisconnect(m_core);
    if (m_context)
        pw.contextDestroy(m_context);
    pw.threadLoopDestroy(m_loop);
}
