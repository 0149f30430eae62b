#pragma once

#include "core/base/main_queue.h"

#include <QObject>

namespace wf {

// The main queue over Qt's event loop. Create it on the main thread once the QCoreApplication
// exists; its work runs on that thread while the loop runs.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    // Precise timers, so that work runs in order of due time (and FIFO among equal times).
    TaskHandle after(Duration delay, std::function<void()> work) override;
    // A coarse timer when the tolerance allows Qt's 5 % slack, else a precise one.
    TaskHandle every(Duration interval, Duration tolerance, std::function<void()> work) override;
    // A queued call on the main thread; safe from any thread.
    void async(std::function<void()> work) override;

private:
    // Owns the timers and receives the queued calls; lives on the main thread. Destroying the
    // queue drops all work that has not run yet.
    QObject* m_context;
};

} // namespace wf
