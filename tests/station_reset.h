#pragma once
// The station's process-wide state put back to that of program start, for
// the tests' set-up and clean-up: the testing run, the verdict panel, the
// current item and its display options. The station's own settings
// (startup::station()) are the fixtures' to set and stay as they are.

#include "engine/judge.h"
#include "engine/run_state.h"
#include "items/current_item.h"
#include "items/display_options.h"

namespace orbita::test {

inline void resetStation()
{
    engine::testingRun() = engine::TestingRun{};
    engine::verdictPanel() = engine::VerdictPanel{};
    items::currentItem() = items::CurrentItem{};
    items::displayOptions() = items::DisplayOptions{};
}

}  // namespace orbita::test
