/*
 * Builds and shows the two message boxes of the move-to-Applications prompt. The offer has Move
 * and Not Now buttons and a "Don't ask again" check box; the failure note has a single OK.
 * makeOffer and makeFailure only build the boxes, so their texts can be inspected without showing
 * anything. ask and showFailure show the boxes modally and in front through runInFront, and ask
 * reads the answer from the button pointers kept in Offer.
 */
#include "MoveToApplicationsAlert.h"

#include "platform/MainThread.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Shows the box above other applications' windows and waits for an answer.
void runInFront(QMessageBox &box)
{
    // The flag is set before show(), because changing window flags on a visible widget hides it
    // again.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    // This blocks in a local event loop until a button closes the box.
    box.exec();
}

} // namespace

QString MoveToApplicationsAlert::informativeText(ApplicationsFolder::Location location)
{
    if (location == ApplicationsFolder::Location::RemovableDisk)
        return QStringLiteral("Tacklet is running from a removable disk. Move it to Applications so it keeps working "
                              "after you eject the disk, and gets updates.");
    return QStringLiteral("Tacklet works best from the Applications folder: that's where it gets updates, and where "
                          "your startup applications keep finding it.");
}

MoveToApplicationsAlert::Offer MoveToApplicationsAlert::makeOffer(ApplicationsFolder::Location location)
{
    Offer offer;
    offer.box = std::make_unique<QMessageBox>();
    QMessageBox &box = *offer.box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("Tacklet"));
    box.setText(QStringLiteral("Move Tacklet to your Applications folder?"));
    box.setInformativeText(informativeText(location));
    // The box owns the buttons. Offer only keeps plain pointers to them, which stay valid as long
    // as box lives.
    offer.move = box.addButton(QStringLiteral("Move to Applications"), QMessageBox::AcceptRole);
    offer.notNow = box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    offer.move->setAccessibleName(offer.move->text());
    offer.notNow->setAccessibleName(offer.notNow->text());
    // Return picks Move and Escape picks Not Now. The cast holds because addButton with a text
    // creates a QPushButton.
    box.setDefaultButton(static_cast<QPushButton *>(offer.move));
    box.setEscapeButton(offer.notNow);
    // The box takes ownership of the check box through setCheckBox.
    auto *dontAsk = new QCheckBox(QStringLiteral("Don't ask again"));
    dontAsk->setAccessibleName(dontAsk->text());
    box.setCheckBox(dontAsk);
    return offer;
}

std::unique_ptr<QMessageBox> MoveToApplicationsAlert::makeFailure()
{
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Tacklet"));
    box->setText(QStringLiteral("Tacklet couldn't move itself"));
    box->setInformativeText(
        QStringLiteral("Drag Tacklet into the Applications folder in your file manager, then open it from there."));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

MoveToApplications::Answer MoveToApplicationsAlert::ask(ApplicationsFolder::Location location)
{
    TACKLET_ASSERT_MAIN_THREAD();
    Offer offer = makeOffer(location);
    runInFront(*offer.box);
    MoveToApplications::Answer answer;
    // Any way of closing other than the Move button, including Escape, counts as Not Now.
    answer.choice = offer.box->clickedButton() == offer.move ? MoveToApplications::Answer::Choice::Move
                                                             : MoveToApplications::Answer::Choice::NotNow;
    // The check box is read whichever button was chosen, so "Don't ask again" also applies after a
    // move.
    answer.dontAskAgain = offer.box->checkBox()->isChecked();
    return answer;
}

void MoveToApplicationsAlert::showFailure()
{
    TACKLET_ASSERT_MAIN_THREAD();
    std::unique_ptr<QMessageBox> box = makeFailure();
    runInFront(*box);
}
