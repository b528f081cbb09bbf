#include "CaptureCoordinator.h"

#include "library/LibraryViewModel.h"
#include "platform/MainThread.h"

CaptureCoordinator::CaptureCoordinator(QObject *parent) : QObject(parent)
{}

void CaptureCoordinator::beginCapture()
{
    TACKLET_ASSERT_MAIN_THREAD();
    Q_EMIT captureBegan();
}

void CaptureCoordinator::closeAllPins()
{
    TACKLET_ASSERT_MAIN_THREAD();
}
