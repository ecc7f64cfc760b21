#pragma once
// Scoring a finished run: the share of right answers, the rating out of 100,
// the grade from the test's grade scale and the pass word, and the counts
// of the result panel.

#include <QString>

#include "engine/run_state.h"

namespace orbita::engine {

// Rounds to the given number of decimals, halves to the even neighbour.
double RoundHalfEven(double value, int decimals);

// The share of right answers of the run by its scoring
// method: 1 right answers over items, 2 the same but 0 as soon as a
// decisive item is not right, 3 the measures of the right items over the
// measures of all items (a Null measure counts 0). Items never presented
// count as not right and, in selection modes 1 to 3 only, as items.
double ComputeShare(const TestingRun &run);

// Fills RunResult of the run: 0 "Зачет"/"Незачет", 1 the grade mark,
// 2 the grade name, 3 the rating (share × 100 to two decimals) as text in
// the locale's number format. An empty grade scale gives an empty mark and
// name; a pass grade whose lower bound is missing from the scale fails.
void ComputeGrade(TestingRun &run);

// The counts of the result panel over RunList.
struct RunCounts {
    int items = 0;       // rows of RunList
    int presented = 0;   // rows presented at least once
    int right = 0;       // presented and "V"
    int wrong = 0;       // presented and "N"
    // Presented without "V" or "N", and, when the whole-test time limit ran
    // (TimeMode 2) in selection modes 1 to 3, the rows never presented.
    int unanswered = 0;
};
RunCounts CountRunResults(const TestingRun &run);

// The result captions chosen by ResultDisplay from RunResult: the pass
// word (LblItogi 21), the grade "mark [ name ]" (LblItogi 13) and the
// rating "… из 100" (LblItogi 20); each "" when not displayed. An
// interrupted run shows only "Тест прерван. Оценить результат невозможно."
// as the grade.
struct ResultCaptions {
    QString passWord;
    QString grade;
    QString rating;
};
ResultCaptions ResultLabels(const TestingRun &run, bool interrupted);

}  // namespace orbita::engine
