#pragma once
// One testing session: everything a run reads and writes between the start
// of a test and its results — the run itself, the item now shown or
// reviewed with its display options and the places its layout gave it, and
// the verdict panel. StartTesting fills it; the judge, the flow, the testing
// window, registration and the review are handed it (or the parts they
// need), so no run state is process-wide.
//
// The owner keeps one session from run to run: the knowledge level reached
// (TestingRun::CurrentLevel) carries over to the next run until an
// identification resets it, and a run's results stay readable after it.

#include "engine/run_state.h"
#include "items/current_item.h"
#include "items/display_options.h"
#include "items/layout_places.h"

#include <QString>

#include <cstdint>

namespace orbita::engine {

// The verdict panel RezAnswerPict with its label RezAnswer: the one record
// of the verdict shown, from which the testing window sets those controls.
struct VerdictPanel {
    QString caption;              // RezAnswer caption
    std::uint32_t backColor = 0;  // RezAnswer back colour, &H00BBGGRR
    bool visible = false;         // RezAnswerPict shown
};

struct TestingSession {
    TestingRun run;
    items::CurrentItem item;
    items::DisplayOptions options;
    items::LayoutPlaces places;
    VerdictPanel verdict;
};

}  // namespace orbita::engine
