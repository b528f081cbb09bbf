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

private:
    ca_context *m_context = nullptr; // used on the worker only
    bool m_unavailable = false;
    SerialQueue m_queue{"tacklet.sound"};
};
