#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QThreadPool;

// Pictures of library thumbnails, ready to draw: decoded off the main thread
// at the size they are shown (never the file's full size), with the cell's
// shadows already drawn around them, and kept in a cache of bounded size.
// Requests are served newest first and a request for a cell that has
// scrolled away by the time a thread is free is dropped.
class ThumbnailCache : public QObject
{
    Q_OBJECT

public:
    // Room around a picture for its shadows, in points.
    static constexpr double shadowMargin = 8;
    // A thumbnail that could not be read is tried again after this long (it
    // may still be on its way from another machine).
    static constexpr int retryAfterMs = 1500;
    static constexpr qsizetype defaultCacheBytes = 12 * 1024 * 1024;

    explicit ThumbnailCache(QObject *parent = nullptr);
    ~ThumbnailCache() override;

    // The cached picture of the capture (shadow margin included), if any, and
    // the pixel size of the thumbnail inside it it was made for.
    struct Picture
    {
        QImage image;
        QSize thumbnailPixels;
    };
    const Picture *picture(const QUuid &id) const;

    // Asks for the capture's picture with the thumbnail at this pixel size.
    // Nothing happens when it is cached at that size, already on its way, or
    // failed a moment ago.
    void request(const QUuid &id, const QString &thumbnailPath, const QSize &thumbnailPixels, double deviceScale);
    // True when the last attempt at the capture's thumbnail failed.
    bool hasFailed(const QUuid &id) const { return m_failedAt.contains(id); }

    // Asked before a queued request is started; false drops it.
    std::function<bool(const QUuid &)> isWanted;

    void setCacheBytes(qsizetype bytes);
    qsizetype cachedBytes() const { return qsizetype(m_pictures.totalCost()) * 1024; }
    int pendingCount() const { return int(m_queue.size() + m_inFlight.size()); }
    // Forgets every picture and failure (the shown size changed for good).
    void clear();

    // The thumbnail file decoded to fit maxPixels with its aspect ratio kept. A
    // null image when the path is not a readable regular image file.
    static QImage decodeThumbnail(const QString &path, const QSize &maxPixels);
    // The thumbnail drawn at its size with the cell's two soft shadows around
    // it, the shadow margin on every side.
    static QImage shadowedPicture(const QImage &thumbnail, double deviceScale);

Q_SIGNALS:
    // The capture's picture is cached, or its thumbnail failed to load.
    void pictureReady(const QUuid &id);

private:
    struct Request
    {
        QUuid id;
        QString path;
        QSize pixels;
        double deviceScale = 1;
    };
    void startNext();
    void finished(const Request &request, const QImage &picture);

    QCache<QUuid, Picture> m_pictures;
    QList<Request> m_queue; // newest last
    QHash<QUuid, QSize> m_inFlight;
    QHash<QUuid, qint64> m_failedAt;
    QElapsedTimer m_clock;
    QThreadPool *m_pool;
    int m_generation = 0;
};
