/*
 * Two cached icons built from the same resource PNGs, one with every shipped size and one with
 * only the 16 and 32 point files.
 */
#include "ApplicationIcon.h"

QIcon applicationIcon()
{
    // The lambda runs on the first call only, and every later call returns this same icon.
    static const QIcon icon = [] {
        QIcon built;
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
            built.addFile(QStringLiteral(":/icons/tacklet-%1.png").arg(size), QSize(size, size));
        return built;
    }();
    return icon;
}

QIcon smallApplicationIcon()
{
    static const QIcon icon = [] {
        QIcon built;
        for (int size : {16, 32})
            built.addFile(QStringLiteral(":/icons/tacklet-%1.png").arg(size), QSize(size, size));
        return built;
    }();
    return icon;
}
