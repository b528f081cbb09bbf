/*
 * Tests for ActivityLog, which appends timestamped lines to a file, trims the file once it grows
 * past a threshold, and reads recent lines back. Each fixture test gets a fresh temporary
 * directory, with a log path two folders deep that does not exist yet. The tests call recent to
 * wait for pending appends, then read the file directly to check it. Trimming is tested end to end
 * and through the static trimmedContent helper.
 */
#include "app/ActivityLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE can only be used in a function returning void. A failed open ends this helper, not
// the calling test, but the failure is still recorded.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ActivityLogTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The two nested folders are absent in a fresh temporary directory, so the first append has to
    // create them.
    QString path() const { return dir.path() + QStringLiteral("/sub/folder/tacklet.log"); }
};

TEST_F(ActivityLogTest, FirstAppendCreatesFolderAndFileWithOneTimestampedLine)
{
    ActivityLog log(path());
    log.log(QStringLiteral("app opened, 1.0.0"));
    log.recent(1); // waits for the append
    const QString content = QString::fromUtf8(readAll(path()));
    // The pattern is anchored at both ends, so the file must hold exactly one line: a UTC
    // timestamp to the second, a space, the message and a line feed.
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ app opened, 1\\.0\\.0\\n$"));
    EXPECT_TRUE(line.match(content).hasMatch()) << content.toStdString();
}

TEST_F(ActivityLogTest, TrimsOnlyAfterTheFilePassesTheThreshold)
{
    struct Case
    {
        const char *name;
        QByteArray before;
        bool trimmed;
    };
    // Each line is 99 bytes, counting its line feed.
    const QByteArray line99 = QByteArray(98, 'x') + '\n';
    const QByteArray exactly = line99.repeated(10'000);             // 990,000 bytes, then
    const QByteArray over = line99.repeated(10'102) + "abc";        // 1,000,001 bytes
    // With no line feed anywhere, the trim cannot start at a line boundary and has to cut inside
    // the line.
    const QByteArray oneLongLine = QByteArray(1'200'000, 'y');      // no line feed at all
    const Case cases[] = {
        {"under the threshold", exactly, false},
        {"one byte over", over, true},
        {"one line longer than the kept size", oneLongLine, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        // The folders must exist before writeAll, because QFile does not create them.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        writeAll(path(), c.before);
        ActivityLog log(path());
        log.log(QStringLiteral("next"));
        log.recent(1);
        const QByteArray after = readAll(path());
        if (!c.trimmed) {
            // The 26 bytes are one appended line: 20 for the timestamp, 1 space, 4 for "next" and
            // 1 line feed.
            EXPECT_EQ(after.size(), c.before.size() + 26);
            continue;
        }
        // After a trim, the whole file, the new line included, stays within keptBytesAfterTrim.
        EXPECT_LE(after.size(), ActivityLog::keptBytesAfterTrim);
        EXPECT_TRUE(after.endsWith(" next\n"));
        if (c.before.contains('\n')) {
            // Starts with a complete line of the old content.
            EXPECT_TRUE(after.startsWith(line99)) << after.left(120).toStdString();
        } else {
            // One line longer than the kept size keeps its last bytes.
            EXPECT_EQ(after.size(), ActivityLog::keptBytesAfterTrim);
        }
    }
}

TEST(ActivityLogTrim, KeepsTheLastBytesFromALineBoundary)
{
    // The input is 11 bytes. Keeping the last 7 would start at the line feed after "aaaa", so the
    // cut moves past it, leaving 6 bytes that start a whole line.
    EXPECT_EQ(ActivityLog::trimmedContent("aaaa\nbb\ncc\n", 7), QByteArray("bb\ncc\n"));
    // The last 6 bytes already start right after a line feed, so nothing more is dropped.
    EXPECT_EQ(ActivityLog::trimmedContent("aaaa\nbb\ncc\n", 6), QByteArray("bb\ncc\n"));
    // Content shorter than the limit comes back unchanged.
    EXPECT_EQ(ActivityLog::trimmedContent("short\nlog\n", 100), QByteArray("short\nlog\n"));
    // The 500,000-byte tail contains no line feed before its last byte, so it is kept as cut:
    // 499,999 bytes of the line plus its line feed.
    EXPECT_EQ(ActivityLog::trimmedContent(QByteArray(600'000, 'z') + '\n', 500'000),
              QByteArray(499'999, 'z') + '\n');
}

TEST_F(ActivityLogTest, RecentReturnsTheLastNonEmptyLines)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QByteArray content;
    // Builds 250 numbered lines, with two extra empty lines after every fiftieth line; recent must
    // skip those.
    for (int i = 1; i <= 250; ++i)
        content += "line " + QByteArray::number(i) + (i % 50 == 0 ? "\n\n\n" : "\n");
    writeAll(path(), content);
    ActivityLog log(path());
    // The result joins lines with line feeds and has no trailing one, so splitting gives exactly
    // the lines returned.
    const QStringList lines = log.recent(200).split(u'\n');
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.first(), QStringLiteral("line 51"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 250"));
    // Asking for zero lines gives an empty string.
    EXPECT_EQ(log.recent(0), QString());
}

TEST_F(ActivityLogTest, MissingFileReadsAsEmpty)
{
    ActivityLog log(path());
    EXPECT_EQ(log.recent(10), QString());
}

TEST_F(ActivityLogTest, LinesFromTwoThreadsStayWholeAndInCallOrder)
{
    ActivityLog log(path());
    constexpr int perThread = 2000;
    std::atomic<int> next{0};
    std::vector<int> order(2 * perThread);
    std::mutex orderMutex;
    // Both threads take the same lock around the counter and the log call, so the file must come
    // out in counter order, with each line intact.
    auto writer = [&] {
        for (int i = 0; i < perThread; ++i) {
            // The sequence number and the hand-over happen under one lock, so the
            // numbers give the order of the calls.
            std::lock_guard lock(orderMutex);
            const int n = next++;
            log.log(QStringLiteral("event %1 %2").arg(n).arg(QString(200, u'p')));
        }
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    // The limit is well above the 4000 lines written, so every line comes back.
    const QStringList lines = log.recent(10 * perThread).split(u'\n');
    ASSERT_EQ(lines.size(), 2 * perThread);
    for (int i = 0; i < lines.size(); ++i) {
        // A whole line splits into the timestamp, "event", the counter and the 200-character
        // padding. A torn or merged line would give a different count.
        const QStringList parts = lines[i].split(u' ');
        ASSERT_EQ(parts.size(), 4) << lines[i].toStdString();
        EXPECT_EQ(parts[2].toInt(), i);
        EXPECT_EQ(parts[3].size(), 200);
    }
}

} // namespace
