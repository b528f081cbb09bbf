#pragma once

#include "platform/ScreenCastFrameReader.h"

#include <atomic>
#include <memory>
#include <vector>

struct pw_context;
struct pw_core;
struct pw_thread_loop;
struct spa_hook;

// Reads screen-cast streams through PipeWire, on PipeWire's own thread. Each
// stream keeps the buffer of its latest frame and gives the one before back
// at once; nothing is copied until a picture is asked for. Frames must come
// in shared memory (memfd or plain memory) in one of the four 8-bit RGB
// layouts; no other format is offered.
//
// libpipewire is loaded with the first reader, so programs that never read a
// screen cast (X11 sessions) do not carry it.
class PipeWireFrameReader : public ScreenCastFrameReader
{
public:
    PipeWireFrameReader();
    ~PipeWireFrameReader() override;

    // Whether libpipewire can be loaded on this machine.
    static bool isAvailable();

    bool start(int fd, const QList<quint32> &nodes, std::function<void()> changed) override;
    State state() const override;
    std::optional<QList<QImage>> latestFrames() override;

    struct Stream;

private:
    friend struct PipeWireFrameReaderEvents;
    void fail();
    void notify();

    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    std::unique_ptr<spa_hook> m_coreListener;
    std::vector<std::unique_ptr<Stream>> m_streams;
    std::function<void()> m_changed;
    std::atomic<bool> m_failed{false};
};
