#pragma once

#include <QCoreApplication>
#include <QThread>

inline bool isMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Entry points that touch windows, models or preferences call this first.
#define TACKLET_ASSERT_MAIN_THREAD() Q_ASSERT_X(isMainThread(), Q_FUNC_INFO, "must run on the main thread")
