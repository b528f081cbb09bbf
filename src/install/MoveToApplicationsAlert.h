#pragma once

#include "install/MoveToApplications.h"

#include <memory>

class QAbstractButton;
class QMessageBox;

// The offer and the failure note as standard message boxes.
class MoveToApplicationsAlert : public MoveToApplications::Prompt
{
public:
    MoveToApplications::Answer ask(ApplicationsFolder::Location location) override;
    void showFailure() override;

    // The boxes as they are shown, for a look at their texts.
    struct Offer
    {
        std::unique_ptr<QMessageBox> box;
        QAbstractButton *move = nullptr;
        QAbstractButton *notNow = nullptr;
    };
    static Offer makeOffer(ApplicationsFolder::Location location);
    static std::unique_ptr<QMessageBox> makeFailure();
    static QString informativeText(ApplicationsFolder::Location location);
};
