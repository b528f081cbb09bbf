#pragma once

#include "support/XSession.h"

// The X session the Xvfb test entry started for this test program.
extern XSession *testXSession;
