#include "ThumbnailCache.h"

#include "library/StoredCapture.h"
#include "pins/SoftShadow.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace {

// Thumbnails are small (the longer side at most 400 pixels); anything far
// larger under a thumbnail's name is not read.
constexpr qint64 largestThumbnailFile = 16 * 1024 * 1024;
constexpr int maximumInFlight = 2;

} // namespace

ThumbnailCache::ThumbnailCache(QObject *parent) : QObject(parent), m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(maximumInFlight);
    m_pool->setExpiryTimeout(10000);
    setCacheBytes(defaultCacheBytes);
    m_clock.start();
}

ThumbnailCache::~ThumbnailCache()
{
    m_queue.clear();
    m_pool->waitForDone();
}

void ThumbnailCache::setCacheBytes(qsizetype bytes)
{
    m_pictures.setMaxCost(std::max<qsizetype>(1, bytes / 1024));
}

const ThumbnailCache::Picture *ThumbnailCache::picture(const QUuid &id) const
{
    return m_pictures.object(id);
}

void ThumbnailCache::clear()
{
    m_pictures.clear();
    m_failedAt.clear();
    m_queue.clear();
    ++m_generation;
}

void ThumbnailCache::request(const QUuid &id, const QString &thumbnailPath, const QSize &thumbnailPixels,
                             double deviceScale)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (thumbnailPixels.isEmpty())
        return;
    if (const Picture *cached = m_pictures.object(id); cached && cached->thumbnailPixels == thumbnailPixels)
        return;
    if (const auto flying = m_inFlight.constFind(id); flying != m_inFlight.cend() && *flying == thumbnailPixels)
        return;
    if (const auto failed = m_failedAt.constFind(id);
        failed != m_failedAt.cend() && m_clock.elapsed() - *failed < retryAfterMs)
        return;
    m_queue.removeIf([&](const Request &queued) { return queued.id == id; });
    m_queue.append({id, thumbnailPath, thumbnailPixels, deviceScale});
    startNext();
}

void ThumbnailCache::startNext()
{
    while (m_inFlight.size() < maximumInFlight && !m_queue.isEmpty()) {
        // The newest request first: it is what the user looks at now.
        const Request next = m_queue.takeLast();
        if (isWanted && !isWanted(next.id))
            continue;
        m_inFlight.insert(next.id, next.pixels);
        const int generation = m_generation;
        // The answer is always posted back, never delivered inside request():
        // a view asking while it paints must not get a signal in the middle.
        // The destructor waits for the pool, and events posted to a deleted
        // cache are discarded with it.
        m_pool->start([this, next, generation] {
            const QImage thumbnail = decodeThumbnail(next.path, next.pixels);
            const QImage picture = thumbnail.isNull() ? QImage() : shadowedPicture(thumbnail, next.deviceScale);
            QMetaObject::invokeMethod(
                this,
                [this, next, generation, picture] {
                    m_inFlight.remove(next.id);
                    if (generation == m_generation)
                        finished(next, picture);
                    startNext();
                },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailCache::finished(const Request &request, const QImage &picture)
{
    if (picture.isNull()) {
        if (m_failedAt.size() > 100000)
            m_failedAt.clear();
        m_failedAt.insert(request.id, m_clock.elapsed());
    } else {
        m_failedAt.remove(request.id);
        const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
        m_pictures.insert(request.id, new Picture{picture, request.pixels}, cost);
    }
    Q_EMIT pictureReady(request.id);
}

QImage ThumbnailCache::decodeThumbnail(const QString &path, const QSize &maxPixels)
{
    // Only a regular file is opened (a pipe or device under the thumbnail's
    // name would hold a thread forever), and the decode is bounded and
    // reduced while it reads.
    if (QFileInfo(path).size() > largestThumbnailFile)
        return {};
    QImage image = StoredCapture::readScaled(path, maxPixels);
    if (image.isNull())
        return {};
    // A small capture's thumbnail is enlarged to fill its cell.
    const QSize target = image.size().scaled(maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ThumbnailCache::shadowedPicture(const QImage &thumbnail, double deviceScale)
{
    const int margin = int(std::ceil(shadowMargin * deviceScale));
    QImage picture(thumbnail.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(deviceScale);
    QPainter painter(&picture);
    const double m = margin / deviceScale;
    const QRectF rect(m, m, thumbnail.width() / deviceScale, thumbnail.height() / deviceScale);
    QPainterPath shape;
    shape.addRect(rect);
    drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.20), 5, QPointF(0, 3));
    drawSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.28), 0.6, QPointF(0, 0));
    QImage scaledThumbnail = thumbnail;
    scaledThumbnail.setDevicePixelRatio(deviceScale);
    painter.drawImage(rect.topLeft(), scaledThumbnail);
    painter.end();
    return picture;
}
