#pragma once

#include <QString>
#include <QStringList>

// Plays short event sounds.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the first candidate that loads: an absolute path names a sound
    // file, anything else a sound of the desktop's sound theme. Silent when
    // none loads or there is no sound device. Returns at once.
    virtual void playFirst(const QStringList &candidates) = 0;
};
