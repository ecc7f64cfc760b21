#pragma once
// The modes of a testing run. Each enum's values are the numbers the item
// bank's Regim row and the admission store, so that a stored number turns
// into a mode with fromStored<Mode>() and back with stored(). A stored number
// that names no mode is kept as it is: it matches none of the checks below
// and takes whatever path the code gives "none of the modes".

#include <cstdint>
#include <type_traits>

namespace orbita::engine {

// The control mode the examinee chose before the run.
enum class ControlModeKind : std::int16_t { Cancelled = 0, Hard = 1, Soft = 2, SelfControl = 3 };

// How the items of a run are drawn from the bank.
enum class SelectionModeKind : std::int16_t {
    OrderedByMera1 = 1,    // in the order of mera1
    OrderedByMeasure = 2,  // in the order of the measure (mera2 or mera3)
    Random = 3,
    AdaptiveFromTop = 4,   // level by level, from the top level down
    AdaptiveAtLevel = 5,   // at the level the examinee declared
};

// How the run's time is limited.
enum class TimeModeKind : std::int16_t {
    NoLimit = 1,
    WholeTest = 2,        // one limit for the whole test (TimeLimit)
    PerItem = 3,          // each item has its own limit
    ExamineeDecides = 4,  // the conditions window asks the examinee
};

// How the share of right answers is computed.
enum class ScoringMethodKind : std::int16_t {
    RightShare = 1,     // right answers over the items counted
    DecisiveItems = 2,  // as 1, but a wrong decisive item scores 0
    Weighted = 3,       // right answers weighted by the item measure
};

// A screen aid's setting in the Regim row (the verdict of each answer, the
// clock, the item counter): 1 off, 3 offered to the examinee in the
// conditions window; any other number, Null included, on.
enum class ScreenAidSetting : std::int32_t { Off = 1, ExamineeDecides = 3 };

template <typename Mode>
constexpr std::underlying_type_t<Mode> stored(Mode mode)
{
    return static_cast<std::underlying_type_t<Mode>>(mode);
}

template <typename Mode>
constexpr Mode fromStored(std::underlying_type_t<Mode> value)
{
    return static_cast<Mode>(value);
}

// --- control modes ----------------------------------------------------------
// One of the four modes (an unknown number is cancelled by StartTesting).
constexpr bool isKnown(ControlModeKind m)
{
    return m >= ControlModeKind::Cancelled && m <= ControlModeKind::SelfControl;
}
constexpr bool isSelfControl(ControlModeKind m) { return m == ControlModeKind::SelfControl; }

// --- selection modes --------------------------------------------------------
// One of the five modes; a topic draw in any other draws nothing.
constexpr bool isKnown(SelectionModeKind m)
{
    return m >= SelectionModeKind::OrderedByMera1 && m <= SelectionModeKind::AdaptiveAtLevel;
}
// Modes 1 to 3 draw the whole test at once: an item never presented still
// counts in the share, as an item without an answer.
constexpr bool drawsWholeTest(SelectionModeKind m)
{
    return m >= SelectionModeKind::OrderedByMera1 && m <= SelectionModeKind::Random;
}
// Modes 4 and 5 draw by knowledge level from the level table.
constexpr bool isAdaptive(SelectionModeKind m)
{
    return m == SelectionModeKind::AdaptiveFromTop || m == SelectionModeKind::AdaptiveAtLevel;
}
// Modes 3 to 5 take the rows of a draw at random positions.
constexpr bool drawsAtRandom(SelectionModeKind m)
{
    return m >= SelectionModeKind::Random && m <= SelectionModeKind::AdaptiveAtLevel;
}
// Modes 1 and 2 take the rows of a draw in the statement's order.
constexpr bool drawsInOrder(SelectionModeKind m)
{
    return m == SelectionModeKind::OrderedByMera1 || m == SelectionModeKind::OrderedByMeasure;
}
// Every number from 4 up (unknown ones included) builds the level table and
// counts the answers given rather than the items left; every number below 4
// draws once, at level 0.
constexpr bool beyondWholeTest(SelectionModeKind m) { return m >= SelectionModeKind::AdaptiveFromTop; }

}  // namespace orbita::engine
