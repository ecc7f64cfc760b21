// Judging answers: the four judges, the recording of the outcome in the run
// and the rows of WrongAnswers (the verdict the window tells of it:
// tests/presentation/tst_verdict.cpp).

#include "engine/answers.h"
#include "engine/judge.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "engine_fixtures.h"
#include "items/current_item.h"

#include <QtTest>

using namespace orbita;
using engine::GivenAnswer;

using BoolList = QList<bool>;
using IntList = QList<int>;

namespace {

// JudgeAnswer on the session's item and run.
engine::ResultMarker judgeAnswer(engine::TestingSession &session, const engine::GivenAnswer &answer)
{
    // Hands over the session's own item and run, so the outcome lands in the RunList and
    // WrongAnswers that the test inspects afterwards.
    return engine::JudgeAnswer(session.item, session.run, answer);
}

// A fresh run of three items, the second one presented, and a fresh item.
void freshRun(engine::TestingSession &session, int kind)
{
    // The session is a member shared by the tests, so it is replaced whole; counters, markers or
    // item fields left by an earlier data row would otherwise leak into the next one.
    session = engine::TestingSession{};
    engine::TestingRun &run = session.run;
    // The rows get the ids 100, 101 and 102. Row 1 is the current one and matches IdTZ 101 below,
    // while rows 0 and 2 are there to show that judging leaves the neighbours alone.
    run.RunList.resize(3);
    for (int i = 0; i < 3; ++i)
        run.RunList[i].Id = 100 + i;
    run.CurrentIndex = 1;
    run.RunList[1].Shown = 1;
    // One blank row is the starting state that RecordWrongAnswer fills in place instead of
    // appending to, see wrongAnswerRowPlace.
    run.WrongAnswers.assign(1, engine::WrongAnswerRow{});
    run.ShowAnswerResult = true;
    session.item.TypeTZ = items::ItemKind(kind);
    session.item.IdTZ = 101;
}

// Makes a choice item whose options get the ids 10, 11, 12 and so on. The ids matter only to the
// WrongAnswers row, where four options read "10#11#12#13#".
void setChoice(engine::TestingSession &session, const BoolList &right, bool partial)
{
    items::CurrentItem &item = session.item;
    item.ElemCount = static_cast<std::int16_t>(right.size());
    item.OptionRight = right;
    item.AcceptPartial = partial;
    item.AnswerIds[0].clear();
    for (int i = 0; i < right.size(); ++i)
        item.AnswerIds[0] << 10 + i;
}

// Makes an ordering item: positions[i] is the number the examinee has to give element i, and the
// elements get the ids 20, 21, 22 and so on. Both lists are cleared first because the helper
// appends to them.
void setOrder(engine::TestingSession &session, const IntList &positions)
{
    items::CurrentItem &item = session.item;
    item.ElemCount = static_cast<std::int16_t>(positions.size());
    item.OrderInfo.clear();
    item.AnswerIds[0].clear();
    for (int i = 0; i < positions.size(); ++i) {
        item.OrderInfo.append({0, static_cast<std::int16_t>(positions[i])});
        item.AnswerIds[0] << 20 + i;
    }
}

// Makes a matching item. Both columns hold pair ids, and two elements belong together when their
// ids are equal. The filled counts may be lower than the column length, and the smaller of them is
// the number of pairs an answer must make.
void setMatch(engine::TestingSession &session, const IntList &left, const IntList &right, int filledLeft, int filledRight)
{
    items::CurrentItem &item = session.item;
    item.ElemCount = static_cast<std::int16_t>(left.size());
    item.AnswerIds[0] = QList<std::int32_t>(left.begin(), left.end());
    item.AnswerIds[1] = QList<std::int32_t>(right.begin(), right.end());
    item.MatchFilled = {static_cast<std::int16_t>(filledLeft), static_cast<std::int16_t>(filledRight)};
}

// The three builders below fill one field of the answer each and leave the others empty, so a
// judge that read the wrong field would see nothing.
GivenAnswer typed(const QString &text)
{
    GivenAnswer a;
    a.typed = text;
    return a;
}

GivenAnswer checked(const IntList &checks)
{
    GivenAnswer a;
    a.checks = checks;
    return a;
}

GivenAnswer numbered(const QStringList &captions)
{
    GivenAnswer a;
    a.captions = captions;
    return a;
}

}  // namespace

// Each test slot is run once per row of its _data slot. All of them work on the one session
// member, which is why a test that uses it calls freshRun before it sets up an item.
class TestJudge : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void collapseSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("trimmed");  // the caller's variable afterwards

        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("only blanks") << "    " << "" << "";
        QTest::newRow("one word") << "  слово  " << "слово" << "слово";
        // The two results differ here: the argument itself is only trimmed to "a   b  c", while
        // the returned text also has its inner runs reduced to "a b c".
        QTest::newRow("runs inside") << " a   b  c " << "a b c" << "a   b  c";
        QTest::newRow("single blanks kept") << "a b c" << "a b c" << "a b c";
        QTest::newRow("tabs are not blanks") << "a\t\tb" << "a\t\tb" << "a\t\tb";
        // Only the leading blank goes. The tab is the last character and does not count as a
        // blank, so it also shields the blank in front of it from trimming.
        QTest::newRow("tab at the end stays") << " a \t" << "a \t" << "a \t";
    }
    void collapseSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(QString, trimmed);
        // This call has to come before the next comparison, because it trims text in place.
        QCOMPARE(engine::CollapseSpaces(text), result);
        QCOMPARE(text, trimmed);
    }

    // The references are small patterns: "#$#" after a stem accepts any ending, "#$#" alone
    // accepts only an empty answer, and "*" stands for exactly one character. The answer is
    // trimmed, its blanks are collapsed and case is ignored before it is compared word by word.
    void typedAnswer_data()
    {
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("marker");

        const QStringList moscow{"Москва", "#$#"};
        QTest::newRow("empty accepted by #$#") << moscow << "" << "V";
        QTest::newRow("blanks only accepted by #$#") << moscow << "   " << "V";
        QTest::newRow("case ignored") << moscow << "москва" << "V";
        QTest::newRow("trimmed") << moscow << "   москва  " << "V";
        QTest::newRow("#$# does not accept a word") << QStringList{"#$#"} << "москва" << "N";
        QTest::newRow("#$# with blanks around") << QStringList{"  #$#  "} << "" << "V";
        QTest::newRow("empty without #$#") << QStringList{"Москва"} << "" << "N";
        QTest::newRow("no references") << QStringList{} << "москва" << "N";
        QTest::newRow("prefix: longer word") << QStringList{"КРАСН#$#"} << "красный" << "V";
        QTest::newRow("prefix: the stem itself") << QStringList{"КРАСН#$#"} << "красн" << "V";
        // The stem КРАСН has five letters and the answer four, so the prefix cannot be complete.
        // The ending may be empty, as the row with "красн" shows, but the stem may not be
        // shortened.
        QTest::newRow("prefix: shorter word") << QStringList{"КРАСН#$#"} << "крас" << "N";
        QTest::newRow("prefix: other stem") << QStringList{"КРАСН#$#"} << "крысный" << "N";
        QTest::newRow("wildcard") << QStringList{"М*СКВА"} << "МОСКВА" << "V";
        QTest::newRow("wildcard any character") << QStringList{"М*СКВА"} << "м-сква" << "V";
        // The pattern is six characters long with "*" counted as one, so neither the seven letters
        // here nor the five of the next row can match.
        QTest::newRow("wildcard: longer answer") << QStringList{"М*СКВА"} << "МОСКВАА" << "N";
        QTest::newRow("wildcard: shorter answer") << QStringList{"М*СКВА"} << "МСКВА" << "N";
        QTest::newRow("wildcard in a prefix") << QStringList{"К*АСН#$#"} << "кpасный" << "V";
        QTest::newRow("two words, blanks collapsed") << QStringList{"ЧЕРНОЕ МОРЕ"} << "черное   море" << "V";
        QTest::newRow("two words, second wrong") << QStringList{"ЧЕРНОЕ МОРЕ"} << "ЧЕРНОЕ МАРЕ" << "N";
        QTest::newRow("two words, first wrong") << QStringList{"ЧЕРНОЕ МОРЕ"} << "ЧЕРНАЯ МОРЕ" << "N";
        QTest::newRow("word count differs") << QStringList{"ЧЕРНОЕ МОРЕ"} << "МОРЕ" << "N";
        // Only the answer's blanks are collapsed. A reference with a double blank therefore cannot
        // be met even by an answer typed with two blanks, which is also why builtAnswers expects
        // "N" for such an item.
        QTest::newRow("reference blanks not collapsed") << QStringList{"ЧЕРНОЕ  МОРЕ"} << "черное море" << "N";
        QTest::newRow("second reference matches") << QStringList{"Волга", "Ока"} << "ока" << "V";
        // The marker works inside each word: the reference is split at its blank, and ЧЕРН and МОР
        // are each matched as the stem of the word in the same place.
        QTest::newRow("prefix per word") << QStringList{"ЧЕРН#$# МОР#$#"} << "черное море" << "V";
    }
    void typedAnswer()
    {
        QFETCH(QStringList, refs);
        QFETCH(QString, answer);
        QFETCH(QString, marker);
        freshRun(session, 1);
        session.item.AnswerTexts = refs;
        // The judge is first called directly and then through JudgeAnswer, so that a wrong
        // dispatch for kind 1 shows up apart from a wrong comparison.
        QCOMPARE(engine::markerText(engine::JudgeTypedAnswer(session.item, typed(answer))), marker);
        QCOMPARE(engine::markerText(judgeAnswer(session, typed(answer))), marker);
        QCOMPARE(session.run.RunList[1].Done, true);  // never skipped
    }

    // Three rules decide a choice: no mark at all is a skip, one marked wrong option makes the
    // answer wrong, and a part of the right options counts only when partial answers are accepted.
    void choiceAnswer_data()
    {
        QTest::addColumn<BoolList>("right");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<IntList>("checks");
        QTest::addColumn<QString>("marker");

        const BoolList oneThree{true, false, true, false};
        QTest::newRow("all right ones") << oneThree << false << IntList{1, 0, 1, 0} << "V";
        QTest::newRow("part, accepted") << oneThree << true << IntList{1, 0, 0, 0} << "V";
        QTest::newRow("part, not accepted") << oneThree << false << IntList{1, 0, 0, 0} << "N";
        QTest::newRow("one wrong marked") << oneThree << true << IntList{1, 1, 0, 0} << "N";
        // Accepting a part does not forgive extra marks: options 1 and 3 are both marked here, yet
        // the mark on option 2 still gives "N".
        QTest::newRow("all right plus a wrong") << oneThree << true << IntList{1, 1, 1, 0} << "N";
        QTest::newRow("only wrong ones") << oneThree << true << IntList{0, 1, 0, 1} << "N";
        // The test for no marks comes ahead of the partial rule, so an untouched item is "S" and
        // not a wrong answer.
        QTest::newRow("nothing marked") << oneThree << true << IntList{0, 0, 0, 0} << "S";
        QTest::newRow("no checks read") << oneThree << false << IntList{} << "S";
        // The item has four options, so the mark at index 4 is not looked at. What remains is an
        // answer without marks, hence "S" and not "N".
        QTest::newRow("marks past n ignored") << oneThree << false << IntList{0, 0, 0, 0, 1} << "S";
        QTest::newRow("single right option") << BoolList{false, true} << false << IntList{0, 1} << "V";
        // The 2 counts as unmarked, which leaves option 1 as the only mark. That is a part of the
        // right answer, and a part is not accepted in this row.
        QTest::newRow("value other than 1 is no mark") << oneThree << false << IntList{1, 0, 2, 0} << "N";
    }
    void choiceAnswer()
    {
        QFETCH(BoolList, right);
        QFETCH(bool, partial);
        QFETCH(IntList, checks);
        QFETCH(QString, marker);
        freshRun(session, 3);
        setChoice(session, right, partial);
        QCOMPARE(engine::markerText(engine::JudgeChoiceAnswer(session.item, checked(checks))), marker);
    }

    void orderAnswer_data()
    {
        QTest::addColumn<IntList>("positions");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("marker");

        const IntList pos{2, 3, 1};
        QTest::newRow("correct") << pos << QStringList{"2", "3", "1"} << "V";
        QTest::newRow("two swapped") << pos << QStringList{"3", "2", "1"} << "N";
        // One blank caption is enough to make the whole answer a skip, even though the other two
        // numbers are right.
        QTest::newRow("one unnumbered") << pos << QStringList{"2", "", "1"} << "S";
        // A caption list shorter than the item counts as blank for the elements it does not reach,
        // so the judge must not index past its end.
        QTest::newRow("captions missing") << pos << QStringList{"2"} << "S";
        // Captions are rounded to whole numbers before they are compared: 2.4 becomes 2 and 2.6
        // becomes 3, which gives the expected 2, 3, 1.
        QTest::newRow("fraction rounded") << pos << QStringList{"2.4", "2.6", "1"} << "V";
        // 2.5 becomes 2 because halves go to the even neighbour. Rounding halves up would give 3
        // and turn this row into "N".
        QTest::newRow("half rounded to even") << pos << QStringList{"2.5", "3", "1"} << "V";
        // Text that is no number still fills the caption, so the answer is complete and wrong and
        // not skipped.
        QTest::newRow("not a number") << pos << QStringList{"x", "3", "1"} << "N";
    }
    void orderAnswer()
    {
        QFETCH(IntList, positions);
        QFETCH(QStringList, captions);
        QFETCH(QString, marker);
        freshRun(session, 11);
        setOrder(session, positions);
        QCOMPARE(engine::markerText(engine::JudgeOrderAnswer(session.item, numbered(captions))), marker);
    }

    // The captions come in one list, first those of the left column and then those of the right
    // one. Elements with the same caption form a pair, and the pair is right when their ids agree.
    void matchAnswer_data()
    {
        QTest::addColumn<IntList>("left");
        QTest::addColumn<IntList>("right");
        QTest::addColumn<int>("filledLeft");
        QTest::addColumn<int>("filledRight");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("marker");

        // Pair rows 1..4 shown in the right column as 3, 1, 4, 2.
        const IntList l{1, 2, 3, 4};
        const IntList r{3, 1, 4, 2};
        // Caption "1" stands on left id 1 and on the second right element, whose id is also 1. The
        // other three captions join equal ids in the same way.
        QTest::newRow("all pairs right") << l << r << 4 << 4 << QStringList{"1", "2", "3", "4", "3", "1", "4", "2"}
                                         << "V";
        // The left element 4 and the right element with id 4 have no caption, so three pairs exist
        // where four are needed and the item counts as skipped.
        QTest::newRow("three of four made") << l << r << 4 << 4 << QStringList{"1", "2", "3", "", "3", "1", "", "2"}
                                            << "S";
        // Captions 1 and 3 join equal ids, but 2 joins left id 2 with right id 4, and 4 joins left
        // id 4 with right id 2.
        QTest::newRow("four made, two wrong") << l << r << 4 << 4
                                              << QStringList{"1", "2", "3", "4", "3", "1", "2", "4"} << "N";
        QTest::newRow("nothing made") << l << r << 4 << 4 << QStringList{} << "S";
        QTest::newRow("left caption trimmed") << l << r << 4 << 4
                                              << QStringList{" 1 ", "2", "3", "4", "3", "1", "4", "2"} << "V";
        // Only the left captions are trimmed. The right " 1" finds no partner, so three pairs of
        // four are made and the answer is a skip, unlike the row above with its blanks on the
        // left.
        QTest::newRow("right caption compared exactly") << l << r << 4 << 4
                                                        << QStringList{"1", "2", "3", "4", "3", " 1", "4", "2"} << "S";
        // One column has an empty element: three pairs are enough.
        QTest::newRow("uneven columns, three made") << l << r << 4 << 3
                                                    << QStringList{"1", "2", "3", "", "3", "1", "", "2"} << "V";
        // Each element has a caption, so this is not a skip, but a caption shared by two elements
        // of a column does not make the answer right.
        QTest::newRow("one caption used twice") << l << r << 4 << 4
                                                << QStringList{"1", "1", "3", "4", "3", "1", "4", "1"} << "N";
    }
    void matchAnswer()
    {
        QFETCH(IntList, left);
        QFETCH(IntList, right);
        QFETCH(int, filledLeft);
        QFETCH(int, filledRight);
        QFETCH(QStringList, captions);
        QFETCH(QString, marker);
        freshRun(session, 21);
        setMatch(session, left, right, filledLeft, filledRight);
        QCOMPARE(engine::markerText(engine::JudgeMatchAnswer(session.item, numbered(captions))), marker);
    }

    // What JudgeAnswer records in the run for each outcome.
    void recording_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("selectionMode");
        QTest::addColumn<IntList>("checks");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("wrongRows");  // rows of WrongAnswers holding an id

        // The reserve starts at 5 in each row. It drops only for a wrong answer in mode 4; a skip
        // or a right answer in that mode and a wrong answer in mode 1 leave it as it was.
        QTest::newRow("right") << 3 << 1 << IntList{1, 0} << "V" << true << 1 << 5 << 0;
        QTest::newRow("wrong") << 3 << 1 << IntList{0, 1} << "N" << true << 1 << 5 << 1;
        QTest::newRow("skipped") << 3 << 1 << IntList{0, 0} << "S" << false << 0 << 5 << 0;
        QTest::newRow("wrong, mode 4") << 3 << 4 << IntList{0, 1} << "N" << true << 1 << 4 << 1;
        QTest::newRow("skipped, mode 4") << 3 << 4 << IntList{} << "S" << false << 0 << 5 << 0;
        QTest::newRow("right, mode 4") << 3 << 4 << IntList{1, 0} << "V" << true << 1 << 5 << 0;
        // A kind without a judge gets the empty marker but still counts as answered and done. It
        // leaves no WrongAnswers row and costs no reserve, even in mode 4.
        QTest::newRow("unknown kind") << 7 << 4 << IntList{0, 1} << "" << true << 1 << 5 << 0;
    }
    void recording()
    {
        QFETCH(int, kind);
        QFETCH(int, selectionMode);
        QFETCH(IntList, checks);
        QFETCH(QString, marker);
        QFETCH(bool, done);
        QFETCH(int, answered);
        QFETCH(int, reserve);
        QFETCH(int, wrongRows);
        freshRun(session, kind);
        setChoice(session, {true, false}, false);
        session.run.SelectionMode = engine::SelectionModeKind(selectionMode);
        session.run.ErrorReserve = 5;
        // With a marker already in place, the check on the row's Result proves that judging
        // overwrites it, even with the empty marker of the unknown kind.
        session.run.RunList[1].Result = engine::ResultMarker::Skipped;  // skipped before

        QCOMPARE(engine::markerText(judgeAnswer(session, checked(checks))), marker);
        const engine::TestingRun &run = session.run;
        QCOMPARE(engine::markerText(run.RunList[1].Result), marker);
        QCOMPARE(run.RunList[1].Done, done);
        // Judging may write only to the row at CurrentIndex, so the rows on both sides must still
        // have the empty marker.
        QCOMPARE(engine::markerText(run.RunList[0].Result), QString());
        QCOMPARE(engine::markerText(run.RunList[2].Result), QString());
        QCOMPARE(run.AnsweredCount, answered);
        QCOMPARE(run.ErrorReserve, reserve);
        int filled = 0;
        // Column 0 holds the item id, and a row without one is blank. The size check below adds
        // that the blank starting row was filled and that nothing was appended.
        for (const auto &row : run.WrongAnswers)
            filled += row[0].isEmpty() ? 0 : 1;
        QCOMPARE(filled, wrongRows);
        QCOMPARE(run.WrongAnswers.size(), std::size_t(1));
    }

    void threeWrongInModeFour()
    {
        freshRun(session, 3);
        setChoice(session, {true, false}, false);
        session.run.SelectionMode = engine::SelectionModeKind::AdaptiveFromTop;
        session.run.ErrorReserve = 4;
        // CurrentIndex and IdTZ move together, as they would in a real run. The first wrong answer
        // fills the blank row and the next two are appended, so three rows result with the ids 100
        // to 102.
        for (int i = 0; i < 3; ++i) {
            session.run.CurrentIndex = i;
            session.item.IdTZ = 100 + i;
            // Skipping first must cost nothing: after three skips and three wrong answers the
            // reserve has gone from 4 to 1 and AnsweredCount is 3, so only the judged answers
            // counted.
            engine::SkipItem(session.run);
            QCOMPARE(engine::markerText(judgeAnswer(session, checked({0, 1}))), QStringLiteral("N"));
        }
        QCOMPARE(session.run.ErrorReserve, 1);
        QCOMPARE(session.run.AnsweredCount, 3);
        QCOMPARE(session.run.WrongAnswers.size(), std::size_t(3));
        QCOMPARE(session.run.WrongAnswers[0][0], QStringLiteral("100"));
        QCOMPARE(session.run.WrongAnswers[2][0], QStringLiteral("102"));
    }

    void noCurrentRow()
    {
        freshRun(session, 3);
        setChoice(session, {true, false}, false);
        // With no current row the answer is still judged and returned, and its WrongAnswers row is
        // still written because the id comes from the item. Only the RunList update is left out,
        // and SkipItem must not touch a row either.
        session.run.CurrentIndex = -1;
        QCOMPARE(engine::markerText(judgeAnswer(session, checked({0, 1}))), QStringLiteral("N"));
        engine::SkipItem(session.run);
        for (const auto &row : session.run.RunList) {
            QCOMPARE(engine::markerText(row.Result), QString());
            QCOMPARE(row.Done, false);
        }
        QCOMPARE(session.run.WrongAnswers[0][0], QStringLiteral("101"));
    }

    void skipItem()
    {
        freshRun(session, 3);
        session.run.ErrorReserve = 2;
        // This is the mode in which threeWrongInModeFour sees wrong answers use up the reserve, so
        // an unchanged reserve of 2 here shows that a skip is not treated as an error.
        session.run.SelectionMode = engine::SelectionModeKind::AdaptiveFromTop;
        engine::SkipItem(session.run);
        const engine::TestingRun &run = session.run;
        QCOMPARE(engine::markerText(run.RunList[1].Result), QStringLiteral("S"));
        QCOMPARE(run.RunList[1].Done, false);
        QCOMPARE(run.AnsweredCount, 0);
        QCOMPARE(run.ErrorReserve, 2);
        QVERIFY(run.WrongAnswers[0][0].isEmpty());
    }

    // A judged item keeps its marker: a skip afterwards changes nothing.
    void skipAfterJudgingKeepsTheMarker()
    {
        freshRun(session, 3);
        setChoice(session, {true, false}, false);
        QCOMPARE(engine::markerText(judgeAnswer(session, checked({0, 1}))), QStringLiteral("N"));
        engine::SkipItem(session.run);
        QCOMPARE(engine::markerText(session.run.RunList[1].Result), QStringLiteral("N"));
        QCOMPARE(session.run.RunList[1].Done, true);
    }

    // The WrongAnswers row of each family.
    void wrongAnswerRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typedText");
        QTest::addColumn<IntList>("checks");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("col1");
        QTest::addColumn<QString>("col2");
        QTest::addColumn<QString>("col3");

        // The text is stored exactly as typed, blanks included, although the judge would trim and
        // collapse it before comparing.
        QTest::newRow("open answer as typed") << 2 << "  черное   море " << IntList{} << QStringList{} << "" << ""
                                              << "  черное   море ";
        // Each value is followed by "#", the last one too. Only three checks are given for four
        // options, and the missing one is written as 0.
        QTest::newRow("choice") << 4 << "" << IntList{1, 0, 1} << QStringList{} << "10#11#12#13#" << ""
                                << "1#0#1#0#";
        QTest::newRow("ordering") << 12 << "" << IntList{} << QStringList{"3", "1", "2", "4"} << "20#21#22#23#"
                                  << "" << "3#1#2#4#";
        // A matching item uses both id columns, left ids first and right ids second, and column 3
        // lists the left captions followed by the right ones.
        QTest::newRow("matching") << 22 << "" << IntList{} << QStringList{"1", "2", "2", "1"}
                                  << "1#2#" << "2#1#" << "1#2#2#1#";
    }
    void wrongAnswerRow()
    {
        QFETCH(int, kind);
        QFETCH(QString, typedText);
        QFETCH(IntList, checks);
        QFETCH(QStringList, captions);
        QFETCH(QString, col1);
        QFETCH(QString, col2);
        QFETCH(QString, col3);
        freshRun(session, kind);
        if (items::isChoiceKind(items::ItemKind(kind)))
            setChoice(session, {true, false, true, false}, false);
        else if (items::isOrderingKind(items::ItemKind(kind)))
            setOrder(session, {1, 2, 3, 4});
        else if (items::isMatchingKind(items::ItemKind(kind))) {
            setMatch(session, {1, 2}, {2, 1}, 2, 2);
        }
        GivenAnswer a;
        a.typed = typedText;
        a.checks = checks;
        a.captions = captions;
        // Called directly and not through JudgeAnswer, because the function records whatever it is
        // given without judging it. The choice and matching answers of the table are in fact right
        // ones.
        engine::RecordWrongAnswer(session.item, session.run, a);
        const engine::WrongAnswerRow &row = session.run.WrongAnswers.at(0);
        QCOMPARE(row[0], QStringLiteral("101"));
        QCOMPARE(row[1], col1);
        QCOMPARE(row[2], col2);
        QCOMPARE(row[3], col3);
        QCOMPARE(row[4], QString());
    }

    void wrongAnswerRowPlace_data()
    {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<bool>("row0HasId");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("written");

        // Row 0 is reused only when it is the sole row and has no id. With two rows the new one
        // goes to the end even though row 0 is blank, as the third case shows.
        QTest::newRow("empty row 0 is used") << 1 << false << 1 << 0;
        QTest::newRow("filled row 0: appended") << 1 << true << 2 << 1;
        QTest::newRow("two rows: appended") << 2 << false << 3 << 2;
        QTest::newRow("no rows: appended") << 0 << false << 1 << 0;
    }
    void wrongAnswerRowPlace()
    {
        QFETCH(int, rowsBefore);
        QFETCH(bool, row0HasId);
        QFETCH(int, rowsAfter);
        QFETCH(int, written);
        freshRun(session, 1);
        // Replaces the single blank row that freshRun put there, so the table decides how many
        // rows exist before the call.
        session.run.WrongAnswers.assign(std::size_t(rowsBefore), engine::WrongAnswerRow{});
        if (row0HasId)
            session.run.WrongAnswers[0][0] = QStringLiteral("7");
        engine::RecordWrongAnswer(session.item, session.run, typed(QStringLiteral("x")));
        QCOMPARE(session.run.WrongAnswers.size(), std::size_t(rowsAfter));
        QCOMPARE(session.run.WrongAnswers[std::size_t(written)][0], QStringLiteral("101"));
        QCOMPARE(session.run.WrongAnswers[std::size_t(written)][3], QStringLiteral("x"));
        if (row0HasId)
            QCOMPARE(session.run.WrongAnswers[0][0], QStringLiteral("7"));
    }

    // The stored texts of the markers and back; any other text (a lower-case
    // letter, a blank around it, another letter) is no marker.
    void markerTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        // The empty text is a marker of its own, the one a row has before it is answered, so it
        // belongs to the known texts.
        for (const char *t : {"", "S", "V", "N"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        for (const char *t : {"v", " V", "VN", "X", "0"})
            QTest::newRow(t) << QString::fromLatin1(t) << false;
    }
    void markerTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        // The optional keeps the empty marker apart from text that is no marker at all. It may be
        // dereferenced only when it has a value, hence the condition on the last comparison.
        const std::optional<engine::ResultMarker> m = engine::markerFromText(text);
        QCOMPARE(m.has_value(), known);
        if (known)
            QCOMPARE(engine::markerText(*m), text);
    }

    // The answers built for an item are judged as they claim: the right one
    // "V", the wrong one "N", for each family; an open item whose only
    // reference keeps a double blank has no right answer.
    void builtAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("typed words") << 1 << QStringList{"две звезды"} << "V" << "N";
        QTest::newRow("double blank in the reference") << 1 << QStringList{"две  звезды"} << "N" << "N";
        // The right answer has to be built from a pattern: it must put some character in place of
        // "*", since copying the reference is not what the judge matches against.
        QTest::newRow("typed pattern") << 2 << QStringList{"ко*т", "ab#$#"} << "V" << "N";
        QTest::newRow("typed empty accepted") << 1 << QStringList{"#$#"} << "V" << "N";
        QTest::newRow("choice") << 3 << QStringList{} << "V" << "N";
        QTest::newRow("order") << 11 << QStringList{} << "V" << "N";
        QTest::newRow("match") << 21 << QStringList{} << "V" << "N";
        QTest::newRow("no answering family") << 7 << QStringList{} << "" << "";
    }
    void builtAnswers()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, references);
        QFETCH(QString, right);
        QFETCH(QString, wrong);
        freshRun(session, kind);
        session.item.AnswerTexts = references;
        // Done for all kinds and therefore first: setOrder and setMatch below overwrite ElemCount
        // and AnswerIds, so calling this after them would spoil their items.
        setChoice(session, {false, true, true}, false);
        if (items::isOrderingKind(items::ItemKind(kind)))
            setOrder(session, {3, 1, 2});
        if (items::isMatchingKind(items::ItemKind(kind))) {
            setMatch(session, {1, 2, 3}, {3, 1, 2}, 3, 3);
            session.item.MatchTexts = {QStringList{"a", "b", "c"}, QStringList{"x", "y", "z"}};
        }
        QCOMPARE(engine::markerText(engine::RightAnswer(session.item).marker), right);
        QCOMPARE(engine::markerText(engine::WrongAnswer(session.item).marker), wrong);
    }
};

// Starts the tests with a core application only, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJudge)
#include "tst_judge.moc"
