#pragma once

#include <QThread>
#include <chrono>
#include <functional>

namespace wf::e2e {

// Waits until `done` holds, checking every 20 ms, for at most `timeout`. Returns whether it held.
inline bool waitUntil(
    const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace wf::e2e
