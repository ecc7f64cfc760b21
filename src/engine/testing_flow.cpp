#include "engine/testing_flow.h"

#include "common/log.h"
#include "common/random.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "items/current_item.h"
#include "items/item_loader.h"
#include "items/messages.h"
#include "startup/station_state.h"

#include <algorithm>
#include <cmath>

namespace orbita::engine {

TestingWindowPort::~TestingWindowPort() = default;

namespace {

// The shares of right answers that end an adaptive run: at the declared
// level, of the run list's length less one; from the top, of the items
// drawn at the current level.
constexpr double AtLevelRightShare = 0.5;
constexpr double FromTopRightShare = 0.8;

bool allDone(const TestingRun &run)
{
    for (const RunItem &item : run.RunList)
        if (!item.Done)
            return false;
    return true;
}

// Rows answered right (marker "V" and done); only rows drawn at `level`
// when level is not negative.
std::int32_t rightCount(const TestingRun &run, int level = -1)
{
    std::int32_t n = 0;
    for (const RunItem &item : run.RunList)
        if (item.Done && item.Result == ResultMarker::Right && (level < 0 || item.Level == level))
            ++n;
    return n;
}

// The next row not done after CurrentIndex, wrapping round to the rows
// before it (so skipped rows come back after the rest); -1 when none is left.
std::int32_t nextOpenRow(const TestingRun &run)
{
    const auto n = std::int32_t(run.RunList.size());
    const std::int32_t last = n - 1;
    const std::int32_t start = run.CurrentIndex == last ? 0 : run.CurrentIndex + 1;
    for (std::int32_t i = std::max(start, 0); i < n; ++i)
        if (!run.RunList[size_t(i)].Done)
            return i;
    for (std::int32_t i = 0; i < std::min(start, n); ++i)
        if (!run.RunList[size_t(i)].Done)
            return i;
    return -1;
}

// Opens the item's TestZad row and loads it into the current item. Fails
// when the row is missing, the load fails or the bank cannot be read.
items::ItemLoad loadRunItem(TestingSession &session, std::int32_t id, TimeModeKind timeMode)
{
    static_assert(stored(TimeModeKind::PerItem) == items::PerItemTimeMode);
    using Kind = items::ItemLoadFailure::Kind;
    auto &st = startup::station();
    if (!st.AdoConNTZ)
        return items::itemLoadFailure(Kind::Unreadable, id, {db::err::General, QStringLiteral("No item bank is open")});
    try {
        auto rs = st.AdoConNTZ->query(QStringLiteral("SELECT * FROM TestZad WHERE idtz=?"), {id});
        if (rs->eof())
            return items::itemLoadFailure(
                Kind::NotInBank, id, {db::err::NoCurrentRecord, QStringLiteral("The bank has no TestZad row of the item")});
        items::ItemLoad loaded = items::LoadItem(*rs, stored(timeMode), session.item, session.options);
        rs->close();
        return loaded;
    } catch (const db::DbError &e) {
        return items::itemLoadFailure(Kind::Unreadable, id, {e.number(), e.description()});
    }
}

// What the end and adaptive checks decided. CheckAgain: a step down found
// too few items at the lower level (message 31 has been shown); the checks
// run again on the new list, which steps further down or ends the run.
enum class Checks { GoOn, EndRun, CheckAgain };

Checks runChecks(TestingRun &run)
{
    switch (run.SelectionMode) {
    case SelectionModeKind::OrderedByMera1:
    case SelectionModeKind::OrderedByMeasure:
    case SelectionModeKind::Random:
        return allDone(run) ? Checks::EndRun : Checks::GoOn;
    case SelectionModeKind::AdaptiveAtLevel: {
        const double upper = double(run.RunList.size()) - 1;
        return rightCount(run) >= AtLevelRightShare * upper ? Checks::EndRun : Checks::GoOn;
    }
    case SelectionModeKind::AdaptiveFromTop: {
        if (allDone(run) && run.ErrorReserve > 0)
            return Checks::EndRun;
        if (run.ErrorReserve < 1 && run.CurrentLevel == 1) {
            run.CurrentLevel = 0;
            return Checks::EndRun;
        }
        const std::int32_t levelRight = rightCount(run, run.CurrentLevel);
        if (levelRight >= FromTopRightShare * double(run.SelectedCount))
            return Checks::EndRun;
        if (run.ErrorReserve < 1 && run.CurrentLevel > 1) {
            switch (StepDown(run, levelRight)) {
            case StepDownOutcome::Continue:
                return Checks::GoOn;
            case StepDownOutcome::EndRun:
                return Checks::EndRun;
            case StepDownOutcome::TooFewItems:
                return Checks::CheckAgain;
            }
        }
        return Checks::GoOn;
    }
    default:
        return Checks::GoOn;
    }
}

}  // namespace

StepDownOutcome StepDown(TestingRun &run, std::int32_t levelRight)
{
    for (RunItem &item : run.RunList)
        item.Done = true;
    const std::int32_t oldUpper = std::int32_t(run.RunList.size()) - 1;
    run.CurrentLevel = std::int16_t(run.CurrentLevel - 1);
    SelectItems(run, run.CurrentLevel, oldUpper + 1);
    const std::int32_t upper = std::int32_t(run.RunList.size()) - 1;
    run.SelectedCount = upper - oldUpper;
    run.ErrorReserve = ErrorReserveFor(run.SelectedCount);
    if (run.ErrorReserve < 1) {
        items::ShowMessage(items::NotEnoughItemsMessage);
        return StepDownOutcome::TooFewItems;
    }
    if (levelRight >= run.SelectedCount - run.ErrorReserve)
        return StepDownOutcome::EndRun;
    // One more new row than the right answers given at the old level is
    // taken out of play unseen. Only the new rows are not done, and there
    // are more of them than are to be marked, so the draw ends.
    auto &random = common::Random::current();
    random.seedFromClock();
    const std::int32_t rows = upper + 1;
    for (std::int32_t marked = 0; marked < levelRight + 1;) {
        auto t = std::int32_t(std::floor(random.next() * rows));
        t = std::clamp(t, 0, rows - 1);
        RunItem &item = run.RunList[size_t(t)];
        if (!item.Done) {
            item.Done = true;
            ++marked;
        }
    }
    return StepDownOutcome::Continue;
}

bool counterCountsAnswers(const TestingRun &run)
{
    return beyondWholeTest(run.SelectionMode) || run.TimeMode == TimeModeKind::WholeTest;
}

void NextItem(TestingSession &session, TestingWindowPort &window)
{
    TestingRun &run = session.run;
    // Each pass either presents an item, ends the run, drops one row that
    // cannot be loaded (done) or steps a level down, and looks again: rows
    // are finite and levels only go down, so the loop ends.
    for (;;) {
        switch (runChecks(run)) {
        case Checks::EndRun:
            window.showResults(false);
            return;
        case Checks::CheckAgain:
            continue;
        case Checks::GoOn:
            break;
        }
        const std::int32_t row = nextOpenRow(run);
        if (row < 0) {
            window.showResults(false);
            return;
        }
        run.CurrentIndex = row;
        const std::int32_t id = run.RunList[size_t(row)].Id;
        if (const items::ItemLoad loaded = loadRunItem(session, id, run.TimeMode); !loaded) {
            // The examinee is told nothing: he gets one item fewer. Staff
            // learn which item of which bank and why.
            qCWarning(lcItems).noquote() << "an item of the run cannot be loaded and is passed over:"
                                         << loaded.failure().text();
            run.RunList[size_t(row)].Done = true;
            continue;
        }
        RunItem &item = run.RunList[size_t(row)];
        item.Shown = std::int16_t(item.Shown + 1);
        run.ItemTimeLimit = session.item.ItemTimeLimit;
        if (run.ShowClock)
            window.showClock();
        if (run.ShowCounter)
            window.setCounter(counterCountsAnswers(run) ? run.AnsweredCount : run.SelectedCount - run.AnsweredCount);
        window.prepareItem();
        return;
    }
}

}  // namespace orbita::engine
