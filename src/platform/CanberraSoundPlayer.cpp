/*
 * Plays capture sounds through libcanberra, which is loaded at run time with QLibrary so the
 * program still runs without it. Each request goes onto the player's serial queue. The first
 * request checks for a sound output and the library, creates the canberra context and names the
 * application, and later requests reuse that context. A failed check or a missing driver sets
 * m_unavailable, after which requests return at once. The destructor sends the context's
 * destruction through the same queue and waits for it.
 */
#include "CanberraSoundPlayer.h"

#include "platform/SafeFiles.h"

#include <QFileInfo>
#include <QLibrary>
#include <canberra.h>

namespace {

// libcanberra is loaded with the first sound rather than with the program.
struct Canberra
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_change_props) changeProperties = nullptr;
    decltype(&ca_context_play) play = nullptr;

    // All four functions must resolve, so a library lacking any one of them counts as absent.
    bool isLoaded() const { return create && destroy && changeProperties && play; }
};

const Canberra &canberra()
{
    // Resolved once, on first use; if loading fails the struct stays all null and isLoaded is
    // false from then on.
    static const Canberra loaded = [] {
        Canberra functions;
        // The version number 0 asks for libcanberra.so.0 rather than the unversioned development
        // link.
        QLibrary library(QStringLiteral("canberra"), 0);
        if (!library.load())
            return functions;
        functions.create = reinterpret_cast<decltype(&ca_context_create)>(library.resolve("ca_context_create"));
        functions.destroy = reinterpret_cast<decltype(&ca_context_destroy)>(library.resolve("ca_context_destroy"));
        functions.changeProperties =
            reinterpret_cast<decltype(&ca_context_change_props)>(library.resolve("ca_context_change_props"));
        functions.play = reinterpret_cast<decltype(&ca_context_play)>(library.resolve("ca_context_play"));
        // Kept loaded for the life of the program.
        return functions;
    }();
    return loaded;
}

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer() = default;

bool CanberraSoundPlayer::soundOutputPresent(const QByteArray &alsaCards, bool soundServer)
{
    if (soundServer)
        return true;
    const QByteArray cards = alsaCards.trimmed();
    return !cards.isEmpty() && !cards.contains("no soundcards");
}

bool CanberraSoundPlayer::soundOutputPresent()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool server = !qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
                        (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native")));
    // A missing or unreadable cards file counts as empty text, so then only a sound server can
    // make this true.
    return soundOutputPresent(
        SafeFiles::readAll(QStringLiteral("/proc/asound/cards"), 64 * 1024).value_or(QByteArray()), server);
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    m_queue.sync([this] {
        if (m_context)
            canberra().destroy(m_context);
        m_context = nullptr;
    });
}

void CanberraSoundPlayer::playFirst(const QStringList &candidates)
{
    m_queue.async([this, candidates] {
        if (m_unavailable)
            return;
        if (!m_context) {
            // Looked at once, before the first sound.
            if (!soundOutputPresent() || !canberra().isLoaded()) {
                m_unavailable = true;
                return;
            }
            if (canberra().create(&m_context) != CA_SUCCESS) {
                m_context = nullptr;
                m_unavailable = true;
                return;
            }
            canberra().changeProperties(m_context, CA_PROP_APPLICATION_NAME, "Tacklet", CA_PROP_APPLICATION_ID,
                                        "tacklet", nullptr);
        }
        for (const QString &candidate : candidates) {
            const QByteArray value = candidate.toUtf8();
            // An absolute path is played as a file; anything else is taken as a sound-theme event
            // id.
            const bool isFile = candidate.startsWith(u'/');
            const int result = canberra().play(m_context, 0, isFile ? CA_PROP_MEDIA_FILENAME : CA_PROP_EVENT_ID,
                                               value.constData(), CA_PROP_EVENT_DESCRIPTION, "Capture taken",
                                               CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
            // The first candidate that plays ends the loop, and any other error falls through to
            // the next candidate.
            if (result == CA_SUCCESS)
                return;
            // Without any sound device no candidate can play.
            if (result == CA_ERROR_NODRIVER || result == CA_ERROR_DISABLED) {
                // Only a missing driver silences the player for good; a disabled one stops just
                // this request, and the next request tries again.
                m_unavailable = result == CA_ERROR_NODRIVER;
                return;
            }
        }
    });
}
