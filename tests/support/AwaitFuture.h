#pragma once

#include "support/XSession.h"

#include <QFuture>
#include <optional>

// The future's result once it is there, processing events meanwhile; nothing
// after the time limit.
template <typename T> std::optional<T> awaitFuture(QFuture<T> future, int timeoutMs = 20000)
{
    if (!XSession::waitFor([&] { return future.isFinished(); }, timeoutMs, 5))
        return std::nullopt;
    return future.result();
}
