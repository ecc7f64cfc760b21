#pragma once
// The control modes a run is taken in (the run state's ControlMode holds the
// stored number).

#include <cstdint>

namespace orbita::engine {

enum class ControlModeKind : std::int16_t { Cancelled = 0, Hard = 1, Soft = 2, SelfControl = 3 };

inline bool isSelfControl(std::int16_t mode) { return mode == std::int16_t(ControlModeKind::SelfControl); }

}  // namespace orbita::engine
