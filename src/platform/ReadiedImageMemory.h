#pragma once

#include <QImage>
#include <QtGlobal>
#include <memory>

// Memory for an image whose size is known only at the last moment (the
// capture cut out at the mouse-up), allocated ahead and touched on a worker
// thread: on some machines the first write to a fresh page costs more than
// the copy itself, and memory the heap hands out may have been given back to
// the system since it was last used.
class ReadiedImageMemory
{
public:
    ReadiedImageMemory();
    ~ReadiedImageMemory();
    ReadiedImageMemory(const ReadiedImageMemory &) = delete;
    ReadiedImageMemory &operator=(const ReadiedImageMemory &) = delete;

    // Starts readying a block of at least this many bytes (twice the last
    // one when that is more, so a growing drag readies few), unless one as
    // large is readied or on its way.
    void reserve(qint64 bytes);

    // An image of this size and format over the readied block, which the
    // image then owns. Null when no block large enough is ready yet: nothing
    // waits for the worker.
    QImage takeImage(const QSize &size, QImage::Format format);

    // This image's pixels in `area`, written into the readied block when it
    // is ready and large enough, else a plain copy. As QImage::copy.
    QImage copyOf(const QImage &source, const QRect &area);

private:
    struct Block;
    std::shared_ptr<Block> m_block;
};
