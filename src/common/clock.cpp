/*
 * Keeps time and runs periodic timers, either through Qt or on a time line moved by hand. Both
 * clocks refuse intervals of 0 or less, number timers from 1 in start order and hold the running
 * ones in a map by id. On the manual side nowMs_ is the position on the line and start_ the date
 * at its zero, so now_ stays equal to start_ plus nowMs_: advance() moves the position, setNow()
 * shifts the zero.
 */
#include "common/clock.h"

#include <QTimer>

#include <stdexcept>

namespace orbita::common {

namespace {


SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

void checkInterval(int intervalMs)
{
    // On a manual clock a timer with interval 0 would stay due at the same moment, and advance()
    // would never end.
    if (intervalMs <= 0)
        throw std::invalid_argument("a timer needs an interval above 0 ms");
}

}  // namespace

Clock::~Clock() = default;

Clock &Clock::fallback() { return systemClock(); }

// --- SystemClock -----------------------------------------------------------

SystemClock::SystemClock()
{
    // A QElapsedTimer has no defined reading until it is started.
    elapsed_.start();
}
SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

std::int64_t SystemClock::elapsedMs() const
{
    return elapsed_.elapsed();
}

TimerId SystemClock::startTimer(int intervalMs, std::function<void()> tick)
{
    checkInterval(intervalMs);
    const TimerId id = next_++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [tick = std::move(tick)] { tick(); });
    timer->start();
    timers_.emplace(id, std::move(timer));
    return id;
}

void SystemClock::stopTimer(TimerId id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    // The tick being delivered may be this timer's own: delete it later.
    QTimer *timer = it->second.release();
    // release() has emptied the entry's pointer, so erasing it leaves the QTimer alive for
    // deleteLater().
    timers_.erase(it);
    timer->stop();
    timer->deleteLater();
}

// --- ManualClock -----------------------------------------------------------

ManualClock::ManualClock(QDateTime start)
    : start_(start.isValid() ? start : QDateTime(QDate(2006, 3, 5), QTime(9, 0))), now_(start_)
{
}

TimerId ManualClock::startTimer(int intervalMs, std::function<void()> tick)
{
    checkInterval(intervalMs);
    const TimerId id = next_++;
    timers_.emplace(id, Entry{intervalMs, nowMs_ + intervalMs,
                              std::make_shared<std::function<void()>>(std::move(tick))});
    return id;
}

void ManualClock::stopTimer(TimerId id)
{
    timers_.erase(id);
}

void ManualClock::advance(std::int64_t ms)
{
    if (ms < 0)
        throw std::invalid_argument("time cannot pass backwards");
    const std::int64_t target = nowMs_ + ms;
    for (;;) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Ids grow with the start order, so the first of equal times wins.
            if (it->second.due <= target && (due == timers_.end() || it->second.due < due->second.due))
                due = it;
        }
        if (due == timers_.end())
            break;
        if (due->second.due > nowMs_) {
            nowMs_ = due->second.due;
            now_ = start_.addMSecs(nowMs_);
        }
        // Moved on before the tick runs, so that an advance() inside the tick does not fire this
        // same tick again. With interval 100, advance(250) from 0 fires at 100 and 200 and leaves
        // the timer due at 300.
        due->second.due += due->second.interval;
        // Keep the handler alive even if the tick stops its own timer.
        const auto tick = due->second.tick;
        (*tick)();
    }
    // An advance() made by a tick may have passed target already; time then stays where that call
    // left it.
    if (target > nowMs_) {
        nowMs_ = target;
        now_ = start_.addMSecs(nowMs_);
    }
}

void ManualClock::setNow(const QDateTime &t)
{
    // Due times are counted from start_, so shifting it and leaving nowMs_ alone keeps them valid.
    start_ = t.addMSecs(-nowMs_);
    now_ = t;
}

// Gives 0 inside a tick while another timer due at the same moment has yet to run.
std::int64_t ManualClock::msToNextTick() const
{
    std::int64_t best = -1;
    for (const auto &[id, e] : timers_) {
        const std::int64_t left = e.due - nowMs_;
        if (best < 0 || left < best)
            best = left;
    }
    return best < 0 ? -1 : std::max<std::int64_t>(best, 0);
}

}  // namespace orbita::common
