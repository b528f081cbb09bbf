#include "ActivityLog.h"

#include "app/AppEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/SafeFiles.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ActivityLog::ActivityLog(QString filePath) : m_filePath(std::move(filePath))
{}

QByteArray ActivityLog::formatLine(const QDateTime &time, const QString &message)
{
    return time.toUTC().toString(Qt::ISODate).toUtf8() + ' ' + message.toUtf8() + '\n';
}

QByteArray ActivityLog::trimmedContent(const QByteArray &content, qint64 keepBytes)
{
    if (content.size() <= keepBytes)
        return content;
    QByteArray tail = content.right(keepBytes);
    // Already at the start of a line: nothing to drop.
    if (content.at(content.size() - keepBytes - 1) == '\n')
        return tail;
    // Drop the partial first line, unless it is the only line: a single line
    // longer than the kept size keeps its last bytes rather than vanishing.
    const qsizetype firstFeed = tail.indexOf('\n');
    if (firstFeed >= 0 && firstFeed + 1 < tail.size())
        tail.remove(0, firstFeed + 1);
    return tail;
}

void ActivityLog::log(const QString &message)
{
    QByteArray line = formatLine(QDateTime::currentDateTimeUtc(), message);
    m_queue.async([this, line = std::move(line)] { append(line); });
}

void ActivityLog::append(const QByteArray &line)
{
    SafeFiles::makePrivateFolder(QFileInfo(m_filePath).absolutePath());
    QFile file;
    if (!SafeFiles::openForAppending(file, m_filePath))
        return;
    const qint64 lengthBefore = file.size();
    // A line that does not fit (a full disk) is taken back whole rather than
    // left cut off in the middle.
    if (file.write(line) != line.size()) {
        file.resize(lengthBefore);
        return;
    }
    file.close();
    if (lengthBefore <= trimThresholdBytes)
        return;

    file.close();
    if (!SafeFiles::openForReading(file, m_filePath))
        return;
    const QByteArray content = file.readAll();
    file.close();
    AtomicFile::write(m_filePath, trimmedContent(content));
}

QString ActivityLog::recent(int maxLines)
{
    QString result;
    m_queue.sync([&] {
        QFile file;
        if (!SafeFiles::openForReading(file, m_filePath))
            return;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype first = std::max<qsizetype>(0, lines.size() - std::max(0, maxLines));
        result = lines.mid(first).join(u'\n');
    });
    return result;
}

ActivityLog &sharedActivityLog()
{
    static ActivityLog log(StandardPaths::applicationSupportFolder(AppEnvironment::bundleIdentifier()) +
                           QStringLiteral("/tacklet.log"));
    return log;
}

void logActivity(const QString &message)
{
    sharedActivityLog().log(message);
}

QString recentActivity(int maxLines)
{
    return sharedActivityLog().recent(maxLines);
}
