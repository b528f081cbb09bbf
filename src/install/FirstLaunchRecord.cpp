/*
 * Stores the current time, in seconds since the epoch, under the first-launch key, leaving any
 * earlier value untouched.
 */
#include "FirstLaunchRecord.h"

#include "app/PreferenceKeys.h"
#include "platform/UserDefaults.h"

#include <QDateTime>

void recordFirstLaunchDate(UserDefaults &defaults)
{
    const QString key = QLatin1String(PreferenceKeys::tipPromptFirstLaunchDate);
    if (defaults.contains(key))
        return;
    defaults.setValue(key, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}
