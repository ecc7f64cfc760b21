#pragma once
// Shuffling the answer elements of the current item before it is shown: the
// options of a choice item, the elements of an ordering item and each column
// of a matching item come out in a fresh random order, every element keeping
// its id, text, correct flag or position with it. Draws come from
// common::Random::current(), which the shuffle does not reseed.

#include <cstdint>

namespace orbita::items {

struct CurrentItem;

// Permutes the elements of `item` in place. `count` is ElemCount;
// choice items take the count from AnswerTexts instead. Open-answer items
// (kinds up to 2) and kinds outside the families are left unchanged. A count
// beyond the lists the item holds is cut to them.
//
// For each position p from the last down to the first, indices Int(m * r)
// are drawn until one names an element not yet placed, which then goes to p.
void ShuffleAnswers(CurrentItem &item, std::int16_t count);

}  // namespace orbita::items
