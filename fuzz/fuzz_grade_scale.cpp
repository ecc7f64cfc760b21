// The grade-scale parser on any scale text, then the level table and the
// grade of a run of each share between 0 and 1.

#include "common/basic_conversions.h"
#include "engine/grade.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace orbita::engine;
    QString scale = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TestingRun run;
    ParseGradeScale(run, scale);
    BuildLevelTable(run);
    run.PassGradeIndex = static_cast<int>(size % 5);
    ComputeGrade(run);
    orbita::common::LeadingNumber(scale);
    return 0;
}
