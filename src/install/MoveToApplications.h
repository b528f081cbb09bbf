#pragma once

#include "install/ApplicationsFolder.h"

#include <QString>

class QTextStream;
class UserDefaults;

// Offers a release AppImage run from outside the applications folders to move
// itself there. True when a move is under way and the launch must stop: the
// copy is in place, the relaunch waits for this process to end, and the
// application has asked itself to quit.
bool offerMoveToApplications();

namespace MoveToApplications {

// What the user answered to the offer.
struct Answer
{
    enum class Choice { Move, NotNow };
    Choice choice = Choice::NotNow;
    bool dontAskAgain = false;
};

// Talks to the user: the offer, and the alert when the move failed.
class Prompt
{
public:
    virtual ~Prompt() = default;
    virtual Answer ask(ApplicationsFolder::Location location) = 0;
    virtual void showFailure() = 0;
};

// What the offer reads from the running process.
struct Environment
{
    QString channel;
    // $APPIMAGE as given, before symbolic links are resolved.
    QString appImage;
    QString home;
    QString systemApplications = QString::fromLatin1(ApplicationsFolder::systemFolder);
    qint64 processId = 0;

    static Environment current();
};

// The whole offer: decides, asks, stores "Don't ask again", copies, trashes
// the old copy unless it is on a removable disk, starts the relaunch and asks
// the application to quit. Writes the "Move to Applications: …" lines to out.
bool offer(const Environment &environment, UserDefaults &defaults, Prompt &prompt, QTextStream &out);

} // namespace MoveToApplications
