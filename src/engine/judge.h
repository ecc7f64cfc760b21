#pragma once
// Judging the answer to an item: the four judges by item family, recording
// the outcome in the testing run (marker, done flag, counters, the error
// reserve, the row of WrongAnswers). The caller hands in the item shown and
// the run it belongs to (a TestingSession's parts) and gets the marker; the
// testing window tells the verdict (presentation/verdict.h).

#include "engine/result_marker.h"
#include "engine/run_state.h"
#include "items/current_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orbita::engine {

// The answer as the testing window's controls hold it when "Готово" is
// pressed. Only the part of the item's family is read.
struct GivenAnswer {
    // Open-answer items: the text of OtvetTZ as typed.
    QString typed;
    // Choice items: the value of FieldForCheck(i), 1 = marked; missing
    // entries read as 0.
    QList<int> checks;
    // Ordering items: the caption of Nom(i) for i < n, the number given to
    // the element shown at i ("" = none). Matching items: Nom(0 .. n-1) for
    // the left column, Nom(n .. 2n-1) for the right column; equal captions
    // form a pair. Missing entries read as "".
    QStringList captions;
};

// Trims the blanks around text (the caller's variable is changed) and
// returns it with each run of blanks reduced to one. Only the blank
// character counts.
QString CollapseSpaces(QString &text);

// The judges; each returns Skipped (incomplete), Right or Wrong.
ResultMarker JudgeTypedAnswer(const items::CurrentItem &item, const GivenAnswer &answer);
ResultMarker JudgeChoiceAnswer(const items::CurrentItem &item, const GivenAnswer &answer);
ResultMarker JudgeOrderAnswer(const items::CurrentItem &item, const GivenAnswer &answer);
ResultMarker JudgeMatchAnswer(const items::CurrentItem &item, const GivenAnswer &answer);

// Judges the answer against `item` and records it in `run`: the error
// reserve of selection mode 4, the marker of RunList row CurrentIndex, and
// unless skipped the done flag, AnsweredCount and, for a wrong answer, a
// WrongAnswers row. A kind outside the four families is done with the marker
// NotJudged. A CurrentIndex outside RunList records nothing in RunList.
// Returns the marker.
ResultMarker JudgeAnswer(const items::CurrentItem &item, TestingRun &run, const GivenAnswer &answer);

// "Пропустить": marks RunList row CurrentIndex Skipped and nothing else; a row
// already judged (done) keeps its marker.
void SkipItem(TestingRun &run);

// Appends the item and the answer to the run's WrongAnswers: row 0 when it is
// the only row and holds no id yet, else a new last row.
void RecordWrongAnswer(const items::CurrentItem &item, TestingRun &run, const GivenAnswer &answer);

}  // namespace orbita::engine
