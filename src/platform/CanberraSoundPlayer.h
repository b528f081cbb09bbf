#pragma once

#include "platform/SerialQueue.h"
#include "platform/SoundPlayer.h"

struct ca_context;

// libcanberra, the freedesktop event-sound library. Opening the sound device
// and loading a file can take a while, so both happen on a worker of their
// own and the caller never waits.
class CanberraSoundPlayer : public SoundPlayer
{
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;

    void playFirst(const QStringList &candidates) override;

    // Whether this machine has anywhere to play a sound: a sound server's
    // socket, or a card listed in ALSA's card list. Without either, the
    // player stays silent instead of letting ALSA print its errors on
    // standard error for every sound.
    static bool soundOutputPresent();
    // The rule itself: the text of /proc/asound/cards (empty when missing) and
    // whether a sound server answers at a known place.
    static bool soundOutputPresent(const QByteArray &alsaCards, bool soundServer);

private:
    ca_context *m_context = nullptr; // used on the worker only
    bool m_unavailable = false;
    SerialQueue m_queue{"tacklet.sound"};
};
