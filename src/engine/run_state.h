#pragma once
// The state of one testing run, held by its testing session
// (testing_session.h) and handed to the testing engine, the testing window,
// admission and results registration.

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include "engine/result_marker.h"
#include "engine/run_modes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orbita::engine {

// One drawn item of the run (the eight columns of a RunList row). Rows are
// always moved as a whole.
struct RunItem {
    std::int32_t Id = 0;      // 0: TestZad.idtz, always positive
    QVariant Decisive;        // 1: TestZad ordinal 6, the decisive-item flag
    QVariant Mera1;           // 2: TestZad.mera1
    QVariant Measure;         // 3: TestZad.mera3 when UseMera3, else mera2
    ResultMarker Result = ResultMarker::NotJudged;  // 4
    std::int16_t Shown = 0;   // 5: times the item has been presented
    bool Done = false;        // 6: answered or taken out of play
    std::int16_t Level = 0;   // 7: CurrentLevel when the item was drawn

    // Column c (0..7) as a value, for sorting on a column.
    QVariant column(int c) const;
};

// One wrongly answered item, columns 0..5: the item id, the order the
// options were shown ("n#" each), the second order (right-hand column of a
// matching item), the answer given ("x#" each), always "", never written.
using WrongAnswerRow = std::array<QString, 6>;

// One knowledge level: a mark of the grade scale and the upper bound of the
// level's measure band.
struct LevelRow {
    QString Mark;
    float Bound = 0;
};

struct TestingRun {
    // Set by the control-mode choice before each run.
    ControlModeKind ControlMode = ControlModeKind::Cancelled;
    // The knowledge level whose measure band items are drawn from. Kept
    // between runs; identification resets it to 0.
    std::int16_t CurrentLevel = 0;

    // The regime of the test (Regim), read by StartTesting.
    SelectionModeKind SelectionMode{};
    // The item measure is mera3 instead of mera2.
    bool UseMera3 = false;
    // Three "0"/"1" characters: pass word, grade, rating on the result screen.
    QString ResultDisplay;
    ScoringMethodKind ScoringMethod{};

    // The parsed grade scale, index k = 0 .. n-1 in the order of the scale.
    QStringList GradeMarks;
    QStringList GradeNames;
    std::vector<float> GradeBounds;
    // Index of the lowest passing grade.
    std::uint8_t PassGradeIndex = 1;
    // Knowledge levels (selection modes 4 and 5 only).
    std::vector<LevelRow> LevelTable;
    // Keep the items in draw order; false shuffles and re-sorts them.
    bool KeepDrawOrder = true;

    TimeModeKind TimeMode{};
    // Overall limit in minutes, 0 = none.
    float TimeLimit = 0;
    // Limit of the current item in minutes.
    float ItemTimeLimit = 0;
    // Screen aids: the verdict of each answer, the clock, the item counter.
    bool ShowAnswerResult = true;
    bool ShowClock = true;
    bool ShowCounter = true;

    // The time of day the testing window opened (shown on the result panel).
    QTime StartTime;
    // Whole seconds on the clock's elapsed line (Clock::elapsedSeconds()):
    // the testing window opened, the overall limit runs out, the current
    // item's limit runs out. Elapsed time rather than times of day, so that
    // a run across midnight and limits of a day or more keep their length.
    std::int64_t StartSecond = 0;
    std::int64_t TestDeadline = 0;
    std::int64_t ItemDeadline = 0;

    // The moments the testing window lost the focus to another program
    // during the run, and their total length in milliseconds.
    std::int32_t FocusLosses = 0;
    std::int64_t FocusLostMs = 0;

    // The items of the run, row 0 first.
    std::vector<RunItem> RunList;
    // Items drawn for the run (in selection mode 4: for the current level).
    std::int32_t SelectedCount = 0;
    // Answers given (a skip is no answer).
    std::int32_t AnsweredCount = 0;
    // Row of RunList now presented; -1 before the first.
    std::int32_t CurrentIndex = -1;
    // Wrong answers still tolerated in selection mode 4.
    std::int32_t ErrorReserve = 0;

    // 0 "Зачет"/"Незачет", 1 grade mark, 2 grade name, 3 rating.
    std::array<QString, 4> RunResult;
    // Wrongly answered items for review; a new run leaves one empty row 0.
    std::vector<WrongAnswerRow> WrongAnswers;

    // Left, Top, Width, Height of the answer fields and of the numbered
    // circles of an ordering item, one list per element.
    std::array<std::vector<float>, 4> FieldPlaces;
    std::array<std::vector<float>, 4> CirclePlaces;
};

}  // namespace orbita::engine
