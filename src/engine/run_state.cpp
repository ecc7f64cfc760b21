#include "engine/run_state.h"

namespace orbita::engine {

TestingRun &testingRun()
{
    static TestingRun run;
    return run;
}

}  // namespace orbita::engine
