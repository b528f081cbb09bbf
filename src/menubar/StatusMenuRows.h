#pragma once

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>
#include <optional>

// The tray menu as plain values: which rows it has, in which order, with which
// texts. The controller turns these into menu actions; tests read them without
// a display.
namespace StatusMenu {

enum class Command {
    None,
    PressCard,
    Capture,
    PinRecent,
    PinFromClipboard,
    CloseAllPins,
    HideAllPins,
    ShowAllPins,
    ShowCaptures,
    ShowMain,
    CheckUpdates,
    Rate,
    Quit,
};

enum class RowKind {
    Card, // the coloured call to action (permission off)
    Text, // a row with a title; disabled when it has no command
    Separator,
    Submenu,   // "Recent"
    Thumbnail, // a recent capture; falls back to Text without a thumbnail
};

struct Row
{
    RowKind kind = RowKind::Text;
    QString title;
    Command command = Command::None;
    // For the Capture row: the capture shortcut's display text (the row is
    // bound to the shortcut itself). For Open and Quit: the portable key
    // sequence ("Ctrl+O").
    QString shortcutText;
    QString keySequence;
    // For recent rows: the capture they pin again.
    QUuid captureId;
    QList<Row> children;

    bool enabled() const { return command != Command::None || kind == RowKind::Submenu; }
};

// One stored capture as the Recent submenu needs it.
struct RecentCapture
{
    QUuid id;
    QDateTime date;
    double width = 0;
    // False when its image file is not there (not written yet, or gone): the
    // row then says so instead of doing nothing when chosen.
    bool imageAvailable = true;
};

struct State
{
    bool screenRecordingAllowed = false;
    // The capture shortcut as the desktop writes it ("Ctrl+Shift+2"); nothing
    // when it is cleared.
    std::optional<QString> captureShortcut;
    // Newest first; all of the library (only the first three are listed).
    QList<RecentCapture> captures;
    bool hasPinnedCaptures = false;
    QDateTime now;
    // The library's message after a failed load ("Failed to load captures.").
    QString libraryError;
    // Another application holds the capture shortcut: it does nothing here.
    bool captureShortcutHeldElsewhere = false;
    // The clipboard holds a picture that can be pinned.
    bool clipboardHasImage = false;
    // Every pin is hidden (and there is at least one).
    bool pinsHidden = false;
};

inline constexpr int recentCaptureCount = 3;
inline constexpr char appName[] = "Tacklet";
inline constexpr char cardTitle[] = "Screen Recording is off · Turn On…";
inline constexpr char notAvailableSuffix[] = " · not available";

QList<Row> buildRows(const State &state);

// "Not ready", "Ready · press Ctrl+Shift+2 to capture" or "Ready"; "Ctrl+Shift+2
// is used by another app" when another application holds the shortcut.
QString statusLine(bool screenRecordingAllowed, const std::optional<QString> &captureShortcut,
                   bool heldElsewhere = false);

// "Tacklet" or "Tacklet, Screen Recording is off".
QString trayAccessibleLabel(bool screenRecordingAllowed);

// The date relative to now in words ("2 minutes ago", "yesterday", "last
// week"), with the first letter upper-cased: "Yesterday".
QString relativeDateTitle(const QDateTime &date, const QDateTime &now);
QString relativeDateText(const QDateTime &date, const QDateTime &now);

// The recent row's accessibility label.
QString recentRowAccessibleName(const QString &title);

// The size a thumbnail is shown at: fitted into 120 x 68, enlarged when it is
// smaller, aspect ratio kept. Nothing when either side is not positive.
std::optional<QSize> fittedThumbnailSize(const QSizeF &size);

} // namespace StatusMenu
