#pragma once
// The state of one testing run, shared by the testing engine, the testing
// window, admission and results registration. It lives for the whole
// program and each run overwrites it.

#include <cstdint>

namespace orbita::engine {

struct TestingRun {
    // 0 cancelled, 1 hard control, 2 soft control, 3 self-control; set by
    // the control-mode choice before each run.
    std::int16_t ControlMode = 0;
    // The knowledge level whose measure band items are drawn from. Kept
    // between runs; identification resets it to 0.
    std::int16_t CurrentLevel = 0;
};

// The one process-wide instance.
TestingRun &testingRun();

}  // namespace orbita::engine
