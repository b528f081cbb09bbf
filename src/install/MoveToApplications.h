#pragma once

// Offers a release copy run from outside the applications folders to move
// itself there. True when a move is under way and the launch must stop.
bool offerMoveToApplications();
