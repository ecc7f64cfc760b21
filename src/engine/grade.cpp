/*
 * Turns the judged rows of a run into its result. ComputeShare gives the share of right answers,
 * ComputeGrade compares it with the grade bounds and writes the four texts of RunResult, and
 * ResultLabels picks captions from those texts, so ComputeGrade has to run before it.
 * CountRunResults reads the rows on its own and needs neither.
 */
#include "engine/grade.h"

#include "engine/run_state.h"

#include <QLocale>

#include <cmath>

namespace orbita::engine {

namespace {

// A value stored in single precision (bounds, measures of Single columns),
// read as the decimal it was written as, so that 8 of 10 right meets the
// bound 0.8 exactly.
double asDecimal(float value)
{
    // 0.8f widened to double is about 0.800000012, and a share of 0.8 would fall below it; seven
    // significant digits give back 0.8.
    return QString::number(value, 'g', 7).toDouble();
}

double measureOf(const RunItem &row)
{
    if (row.Measure.isNull() || !row.Measure.isValid())
        return 0;
    if (row.Measure.typeId() == QMetaType::Float)
        return asDecimal(row.Measure.toFloat());
    bool ok = false;
    const double v = row.Measure.toDouble(&ok);
    return ok ? v : 0;
}

}  // namespace

double RoundHalfEven(double value, int decimals)
{
    // 0.125 to two decimals becomes 12.5, then 12 and 0.12, while 0.375 becomes 37.5, then 38 and
    // 0.38.
    const double scale = std::pow(10.0, decimals);
    // nearbyint rounds halves to even in the default rounding mode.
    return std::nearbyint(value * scale) / scale;
}

double ComputeShare(const TestingRun &run)
{
    const bool wholeBank = drawsWholeTest(run.SelectionMode);
    const bool adaptive = isAdaptive(run.SelectionMode);
    double score = 0;
    double weights = 0;
    int count = 0;
    for (const RunItem &row : run.RunList) {
        int right = 0;
        if (row.Shown > 0) {
            right = row.Result == ResultMarker::Right ? 1 : 0;
            ++count;
        } else if (wholeBank) {
            // A row never presented still enlarges the divisor: 6 right of 8 shown in a list of 10
            // give 0.6, not 0.75.
            ++count;
        }
        if (run.ScoringMethod == ScoringMethodKind::RightShare) {
            score += right;
        } else if (run.ScoringMethod == ScoringMethodKind::DecisiveItems) {
            // One decisive row without a right answer, presented or not, settles the share at 0,
            // so later rows are not read.
            if (right == 0 && row.Decisive.toBool()) {
                score = 0;
                break;
            }
            score += right;
        } else if (run.ScoringMethod == ScoringMethodKind::Weighted) {
            const double measure = measureOf(row);
            score += right * measure;
            // The adaptive modes weigh the items presented, as their share
            // counts only those; otherwise every examinee would score 0.
            if (wholeBank || (adaptive && row.Shown > 0))
                weights += measure;
        }
    }
    if (run.ScoringMethod == ScoringMethodKind::Weighted)
        return weights > 0 ? score / weights : 0;
    // With no row counted the share is 0, which also avoids dividing by zero.
    return count >= 1 ? score / count : 0;
}

void ComputeGrade(TestingRun &run)
{
    const double share = ComputeShare(run);
    run.RunResult[3] = QLocale().toString(RoundHalfEven(share * 100, 2), 'g', QLocale::FloatingPointShortest);

    const int upper = static_cast<int>(run.GradeMarks.size()) - 1;
    const auto bound = [&run](int k, double &value) {
        if (k < 0 || k >= static_cast<int>(run.GradeBounds.size()))
            return false;
        value = asDecimal(run.GradeBounds[static_cast<std::size_t>(k)]);
        return true;
    };
    int grade = upper;
    for (int k = 0; k <= upper; ++k) {
        double b = 0;
        // A bound is the exclusive upper limit of the mark with its index: with bounds 0.5, 0.7
        // and 0.85 a share of 0.7 gets index 2. A share below no bound keeps the top index.
        if (bound(k, b) && share < b) {
            grade = k;
            break;
        }
    }
    run.RunResult[1] = grade >= 0 ? run.GradeMarks.at(grade) : QString();
    run.RunResult[2] = grade >= 0 ? run.GradeNames.value(grade) : QString();

    const int pass = run.PassGradeIndex;
    bool passed = false;
    if (pass == upper) {
        passed = false;
    } else if (pass == 0) {
        passed = true;
    } else {
        double b = 0;
        // The lower limit of grade k is bound k - 1, so pass index 2 needs a share of at least
        // bound 1.
        passed = bound(pass - 1, b) && !(share < b);
    }
    run.RunResult[0] = passed ? QStringLiteral("Зачет") : QStringLiteral("Незачет");
}

RunCounts CountRunResults(const TestingRun &run)
{
    RunCounts counts;
    counts.items = static_cast<int>(run.RunList.size());
    for (const RunItem &row : run.RunList) {
        if (row.Shown > 0) {
            ++counts.presented;
            if (row.Result == ResultMarker::Right)
                ++counts.right;
            else if (row.Result == ResultMarker::Wrong)
                ++counts.wrong;
            else
                ++counts.unanswered;
        } else if (run.TimeMode == TimeModeKind::WholeTest && !beyondWholeTest(run.SelectionMode)) {
            // The whole-test time ran out before the row came. Rows the
            // adaptive modes left unseen on purpose are not unanswered.
            ++counts.unanswered;
        }
    }
    return counts;
}

ResultCaptions ResultLabels(const TestingRun &run, bool interrupted)
{
    ResultCaptions captions;
    // mid() past the end gives an empty text, so a ResultDisplay that is too short hides the later
    // captions.
    const auto shown = [&run](int j) { return run.ResultDisplay.mid(j, 1) == QLatin1String("1"); };
    if (shown(0))
        captions.passWord = run.RunResult[0];
    if (shown(1))
        captions.grade = run.RunResult[1] + QStringLiteral(" [ ") + run.RunResult[2] + QStringLiteral(" ]");
    if (shown(2))
        captions.rating = run.RunResult[3] + QStringLiteral(" из 100");
    // Comes last to override the captions above; the notice appears even when ResultDisplay hides
    // the grade.
    if (interrupted) {
        captions.grade = QStringLiteral("Тест прерван. Оценить результат невозможно.");
        captions.rating.clear();
        captions.passWord.clear();
    }
    return captions;
}

}  // namespace orbita::engine
