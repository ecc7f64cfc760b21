#pragma once
// The testing engine (module ORB_Testing): reading a test's regime into the
// testing-run state, the grade scale and the knowledge levels, and drawing
// the items of a run from the item bank into RunList.

#include "db/database.h"
#include "engine/run_modes.h"
#include "engine/testing_session.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>

namespace orbita::engine {

// The built-in grade scales: A when the regime holds no scale (Null), B when
// it holds an empty or all-blank one. They differ in the top grade's name.
extern const QString GradeScaleA;
extern const QString GradeScaleB;

// Parses a grade scale ("mark#name#bound#" per grade, bounds with "." as
// the decimal point) into GradeMarks, GradeNames and GradeBounds of
// the run. An empty or all-blank scale is first replaced by scale B in
// the caller's variable. A bound that is not a number reads as far as it is
// one ("0,65" reads 0). An unterminated last element (no "#" after it) is
// taken as it stands, except that a single last character is not read.
void ParseGradeScale(TestingRun &run, QString &scale);

// Builds LevelTable from GradeMarks and GradeBounds: consecutive grades of
// the same mark become one level keeping the last bound. Grades of a scale
// cut short (a mark without its bound) are left out.
void BuildLevelTable(TestingRun &run);

// The steps of a test start that lie outside the engine. An empty step is
// skipped: no chooser leaves ControlMode as it is (a value outside 0..3
// counts as cancelled), no identification lets the run go on, no forms
// change nothing, no runTest ends after the regime has been read.
struct StartTestingSteps {
    // Offers the allowed control modes (FormaControl) and leaves the
    // choice in ControlMode.
    std::function<void(TestingSession &session, const QString &formaControl)> chooseControlMode;
    // Hard control: identification and the retake check; false stops.
    std::function<bool(TestingSession &session)> identifyExaminee;
    // The testing-conditions form, with the open Regim row.
    std::function<void(TestingSession &session, const db::Recordset &regim)> showConditionsForm;
    // The knowledge-level form (selection mode 5); leaves CurrentLevel.
    std::function<void(TestingSession &session)> showLevelForm;
    // Draws the items and runs the testing window.
    std::function<void(TestingSession &session)> runTest;
};

// Starts the chosen test (station().IdTest on station().AdoConNTZ) in
// `session`: reads its Regim row, runs admission, applies the regime and
// runs the test, handing the session to each step.
// Returns without a run when the test has no Regim row, when admission is
// cancelled or when no knowledge level is chosen. Database failures are
// passed on as DbError; the Regim recordset is closed on every path.
// The identified examinee (CurrentIdST, CurrentFio) is cleared when it
// starts and again when it returns, on every path.
void StartTesting(TestingSession &session, const StartTestingSteps &steps = {});

// Reads the regime from the current row of an open Regim recordset into
// the run: selection mode, result display, scoring method, measure
// column, grade scale and pass grade, levels (modes 4 and 5), draw order,
// time mode and limit, screen aids. Numeric values that are Null or not
// numbers read as their default where the regime has one (pass grade 1,
// draw order kept, aids on) and as 0 otherwise; the engine then treats a
// selection mode 0 as "too few items".
void ReadRegime(TestingRun &run, const db::Recordset &regim);

// The stored (not decoded) value of a Regim column as a whole number,
// halves to even; 0 when the row has no such column or the value is Null or
// no number. The screen aids and the conditions form read their settings so.
std::int32_t RawWhole(const db::Recordset &regim, int ordinal);

// Wrong answers tolerated in selection mode 4 for this many drawn items: a
// fifth, rounded to the nearest (halves to even). Below 1 a run cannot start.
std::int32_t ErrorReserveFor(std::int32_t selectedCount);

// Whether the conditions form is due for the current Regim row: time mode 4,
// or any of the verdict, clock and counter settings 3.
bool ConditionsFormDue(const db::Recordset &regim);

// A filter text of a selection statement with the values it binds.
struct SelectionFilter {
    QString text;
    QVariantList params;
};

// The order text for a selection mode (" ORDER BY mera1", ...), or "".
QString SelectionOrder(SelectionModeKind selectionMode, bool useMera3);
// The measure band of a level as the texts that enter the statement: the
// bounds of LevelTable rows level-1 ("0" for level 0) and level, with "."
// as the decimal point. False when the level has no row.
bool LevelBand(const TestingRun &run, std::int16_t level, QString &lo, QString &hi);
// The filter of a draw from the whole bank (mode 4, 5: the level's band).
SelectionFilter WholeBankFilter(const TestingRun &run, SelectionModeKind selectionMode, bool useMera3,
                                std::int16_t level);
// The filter of a draw from one topic (mode 4, 5: within the level's band).
SelectionFilter TopicFilter(const TestingRun &run, SelectionModeKind selectionMode, bool useMera3, std::int16_t level,
                            std::int32_t id1, std::int32_t id2, std::int32_t id3);
// "SELECT * FROM TestZad " + filter + order, or "TestZad" when both are blank.
QString SelectionStatement(const QString &order, const QString &filter);

// Draws the items of one level (modes 4, 5) or of the run (modes 1 to 3)
// per TreeTest node into RunList from startRow on, and reorders RunList
// when the regime does not keep the draw order. Returns RunList's size
// after drawing, or 0 when nothing at all was drawn.
std::int32_t SelectItems(TestingRun &run, std::int16_t level, std::int32_t startRow);

// Runs one selection statement and appends up to count of its rows
// (negative: all) at row, advancing row past each. Returns RunList's size,
// or 0 when row is still 0.
std::int32_t PickItems(TestingRun &run, const QString &order, const SelectionFilter &filter, std::int32_t count,
                       std::int32_t &row);

// Appends the current record of a TestZad recordset as RunList row `row`
// (RunList becomes rows 0..row).
void AppendRunItem(TestingRun &run, std::int32_t row, const db::Recordset &items);

// Reorderings of RunList in place, moving whole rows.
void ShuffleRunList(TestingRun &run);
void SortRunList(TestingRun &run, int column);
void OrderByMeasure(TestingRun &run);

// Starts the run: resets the counters, draws the items, and with at least 3
// drawn (ErrorReserve at least 1) sets the time limit and StartTime and
// calls showTestWindow; with fewer shows message 31 and returns. Returns
// whether the window was shown.
bool RunTest(TestingRun &run, const std::function<void()> &showTestWindow = {});

}  // namespace orbita::engine
