#pragma once
// The flow of a run from item to item: deciding whether the run is over,
// the adaptive steps of selection modes 4 and 5, picking the next item of
// RunList that is not done and loading it into the current item. What the
// flow needs of the testing window comes through TestingWindowPort, so the
// engine does not depend on the window.

#include "engine/testing_session.h"

#include <cstdint>

namespace orbita::engine {

// What the item counter LblNumberTZ counts in this run: the answers given
// (the adaptive modes and a limit on the whole test), else the items left.
bool counterCountsAnswers(const TestingRun &run);

class TestingWindowPort {
public:
    virtual ~TestingWindowPort();
    // Shows the clock LblTime.
    virtual void showClock() = 0;
    // Writes the item counter LblNumberTZ.
    virtual void setCounter(std::int32_t value) = 0;
    // Readies the window for the item just loaded (shuffle, layout, buttons,
    // the item's deadline).
    virtual void prepareItem() = 0;
    // Ends the run: the result screen.
    virtual void showResults(bool interrupted) = 0;
};

// Presents the next item of the session's RunList that is not done (loaded
// into the session's current item), or ends the run
// (window.showResults(false)) when the checks of the selection mode say so
// or no row is left. Rows whose item cannot be loaded (no TestZad row, a
// failing load, a bank that cannot be read) are marked done and passed over
// without a word to the examinee; each is logged in orbita.items with its
// bank, its id and the reason. In selection mode 4 it steps down a level when the error
// reserve is used up; when the lower level has too few items it shows
// message 31 and goes on with the checks at once, so the run steps further
// down or ends: the judged item is never left on screen to be answered again.
void NextItem(TestingSession &session, TestingWindowPort &window);

// What a step down of selection mode 4 led to.
enum class StepDownOutcome {
    Continue,     // the lower level's items are in play: present the next one
    EndRun,       // the lower level cannot be passed: the run ends
    TooFewItems,  // at most 2 items at the lower level: message 31 was shown
};

// Selection mode 4: marks every row done, drops CurrentLevel by one and
// draws that level's items after the old rows, resetting SelectedCount and
// ErrorReserve. levelRight is the number of right answers at the old
// level. When the run goes on (Continue), that many plus one of the new
// rows, drawn at random, are taken out of play unseen. Database failures of
// the draw are passed on as DbError.
StepDownOutcome StepDown(TestingRun &run, std::int32_t levelRight);

}  // namespace orbita::engine
