#pragma once

#include "platform/ScreenGrabber.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

// Serves grabs from a picture of the whole root window.
class FakeScreenGrabber : public ScreenGrabber
{
public:
    explicit FakeScreenGrabber(QImage root = {}) : m_root(std::move(root)) {}

    QImage grab(const QRect &pixels) override
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(pixels);
        if (beforeRead)
            beforeRead();
        if (failuresLeft > 0) {
            --failuresLeft;
            return {};
        }
        if (failing || m_root.isNull() || !m_root.rect().contains(pixels) || pixels.isEmpty())
            return {};
        return m_root.copy(pixels);
    }

    QList<QRect> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    void prepareToRead(const QRect &pixels) override
    {
        QMutexLocker lock(&m_mutex);
        m_prepared.append(pixels);
    }

    QList<QRect> prepared() const
    {
        QMutexLocker lock(&m_mutex);
        return m_prepared;
    }

    bool failing = false;
    // The next reads that fail before reads work again.
    int failuresLeft = 0;
    // Runs at each read, on the reading thread.
    std::function<void()> beforeRead;

private:
    mutable QMutex m_mutex;
    QImage m_root;
    QList<QRect> m_requests;
    QList<QRect> m_prepared;
};
