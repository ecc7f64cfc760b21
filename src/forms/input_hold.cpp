/*
 * Holds the keyboard and pointer for a run and measures how often and how long the focus was away.
 * begin() opens a run and end() closes it; between them focusLeft() opens a loss and focusCame()
 * closes it. releaseFor() suspends holding and counting until the calculator reports its end. The
 * grabbing itself goes through take(), release() and bringBack().
 */
#include "forms/input_hold.h"

#include "common/clock.h"
#include "common/log.h"
#include "forms/calculator.h"

#include <utility>

namespace orbita::forms {

namespace {

std::int64_t nowMs() { return common::Clock::current().elapsedMs(); }

QString secondsText(std::int64_t ms) { return QString::number(double(ms) / 1000, 'f', 1); }

}  // namespace

InputHold::InputHold(bool logs) : logs_(logs) {}

InputHold::~InputHold()
{
    // The callback set in releaseFor() captures this, so it must not outlive the object.
    if (calculator_)
        calculator_->whenEnded({});
}

InputHold &InputHold::fallback()
{
    class NoHold final : public InputHold {
    public:
        NoHold() : InputHold(false) {}
    };
    static NoHold none;
    return none;
}

void InputHold::begin(bool grab)
{
    // A run still open is closed first, which gives up its hold and callback before the counters
    // restart.
    end();
    inRun_ = true;
    grabWanted_ = grab;
    counting_ = true;
    failureLogged_ = false;
    takenLogged_ = false;
    losses_ = {};
    lostSinceMs_ = -1;
    if (!grab) {
        if (logs_)
            qCInfo(lcKiosk) << "the run does not hold the keyboard and pointer (grab=off)";
        return;
    }
    take();
}

FocusLosses InputHold::finishCounting()
{
    // A loss still open counts up to now. Later calls return the same totals, and holding goes on
    // until end().
    if (counting_) {
        closeLoss();
        counting_ = false;
        if (logs_)
            qCInfo(lcKiosk).noquote()
                << QStringLiteral("focus losses of the run: %1, %2 s in all").arg(losses_.count).arg(secondsText(losses_.ms));
    }
    return losses_;
}

void InputHold::end()
{
    if (!inRun_)
        return;
    // Read before the run's flags change, so that release() is called just for a hold that was in
    // force.
    const bool wasHolding = holding();
    finishCounting();
    inRun_ = false;
    released_ = false;
    if (calculator_)
        std::exchange(calculator_, nullptr)->whenEnded({});
    if (wasHolding)
        release();
}

void InputHold::releaseFor(CalculatorService &calculator)
{
    if (!inRun_)
        return;
    // Time spent in the calculator is not part of a loss.
    closeLoss();
    const bool wasHolding = holding();
    released_ = true;
    calculator_ = &calculator;
    calculator.whenEnded([this] { calculatorEnded(); });
    if (wasHolding)
        release();
}

void InputHold::calculatorEnded()
{
    calculator_ = nullptr;
    if (!released_)
        return;
    released_ = false;
    if (holding()) {
        take();
        bringBack();
    }
}

void InputHold::windowsChanged()
{
    if (holding())
        take();
}

FocusLosses InputHold::losses() const
{
    FocusLosses out = losses_;
    // An open loss is added without closing it: 2000 ms stored and 700 ms running give 2700.
    if (lostSinceMs_ >= 0)
        out.ms += nowMs() - lostSinceMs_;
    return out;
}

void InputHold::focusLeft(std::int64_t sinceMs)
{
    if (!inRun_ || released_)
        return;
    if (counting_ && lostSinceMs_ < 0) {
        const std::int64_t now = nowMs();
        // A start that is negative or in the future becomes now, so no loss has a negative length:
        // at 900, 700 is kept but 950 becomes 900.
        lostSinceMs_ = sinceMs >= 0 && sinceMs <= now ? sinceMs : now;
        ++losses_.count;
        if (logs_)
            qCWarning(lcKiosk).noquote()
                << QStringLiteral("the focus left the testing window during the run (loss %1)").arg(losses_.count);
    }
    if (holding())
        bringBack();
}

void InputHold::focusCame()
{
    if (lostSinceMs_ >= 0) {
        // Taken before closeLoss() resets the start to -1.
        const std::int64_t ms = nowMs() - lostSinceMs_;
        closeLoss();
        if (logs_)
            qCInfo(lcKiosk).noquote() << QStringLiteral("the focus came back after %1 s").arg(secondsText(ms));
    }
    if (holding())
        take();
}

void InputHold::closeLoss()
{
    if (lostSinceMs_ < 0)
        return;
    losses_.ms += nowMs() - lostSinceMs_;
    lostSinceMs_ = -1;
}

void InputHold::grabFailed(const QString &why)
{
    if (failureLogged_ || !logs_)
        return;
    failureLogged_ = true;
    qCWarning(lcKiosk).noquote()
        << QStringLiteral("the keyboard and pointer cannot be held for the run (%1); the run goes on").arg(why);
}

void InputHold::grabTaken(const QString &window)
{
    if (takenLogged_ || !logs_)
        return;
    takenLogged_ = true;
    qCInfo(lcKiosk).noquote() << QStringLiteral("the run holds the keyboard and pointer (%1)").arg(window);
}

HeadlessInputHold::~HeadlessInputHold() = default;

void HeadlessInputHold::take()
{
    // Repeated calls while already grabbed still raise the count.
    grabbed_ = true;
    ++takes_;
}

void HeadlessInputHold::release() { grabbed_ = false; }

}  // namespace orbita::forms
