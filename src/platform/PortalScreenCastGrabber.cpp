/*
 * Takes screenshots from a portal screen cast, falling back to the base class's portal screenshot
 * whenever the cast cannot serve. A capture in state Closed opens a session and moves to Opening;
 * a started frame reader makes it Open; a refusal or failure makes it Unusable for the rest of the
 * object's life, and the desktop closing the session returns it to Closed. Captures that arrive
 * while the session opens, or before its first frame, wait in m_waiting until readFrames or
 * fallBack finishes them. Frames are read and composed on a worker thread, and results return to
 * this object's thread.
 */
#include "PortalScreenCastGrabber.h"

#include "platform/MainThread.h"
#include "platform/PortalScreenshotFile.h"
#include "platform/ScreenCastFrames.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Reading { Done, NoFrames, PartOfTheDesktop };

struct Picture
{
    QImage image;
    Reading outcome = Reading::NoFrames;
};

// Runs on a worker thread. Frames pair with streams by index, each placed at its stream's position
// and size; no frames, a count that differs from the streams, or a failed composition give
// NoFrames. A root larger than the composed monitors gives PartOfTheDesktop.
Picture desktopPicture(ScreenCastFrameReader &reader, const QList<PortalScreenCast::Stream> &streams,
                       const QSize &rootPixels)
{
    const std::optional<QList<QImage>> frames = reader.latestFrames();
    if (!frames || frames->size() != streams.size())
        return {};
    QList<ScreenCastFrames::MonitorFrame> monitors;
    for (qsizetype i = 0; i < streams.size(); ++i)
        monitors.append({frames->at(i), streams.at(i).position, streams.at(i).size});
    const std::optional<QImage> desktop = ScreenCastFrames::compose(monitors);
    if (!desktop)
        return {};
    if (!ScreenCastFrames::coversRoot(desktop->size(), rootPixels))
        return {QImage(), Reading::PartOfTheDesktop};
    return {PortalScreenshotFile::toRootPixels(*desktop, rootPixels), Reading::Done};
}

} // namespace

PortalScreenCastGrabber::PortalScreenCastGrabber(const PortalScreenCast::Offer &offer, UserDefaults *defaults,
                                                 QString tokenKey, ReaderFactory readers,
                                                 const QDBusConnection &connection, QObject *parent)
    : PortalScreenGrabber(connection, parent)
    , m_offer(offer)
    , m_defaults(defaults)
    , m_tokenKey(std::move(tokenKey))
    , m_readers(std::move(readers))
    , m_cast(connection)
{
    // An offer that casts no monitors, or no reader factory, makes every capture a screenshot.
    if (!m_offer.castsMonitors() || !m_readers)
        m_state = Cast::Unusable;
    // The session and PipeWire end with the event loop, not at the exit of
    // the process, when the bus and the threads they use are gone.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // Unusable keeps any capture after quitting from opening a new session.
            dropCast();
            m_state = Cast::Unusable;
        });
    m_firstFrame.setSingleShot(true);
    // A desktop that sends frames only when the screen changes may send none
    // until something moves: this capture takes a screenshot, the session
    // stays, and later captures read its frames once there are some.
    connect(&m_firstFrame, &QTimer::timeout, this, [this] {
        report(QStringLiteral("screen cast has no frame yet; taking a screenshot"));
        // The exchange empties m_waiting first, so only the captures waiting now fall back.
        const QList<Promise> waiting = std::exchange(m_waiting, {});
        for (const Promise &promise : waiting)
            fallBack(promise);
    });
    connect(&m_cast, &PortalScreenCast::closed, this, [this] {
        report(QStringLiteral("screen cast closed by the desktop"));
        dropCast();
        // Back to Closed, unless given up for good, so the next capture opens a fresh session with
        // the stored token.
        if (m_state != Cast::Unusable)
            m_state = Cast::Closed;
        const QList<Promise> waiting = std::exchange(m_waiting, {});
        for (const Promise &promise : waiting)
            fallBack(promise);
    });
}

PortalScreenCastGrabber::~PortalScreenCastGrabber()
{
    dropCast();
}

UserDefaults &PortalScreenCastGrabber::defaults() const
{
    // Without a store of its own the grabber uses the standard one.
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

bool PortalScreenCastGrabber::holdsStoredGrant() const
{
    // True only with a non-empty stored token and a portal from version 4, which can restore it.
    return m_offer.castsMonitors() && m_offer.remembersGrants() && !defaults().stringValue(m_tokenKey).isEmpty();
}

void PortalScreenCastGrabber::report(const QString &line) const
{
    if (m_report)
        m_report(line);
}

QFuture<bool> PortalScreenCastGrabber::takeSnapshot()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // A capture never shows an older picture when this one fails.
    releaseMemory();
    // Shared, because a waiting capture may be finished from the timer, a reader change, a give-up
    // or a worker continuation.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    switch (m_state) {
    case Cast::Unusable:
        fallBack(promise);
        break;
    case Cast::Open:
        // With the reader ready frames are read; while the first-frame timer runs the capture
        // waits; once it has expired without frames the capture falls back and the session stays.
        if (m_reader && m_reader->state() == ScreenCastFrameReader::State::Ready)
            readFrames(promise);
        else if (m_firstFrame.isActive())
            m_waiting.append(promise);
        else
            fallBack(promise);
        break;
    case Cast::Opening:
        m_waiting.append(promise);
        break;
    case Cast::Closed:
        m_waiting.append(promise);
        // Queued before openCast, so a failure inside it falls this capture back through giveUp.
        openCast();
        break;
    }
    return future;
}

void PortalScreenCastGrabber::openCast()
{
    // Without a way to read the streams the user is not asked to share them.
    m_nextReader = m_readers();
    if (!m_nextReader) {
        m_state = Cast::Opening;
        giveUp(QStringLiteral("PipeWire is not available"));
        return;
    }
    m_state = Cast::Opening;
    QPointer<PortalScreenCastGrabber> self(this);
    m_cast.open(m_offer, defaults().stringValue(m_tokenKey),
                [self](std::optional<PortalScreenCast::Started> started, PortalScreenCast::Refusal why) {
                    if (self)
                        self->castStarted(std::move(started), why);
                });
}

void PortalScreenCastGrabber::castStarted(std::optional<PortalScreenCast::Started> started,
                                          PortalScreenCast::Refusal why)
{
    // An answer that arrives after a give-up or quit, when the state is no longer Opening, is
    // ignored.
    if (m_state != Cast::Opening)
        return;
    if (!started) {
        m_nextReader.reset();
        // A user who said no is not asked again at every capture; the
        // screenshot path still reads the screen.
        giveUp(why == PortalScreenCast::Refusal::Cancelled ? QStringLiteral("refused")
                                                           : QStringLiteral("the desktop did not start it"));
        return;
    }
    ++m_sessionsStarted;
    // A new token is stored only when it differs; an empty one keeps the stored token.
    if (!started->restoreToken.isEmpty() && started->restoreToken != defaults().stringValue(m_tokenKey))
        defaults().setValue(m_tokenKey, started->restoreToken);
    m_streams = started->streams;
    QList<quint32> nodes;
    for (const PortalScreenCast::Stream &stream : std::as_const(m_streams))
        nodes.append(stream.node);
    report(QStringLiteral("screen cast started, %1 monitor(s)").arg(nodes.size()));

    std::unique_ptr<ScreenCastFrameReader> reader = std::move(m_nextReader);
    // The reader takes a descriptor of its own; the portal's closes with the
    // message.
    const int fd = ::fcntl(started->pipeWire.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    QPointer<PortalScreenCastGrabber> self(this);
    // changed may run on the reader's own thread; it is queued onto this object's thread, and the
    // QPointer drops it once the object is gone.
    const auto changed = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->readerChanged();
            },
            Qt::QueuedConnection);
    };
    m_state = Cast::Open;
    m_reader = std::move(reader);
    // Any of these failures gives up, and dropCast closes the session.
    if (fd < 0 || !m_reader || !m_reader->start(fd, nodes, changed)) {
        giveUp(QStringLiteral("PipeWire did not connect"));
        return;
    }
    m_firstFrame.start(firstFrameTimeoutMs);
    // Checked once at once, in case the reader is ready before any change arrives.
    readerChanged();
}

void PortalScreenCastGrabber::readerChanged()
{
    // Changes that arrive after a give-up or drop are ignored.
    if (m_state != Cast::Open || !m_reader)
        return;
    switch (m_reader->state()) {
    case ScreenCastFrameReader::State::Waiting:
        return;
    case ScreenCastFrameReader::State::Failed:
        giveUp(QStringLiteral("PipeWire failed"));
        return;
    case ScreenCastFrameReader::State::Ready:
        m_firstFrame.stop();
        const QList<Promise> waiting = std::exchange(m_waiting, {});
        for (const Promise &promise : waiting)
            readFrames(promise);
        return;
    }
}

void PortalScreenCastGrabber::giveUp(const QString &why)
{
    report(QStringLiteral("screen cast not used: ") + why);
    dropCast();
    m_state = Cast::Unusable;
    const QList<Promise> waiting = std::exchange(m_waiting, {});
    for (const Promise &promise : waiting)
        fallBack(promise);
}

void PortalScreenCastGrabber::dropCast()
{
    // The timer is stopped first so it cannot fall captures back for a session that is gone.
    m_firstFrame.stop();
    m_cast.close();
    m_reader.reset();
    m_streams.clear();
}

void PortalScreenCastGrabber::readFrames(Promise promise)
{
    // Copies, so the worker touches no members; the shared reader stays alive if dropCast runs
    // during the read.
    std::shared_ptr<ScreenCastFrameReader> reader = m_reader;
    const QList<PortalScreenCast::Stream> streams = m_streams;
    const QSize root = rootPixels();
    QPointer<PortalScreenCastGrabber> self(this);
    QtConcurrent::run([reader, streams, root] {
        return desktopPicture(*reader, streams, root);
    }).then(this, [self, promise](const Picture &picture) {
        if (!self) {
            // With the object gone the capture finishes with false.
            promise->addResult(false);
            promise->finish();
            return;
        }
        switch (picture.outcome) {
        case Reading::Done:
            self->keepSnapshot(picture.image);
            self->m_lastSource = Source::ScreenCast;
            promise->addResult(true);
            promise->finish();
            return;
        case Reading::PartOfTheDesktop:
            // The desktop shares fewer monitors than it shows: every later
            // capture would miss them too.
            if (self->m_state == Cast::Open)
                self->giveUp(QStringLiteral("it leaves out part of the desktop"));
            self->fallBack(promise);
            return;
        case Reading::NoFrames:
            self->report(QStringLiteral("screen cast frame unreadable; taking a screenshot"));
            self->fallBack(promise);
            return;
        }
    });
}

void PortalScreenCastGrabber::fallBack(Promise promise)
{
    // Set before the screenshot finishes, naming the source of the capture in progress.
    m_lastSource = Source::Screenshot;
    PortalScreenGrabber::takeSnapshot().then(this, [promise](bool taken) {
        promise->addResult(taken);
        promise->finish();
    });
}
