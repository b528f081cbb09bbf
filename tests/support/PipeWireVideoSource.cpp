/*
 * Runs a private PipeWire daemon with WirePlumber for tests, and publishes a still picture on it
 * as a PipeWire video source node. PipeWireDaemon starts both programs in a runtime folder of its
 * own and hands out raw socket connections to the daemon. PipeWireVideoSource takes one such
 * connection, creates a driver output stream on its own thread loop and offers a single raw video
 * format in the chosen layout. On the loop thread, Callbacks record the node id on state changes,
 * set the buffer shape once a format is fixed, and copy the picture into a shared buffer each time
 * a 100 ms timer triggers processing while frames are pending. The picture is guarded by the mutex
 * against setPicture on the test thread; the node id and the counters are atomics.
 */
#include "PipeWireVideoSource.h"

#include "support/XSession.h"

#include <QFile>
#include <QMutexLocker>
#include <cstring>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ScreenCastFrames::PixelLayout;

PipeWireDaemon::PipeWireDaemon(QString busAddress) : m_busAddress(std::move(busAddress))
{}

PipeWireDaemon::~PipeWireDaemon()
{
    stop();
}

QString PipeWireDaemon::socketPath() const
{
    return m_runtime.path() + QStringLiteral("/pipewire-0");
}

bool PipeWireDaemon::start(QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_RUNTIME_DIR, HOME and the config and state folders into the temporary folder
    // keeps the daemon's socket and state away from any PipeWire of the user's own.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_runtime.path() + QStringLiteral("/state"));
    // An inherited PIPEWIRE_REMOTE would point the programs at another daemon, so it is dropped.
    env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    const auto launch = [&](const QString &program) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(m_runtime.path() + u'/' + program + QStringLiteral(".log"));
        process->setStandardErrorFile(m_runtime.path() + u'/' + program + QStringLiteral(".log"));
        process->start(program, {});
        process->waitForStarted(5000);
        return process;
    };
    m_pipewire = launch(QStringLiteral("pipewire"));
    // The socket file shows that pipewire is listening. WirePlumber starts only after that, so it
    // has a daemon to join.
    if (!XSession::waitFor([&] { return QFile::exists(socketPath()); }, 10000, 50)) {
        if (error)
            *error = QStringLiteral("pipewire did not come up");
        return false;
    }
    m_wireplumber = launch(QStringLiteral("wireplumber"));
    return true;
}

void PipeWireDaemon::stop()
{
    // WirePlumber stops before the daemon it is linked to. Each process gets 5 s to end on SIGTERM
    // before it is killed.
    for (auto *process : {m_wireplumber.get(), m_pipewire.get()}) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    m_wireplumber.reset();
    m_pipewire.reset();
}

int PipeWireDaemon::connect() const
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // The address was zero-filled, so a path shorter than sun_path keeps its terminating NUL; a
    // path that would fill it is refused.
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

spa_video_format formatOf(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::BGRx:
        return SPA_VIDEO_FORMAT_BGRx;
    case PixelLayout::RGBx:
        return SPA_VIDEO_FORMAT_RGBx;
    case PixelLayout::BGRA:
        return SPA_VIDEO_FORMAT_BGRA;
    case PixelLayout::RGBA:
        return SPA_VIDEO_FORMAT_RGBA;
    }
    // Reached only for a value outside the enumerators.
    return SPA_VIDEO_FORMAT_BGRx;
}

} // namespace

struct PipeWireVideoSource::Callbacks
{
    // Bytes per row: four per pixel plus the padding, e.g. 640 pixels with 16 padding bytes give
    // 2576.
    static int stride(const PipeWireVideoSource &source) { return source.m_picture.width() * 4 + source.m_padding; }

    static void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *source = static_cast<PipeWireVideoSource *>(data);
        // The node id is known once the stream is paused or streaming; start() polls for it from
        // the test thread.
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            source->m_node = pw_stream_get_node_id(source->m_stream);
        // A new reader gets the picture as it stands.
        if (state == PW_STREAM_STATE_STREAMING)
            source->m_pending = framesPerChange;
    }

    static void paramChanged(void *data, uint32_t id, const spa_pod *param)
    {
        auto *source = static_cast<PipeWireVideoSource *>(data);
        // Only a fixed format, not a cleared one, leads to buffer parameters.
        if (id != SPA_PARAM_Format || !param)
            return;
        QMutexLocker lock(&source->m_mutex);
        uint8_t bytes[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
        const int rowBytes = stride(*source);
        // Asks for 4 buffers (2 to 8 allowed), each one block of stride times height bytes, in
        // memfd or plain memory.
        const spa_pod *buffers = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(rowBytes * source->m_picture.height()), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(rowBytes),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        pw_stream_update_params(source->m_stream, &buffers, 1);
    }

    static void process(void *data)
    {
        auto *source = static_cast<PipeWireVideoSource *>(data);
        pw_buffer *buffer = pw_stream_dequeue_buffer(source->m_stream);
        if (!buffer)
            return;
        spa_data &plane = buffer->buffer->datas[0];
        QMutexLocker lock(&source->m_mutex);
        const int rowBytes = stride(*source);
        const QImage &picture = source->m_picture;
        // A buffer that is unmapped or too small goes back untouched, and neither counter moves,
        // so the timer keeps triggering until a buffer fits.
        if (plane.data && plane.maxsize >= uint32_t(rowBytes * picture.height())) {
            auto *out = static_cast<uchar *>(plane.data);
            // Format_RGB32 pixels are read as QRgb. The layout decides only whether red or blue
            // comes first; the fourth byte is always 0x11, for every layout, including the ones
            // with alpha.
            const bool redFirst = source->m_layout == PixelLayout::RGBx || source->m_layout == PixelLayout::RGBA;
            for (int y = 0; y < picture.height(); ++y) {
                uchar *row = out + qsizetype(rowBytes) * y;
                const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    row[x * 4 + 0] = uchar(redFirst ? qRed(in[x]) : qBlue(in[x]));
                    row[x * 4 + 1] = uchar(qGreen(in[x]));
                    row[x * 4 + 2] = uchar(redFirst ? qBlue(in[x]) : qRed(in[x]));
                    row[x * 4 + 3] = 0x11;
                }
                // Each row's padding is filled with a fixed byte, not with picture data.
                std::memset(row + picture.width() * 4, 0x77, source->m_padding);
            }
            plane.chunk->offset = 0;
            plane.chunk->size = uint32_t(rowBytes * picture.height());
            plane.chunk->stride = rowBytes;
            ++source->m_frames;
            // Once three frames have gone out, m_pending drops to zero and timeout() stops
            // triggering.
            --source->m_pending;
        }
        pw_stream_queue_buffer(source->m_stream, buffer);
    }

    static void timeout(void *data, uint64_t)
    {
        // Frames go out only while the picture changes, as a desktop sends
        // them on damage: a few after each change.
        auto *source = static_cast<PipeWireVideoSource *>(data);
        // The stream is a driver, so nothing is processed unless this trigger asks for it.
        if (source->m_pending > 0)
            pw_stream_trigger_process(source->m_stream);
    }

    static const pw_stream_events &events()
    {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = stateChanged;
            e.param_changed = paramChanged;
            // The timer callback is not here; start() adds it to the loop separately.
            e.process = process;
            return e;
        }();
        return events;
    }
};

PipeWireVideoSource::PipeWireVideoSource(const PipeWireDaemon &daemon, QImage picture, PixelLayout layout,
                                         int paddingBytes)
    : m_daemon(daemon)
    , m_picture(std::move(picture).convertToFormat(QImage::Format_RGB32))
    , m_layout(layout)
    , m_padding(paddingBytes)
{}

PipeWireVideoSource::~PipeWireVideoSource()
{
    // Without a loop, start() never ran and nothing was created. The loop is stopped first so that
    // no callback runs while the stream, core and context are torn down.
    if (!m_loop)
        return;
    pw_thread_loop_stop(m_loop);
    if (m_stream)
        pw_stream_destroy(m_stream);
    if (m_core)
        pw_core_disconnect(m_core);
    if (m_context)
        pw_context_destroy(m_context);
    pw_thread_loop_destroy(m_loop);
}

void PipeWireVideoSource::setPicture(const QImage &picture)
{
    QMutexLocker lock(&m_mutex);
    // The size is fixed with the format; only the pixels change.
    if (picture.size() == m_picture.size()) {
        m_picture = picture.convertToFormat(QImage::Format_RGB32);
        m_pending = framesPerChange;
    }
}

bool PipeWireVideoSource::start(QString *error)
{
    pw_init(nullptr, nullptr);
    m_loop = pw_thread_loop_new("test-video-source", nullptr);
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    pw_thread_loop_start(m_loop);
    // The loop thread is already running, so the lock keeps its callbacks out until the stream,
    // listener and timer are all set up.
    pw_thread_loop_lock(m_loop);
    const int fd = m_daemon.connect();
    // When the core cannot be created from a valid descriptor, the descriptor is not closed here.
    m_core = fd >= 0 ? pw_context_connect_fd(m_context, fd, nullptr, 0) : nullptr;
    if (!m_core) {
        pw_thread_loop_unlock(m_loop);
        if (error)
            *error = QStringLiteral("cannot connect to pipewire");
        return false;
    }
    m_stream = pw_stream_new(m_core, "tacklet-test-screen",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                               PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    m_listener = std::make_unique<spa_hook>();
    *m_listener = {};
    pw_stream_add_listener(m_stream, m_listener.get(), &Callbacks::events(), this);
    uint8_t bytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
    spa_rectangle size{uint32_t(m_picture.width()), uint32_t(m_picture.height())};
    // A framerate of 0/1 offers a variable rate, since frames go out only on change.
    spa_fraction rate{0, 1};
    const spa_pod *format = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(formatOf(m_layout)), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
    // DRIVER makes this stream pace itself through trigger_process; MAP_BUFFERS maps buffer memory
    // so that plane.data can be written.
    pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    // At most a frame every 100 ms.
    m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &Callbacks::timeout, this);
    timespec first{0, 100'000'000};
    timespec interval{0, 100'000'000};
    pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &first, &interval, false);
    pw_thread_loop_unlock(m_loop);
    // Waits up to 10 s for stateChanged to set a node id.
    if (!XSession::waitFor([&] { return m_node != 0; }, 10000, 20)) {
        if (error)
            *error = QStringLiteral("the video source did not appear");
        return false;
    }
    return true;
}
