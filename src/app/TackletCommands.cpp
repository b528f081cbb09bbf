/*
 * Builds the application's shared QActions and connects each to the router. Settings and the
 * numbered Go actions call WindowRouter::show, and Close Window closes whichever window is active.
 * Every action is a child of this object, so each window that adds them shares the same instances.
 */
#include "TackletCommands.h"

#include "app/WindowRouter.h"
#include "platform/MainThread.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

TackletCommands::TackletCommands(WindowRouter &router, QObject *parent)
    : QObject(parent),
      m_router(router),
      m_settings(new QAction(QStringLiteral("Settings…"), this)),
      m_closeWindow(new QAction(QStringLiteral("Close Window"), this))
{
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    connect(m_settings, &QAction::triggered, this, [this] {
        TACKLET_ASSERT_MAIN_THREAD();
        m_router.show(AppModel::Section::Settings);
    });

    m_closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(m_closeWindow, &QAction::triggered, this, [] {
        TACKLET_ASSERT_MAIN_THREAD();
        // With no active window, for example when the focus is in another program, the shortcut
        // does nothing.
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });

    int position = 1;
    for (const AppModel::Section section : AppModel::allSections()) {
        auto *action = new QAction(AppModel::rawValue(section), this);
        // position starts at 1, so the first section gets Ctrl+1 (Key_0 + 1 is Key_1), the second
        // Ctrl+2, and so on.
        action->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + position++)));
        connect(action, &QAction::triggered, this, [this, section] {
            TACKLET_ASSERT_MAIN_THREAD();
            m_router.show(section);
        });
        m_goActions.append(action);
    }
}

QList<QAction *> TackletCommands::allActions() const
{
    return QList<QAction *>{m_settings, m_closeWindow} + m_goActions;
}

QMenu *TackletCommands::createGoMenu(QWidget *parent) const
{
    auto *menu = new QMenu(QStringLiteral("Go"), parent);
    menu->addActions(m_goActions);
    return menu;
}
