/*
 * Keeps one heap block that reserve() allocates on the calling thread and hands to a thread-pool
 * job, which touches every page and then marks the block ready; takeImage() wraps a ready block
 * that is large enough in a QImage that takes it over, and copyOf() fills such an image row by
 * row. The block is held through shared_ptr by both the object and the worker job, so whichever
 * lets go last frees it. The release store and acquire load of the ready flag make the worker's
 * page writes complete before takeImage hands the block out. After a successful takeImage the
 * object holds no block until the next reserve().
 */
#include "ReadiedImageMemory.h"

#include "platform/MemoryRelease.h"

#include <QColorSpace>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

struct ReadiedImageMemory::Block
{
    // A failed malloc leaves size 0, so such a block never counts as large enough.
    explicit Block(qint64 bytes) : data(static_cast<uchar *>(std::malloc(size_t(bytes)))), size(data ? bytes : 0) {}
    ~Block() { std::free(data); }

    uchar *data;
    qint64 size;
    std::atomic<bool> ready{false};
};

ReadiedImageMemory::ReadiedImageMemory() = default;
ReadiedImageMemory::~ReadiedImageMemory() = default;

void ReadiedImageMemory::reserve(qint64 bytes)
{
    if (bytes <= 0 || (m_block && m_block->size >= bytes))
        return;
    // Example: with an 8 MB block held, reserve(10 MB) allocates 16 MB and reserve(20 MB)
    // allocates 20 MB; the first reserve allocates exactly what was asked.
    auto block = std::make_shared<Block>(std::max(bytes, m_block ? 2 * m_block->size : 0));
    if (!block->data)
        return;
    // The earlier block, if any, stays alive in its own worker job until that job's touching ends.
    m_block = block;
    QThreadPool::globalInstance()->start([block = std::move(block)] {
        MemoryRelease::touchEveryPage(block->data, block->size);
        block->ready.store(true, std::memory_order_release);
    });
}

QImage ReadiedImageMemory::takeImage(const QSize &size, QImage::Format format)
{
    if (!m_block || !m_block->ready.load(std::memory_order_acquire) || size.isEmpty())
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0)
        return {}; // no image would take the block
    // Rows as QImage lays them out itself: whole 32-bit words.
    const qsizetype rowBytes = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    // Example: width 10 in a 24-bit format gives (240 + 31) / 32 = 8 words, so 32 bytes a row; a
    // height of 5 needs 160 bytes.
    const qint64 needed = rowBytes * size.height();
    if (needed > m_block->size)
        return {};
    // The image keeps what it needs; the rest goes back to the heap, its
    // pages in place for the allocations that follow.
    if (needed < m_block->size) {
        // When realloc fails the block keeps its full size and the image still uses it as it is.
        if (void *kept = std::realloc(m_block->data, size_t(needed))) {
            m_block->data = static_cast<uchar *>(kept);
            m_block->size = needed;
        }
    }
    // The image frees the block with its last copy, on whatever thread.
    auto *owner = new std::shared_ptr<Block>(std::move(m_block));
    return QImage((*owner)->data, size.width(), size.height(), rowBytes, format,
                  [](void *info) { delete static_cast<std::shared_ptr<Block> *>(info); }, owner);
}

QImage ReadiedImageMemory::copyOf(const QImage &source, const QRect &area)
{
    // The row copy below works in whole bytes and in-bounds rows, so areas outside the source and
    // formats under a byte per pixel take QImage::copy instead.
    if (!source.rect().contains(area) || source.depth() % 8 != 0)
        return source.copy(area);
    QImage copy = takeImage(area.size(), source.format());
    if (copy.isNull())
        return source.copy(area);
    const qsizetype pixelBytes = source.depth() / 8;
    const qsizetype rowBytes = area.width() * pixelBytes;
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(copy.scanLine(y), source.constScanLine(area.y() + y) + area.x() * pixelBytes, size_t(rowBytes));
    // The pixels were copied by hand, so the metadata QImage::copy would carry over is set here
    // one field at a time.
    copy.setColorTable(source.colorTable());
    copy.setDevicePixelRatio(source.devicePixelRatio());
    copy.setDotsPerMeterX(source.dotsPerMeterX());
    copy.setDotsPerMeterY(source.dotsPerMeterY());
    copy.setColorSpace(source.colorSpace());
    for (const QString &key : source.textKeys())
        copy.setText(key, source.text(key));
    return copy;
}
