#pragma once

#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A small local file of timestamped one-line events: times and counts only.
// Appends return at once; the file work runs on one serial worker, so lines
// keep the order of the calls and never interleave.
class ActivityLog
{
public:
    static constexpr qint64 trimThresholdBytes = 1'000'000;
    static constexpr qint64 keptBytesAfterTrim = 500'000;

    explicit ActivityLog(QString filePath);

    // From any thread; the line's time is the time of the call.
    void log(const QString &message);
    // The last maxLines non-empty lines, joined by line feeds. Waits for every
    // earlier append.
    QString recent(int maxLines);

    QString filePath() const { return m_filePath; }

    // "2025-03-09T13:05:33Z message\n"
    static QByteArray formatLine(const QDateTime &time, const QString &message);
    // The tail kept when the log is cut down: the last keepBytes bytes, minus
    // the partial line at their start.
    static QByteArray trimmedContent(const QByteArray &content, qint64 keepBytes = keptBytesAfterTrim);

private:
    void append(const QByteArray &line);

    QString m_filePath;
    SerialQueue m_queue{"tacklet.log"};
};

// The process's log, "tacklet.log" in the application-support folder.
ActivityLog &sharedActivityLog();
void logActivity(const QString &message);
QString recentActivity(int maxLines);
