/*
 * Checks when the sound player decides a sound output exists, from an ALSA-style card listing plus
 * whether a sound server is reachable. Also checks that playing the shutter three times on a
 * machine without output writes nothing to standard error.
 */
#include "platform/CanberraSoundPlayer.h"

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(CanberraSoundPlayer, SoundOutputNeedsACardOrASoundServer)
{
    struct Case
    {
        const char *cards;
        bool server;
        bool present;
    };
    // An empty listing and the no-cards marker both count as absent. A listed card counts as
    // present, and so does a reachable server with no cards.
    for (const Case &c :
         {Case{"", false, false}, Case{"--- no soundcards ---\n", false, false},
          Case{" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n", false, true}, Case{"", true, true}}) {
        SCOPED_TRACE(c.cards);
        EXPECT_EQ(CanberraSoundPlayer::soundOutputPresent(QByteArray(c.cards), c.server), c.present);
    }
}

// Captures play the shutter every time; on a machine without sound that must
// not fill standard error with the sound library's complaints.
TEST(CanberraSoundPlayer, StaysQuietWithoutASoundDevice)
{
    if (CanberraSoundPlayer::soundOutputPresent())
        GTEST_SKIP() << "this machine has a sound output";
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    // Flushing before each switch keeps buffered text on the right side of the redirection.
    // Standard error points at the temporary file only while the player lives.
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    {
        CanberraSoundPlayer player;
        for (int i = 0; i < 3; ++i)
            player.playFirst({QStringLiteral("/usr/share/sounds/freedesktop/stereo/camera-shutter.oga"),
                              QStringLiteral("camera-shutter")});
    }
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    QFile written(captured.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray());
}

} // namespace
