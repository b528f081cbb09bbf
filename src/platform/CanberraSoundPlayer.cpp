#include "CanberraSoundPlayer.h"

#include <canberra.h>

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    m_queue.sync([this] {
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
    });
}

void CanberraSoundPlayer::playFirst(const QStringList &candidates)
{
    m_queue.async([this, candidates] {
        if (m_unavailable)
            return;
        if (!m_context) {
            if (ca_context_create(&m_context) != CA_SUCCESS) {
                m_context = nullptr;
                m_unavailable = true;
                return;
            }
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Tacklet", CA_PROP_APPLICATION_ID, "tacklet",
                                    nullptr);
        }
        for (const QString &candidate : candidates) {
            const QByteArray value = candidate.toUtf8();
            const bool isFile = candidate.startsWith(u'/');
            const int result = ca_context_play(m_context, 0, isFile ? CA_PROP_MEDIA_FILENAME : CA_PROP_EVENT_ID,
                                               value.constData(), CA_PROP_EVENT_DESCRIPTION, "Capture taken",
                                               CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
            if (result == CA_SUCCESS)
                return;
            // Without any sound device no candidate can play.
            if (result == CA_ERROR_NODRIVER || result == CA_ERROR_DISABLED) {
                m_unavailable = result == CA_ERROR_NODRIVER;
                return;
            }
        }
    });
}
