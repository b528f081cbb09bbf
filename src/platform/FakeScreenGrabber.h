#pragma once

#include "platform/ScreenGrabber.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

// Serves grabs from a picture of the whole root window.
class FakeScreenGrabber : public ScreenGrabber
{
public:
    explicit FakeScreenGrabber(QImage root = {}) : m_root(std::move(root)) {}

    QImage grab(const QRect &pixels) override
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(pixels);
        if (failing || m_root.isNull() || !m_root.rect().contains(pixels) || pixels.isEmpty())
            return {};
        return m_root.copy(pixels);
    }

    QList<QRect> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    bool failing = false;

private:
    mutable QMutex m_mutex;
    QImage m_root;
    QList<QRect> m_requests;
};
