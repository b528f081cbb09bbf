#pragma once

#include <QIcon>

// Tacklet's own icon (a red pin on a card) at every size it is shipped in,
// compiled in so that windows show it before anything is installed.
QIcon applicationIcon();
