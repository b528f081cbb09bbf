/*
 * Tests TackletCommands, which builds the Go menu and the settings and close-window actions on top
 * of the shared WindowRouter. Triggering a section action sets that section on the router's model
 * and asks the router to show the main window.
 */
#include "app/AppModel.h"
#include "app/TackletCommands.h"
#include "app/WindowRouter.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(TackletCommands, GoMenuListsTheFourSectionsWithCtrlDigits)
{
    TackletCommands commands(WindowRouter::shared());
    std::unique_ptr<QMenu> menu(commands.createGoMenu(nullptr));
    EXPECT_EQ(menu->title(), QStringLiteral("Go"));
    QStringList rows;
    for (QAction *action : menu->actions())
        rows << action->text() + u' ' + action->shortcut().toString(QKeySequence::PortableText);
    EXPECT_EQ(rows, QStringList({"Captures Ctrl+1", "Settings Ctrl+2", "Support Ctrl+3", "About Ctrl+4"}));
    EXPECT_EQ(commands.settingsAction()->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(commands.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(commands.closeWindowAction()->text(), QStringLiteral("Close Window"));
    EXPECT_EQ(commands.closeWindowAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
}

TEST(TackletCommands, ChoosingASectionSelectsItAndOpensTheMainWindow)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    AppModel model(defaults, permission);
    WindowRouter &router = WindowRouter::shared();
    // The router is a shared instance, so the test gives it this model and clears it again at the
    // end, before the model goes out of scope.
    router.setModel(&model);
    TackletCommands commands(router);
    QSignalSpy opened(&router, &WindowRouter::mainWindowRequested);

    // Index 2 is the third section, Support.
    commands.goActions().at(2)->trigger();
    EXPECT_EQ(model.section(), AppModel::Section::Support);
    commands.settingsAction()->trigger();
    EXPECT_EQ(model.section(), AppModel::Section::Settings);
    // Both the section action and the settings action requested the main window.
    EXPECT_EQ(opened.count(), 2);
    router.setModel(nullptr);
}

} // namespace
