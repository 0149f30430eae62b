#include "platform/linux/qt_main_queue.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace wf {

QtMainQueue::QtMainQueue()
    : m_context(new QObject)
{ }

QtMainQueue::~QtMainQueue()
{
    delete m_context;
}

TaskHandle QtMainQueue::after(Duration delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const int ms = static_cast<int>(
        std::clamp<Duration::rep>(delay.count(), 0, std::numeric_limits<int>::max()));
    QTimer::singleShot(ms, Qt::PreciseTimer, m_context, [cancelled, work = std::move(work)] {
        if (!cancelled->load())
            work();
    });
    return TaskHandle(std::move(cancelled));
}

TaskHandle QtMainQueue::every(Duration interval, Duration tolerance, std::function<void()> work)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* timer = new QTimer(m_context);
    const auto ms = std::clamp<Duration::rep>(interval.count(), 1, std::numeric_limits<int>::max());
    timer->setInterval(static_cast<int>(ms));
    // A coarse timer may fire up to 5 % of the interval late, which lets the system batch
    // wake-ups; use it only when the caller allows that much.
    timer->setTimerType(tolerance.count() * 20 >= ms ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, work = std::move(work)] {
        // The handle is only a flag; the timer notices a cancellation at its next tick.
        if (cancelled->load()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        work();
    });
    timer->start();
    return TaskHandle(std::move(cancelled));
}

void QtMainQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

} // namespace wf
