/*
 * Checks the main window. The sidebar and the shown section stay in step with the model's section,
 * the splitter keeps the sidebar within its range, the footer and permission warning follow the
 * permission and the capture shortcut, and the rating sheet follows the model's flag. MainViewTest
 * builds the permission, model and view on top of ShortcutFixture, and MainViewWithoutPermission
 * overrides one virtual to start with the permission off. The PrimaryButton tests render the
 * button onto white and compare pixels with palette colours within a small tolerance, using a
 * style with zero animation duration for a desktop with animations off.
 */
#include "ui/MainView.h"
#include "KeyboardShortcuts/ShortcutFixture.h"
#include "app/AppModel.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/RateView.h"
#include "ui/Palette.h"
#include "ui/PermissionWarning.h"
#include "ui/PrimaryButton.h"
#include "ui/StatusFooter.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProxyStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MainViewTest : public ShortcutFixture
{
protected:
    // The base fixture is set up first because the model is built on its defaults, and the
    // permission state is set before the model exists.
    void SetUp() override
    {
        ShortcutFixture::SetUp();
        permission.allowed = permissionAllowed();
        model = std::make_unique<AppModel>(defaults, permission);
        view = std::make_unique<MainView>(*model);
        view->resize(820, 560);
    }

    // Runs in the reverse order of SetUp: the view refers to the model, so the view goes first.
    void TearDown() override
    {
        view.reset();
        model.reset();
        ShortcutFixture::TearDown();
    }

    // Called from SetUp, after construction, so a subclass override takes effect.
    virtual bool permissionAllowed() const { return true; }

    // Clicks the centre of the row in the viewport, so the selection goes through the list's own
    // mouse handling.
    void clickRow(int row)
    {
        QListWidget *list = view->sidebarList();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainView> view;
};

class MainViewWithoutPermission : public MainViewTest
{
protected:
    bool permissionAllowed() const override { return false; }
};

// The model's section and the list row must follow each other in both directions.
TEST_F(MainViewTest, SidebarAndSectionFollowEachOther)
{
    view->show();
    QListWidget *list = view->sidebarList();
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles << list->item(row)->text();
        EXPECT_FALSE(list->item(row)->icon().isNull()) << row;
    }
    EXPECT_EQ(titles, QStringList({"Captures", "Settings", "Support", "About"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(view->detail()->currentWidget()->objectName(), QStringLiteral("capturesView"));

    clickRow(2);
    EXPECT_EQ(model->section(), AppModel::Section::Support);
    EXPECT_EQ(view->detail()->currentWidget()->objectName(), QStringLiteral("supportView"));

    // A change from elsewhere (menu command, tray) moves the selection.
    model->setSection(AppModel::Section::About);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(view->detail()->currentWidget()->objectName(), QStringLiteral("aboutView"));

    // The list never ends up without a chosen row.
    list->clearSelection();
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), QStringLiteral("About"));
    EXPECT_EQ(model->section(), AppModel::Section::About);
}

// Splitter sizes of 0, 100 and 600 out of an 820-pixel width all leave the sidebar visible and
// between 190 and 250 pixels wide.
TEST_F(MainViewTest, SidebarStaysBetween190And250AndCannotCollapse)
{
    view->show();
    auto *split = view->findChild<QSplitter *>(QStringLiteral("mainView.split"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(view->sidebar()->width(), MainView::sidebarIdealWidth);
    for (const int wanted : {0, 100, 600}) {
        SCOPED_TRACE(wanted);
        split->setSizes({wanted, 820 - wanted});
        EXPECT_GE(view->sidebar()->width(), 190);
        EXPECT_LE(view->sidebar()->width(), 250);
        EXPECT_TRUE(view->sidebar()->isVisible());
    }
}

// The footer text has two lines, and its accessible name joins them with a space. Removing the
// shortcut drops the second line; putting the shortcut back restores it.
TEST_F(MainViewTest, FooterSaysReadyWithTheShortcutOrWithout)
{
    StatusFooter *footer = view->statusFooter();
    EXPECT_EQ(footer->text(), QStringLiteral("Ready\nCtrl+Shift+2 to capture"));
    EXPECT_EQ(footer->accessibleName(), QStringLiteral("Ready Ctrl+Shift+2 to capture"));
    EXPECT_EQ(footer->dotColor(), Palette::successGreen(Palette::appearanceOf(footer)));
    // The warning counts as absent when it is hidden itself or when its container is not visible
    // within the view.
    EXPECT_TRUE(view->permissionWarning()->isHidden() ||
                !view->permissionWarning()->parentWidget()->isVisibleTo(view.get()));

    KeyboardShortcuts::setShortcut(std::nullopt, KeyboardShortcuts::Name::captureScreen());
    EXPECT_EQ(footer->text(), QStringLiteral("Ready"));
    KeyboardShortcuts::setShortcut(shiftCommand2(), KeyboardShortcuts::Name::captureScreen());
    EXPECT_EQ(footer->text(), QStringLiteral("Ready\nCtrl+Shift+2 to capture"));
}

TEST_F(MainViewWithoutPermission, WarningAndOrangeFooterUntilThePermissionComesBack)
{
    view->show();
    StatusFooter *footer = view->statusFooter();
    PermissionWarning *warning = view->permissionWarning();
    EXPECT_EQ(footer->text(), QStringLiteral("Screen Recording is off"));
    EXPECT_EQ(footer->dotColor(), Palette::warningOrange(Palette::appearanceOf(footer)));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->findChild<QLabel *>(QStringLiteral("permissionWarning.title"))->text(),
              QStringLiteral("Screen Recording is off"));
    EXPECT_EQ(warning->findChild<QLabel *>(QStringLiteral("permissionWarning.detail"))->text(),
              MainView::permissionDetail(MainView::currentSession()));

    // "Turn On…" asks the desktop.
    const int asked = permission.requestCount + permission.openSettingsCount;
    // The click lands inside the pill, the part the button draws. Which of the two calls is made
    // may differ, so the test adds the two counts.
    QTest::mouseClick(warning->turnOnButton(), Qt::LeftButton, {}, warning->turnOnButton()->pillRect().center());
    EXPECT_EQ(permission.requestCount + permission.openSettingsCount, asked + 1);

    // Once the permission is back, the warning hides and the footer returns to ready and green.
    permission.allowed = true;
    model->refreshScreenRecordingPermission();
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(footer->text(), QStringLiteral("Ready\nCtrl+Shift+2 to capture"));
    EXPECT_EQ(footer->dotColor(), Palette::successGreen(Palette::appearanceOf(footer)));
}

TEST(MainViewWording, PermissionDetailFollowsTheSession)
{
    EXPECT_EQ(MainView::permissionDetail(MainView::Session::Wayland),
              QStringLiteral("Log in with an X11 session to capture other apps."));
    EXPECT_EQ(MainView::permissionDetail(MainView::Session::X11),
              QStringLiteral("Tacklet can't capture your screen until you turn it on."));
}

// The sheet is window-modal and holds a RateView. It can end in three ways: the form's dismiss
// signal, a plain close, or the flag being cleared elsewhere. QTRY waits because the sheet is
// deleted later rather than at once.
TEST_F(MainViewTest, RatingSheetFollowsTheFlagAndClearsItWhenClosed)
{
    view->show();
    EXPECT_EQ(view->ratingSheet(), nullptr);

    model->setShowRating(true);
    QPointer<QDialog> sheet = view->ratingSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_NE(sheet->findChild<RateView *>(), nullptr);

    // The form says it is done.
    Q_EMIT sheet->findChild<RateView *>()->dismissRequested();
    EXPECT_FALSE(model->showRating());
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), 5000);

    // Closed like any window.
    model->setShowRating(true);
    sheet = view->ratingSheet();
    ASSERT_NE(sheet, nullptr);
    // Closing the sheet like any other window also clears the flag.
    sheet->close();
    EXPECT_FALSE(model->showRating());

    // Cleared from elsewhere: the sheet goes.
    model->setShowRating(true);
    sheet = view->ratingSheet();
    ASSERT_NE(sheet, nullptr);
    model->setShowRating(false);
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), 5000);
}

// When the flag is set before the view is shown, the sheet opens only after show, and the flag
// stays set.
TEST_F(MainViewTest, RatingRequestedWhileClosedOpensWithTheWindow)
{
    model->setShowRating(true);
    EXPECT_EQ(view->ratingSheet(), nullptr);
    view->show();
    QTRY_VERIFY_WITH_TIMEOUT(view->ratingSheet() != nullptr, 5000);
    EXPECT_TRUE(model->showRating());
}

// The pill's fill drawn over white, at its centre.
QColor fillOverWhite(PrimaryButton &button)
{
    // Renders onto white, so a translucent fill is measured as it looks over a white background.
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect pill = button.pillRect();
    // Left of the title, inside the pill.
    return image.pixelColor(pill.left() + 8, pill.center().y());
}

QColor over(const QColor &color, const QColor &background, double opacity)
{
    // Blends each channel linearly as background + (color − background) × opacity; black at 0.45
    // over white gives 1 − 0.45 = 0.55 in each channel.
    return QColor::fromRgbF(float(background.redF() + (color.redF() - background.redF()) * opacity),
                            float(background.greenF() + (color.greenF() - background.greenF()) * opacity),
                            float(background.blueF() + (color.blueF() - background.blueF()) * opacity));
}

void expectNear(const QColor &actual, const QColor &expected)
{
    // A tolerance of 3 on each 0–255 channel allows for rounding in rendering and blending.
    EXPECT_NEAR(actual.red(), expected.red(), 3)
        << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), 3)
        << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), 3)
        << actual.name().toStdString() << " vs " << expected.name().toStdString();
}

// While disabled, the fill is the brand red at 30 % saturation drawn at 45 % opacity over white,
// and an enter event does not set hovering. Once re-enabled, the same event sets hovering and the
// fill moves to the dark red, polled for up to 3 s.
TEST(PrimaryButtonLook, DisabledIsDimmedDesaturatedAndIgnoresHover)
{
    PrimaryButton button(QStringLiteral("Turn On…"));
    button.resize(button.sizeHint());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Turn On…"));
    expectNear(fillOverWhite(button), Palette::brandRed());

    button.setEnabled(false);
    const QColor expected = over(PrimaryButton::saturated(Palette::brandRed(), 0.3), Qt::white, 0.45);
    expectNear(fillOverWhite(button), expected);
    // A 30 % saturated red is still reddish, but close to grey.
    EXPECT_GT(expected.red(), expected.green());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.isHovering());
    expectNear(fillOverWhite(button), expected);

    button.setEnabled(true);
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    QTRY_COMPARE_WITH_TIMEOUT(fillOverWhite(button), Palette::brandRedDark(), 3000);
}

// A style like the one a desktop with animations turned off gives.
class NoAnimationStyle : public QProxyStyle
{
public:
    // A zero animation duration makes PrimaryButton report reduceMotion, as the test below checks.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *answer) const override
    {
        if (hint == QStyle::SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// Waits for the hover animation plus 150 ms, then reads the pixel one point above the resting
// pill. With motion the pill has risen, so that pixel is dark red; with motion reduced it stays
// light, with green above 150. In both cases the pill shows the hover colour.
TEST(PrimaryButtonLook, HoverRaisesUnlessTheDesktopTurnsAnimationsOff)
{
    NoAnimationStyle still;
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        PrimaryButton button(QStringLiteral("Capture"));
        if (reduceMotion)
            button.setStyle(&still);
        EXPECT_EQ(button.reduceMotion(), reduceMotion);
        button.resize(button.sizeHint());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&button, &enter);
        QTest::qWait(PrimaryButton::hoverAnimationMs + 150);
        // One point above the resting pill, away from the rounded corners.
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor above = image.pixelColor(button.pillRect().center().x(), button.pillRect().top() - 1);
        if (reduceMotion)
            EXPECT_GT(above.green(), 150) << "the pill rose";
        else
            expectNear(above, Palette::brandRedDark());
        // Either way the hover colour shows.
        expectNear(image.pixelColor(button.pillRect().left() + 8, button.pillRect().center().y()),
                   Palette::brandRedDark());
    }
}

} // namespace
