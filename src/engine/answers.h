#pragma once
// Answers built for an item: one the judges find right and one
// they find wrong, as the examinee would give them on the item's controls.
// orbita-sim answers with them; a review can show the right one.

#include "engine/judge.h"

#include <QList>
#include <QString>

#include <utility>

namespace orbita::items {
struct CurrentItem;
}

namespace orbita::engine {

struct PlannedAnswer {
    // Open-answer items: the text to type.
    QString typed;
    // Choice items: whether option i is marked.
    QList<bool> marks;
    // Ordering items: the number (1 .. n) given to the element shown at i.
    QList<int> numbers;
    // Matching items, as element indices (0 .. n-1 left, n .. 2n-1 right):
    // the entry of the numbered column, then the entry handed its number.
    QList<std::pair<int, int>> pairs;
    // The answer as the judges read it.
    GivenAnswer given;
    // The judge's marker for it; NotJudged for an item of no answering
    // family.
    ResultMarker marker = ResultMarker::NotJudged;
};

// The right answer to item, and a wrong one: the marker tells whether the
// item allows one (an open item whose references all need more than plain
// words may have no right answer found).
PlannedAnswer RightAnswer(const items::CurrentItem &item);
PlannedAnswer WrongAnswer(const items::CurrentItem &item);

// The column of a matching item that carries the numbers: the one with
// fewer entries (the left one when they are even).
int NumberedColumn(const items::CurrentItem &item);

}  // namespace orbita::engine
