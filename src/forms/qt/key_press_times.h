#pragma once
// When a key really went down, on the station clock's elapsed line. The
// window system stamps each key event with its own milliseconds (the X
// server's time, unrelated to ours); a key pressed while a long handler ran
// is delivered only after it, and without its stamp it would look pressed
// after whatever the handler showed. The stamps are mapped onto our line by
// the least delay seen between a stamp and its arrival: the event that
// came quickest tells the offset between the two lines, and a later event
// that waited in the queue keeps its earlier moment.

#include <cstdint>
#include <optional>

namespace orbita::forms {

class KeyPressTimes {
public:
    // The moment (our milliseconds) at which a key stamped `stamp` went
    // down, for an event that arrives at `nowMs`; unset when the event has
    // no stamp or the stamps jumped (a wrap, another server): then the key
    // counts as pressed on arrival.
    std::optional<std::int64_t> pressedAt(std::uint64_t stamp, std::int64_t nowMs);

    // A delay longer than this is no queue but a jump of the stamps.
    static constexpr std::int64_t MaxQueuedMs = 60000;
    // The offset may grow by this many ms per second of our clock, so that
    // two clocks running at slightly different rates stay in step.
    static constexpr std::int64_t DriftMsPerSecond = 1;

private:
    std::optional<std::int64_t> offset_;  // our ms minus the stamp, at the least delay
    std::int64_t lastNowMs_ = 0;
};

}  // namespace orbita::forms
