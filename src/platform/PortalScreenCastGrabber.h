#pragma once

#include "platform/PortalScreenCast.h"
#include "platform/PortalScreenGrabber.h"
#include "platform/ScreenCastFrameReader.h"

#include <QList>
#include <QTimer>
#include <functional>
#include <memory>

class UserDefaults;

// Reads the screen through the portal's ScreenCast interface where the
// desktop offers it: one session, opened at the first capture and kept while
// the program runs, whose streams always hold the latest frame of every
// monitor; a capture's picture is put together from those frames at once,
// without a round trip to the desktop. The grant is remembered with the
// portal's restore token in the preferences, so the user is asked once.
//
// Whenever the cast cannot give a picture (the desktop has none, the user
// refused it, PipeWire fails, the streams miss part of the desktop), the
// capture goes on with the Screenshot interface. A session the desktop
// closes is opened again at the next capture.
class PortalScreenCastGrabber : public PortalScreenGrabber
{
    Q_OBJECT

public:
    using ReaderFactory = std::function<std::unique_ptr<ScreenCastFrameReader>()>;
    using Report = std::function<void(const QString &)>;

    // defaults: where the token is kept under tokenKey (nullptr: the standard
    // defaults at the time of use).
    PortalScreenCastGrabber(const PortalScreenCast::Offer &offer, UserDefaults *defaults, QString tokenKey,
                            ReaderFactory readers, const QDBusConnection &connection = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr);
    ~PortalScreenCastGrabber() override;

    QFuture<bool> takeSnapshot() override;
    bool holdsStoredGrant() const override;

    // Where session events go (started, refused, closed); never the token.
    void setReport(Report report) { m_report = std::move(report); }

    // How the last picture was taken.
    enum class Source { None, ScreenCast, Screenshot };
    Source lastSource() const { return m_lastSource; }
    // Sessions started since launch.
    int sessionsStarted() const { return m_sessionsStarted; }

    // How long a capture waits for a new session's first frames.
    static constexpr int firstFrameTimeoutMs = 1500;

private:
    enum class Cast { Closed, Opening, Open, Unusable };
    using Promise = std::shared_ptr<QPromise<bool>>;

    UserDefaults &defaults() const;
    void openCast();
    void castStarted(std::optional<PortalScreenCast::Started> started, PortalScreenCast::Refusal why);
    void readerChanged();
    void giveUp(const QString &why);
    void dropCast();
    void readFrames(Promise promise);
    void fallBack(Promise promise);
    void report(const QString &line) const;

    PortalScreenCast::Offer m_offer;
    UserDefaults *m_defaults;
    QString m_tokenKey;
    ReaderFactory m_readers;
    PortalScreenCast m_cast;
    std::unique_ptr<ScreenCastFrameReader> m_nextReader;
    std::shared_ptr<ScreenCastFrameReader> m_reader;
    QList<PortalScreenCast::Stream> m_streams;
    Cast m_state = Cast::Closed;
    QList<Promise> m_waiting;
    QTimer m_firstFrame;
    Report m_report;
    Source m_lastSource = Source::None;
    int m_sessionsStarted = 0;
};
