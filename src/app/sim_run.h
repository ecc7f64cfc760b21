#pragma once
// orbita-sim's engine: runs the whole station headless from a script of
// user actions and reports what happened as JSON. A script is the forms
// script (forms/script.h), one action a line, with these lines added:
//
//   test 11                 opens the test with that id in the main window's
//                           tree (selects its first node and double-clicks it)
//   answer right            answers the current item of the testing window
//   answer wrong            rightly or wrongly, whatever its kind, as a person
//                           would, and presses the answer-done button
//   answer all right        answers every item rightly (or wrongly), going on
//   answer all wrong        after each verdict, until the result is shown
//   answer typed "text"     types the text into OtvetTZ
//   answer choice 1 3       marks exactly these options (shown positions, from 1)
//   answer order 2 1 3      gives the elements shown 1st, 2nd, 3rd these numbers
//   answer match 1=2 2=1    pairs the left entry shown 1st with the right
//                           entry shown 2nd, ... (shown positions, from 1)
//   record                  adds the window on top, as it is now, to the
//                           windows of the report
//
// Every "answer" ends with a click on the answer-done button: "Готово"
// (CmdTest(1)) when verdicts are shown, else CmdTest(2). When the last line
// has been played the station is closed as the program's end closes it.

#include "forms/script.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace orbita::app {

// One line of a sim script.
struct SimLine {
    enum Kind { FormsAction, Test, Answer, Record };
    Kind kind = FormsAction;
    int line = 0;              // 1-based line number in the script text
    QString text;              // the line as written
    forms::Action action;      // FormsAction
    int testId = 0;            // Test
    enum AnswerKind { Right, Wrong, Typed, Choice, Order, Match };
    AnswerKind answer = Right;  // Answer
    bool all = false;          // Answer Right/Wrong: every item to the end of the run
    QString typed;             // Answer Typed
    QList<int> numbers;        // Choice: the positions; Order: the numbers
    QList<std::pair<int, int>> pairs;  // Match: left and right positions
};

// Reads a sim script; throws forms::ScriptError naming the line.
std::vector<SimLine> parseSimScript(const QString &text);

struct SimOptions {
    QString journal;          // the journal of system databases
    QDateTime now;            // the clock's start (invalid: the real now)
    std::uint64_t seed = 1;   // the random generator's seed
    bool recordWindows = true;  // the windows shown, with their controls
};

struct SimOutcome {
    bool ok = false;
    int errorLine = 0;  // 0: no line (the script could not be read, ...)
    QString error;
    QJsonObject report;  // always filled: "ok", "error", "windows", "RunList", ...
};

// Runs the station on options.journal from the script text in this
// process. The caller provides the application object; the clock, the
// generator, the modal shower and the desktop services are installed for
// the run and removed afterwards.
SimOutcome runSimulation(const QString &scriptText, const SimOptions &options);
SimOutcome runSimulation(const std::vector<SimLine> &script, const SimOptions &options);

}  // namespace orbita::app
