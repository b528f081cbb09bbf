#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class WindowRouter;

// The application's commands: Settings…, Close Window and the Go menu. The
// main window adds them to its menu bar so their shortcuts work there.
class TackletCommands : public QObject
{
    Q_OBJECT

public:
    explicit TackletCommands(WindowRouter &router, QObject *parent = nullptr);

    QAction *settingsAction() const { return m_settings; }
    QAction *closeWindowAction() const { return m_closeWindow; }
    // One action per section, in section order, with Ctrl+1 … Ctrl+4.
    QList<QAction *> goActions() const { return m_goActions; }
    QList<QAction *> allActions() const;

    // A "Go" menu holding goActions(), owned by the caller.
    QMenu *createGoMenu(QWidget *parent) const;

private:
    WindowRouter &m_router;
    QAction *m_settings;
    QAction *m_closeWindow;
    QList<QAction *> m_goActions;
};
