/*
 * Decides whether an answer is right and writes the outcome into the run. JudgeAnswer picks the
 * judge for the item's kind; the four judges read only the item and the answer and change neither,
 * so they can also be called alone. JudgeAnswer then updates the current row and the counters and
 * hands a wrong answer to RecordWrongAnswer. An incomplete choice, ordering or matching answer
 * comes back as Skipped, which is not counted as answered.
 */
#include "engine/judge.h"

#include "common/basic_conversions.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "items/current_item.h"

#include <cmath>

namespace orbita::engine {

namespace {

const QString Blank = QStringLiteral(" ");
// A reference answer that accepts the empty answer, and the end of a
// reference word that only needs to begin the answer's word.
const QString EmptyOrPrefixMark = QStringLiteral("#$#");

// Removes blanks (only the blank character) at both ends.
QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString captionAt(const GivenAnswer &answer, int i)
{
    return i < answer.captions.size() ? answer.captions.at(i) : QString();
}

int checkAt(const GivenAnswer &answer, int i)
{
    return i < answer.checks.size() ? answer.checks.at(i) : 0;
}

// Whether one answer word matches one reference word.
bool wordMatches(QString ref, const QString &word)
{
    // With the mark, the reference only has to begin the word: "КОТ#$#" takes "КОТИК", while "К*Т"
    // takes "КОТ" but not "КОТИК".
    bool prefix = false;
    if (ref.endsWith(EmptyOrPrefixMark)) {
        ref.chop(EmptyOrPrefixMark.size());
        prefix = true;
    }
    if (prefix) {
        // A bare mark takes only an empty word; without this test the loop below would have
        // nothing to compare and would let every word pass.
        if (ref.isEmpty() && !word.isEmpty())
            return false;
    } else if (ref.size() != word.size()) {
        return false;
    }
    for (qsizetype p = 0; p < ref.size(); ++p) {
        const QChar r = ref.at(p);
        if (r == QLatin1Char('*'))
            continue;
        if (p >= word.size() || word.at(p) != r)
            return false;
    }
    return true;
}

RunItem *currentRow(TestingRun &run)
{
    // Null stands for an index outside the list, so callers test the pointer before they write to
    // the row.
    if (run.CurrentIndex < 0 || run.CurrentIndex >= static_cast<std::int32_t>(run.RunList.size()))
        return nullptr;
    return &run.RunList[static_cast<std::size_t>(run.CurrentIndex)];
}

QString idList(const QList<std::int32_t> &ids)
{
    QString out;
    // Each id is followed by "#", the last one too: 12 and 7 give "12#7#".
    for (std::int32_t id : ids)
        out += QString::number(id) + QLatin1Char('#');
    return out;
}

}  // namespace

QString CollapseSpaces(QString &text)
{
    // The caller's variable is only trimmed, its inner blanks stay: "  a   b " becomes "a   b"
    // there, while "a b" is returned.
    text = trimBlanks(text);
    QString out;
    out.reserve(text.size());
    bool lastBlank = false;
    for (QChar c : std::as_const(text)) {
        const bool blank = c == QLatin1Char(' ');
        if (blank && lastBlank)
            continue;
        out += c;
        lastBlank = blank;
    }
    return out;
}

ResultMarker JudgeTypedAnswer(const items::CurrentItem &item, const GivenAnswer &answer)
{
    QString typed = answer.typed;
    const QString a = trimBlanks(CollapseSpaces(typed)).toUpper();
    // An empty answer is Wrong, not Skipped, unless some reference consists of the mark alone.
    if (a.isEmpty()) {
        for (const QString &r : item.AnswerTexts)
            if (trimBlanks(r).toUpper() == EmptyOrPrefixMark)
                return ResultMarker::Right;
        return ResultMarker::Wrong;
    }
    const QStringList words = a.split(Blank);
    for (const QString &r : item.AnswerTexts) {
        // Both sides are upper-cased, so case plays no part. The mark has no letters and comes
        // through unchanged for wordMatches.
        const QStringList refWords = trimBlanks(r).toUpper().split(Blank);
        if (refWords.size() != words.size())
            continue;
        bool accepted = true;
        for (qsizetype j = 0; j < words.size() && accepted; ++j)
            accepted = wordMatches(refWords.at(j), words.at(j));
        if (accepted)
            return ResultMarker::Right;
    }
    return ResultMarker::Wrong;
}

ResultMarker JudgeChoiceAnswer(const items::CurrentItem &item, const GivenAnswer &answer)
{
    const int n = item.ElemCount;
    bool anyMarked = false;
    for (int i = 0; i < n; ++i)
        anyMarked = anyMarked || checkAt(answer, i) == 1;
    // Nothing marked is Skipped before any option is compared, even if the item has no right
    // option.
    if (!anyMarked)
        return ResultMarker::Skipped;
    int rightMarked = 0, wrongMarked = 0, rightTotal = 0;
    for (int i = 0; i < n; ++i) {
        const bool marked = checkAt(answer, i) == 1;
        const bool right = i < item.OptionRight.size() && item.OptionRight.at(i);
        if (marked && right)
            ++rightMarked;
        if (marked && !right)
            ++wrongMarked;
        if (right)
            ++rightTotal;
    }
    // One wrong mark spoils the answer. With 3 right options, marking 2 of them is Right only
    // under AcceptPartial; marking all 3 is Right either way.
    const bool ok = wrongMarked == 0 &&
                    (rightMarked == rightTotal || (rightMarked > 0 && rightMarked < rightTotal && item.AcceptPartial));
    return ok ? ResultMarker::Right : ResultMarker::Wrong;
}

ResultMarker JudgeOrderAnswer(const items::CurrentItem &item, const GivenAnswer &answer)
{
    const int n = item.ElemCount;
    // Gaps are looked for over the whole answer first, so one missing number gives Skipped even
    // when another number is wrong.
    for (int i = 0; i < n; ++i)
        if (captionAt(answer, i).isEmpty())
            return ResultMarker::Skipped;
    for (int i = 0; i < n; ++i) {
        const double given = std::nearbyint(common::Val(captionAt(answer, i)));
        if (i >= item.OrderInfo.size() || given != item.OrderInfo.at(i)[items::OrderPosition])
            return ResultMarker::Wrong;
    }
    return ResultMarker::Right;
}

ResultMarker JudgeMatchAnswer(const items::CurrentItem &item, const GivenAnswer &answer)
{
    const int n = item.ElemCount;
    int made = 0, wrong = 0;
    for (int a = 0; a < n; ++a) {
        const QString left = captionAt(answer, a).trimmed();
        if (left.isEmpty())
            continue;
        for (int b = 0; b < n; ++b) {
            if (captionAt(answer, n + b) != left)
                continue;
            ++made;
            if (item.AnswerIds[0].value(a, 0) != item.AnswerIds[1].value(b, 0))
                ++wrong;
        }
    }
    // With one column full, this is the number of entries in the shorter one: n = 5 with 5 and 3
    // filled entries needs 3 pairs. Fewer pairs give Skipped even if some of them are wrong.
    const int required = n - std::abs(item.MatchFilled[0] - item.MatchFilled[1]);
    if (made < required)
        return ResultMarker::Skipped;
    return wrong > 0 ? ResultMarker::Wrong : ResultMarker::Right;
}

ResultMarker JudgeAnswer(const items::CurrentItem &item, TestingRun &run, const GivenAnswer &answer)
{
    const items::ItemKind kind = item.TypeTZ;
    ResultMarker marker = ResultMarker::NotJudged;
    if (items::isOpenAnswerKind(kind))
        marker = JudgeTypedAnswer(item, answer);
    else if (items::isChoiceKind(kind))
        marker = JudgeChoiceAnswer(item, answer);
    else if (items::isOrderingKind(kind))
        marker = JudgeOrderAnswer(item, answer);
    else if (items::isMatchingKind(kind))
        marker = JudgeMatchAnswer(item, answer);

    // Does not depend on the row found below: the reserve shrinks for a wrong answer even when
    // CurrentIndex points at no row.
    if (marker == ResultMarker::Wrong && run.SelectionMode == SelectionModeKind::AdaptiveFromTop)
        --run.ErrorReserve;
    RunItem *row = currentRow(run);
    if (row)
        row->Result = marker;
    // Leaves Done and AnsweredCount as they were, so an item not done yet stays open for a later
    // answer.
    if (marker == ResultMarker::Skipped)
        return marker;
    if (row)
        row->Done = true;
    ++run.AnsweredCount;
    if (marker == ResultMarker::Wrong)
        RecordWrongAnswer(item, run, answer);
    return marker;
}

void SkipItem(TestingRun &run)
{
    // A judged item keeps its marker.
    if (RunItem *row = currentRow(run); row && !row->Done)
        row->Result = ResultMarker::Skipped;
}

void RecordWrongAnswer(const items::CurrentItem &item, TestingRun &run, const GivenAnswer &answer)
{
    // Only a single row with an empty id is reused. Once filled it holds an id, so the next call
    // appends.
    if (run.WrongAnswers.size() > 1 || (!run.WrongAnswers.empty() && !run.WrongAnswers[0][0].isEmpty())
        || run.WrongAnswers.empty())
        run.WrongAnswers.emplace_back();
    WrongAnswerRow &row = run.WrongAnswers.back();
    // Clears whatever a reused row held, since the branches below append to row[3].
    row = WrongAnswerRow{};
    row[0] = QString::number(item.IdTZ);

    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    if (items::recordsOneShownOrder(kind)) {
        row[1] = idList(item.AnswerIds[0]);
    } else if (items::isMatchingKind(kind)) {
        row[1] = idList(item.AnswerIds[0]);
        row[2] = idList(item.AnswerIds[1]);
    }
    if (items::isOpenAnswerKind(kind)) {
        row[3] = answer.typed;
    } else if (items::isChoiceKind(kind)) {
        // Four options with the second marked give "0#1#0#0#".
        for (int i = 0; i < n; ++i)
            row[3] += QString::number(checkAt(answer, i)) + QLatin1Char('#');
    } else if (items::isOrderingKind(kind)) {
        for (int i = 0; i < n; ++i)
            row[3] += captionAt(answer, i) + QLatin1Char('#');
    } else if (items::isMatchingKind(kind)) {
        // The left column's captions come first, then the right's: with n = 2 and crossed pairs,
        // "1#2#2#1#".
        for (int i = 0; i < 2 * n; ++i)
            row[3] += captionAt(answer, i) + QLatin1Char('#');
    }
}

}  // namespace orbita::engine
