/*
 * Test double that records each list of candidates instead of playing one.
 */
#pragma once

#include "platform/SoundPlayer.h"

#include <QList>

class FakeSoundPlayer : public SoundPlayer
{
public:
    void playFirst(const QStringList &candidates) override { played.append(candidates); }

    QList<QStringList> played;
};
