/*
 * Tests the pure row model of the status menu. buildRows turns a State into a tree of Row values,
 * and free helpers word the status line, the tray's accessible label and the relative dates, and
 * fit thumbnail sizes. A fixed local time keeps the relative wording deterministic. outline
 * flattens rows into one string per line, so a whole menu, submenus included, can be compared as a
 * single list.
 */
#include "menubar/StatusMenuRows.h"

#include <gtest/gtest.h>

using namespace StatusMenu;

namespace {

// Every relative date below is measured from this fixed moment instead of the clock, so results do
// not drift between runs.
const QDateTime now(QDate(2026, 3, 18), QTime(15, 30), Qt::LocalTime);

// The rows as one line each: titles, "---" for separators, "[card]" and
// submenu children indented.
QStringList outline(const QList<Row> &rows, const QString &indent = {})
{
    QStringList lines;
    for (const Row &row : rows) {
        QString line;
        // Card and thumbnail rows show only a tag and their title. The other kinds add "
        // (disabled)", the shortcut text in brackets and the key sequence in braces.
        switch (row.kind) {
        case RowKind::Separator:
            line = QStringLiteral("---");
            break;
        case RowKind::Card:
            line = QStringLiteral("[card] ") + row.title;
            break;
        case RowKind::Thumbnail:
            line = QStringLiteral("[thumb] ") + row.title;
            break;
        default:
            line = row.title;
            if (!row.enabled())
                line += QStringLiteral(" (disabled)");
            if (!row.shortcutText.isEmpty())
                line += QStringLiteral(" [") + row.shortcutText + u']';
            if (!row.keySequence.isEmpty())
                line += QStringLiteral(" {") + row.keySequence + u'}';
        }
        lines << indent + line;
        // Submenu children follow their parent, each level indented by two more spaces.
        if (row.kind == RowKind::Submenu)
            lines += outline(row.children, indent + QStringLiteral("  "));
    }
    return lines;
}

QList<RecentCapture> capturesAgo(std::initializer_list<qint64> secondsAgo)
{
    QList<RecentCapture> captures;
    for (qint64 seconds : secondsAgo)
        captures << RecentCapture{QUuid::createUuid(), now.addSecs(-seconds), 300};
    return captures;
}

} // namespace

TEST(StatusMenuRowsTest, PermissionOffShowsTheCardAndNotReady)
{
    // The fields are, in order: permission allowed, shortcut text, captures, whether any capture
    // is pinned, and the current time.
    State state{false, QStringLiteral("⇧⌘2"), {}, false, now};
    EXPECT_EQ(outline(buildRows(state)), (QStringList{
                                             "[card] Screen Recording is off · Turn On…",
                                             "Not ready (disabled)",
                                             "---",
                                             "Capture [⇧⌘2]",
                                             "Recent",
                                             "  No captures yet (disabled)",
                                             "  ---",
                                             "  Show All Captures…",
                                             "Pin from Clipboard (disabled)",
                                             "---",
                                             "Open Tacklet {Ctrl+O}",
                                             "Check for Updates…",
                                             "Rate This App",
                                             "---",
                                             "Quit Tacklet {Ctrl+Q}",
                                         }));
    // Only the card row carries the PressCard command, which is what a press on it dispatches.
    EXPECT_EQ(buildRows(state).first().command, Command::PressCard);
}

TEST(StatusMenuRowsTest, StatusLineVariants)
{
    const QString shortcut = QStringLiteral("Ctrl+Shift+2");
    EXPECT_EQ(statusLine(false, shortcut), QStringLiteral("Not ready"));
    EXPECT_EQ(statusLine(true, shortcut), QStringLiteral("Ready · press Ctrl+Shift+2 to capture"));
    EXPECT_EQ(statusLine(true, std::nullopt), QStringLiteral("Ready"));
    // A shortcut another application holds does not make the app ready to capture.
    EXPECT_EQ(statusLine(true, shortcut, true), QStringLiteral("Ctrl+Shift+2 is used by another app"));
    EXPECT_EQ(statusLine(false, shortcut, true), QStringLiteral("Not ready"));
    EXPECT_EQ(statusLine(true, std::nullopt, true), QStringLiteral("Ready"));

    State ready{true, std::nullopt, {}, false, now};
    const QList<Row> rows = buildRows(ready);
    EXPECT_EQ(rows.first().kind, RowKind::Text);
    EXPECT_EQ(rows.first().title, QStringLiteral("Ready"));
    // The status row is informational, so it stays disabled even when ready.
    EXPECT_FALSE(rows.first().enabled());
    // Without a shortcut the Capture row shows none.
    EXPECT_EQ(rows[2].title, QStringLiteral("Capture"));
    EXPECT_TRUE(rows[2].shortcutText.isEmpty());

    EXPECT_EQ(trayAccessibleLabel(true), QStringLiteral("Tacklet"));
    EXPECT_EQ(trayAccessibleLabel(false), QStringLiteral("Tacklet, Screen Recording is off"));
}

TEST(StatusMenuRowsTest, RecentListsAtMostThreeNewestFirstAndCloseAllPinsOnlyWithPins)
{
    // Five captures are 2 minutes, a day and a minute, 3 days, 20 days and 400 days old. Only the
    // first three appear, and in the given order.
    State state{true, QStringLiteral("⇧⌘2"), capturesAgo({120, 86400 + 60, 3 * 86400, 20 * 86400, 400 * 86400}), true,
                now};
    // An image on the clipboard enables Pin from Clipboard.
    state.clipboardHasImage = true;
    const QStringList lines = outline(buildRows(state));
    EXPECT_EQ(lines, (QStringList{
                         "Ready · press ⇧⌘2 to capture (disabled)",
                         "---",
                         "Capture [⇧⌘2]",
                         "Recent",
                         "  Click to pin it again (disabled)",
                         "  [thumb] 2 minutes ago",
                         "  [thumb] Yesterday",
                         "  [thumb] 3 days ago",
                         "  ---",
                         "  Show All Captures…",
                         "Pin from Clipboard",
                         "Close All Pins",
                         "Hide All Pins",
                         "---",
                         "Open Tacklet {Ctrl+O}",
                         "Check for Updates…",
                         "Rate This App",
                         "---",
                         "Quit Tacklet {Ctrl+Q}",
                     }));
    // Index 3 is Recent, after the status line, the separator and Capture.
    const Row &recent = buildRows(state)[3];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recent.children[i + 1].captureId, state.captures[i].id);

    state.captures = capturesAgo({5});
    state.hasPinnedCaptures = false;
    const QStringList one = outline(buildRows(state));
    EXPECT_EQ(one.mid(4, 4), (QStringList{"  Click to pin it again (disabled)", "  [thumb] 5 seconds ago", "  ---",
                                          "  Show All Captures…"}));
    EXPECT_FALSE(one.contains(QStringLiteral("Close All Pins")));
    EXPECT_FALSE(one.contains(QStringLiteral("Hide All Pins")));

    // With every pin hidden, the row brings them back.
    state.hasPinnedCaptures = true;
    state.pinsHidden = true;
    const QStringList hidden = outline(buildRows(state));
    EXPECT_TRUE(hidden.contains(QStringLiteral("Show All Pins")));
    EXPECT_FALSE(hidden.contains(QStringLiteral("Hide All Pins")));
}

TEST(StatusMenuRowsTest, RecentShowsALoadFailureAndCapturesWithoutTheirImage)
{
    State state{true, QStringLiteral("⇧⌘2"), capturesAgo({120, 86400 + 60}), false, now};
    // A capture whose image is missing becomes a disabled plain row marked "not available", and it
    // is not dropped.
    state.captures[0].imageAvailable = false;
    // The load error appears first in Recent, before the hint or the empty notice.
    state.libraryError = QStringLiteral("Failed to load captures.");
    EXPECT_EQ(outline(buildRows(state)).mid(4, 4),
              (QStringList{"  Failed to load captures. (disabled)", "  Click to pin it again (disabled)",
                           "  2 minutes ago · not available (disabled)", "  [thumb] Yesterday"}));
    state.captures.clear();
    EXPECT_EQ(outline(buildRows(state)).mid(4, 2),
              (QStringList{"  Failed to load captures. (disabled)", "  No captures yet (disabled)"}));
}

TEST(StatusMenuRowsTest, RelativeDateWording)
{
    struct Case
    {
        qint64 secondsAgo;
        const char *title;
    } cases[] = {
        {0, "Now"},
        {1, "1 second ago"},
        {59, "59 seconds ago"},
        {60, "1 minute ago"},
        {119, "1 minute ago"},
        {3600, "1 hour ago"},
        {23 * 3600, "23 hours ago"},
        {86400, "Yesterday"},
        {2 * 86400 - 1, "Yesterday"},
        {6 * 86400, "6 days ago"},
        {7 * 86400, "Last week"},
        {15 * 86400, "2 weeks ago"},
        {40 * 86400, "Last month"},
        {100 * 86400, "3 months ago"},
        {370 * 86400, "Last year"},
        {800 * 86400, "2 years ago"},
        {-90, "In 1 minute"},
        {-86400, "Tomorrow"},
    };
    // Counts round down, so 119 seconds is still 1 minute, 15 days is 2 weeks and 100 days is 3
    // months. Negative ages are worded in the future.
    for (const Case &c : cases)
        EXPECT_EQ(relativeDateTitle(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.title)) << c.secondsAgo;
    // Records carry UTC dates; the wording does not depend on the time zone.
    EXPECT_EQ(relativeDateTitle(now.addSecs(-86400).toUTC(), now), QStringLiteral("Yesterday"));
    EXPECT_EQ(recentRowAccessibleName(QStringLiteral("Yesterday")),
              QStringLiteral("Capture from Yesterday. Pin it again"));
}

TEST(StatusMenuRowsTest, ThumbnailsFitIn120By68)
{
    struct Case
    {
        QSizeF size;
        std::optional<QSize> shown;
    } cases[] = {
        {{200, 50}, QSize(120, 30)}, {{400, 100}, QSize(120, 30)}, {{50, 50}, QSize(68, 68)},
        {{400, 400}, QSize(68, 68)}, {{10, 1000}, QSize(1, 68)},   {{0, 10}, std::nullopt},
        {{10, -1}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedThumbnailSize(c.size), c.shown) << c.size.width() << "x" << c.size.height();
}
