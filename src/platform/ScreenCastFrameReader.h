#pragma once

#include <QImage>
#include <QList>
#include <functional>
#include <optional>

// Reads the frames of screen-cast streams as they arrive, keeping only the
// latest of each; pictures are copied only when asked for.
class ScreenCastFrameReader
{
public:
    enum class State { Waiting, Ready, Failed };

    virtual ~ScreenCastFrameReader() = default;

    // Starts reading the streams (by node id) over the connection the portal
    // opened; the reader owns the descriptor from here on, also when this
    // fails. changed runs, on any thread, whenever the state may have moved.
    virtual bool start(int fd, const QList<quint32> &nodes, std::function<void()> changed) = 0;
    // Ready once every stream has handed over a frame; Failed for good once
    // one of them or the connection broke.
    virtual State state() const = 0;
    // Copies of each stream's latest frame, in the order of the nodes;
    // nothing unless Ready. Any thread.
    virtual std::optional<QList<QImage>> latestFrames() = 0;
};
