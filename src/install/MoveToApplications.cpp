#include "MoveToApplications.h"

bool offerMoveToApplications()
{
    return false;
}
