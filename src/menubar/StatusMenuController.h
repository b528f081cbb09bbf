#pragma once

#include "library/CaptureItem.h"
#include "menubar/StatusMenuRows.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

class AppModel;
class QAction;
class QMenu;

// The tray icon and its menu, the application's permanent presence. The icon
// carries an orange dot while screen capture is not allowed; the menu is
// rebuilt from the current state every time it opens.
class StatusMenuController : public QObject
{
    Q_OBJECT

public:
    explicit StatusMenuController(AppModel &model, QObject *parent = nullptr);
    ~StatusMenuController() override;

    QSystemTrayIcon &trayIcon() { return *m_trayIcon; }
    QMenu *menu() const { return m_menu.get(); }
    // The icon's accessible label (also its tooltip).
    QString accessibleLabel() const { return m_accessibleLabel; }
    bool isDotShown() const { return m_dotShown; }

    // The state the menu shows now.
    StatusMenu::State currentState() const;
    // Rebuilds every row; runs each time the menu is about to open.
    void rebuildMenu();

    // The menu's commands.
    void capture();
    void pinRecent(const QUuid &id);
    void closeAllPins();
    void pinFromClipboard();
    void toggleAllPins();
    void showCaptures();
    void showMain();
    void checkUpdates();
    void rate();
    void quit();
    void requestScreenRecordingAccess();

    // The thumbnail of a stored capture as shown in a recent row, with the
    // size it is shown at; nothing when it cannot be read.
    static std::optional<std::pair<QImage, QSize>> recentThumbnail(const QUuid &id);

private:
    void refreshIcon();
    void addRows(QMenu *menu, const QList<StatusMenu::Row> &rows);
    QAction *addRecentRow(QMenu *menu, const StatusMenu::Row &row);
    void openMenuAtIcon();

    AppModel &m_model;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_trayIcon;
    QString m_accessibleLabel;
    bool m_dotShown = false;
};
