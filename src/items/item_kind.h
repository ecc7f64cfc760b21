#pragma once
// The item kinds: the code a TestZad row stores (column 5, TypeTZ) names
// the family of the item, where its answer elements come from and how
// content and elements are shown. The enum's values are the stored codes; a
// code that names no kind is kept as it is and is tested by the ranges
// below like any other, so that a bank holding one behaves as it always did.

#include <cstdint>

namespace orbita::items {

enum class ItemKind : std::int16_t {
    // No item: a load that found no row sets it, and so does the end of a
    // run. It is no family; see inTypingBand.
    None = 0,
    OpenText = 1,     // typed answer, text content (may hold the gap "###")
    OpenPicture = 2,  // typed answer, picture content
    ChoiceText = 3,            // text content, options as texts
    ChoicePictureContent = 4,  // picture content, options as texts
    ChoiceTextPictures = 5,    // text content, options as pictures
    ChoicePictures = 6,        // picture content, options as pictures
    // Ordering: the three codes are handled alike; each element is a text
    // or a picture by its own flag.
    Ordering = 11,
    Ordering12 = 12,
    Ordering13 = 13,
    MatchTexts = 21,           // both columns texts
    MatchPictures = 22,        // both columns pictures
    MatchTextsToPictures = 23, // left column texts, right column pictures
};

constexpr std::int16_t kindCode(ItemKind k) { return static_cast<std::int16_t>(k); }
// The one conversion of a stored code; every code is kept (see above).
constexpr ItemKind kindFromStored(std::int16_t code) { return static_cast<ItemKind>(code); }

// --- the four families ------------------------------------------------------
// Judging, layout, review and the right answers dispatch on these; a code
// outside all four is judged "" and laid out as the instruction line only.
constexpr bool isOpenAnswerKind(ItemKind k) { return k == ItemKind::OpenText || k == ItemKind::OpenPicture; }
constexpr bool isChoiceKind(ItemKind k) { return k >= ItemKind::ChoiceText && k <= ItemKind::ChoicePictures; }
constexpr bool isOrderingKind(ItemKind k) { return k >= ItemKind::Ordering && k <= ItemKind::Ordering13; }
constexpr bool isMatchingKind(ItemKind k) { return k >= ItemKind::MatchTexts && k <= ItemKind::MatchTextsToPictures; }
// In one of the four families: an item that takes an answer.
constexpr bool takesAnswer(ItemKind k)
{
    return isOpenAnswerKind(k) || isChoiceKind(k) || isOrderingKind(k) || isMatchingKind(k);
}
// Ordering and matching items are answered by the numbers in their circles.
constexpr bool answeredByNumbers(ItemKind k) { return isOrderingKind(k) || isMatchingKind(k); }

// Open-answer and choice items have a content (text or picture) and an
// OpenClose row.
constexpr bool hasContent(ItemKind k) { return isOpenAnswerKind(k) || isChoiceKind(k); }
// The content is a picture (kinds 2, 4, 6), else a text.
constexpr bool contentIsPicture(ItemKind k)
{
    return k == ItemKind::OpenPicture || k == ItemKind::ChoicePictureContent || k == ItemKind::ChoicePictures;
}
// The options of a choice item are pictures (kinds 5, 6), else texts.
constexpr bool optionsArePictures(ItemKind k)
{
    return k == ItemKind::ChoiceTextPictures || k == ItemKind::ChoicePictures;
}
// Column 0 (left) or 1 (right) of a matching item shows pictures.
constexpr bool matchColumnIsPicture(ItemKind k, int column)
{
    return k == ItemKind::MatchPictures || (k == ItemKind::MatchTextsToPictures && column == 1);
}

// --- the wider bands ----------------------------------------------------------
// Every code up to 2, no item (0) included, takes its answer by typing: the
// loaders read it as an open-answer item (OpenClose and OpenOtvet), the
// answer field follows what is typed, a click on an element does nothing,
// the answer-rules help explains typing. Kind 0 is decided here and only
// here: typing band yes, open-answer family no (nothing judges, lays out
// or plans an answer for it).
constexpr bool inTypingBand(ItemKind k) { return k <= ItemKind::OpenPicture; }

// The decades of codes by how an answer is entered, for the answer-rules
// help and for a click on an element: up to 2 typing, 3 to 9 marking
// options, 10 to 19 numbering a sequence, 20 to 29 pairing, 30 and up none.
enum class AnswerBand { Typing, Marking, Sequencing, Pairing, Beyond };
constexpr AnswerBand answerBand(ItemKind k)
{
    const int code = kindCode(k);
    if (code <= 2)
        return AnswerBand::Typing;
    if (code <= 9)
        return AnswerBand::Marking;
    if (code <= 19)
        return AnswerBand::Sequencing;
    if (code <= 29)
        return AnswerBand::Pairing;
    return AnswerBand::Beyond;
}

// Codes 3 to 19 (choice, ordering and the codes between): a wrong answer's
// record keeps the order in which the elements were shown as one list.
constexpr bool recordsOneShownOrder(ItemKind k) { return kindCode(k) >= 3 && kindCode(k) <= 19; }

// The rearrange button of the testing window ("Переставить") by the
// sequencing codes as each step reads them: 10 to 20 when an item is shown
// (disabled until all are numbered), 11 to 14 when the answer becomes ready
// or not (it follows readiness), 11 to 19 when "Готово" is pressed
// (disabled for the verdict).
constexpr bool rearrangeStartsDisabled(ItemKind k) { return kindCode(k) >= 10 && kindCode(k) <= 20; }
constexpr bool rearrangeFollowsReadiness(ItemKind k) { return kindCode(k) >= 11 && kindCode(k) <= 14; }
constexpr bool rearrangeClosedByVerdict(ItemKind k) { return kindCode(k) >= 11 && kindCode(k) <= 19; }

}  // namespace orbita::items
