/*
 * Turns a State snapshot into the tray menu's rows as plain values, with no widgets involved.
 * buildRows lays the rows out top to bottom. It calls statusLine for the status text and
 * relativeDateTitle for each recent capture's title. relativeDateText picks the largest whole unit
 * and uses wholeMonths once a gap reaches a day. The other helpers give the accessibility texts
 * and the thumbnail size that the controller needs for Thumbnail rows.
 */
#include "StatusMenuRows.h"

#include <cmath>

namespace StatusMenu {

namespace {

Row separator()
{
    return Row{RowKind::Separator, {}, Command::None, {}, {}, {}, {}};
}

Row textRow(const QString &title, Command command = Command::None)
{
    return Row{RowKind::Text, title, command, {}, {}, {}, {}};
}

// Adds "s" unless the count is exactly 1, so (1, "minute") gives "1 minute" and (2, "minute")
// gives "2 minutes".
QString unitCount(qint64 count, const char *unit)
{
    return QStringLiteral("%1 %2%3")
        .arg(count)
        .arg(QLatin1String(unit))
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Whole calendar months from earlier to later (a month not yet complete does
// not count).
qint64 wholeMonths(const QDateTime &earlier, const QDateTime &later)
{
    const QDateTime start = earlier.toLocalTime();
    const QDateTime end = later.toLocalTime();
    // Counts month boundaries first, then takes one off if the last month is not yet complete.
    // From 15 January to 10 March gives 2, but 15 January plus 2 months is 15 March, which is
    // after 10 March, so the result is 1.
    qint64 months = qint64(end.date().year() - start.date().year()) * 12 + (end.date().month() - start.date().month());
    if (months > 0 && start.addMonths(int(months)) > end)
        --months;
    return months;
}

} // namespace

QString statusLine(bool screenRecordingAllowed, const std::optional<QString> &captureShortcut, bool heldElsewhere)
{
    if (!screenRecordingAllowed)
        return QStringLiteral("Not ready");
    // The conflict only counts when there is a non-empty shortcut to name; a held but cleared
    // shortcut falls through to plain "Ready".
    if (heldElsewhere && captureShortcut && !captureShortcut->isEmpty())
        return *captureShortcut + QStringLiteral(" is used by another app");
    if (captureShortcut && !captureShortcut->isEmpty())
        return QStringLiteral("Ready · press ") + *captureShortcut + QStringLiteral(" to capture");
    return QStringLiteral("Ready");
}

QString trayAccessibleLabel(bool screenRecordingAllowed)
{
    const QString name = QLatin1String(appName);
    return screenRecordingAllowed ? name : name + QStringLiteral(", Screen Recording is off");
}

QString relativeDateText(const QDateTime &date, const QDateTime &now)
{
    // The dates are put in order so the span is never negative. past chooses between "ago" and
    // "in", and between "yesterday" and "tomorrow". A date equal to now counts as past.
    const bool past = date <= now;
    const QDateTime earlier = past ? date : now;
    const QDateTime later = past ? now : date;
    const qint64 seconds = earlier.secsTo(later);
    if (seconds < 1)
        return QStringLiteral("now");

    // The largest unit with a whole count, the way people say it.
    QString amount;
    const char *named = nullptr; // the one-unit word: "yesterday", "last week"
    if (seconds < 60) {
        amount = unitCount(seconds, "second");
    } else if (seconds < 3600) {
        amount = unitCount(seconds / 60, "minute");
    } else if (seconds < 86400) {
        amount = unitCount(seconds / 3600, "hour");
    } else if (const qint64 months = wholeMonths(earlier, later); months == 0) {
        const qint64 days = seconds / 86400;
        if (days < 7) {
            amount = unitCount(days, "day");
            if (days == 1)
                named = past ? "yesterday" : "tomorrow";
        } else {
            amount = unitCount(days / 7, "week");
            if (days / 7 == 1)
                named = past ? "last week" : "next week";
        }
    } else if (months < 12) {
        amount = unitCount(months, "month");
        if (months == 1)
            named = past ? "last month" : "next month";
    } else {
        amount = unitCount(months / 12, "year");
        if (months / 12 == 1)
            named = past ? "last year" : "next year";
    }
    if (named)
        return QLatin1String(named);
    return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QString relativeDateTitle(const QDateTime &date, const QDateTime &now)
{
    QString text = relativeDateText(date, now);
    // relativeDateText never returns empty, so the guard only protects the index; "now" becomes
    // "Now".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString recentRowAccessibleName(const QString &title)
{
    return QStringLiteral("Capture from ") + title + QStringLiteral(". Pin it again");
}

std::optional<QSize> fittedThumbnailSize(const QSizeF &size)
{
    // Written as negations so that NaN sides, which fail every comparison, also give nothing.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    // The smaller scale makes the image reach one bound without crossing the other. 240 x 100
    // gives min(0.68, 0.5) = 0.5, so 120 x 50. 60 x 34 gives 2, so 120 x 68.
    const double scale = std::min(68.0 / size.height(), 120.0 / size.width());
    return QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
}

QList<Row> buildRows(const State &state)
{
    QList<Row> rows;
    if (!state.screenRecordingAllowed)
        rows << Row{RowKind::Card, QString::fromUtf8(cardTitle), Command::PressCard, {}, {}, {}, {}};
    rows << textRow(
        statusLine(state.screenRecordingAllowed, state.captureShortcut, state.captureShortcutHeldElsewhere));
    rows << separator();

    Row capture = textRow(QStringLiteral("Capture"), Command::Capture);
    capture.shortcutText = state.captureShortcut.value_or(QString());
    rows << capture;

    Row recent{RowKind::Submenu, QStringLiteral("Recent"), Command::None, {}, {}, {}, {}};
    if (!state.libraryError.isEmpty())
        recent.children << textRow(state.libraryError);
    if (state.captures.isEmpty()) {
        recent.children << textRow(QStringLiteral("No captures yet"));
    } else {
        recent.children << textRow(QStringLiteral("Click to pin it again"));
        for (const RecentCapture &capture : state.captures.mid(0, recentCaptureCount)) {
            const QString title = relativeDateTitle(capture.date, state.now);
            // A capture whose image is missing becomes a Text row with no command, which enabled()
            // reports as disabled.
            if (!capture.imageAvailable) {
                recent.children << textRow(title + QString::fromUtf8(notAvailableSuffix));
                continue;
            }
            Row row{RowKind::Thumbnail, title, Command::PinRecent, {}, {}, {}, {}};
            row.captureId = capture.id;
            recent.children << row;
        }
    }
    recent.children << separator() << textRow(QStringLiteral("Show All Captures…"), Command::ShowCaptures);
    rows << recent;
    rows << textRow(QStringLiteral("Pin from Clipboard"),
                    state.clipboardHasImage ? Command::PinFromClipboard : Command::None);

    // The pin controls appear only while something is pinned; pinsHidden decides whether Show or
    // Hide is offered.
    if (state.hasPinnedCaptures) {
        rows << textRow(QStringLiteral("Close All Pins"), Command::CloseAllPins);
        rows << (state.pinsHidden ? textRow(QStringLiteral("Show All Pins"), Command::ShowAllPins)
                                  : textRow(QStringLiteral("Hide All Pins"), Command::HideAllPins));
    }
    rows << separator();
    Row open = textRow(QStringLiteral("Open Tacklet"), Command::ShowMain);
    open.keySequence = QStringLiteral("Ctrl+O");
    rows << open;
    rows << textRow(QStringLiteral("Check for Updates…"), Command::CheckUpdates);
    rows << textRow(QStringLiteral("Rate This App"), Command::Rate);
    rows << separator();
    Row quit = textRow(QStringLiteral("Quit Tacklet"), Command::Quit);
    quit.keySequence = QStringLiteral("Ctrl+Q");
    rows << quit;
    return rows;
}

} // namespace StatusMenu
