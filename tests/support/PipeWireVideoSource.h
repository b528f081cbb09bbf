#pragma once

#include "platform/ScreenCastFrames.h"

#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;
struct spa_hook;
struct spa_source;

// A PipeWire daemon of the test's own, with WirePlumber to link streams, in a
// private runtime folder on the given session bus.
class PipeWireDaemon
{
public:
    explicit PipeWireDaemon(QString busAddress);
    ~PipeWireDaemon();

    bool start(QString *error = nullptr);
    void stop();
    // A new connection to the daemon, as a portal's OpenPipeWireRemote hands
    // over; -1 when it cannot connect.
    int connect() const;
    QString socketPath() const;

private:
    QString m_busAddress;
    QTemporaryDir m_runtime;
    std::unique_ptr<QProcess> m_pipewire;
    std::unique_ptr<QProcess> m_wireplumber;
};

// A screen-cast stream as a desktop offers one: a PipeWire video source that
// shows a picture in one pixel layout, its rows padded to a wider stride, in
// shared memory.
class PipeWireVideoSource
{
public:
    PipeWireVideoSource(const PipeWireDaemon &daemon, QImage picture, ScreenCastFrames::PixelLayout layout,
                        int paddingBytes = 0);
    ~PipeWireVideoSource();

    // Connects and waits for the node; false when it does not appear.
    bool start(QString *error = nullptr);
    quint32 nodeId() const { return m_node; }
    // The picture of the frames from now on.
    void setPicture(const QImage &picture);
    // Frames handed over so far; a few after the start and after each
    // change of the picture, none in between.
    int framesSent() const { return m_frames; }

    struct Callbacks;

private:
    const PipeWireDaemon &m_daemon;
    mutable QMutex m_mutex;
    QImage m_picture;
    ScreenCastFrames::PixelLayout m_layout;
    int m_padding;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    std::unique_ptr<spa_hook> m_listener;
    spa_source *m_timer = nullptr;
    std::atomic<quint32> m_node{0};
    std::atomic<int> m_frames{0};
    static constexpr int framesPerChange = 3;
    std::atomic<int> m_pending{framesPerChange};
};
