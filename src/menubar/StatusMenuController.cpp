/*
 * Owns the tray icon and its menu, and rebuilds the menu each time it is about to show.
 * currentState takes a snapshot of the model, shortcuts, library and clipboard;
 * StatusMenu::buildRows turns it into rows; addRows turns those into plain actions, card and
 * thumbnail widgets, and submenus. Every command row except the close-all-pins one runs through
 * later, so its work starts once the menu has closed and is skipped if the controller is gone. The
 * icon's dot and tooltip follow the screen-recording permission.
 */
#include "StatusMenuController.h"

#include "KeyboardShortcuts/HeldShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "app/WindowRouter.h"
#include "capture/CaptureCoordinator.h"
#include "capture/ScreenCaptureService.h"
#include "install/Updater.h"
#include "library/CaptureStore.h"
#include "library/LibraryViewModel.h"
#include "library/StoredCapture.h"
#include "menubar/MenuBarIcon.h"
#include "menubar/MenuCardView.h"
#include "menubar/ThumbnailMenuView.h"
#include "pins/PinnableImages.h"
#include "platform/MainThread.h"
#include "platform/SafeFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

using namespace StatusMenu;

namespace {

// The card's colour: sRGB (176, 80, 0).
const QColor cardColor(176, 80, 0);

// Runs work on the next turn of the event loop, once the menu has closed, and
// only while the controller still exists.
void later(StatusMenuController *controller, std::function<void(StatusMenuController &)> work)
{
    // With controller as the timer's context, Qt drops the call if the controller is destroyed
    // before the timer fires.
    QTimer::singleShot(0, controller, [controller, work = std::move(work)] { work(*controller); });
}

} // namespace

StatusMenuController::StatusMenuController(AppModel &model, QObject *parent)
    : QObject(parent), m_model(model), m_menu(std::make_unique<QMenu>()), m_trayIcon(new QSystemTrayIcon(this))
{
    TACKLET_ASSERT_MAIN_THREAD();
    m_menu->setObjectName(QStringLiteral("status.menu"));
    m_menu->setAccessibleName(QLatin1String(appName));
    // Rebuilding on aboutToShow makes every opening reflect the current state.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenuController::rebuildMenu);
    // The menu is held by m_menu and has no parent, so the tray icon only borrows it.
    m_trayIcon->setContextMenu(m_menu.get());
    // A click opens the menu too, like the right click does.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; the context click already shows the menu through
        // setContextMenu.
        if (reason == QSystemTrayIcon::Trigger)
            openMenuAtIcon();
    });
    connect(&m_model, &AppModel::screenRecordingAllowedChanged, this,
            [this] { QMetaObject::invokeMethod(this, &StatusMenuController::refreshIcon, Qt::QueuedConnection); });
    refreshIcon();
    m_trayIcon->show();
}

StatusMenuController::~StatusMenuController()
{
    // Members are destroyed before QObject deletes its children, so m_menu goes before the tray
    // icon; detaching first leaves the icon no pointer to a deleted menu.
    m_trayIcon->setContextMenu(nullptr);
}

void StatusMenuController::refreshIcon()
{
    TACKLET_ASSERT_MAIN_THREAD();
    const bool allowed = m_model.screenRecordingAllowed();
    m_dotShown = !allowed;
    m_trayIcon->setIcon(MenuBarIcon::icon(allowed ? MenuBarIcon::Dot::Hidden : MenuBarIcon::Dot::Shown));
    m_accessibleLabel = trayAccessibleLabel(allowed);
    m_trayIcon->setToolTip(m_accessibleLabel);
}

void StatusMenuController::openMenuAtIcon()
{
    // Repeated clicks leave an open menu where it is.
    if (m_menu->isVisible())
        return;
    const QRect icon = m_trayIcon->geometry();
    // Falls back to the pointer position when the tray host reports no valid icon geometry.
    m_menu->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

State StatusMenuController::currentState() const
{
    State state;
    state.screenRecordingAllowed = m_model.screenRecordingAllowed();
    // Without a capture shortcut, both shortcut fields stay as State constructs them.
    if (const auto shortcut = KeyboardShortcuts::getShortcut(KeyboardShortcuts::Name::captureScreen())) {
        state.captureShortcut = shortcut->nativeText();
        state.captureShortcutHeldElsewhere = KeyboardShortcuts::HeldShortcuts::shared().contains(*shortcut);
    }
    const QList<CaptureItem> &captures = m_model.library().captures();
    for (qsizetype i = 0; i < captures.size(); ++i) {
        const CaptureItem &item = captures.at(i);
        // Only the listed rows need to look at the disk.
        const bool listed = i < recentCaptureCount;
        // Captures at index recentCaptureCount or later are marked present without touching the
        // disk.
        state.captures << RecentCapture{
            item.id, item.date, item.width,
            !listed || SafeFiles::isRegularFile(CaptureStore::imageFile(item.id, m_model.library().build()))};
    }
    state.libraryError = m_model.library().errorMessage();
    // Any active panel counts as pinned, whether it is shown or not.
    state.hasPinnedCaptures = !m_model.coordinator().activePanels().isEmpty();
    // With no panels at all, pinsHidden is false rather than true.
    state.pinsHidden = state.hasPinnedCaptures && m_model.coordinator().shownPinCount() == 0;
    state.clipboardHasImage = PinnableImages::hasImage(QGuiApplication::clipboard()->mimeData());
    state.now = QDateTime::currentDateTime();
    return state;
}

std::optional<std::pair<QImage, QSize>> StatusMenuController::recentThumbnail(const QUuid &id)
{
    const QString path = CaptureStore::thumbnailFile(id);
    QFile file;
    // If SafeFiles::openForReading fails, the row gets no picture.
    if (!SafeFiles::openForReading(file, path))
        return std::nullopt;
    // QImageReader reads the size from the image header without decoding the pixels.
    const QSize stored = QImageReader(&file).size();
    file.close();
    // Thumbnails are at most 400 pixels a side; a far larger file is not one
    // of ours and is not decoded while the menu opens.
    constexpr int largestThumbnailSide = 4 * CaptureStore::thumbnailMaxSide;
    // The limit is 4 × thumbnailMaxSide; for a 400-pixel maximum that is 1600, so a 1601 x 10 file
    // is refused.
    if (!stored.isValid() || stored.width() > largestThumbnailSide || stored.height() > largestThumbnailSide)
        return std::nullopt;
    const std::optional<QSize> shown = fittedThumbnailSize(stored);
    // fittedThumbnailSize may give no size, and then the row goes without a picture.
    if (!shown)
        return std::nullopt;
    // Read no larger than it is shown on a double-resolution screen, whatever
    // size the file claims.
    const QImage image = StoredCapture::readScaled(path, *shown * 2);
    if (image.isNull())
        return std::nullopt;
    // The pair holds the decoded image, at most twice the shown size, and the shown size itself.
    return std::pair{image, *shown};
}

void StatusMenuController::rebuildMenu()
{
    TACKLET_ASSERT_MAIN_THREAD();
    // Submenus of the previous opening go with their rows.
    for (QMenu *old : m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // clear deletes the actions the menu owns, including each QWidgetAction and the view it
    // carries.
    m_menu->clear();
    addRows(m_menu.get(), buildRows(currentState()));
}

void StatusMenuController::addRows(QMenu *menu, const QList<Row> &rows)
{
    // Presses run later, possibly after the controller is gone; the QPointer turns them into
    // no-ops then.
    QPointer<StatusMenuController> self(this);
    for (const Row &row : rows) {
        switch (row.kind) {
        case RowKind::Separator:
            menu->addSeparator();
            break;
        case RowKind::Submenu: {
            QMenu *submenu = menu->addMenu(row.title);
            submenu->setObjectName(QStringLiteral("status.menu.recent"));
            // Recurses, so the child rows are built into the submenu with the same rules.
            addRows(submenu, row.children);
            break;
        }
        case RowKind::Card: {
            auto *action = new QWidgetAction(menu);
            action->setText(row.title);
            const auto press = [self] {
                if (self)
                    self->requestScreenRecordingAccess();
            };
            // The warning icon is drawn at the menu's device pixel ratio.
            auto *card =
                new MenuCardView(row.title, MenuCardView::warningIcon(menu->devicePixelRatio()), cardColor, press);
            card->setObjectName(QStringLiteral("status.menu.card"));
            // Lets the keyboard highlight of this action light the card.
            card->setRowAction(action);
            action->setDefaultWidget(card);
            // The keyboard's choice of the row runs the same action.
            connect(action, &QAction::triggered, this, [this, press] { later(this, [press](auto &) { press(); }); });
            menu->addAction(action);
            break;
        }
        case RowKind::Thumbnail:
            addRecentRow(menu, row);
            break;
        case RowKind::Text: {
            QAction *action = menu->addAction(row.title);
            action->setEnabled(row.enabled());
            if (!row.keySequence.isEmpty())
                action->setShortcut(QKeySequence(row.keySequence));
            // The Capture row shows the capture shortcut and follows its
            // changes.
            if (row.command == Command::Capture)
                KeyboardShortcuts::setShortcut(action, std::optional(KeyboardShortcuts::Name::captureScreen()));
            // Hide and Show both run toggleAllPins, so both show the toggle shortcut.
            if (row.command == Command::HideAllPins || row.command == Command::ShowAllPins)
                KeyboardShortcuts::setShortcut(action, std::optional(KeyboardShortcuts::Name::toggleAllPins()));
            // The command is copied because row refers into a list that does not outlive addRows.
            const Command command = row.command;
            connect(action, &QAction::triggered, this, [this, command] {
                switch (command) {
                case Command::Capture:
                    later(this, [](auto &c) { c.capture(); });
                    break;
                case Command::CloseAllPins:
                    // Closing all pins runs at once, not through later.
                    closeAllPins();
                    break;
                case Command::PinFromClipboard:
                    later(this, [](auto &c) { c.pinFromClipboard(); });
                    break;
                case Command::HideAllPins:
                case Command::ShowAllPins:
                    later(this, [](auto &c) { c.toggleAllPins(); });
                    break;
                case Command::ShowCaptures:
                    later(this, [](auto &c) { c.showCaptures(); });
                    break;
                case Command::ShowMain:
                    later(this, [](auto &c) { c.showMain(); });
                    break;
                case Command::CheckUpdates:
                    later(this, [](auto &c) { c.checkUpdates(); });
                    break;
                case Command::Rate:
                    later(this, [](auto &c) { c.rate(); });
                    break;
                case Command::Quit:
                    later(this, [](auto &c) { c.quit(); });
                    break;
                // Any other command does nothing when chosen.
                default:
                    break;
                }
            });
            break;
        }
        }
    }
}

QAction *StatusMenuController::addRecentRow(QMenu *menu, const Row &row)
{
    const QUuid id = row.captureId;
    QPointer<StatusMenuController> self(this);
    const auto pin = [self, id] {
        if (self)
            self->pinRecent(id);
    };
    QAction *action = nullptr;
    // The thumbnail is decoded synchronously while the menu is built, which is why recentThumbnail
    // bounds the work.
    const std::optional<std::pair<QImage, QSize>> thumbnail = recentThumbnail(id);
    const auto record = std::find_if(m_model.library().captures().cbegin(), m_model.library().captures().cend(),
                                     [&](const CaptureItem &item) { return item.id == id; });
    // Without a thumbnail or a library record, the row is a plain text action with no icon.
    if (thumbnail && record != m_model.library().captures().cend()) {
        auto *widgetAction = new QWidgetAction(menu);
        auto *view = new ThumbnailMenuView(row.title, thumbnail->first, thumbnail->second, record->width, pin);
        // The object name carries the id without braces.
        view->setObjectName(QStringLiteral("status.menu.recent.") + id.toString(QUuid::WithoutBraces));
        view->setAccessibleName(recentRowAccessibleName(row.title));
        view->setRowAction(widgetAction);
        widgetAction->setDefaultWidget(view);
        // Where the menu is drawn by the desktop, the row shows as text with
        // the thumbnail as its icon.
        widgetAction->setIcon(QIcon(QPixmap::fromImage(thumbnail->first)));
        action = widgetAction;
    } else {
        action = new QAction(menu);
    }
    // Both kinds of action get the title and carry the capture id as data.
    action->setText(row.title);
    action->setData(id);
    // Clicks on the view run pin through MenuRowView::press; the keyboard's choice runs it here,
    // also deferred.
    connect(action, &QAction::triggered, this, [this, pin] { later(this, [pin](auto &) { pin(); }); });
    menu->addAction(action);
    return action;
}

void StatusMenuController::capture()
{
    m_model.startCapture();
}

void StatusMenuController::pinRecent(const QUuid &id)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (id.isNull())
        return;
    const QList<CaptureItem> &captures = m_model.library().captures();
    const auto record =
        std::find_if(captures.cbegin(), captures.cend(), [&](const CaptureItem &item) { return item.id == id; });
    // The capture may have been deleted since the menu was built; then nothing is pinned.
    if (record == captures.cend())
        return;
    // The picture is decoded off the main thread and pinned within the
    // desktop, whatever size its record claims.
    StoredCapture::loadForPinning(*record, StoredCapture::desktopBounds(), m_model.library().build())
        .then(this, [this](const std::optional<StoredCapture::Pinnable> &loaded) {
            if (!loaded)
                return;
            // The image goes to the clipboard first, then is pinned with a toast.
            CaptureStore::copyImageToClipboard(loaded->image);
            m_model.coordinator().pinCapture(loaded->image, loaded->item, CaptureCoordinator::Toast::Shown);
        });
}

void StatusMenuController::closeAllPins()
{
    m_model.coordinator().closeAllPins();
}

void StatusMenuController::pinFromClipboard()
{
    TACKLET_ASSERT_MAIN_THREAD();
    const QImage image = PinnableImages::fromMimeData(QGuiApplication::clipboard()->mimeData());
    // Nothing is pinned when the clipboard holds no image PinnableImages can read.
    if (!image.isNull())
        m_model.coordinator().pinImages({image});
}

void StatusMenuController::toggleAllPins()
{
    m_model.coordinator().toggleAllPins();
}

void StatusMenuController::showCaptures()
{
    WindowRouter::shared().show(AppModel::Section::Captures);
}

void StatusMenuController::showMain()
{
    WindowRouter::shared().show();
}

void StatusMenuController::checkUpdates()
{
    m_model.updater().checkForUpdates();
}

void StatusMenuController::rate()
{
    WindowRouter::shared().show();
    // The main window is shown before the rating flag is set.
    m_model.setShowRating(true);
}

void StatusMenuController::quit()
{
    QCoreApplication::quit();
}

void StatusMenuController::requestScreenRecordingAccess()
{
    // Passes the preferences' defaults and m_model.permission() to ScreenCaptureService.
    ScreenCaptureService::requestScreenRecordingAccess(m_model.prefs().defaults(), m_model.permission());
}
