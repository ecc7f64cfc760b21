#pragma once
// The station's one source of time: today's date, the time of day, the
// elapsed time and the timers. Every part of the station asks Clock::current() instead of the
// system, so that tests can install a ManualClock, fix the date and let time
// pass; timers tick through the same clock, so letting time pass on a manual
// clock fires exactly the ticks that fall due.

#include "common/service.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace orbita::common {

using TimerId = std::uint64_t;

class Clock : public Service<Clock> {
public:
    virtual ~Clock();

    // The local date and time of day.
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    QTime timeOfDay() const { return now().time(); }
    // Milliseconds on a monotonic line that never jumps: not with midnight,
    // nor when the time of day is set. Durations and deadlines are measured
    // on it; its origin has no meaning.
    virtual std::int64_t elapsedMs() const = 0;
    std::int64_t elapsedSeconds() const { return elapsedMs() / 1000; }

    // Starts a periodic timer: tick runs every intervalMs milliseconds (> 0)
    // until stopTimer. Returns a non-zero id. A timer does not tick while its
    // own start call is running.
    virtual TimerId startTimer(int intervalMs, std::function<void()> tick) = 0;
    // Stops a timer; an unknown or already stopped id is ignored. A tick
    // already running finishes.
    virtual void stopTimer(TimerId id) = 0;

    // Clock::current() is the system clock unless a test installed another.
    static Clock &fallback();
};

// The computer's clock; timers are QTimers, so they tick while a Qt event
// loop runs on the thread that started them.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    QDateTime now() const override;
    std::int64_t elapsedMs() const override;
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;

private:
    std::map<TimerId, std::unique_ptr<QTimer>> timers_;
    TimerId next_ = 1;
    QElapsedTimer elapsed_;
};

// A clock that stands still until advanced. Timers fall due on the manual
// time line: advance() walks forward through every due tick in order of time
// (timers due at the same moment in the order they were started), setting
// now() to each tick's moment before it runs. A tick may start and stop
// timers and may advance the clock itself (a modal window shown from a tick
// that lets time pass): the outer advance then goes on from there.
class ManualClock final : public Clock {
public:
    // Starts at the given moment; by default 5 March 2006, 09:00:00.
    explicit ManualClock(QDateTime start = {});

    QDateTime now() const override { return now_; }
    // The milliseconds advanced since the clock was made.
    std::int64_t elapsedMs() const override { return nowMs_; }
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;

    // Lets ms milliseconds pass (>= 0), firing the ticks that fall due; the
    // time of day and the elapsed time move together.
    void advance(std::int64_t ms);
    // Sets the time of day without firing anything; the elapsed time stays,
    // and timers keep their remaining time to their next tick.
    void setNow(const QDateTime &t);
    // Running timers (for checks in tests).
    int activeTimers() const { return int(timers_.size()); }
    // Milliseconds from now to the next tick, or -1 when no timer runs.
    std::int64_t msToNextTick() const;

private:
    struct Entry {
        int interval;
        std::int64_t due;  // on the manual time line, ms
        std::shared_ptr<std::function<void()>> tick;
    };
    QDateTime start_;
    QDateTime now_;
    std::int64_t nowMs_ = 0;  // ms since start_
    std::map<TimerId, Entry> timers_;
    TimerId next_ = 1;
};

// Installs a clock for the lifetime of the object (tests).
using ScopedClock = ScopedService<Clock>;

}  // namespace orbita::common
