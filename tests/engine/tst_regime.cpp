// The grade scale, the knowledge levels and the reading of a test's regime.

#include "engine/orb_testing.h"
#include "engine/testing_session.h"
#include "engine_fixtures.h"

#include <QtTest>

using namespace orbita;
using engine::ControlModeKind;

using FloatList = QList<float>;

// Checks how a grade scale string is split, how the level table is built from it, how a Regim row
// becomes the session's run settings, and which steps a test start calls. Each data table lists
// inputs with their expected results, and the slot of the same name runs once per row. The cases
// share one session and the global station state, so init() clears what they depend on before
// every row. Cases that need a database call bankWith() first, since it creates the bank, opens it
// and selects test 1. The engine functions then fill session.run, which the checks read.
class TestRegime : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    // The directory and its banks live as long as the test object; the counter gives each bank its
    // own file, so no case meets rows from an earlier one.
    QTemporaryDir dir_;
    int banks_ = 0;

    // A fresh bank with one Regim row for test 1 (changed at the given
    // ordinals), opened as the station's bank.
    std::unique_ptr<test::ScopedBank> bankWith(const QVariantMap &changes, bool coded = false)
    {
        const QString path = dir_.filePath(QStringLiteral("bank%1.sqlite").arg(++banks_));
        {
            // The inner block closes the fixture before ScopedBank opens the same path, so the row
            // is written and the file released first.
            test::FixtureBank bank(path, coded);
            QVariantList row = test::regimRow();
            // Keys are column ordinals written as text, because QVariantMap has string keys: {"5",
            // 2} replaces row[5] with 2. A key must be a number within the row.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                row[it.key().toInt()] = it.value();
            bank.insert(QStringLiteral("Regim"), row);
        }
        // init() has set this to 0, and StartTesting looks up its Regim row by it. A case that
        // wants another test must change it after calling bankWith().
        startup::station().IdTest = 1;
        // The caller has to keep the returned object in a local for as long as it queries the
        // station's connection.
        return std::make_unique<test::ScopedBank>(path, coded);
    }

    // Copies the bounds into the list type of the data columns, so that QCOMPARE gets the same
    // type on both sides.
    FloatList bounds() const { return FloatList(session.run.GradeBounds.begin(), session.run.GradeBounds.end()); }

private Q_SLOTS:
    // QtTest calls this before every data row as well as before every plain slot.
    void init()
    {
        session = engine::TestingSession{};
        startup::station().IdTest = 0;
    }

    void gradeScale_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("after");  // the caller's variable afterwards
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<FloatList>("bounds");

        const QStringList four{"2", "3", "4", "5"};
        const QStringList namesA{"неудовлетворительно", "удовлетворительно", "хорошо", "отлично"};
        // The last name differs from the one in namesA. Marks and bounds are the same in both
        // scales, so this spelling is what shows which scale was used, here and in readRegime.
        const QStringList namesB{"неудовлетворительно", "удовлетворительно", "хорошо", "олично"};
        const FloatList boundsAB{0.5f, 0.65f, 0.8f, 1.0f};
        QTest::newRow("scale A") << engine::GradeScaleA << engine::GradeScaleA << four << namesA << boundsAB;
        // The scale is passed by reference: an empty one is replaced in the caller's variable by
        // scale B, not just treated as if it were B.
        QTest::newRow("empty: scale B") << QString() << engine::GradeScaleB << four << namesB << boundsAB;
        QTest::newRow("blanks: scale B") << "   " << engine::GradeScaleB << four << namesB << boundsAB;
        // Parsing keeps repeated marks as separate grades; joining them is left to
        // BuildLevelTable.
        QTest::newRow("same mark twice") << "2#a#0.3#2#b#0.5#3#c#1#" << "2#a#0.3#2#b#0.5#3#c#1#"
                                         << QStringList{"2", "2", "3"} << QStringList{"a", "b", "c"}
                                         << FloatList{0.3f, 0.5f, 1.0f};
        // Outer blanks do not reach the first mark and add no grade after the last hash, yet the
        // caller's variable keeps them.
        QTest::newRow("blanks around") << "  2#a#0.4#5#b#1#  " << "  2#a#0.4#5#b#1#  " << QStringList{"2", "5"}
                                       << QStringList{"a", "b"} << FloatList{0.4f, 1.0f};
        // A bound needs a decimal point: "0,65" gives 0, not 0.65 and not the leading 0 followed
        // by an error.
        QTest::newRow("comma bound reads 0") << "2#a#0,65#5#b#1#" << "2#a#0,65#5#b#1#" << QStringList{"2", "5"}
                                             << QStringList{"a", "b"} << FloatList{0.0f, 1.0f};
        // The leading number counts and the rest is dropped, so "0.7x" gives 0.7.
        QTest::newRow("bound with trailing text") << "2#a#0.7x#" << "2#a#0.7x#" << QStringList{"2"}
                                                  << QStringList{"a"} << FloatList{0.7f};
        QTest::newRow("bound not a number") << "2#a#abc#" << "2#a#abc#" << QStringList{"2"} << QStringList{"a"}
                                            << FloatList{0.0f};
        // The three lists may differ in length: here there are two marks but one name and one
        // bound. Code that walks them by a common index must allow for that.
        QTest::newRow("cut after a mark") << "2#a#0.5#3#" << "2#a#0.5#3#" << QStringList{"2", "3"}
                                          << QStringList{"a"} << FloatList{0.5f};
        // The last element counts even without its closing hash, so 0.75 is still read.
        QTest::newRow("unterminated bound") << "2#a#0.5#3#b#0.75" << "2#a#0.5#3#b#0.75" << QStringList{"2", "3"}
                                            << QStringList{"a", "b"} << FloatList{0.5f, 0.75f};
        QTest::newRow("unterminated name") << "2#a#0.5#3#bc" << "2#a#0.5#3#bc" << QStringList{"2", "3"}
                                           << QStringList{"a", "bc"} << FloatList{0.5f};
        // A remainder of one character after the last hash is dropped, whereas the two characters
        // "bc" in the row above are kept as a name.
        QTest::newRow("single last character") << "2#a#0.5#3#b" << "2#a#0.5#3#b" << QStringList{"2", "3"}
                                               << QStringList{"a"} << FloatList{0.5f};
        QTest::newRow("no hash at all") << "abc" << "abc" << QStringList{"abc"} << QStringList{} << FloatList{};
        // A lone hash gives no mark, although the first element of "###" gives an empty one.
        QTest::newRow("only a hash") << "#" << "#" << QStringList{} << QStringList{} << FloatList{};
        // The empty mark and name are stored, but the empty bound adds nothing, unlike "abc"
        // above, which adds 0.
        QTest::newRow("empty elements") << "###" << "###" << QStringList{""} << QStringList{""} << FloatList{};
    }
    void gradeScale()
    {
        // QFETCH makes a local copy, so the parser can rewrite it without touching the data table.
        QFETCH(QString, scale);
        QFETCH(QString, after);
        QFETCH(QStringList, marks);
        QFETCH(QStringList, names);
        // This local hides the bounds() method, hence the qualified call in the last check.
        QFETCH(FloatList, bounds);
        // An earlier, longer scale leaves nothing behind.
        QString previous = QStringLiteral("1#a#0.1#2#b#0.2#3#c#0.3#4#d#0.4#5#e#0.5#6#f#1#");
        // Six grades, more than any row of the table has, so a list that was appended to or only
        // partly overwritten would show.
        engine::ParseGradeScale(session.run, previous);
        engine::ParseGradeScale(session.run, scale);
        QCOMPARE(scale, after);
        QCOMPARE(session.run.GradeMarks, marks);
        QCOMPARE(session.run.GradeNames, names);
        QCOMPARE(TestRegime::bounds(), bounds);
    }

    void levelTable_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<FloatList>("bounds");
        QTest::newRow("scale A") << engine::GradeScaleA << QStringList{"2", "3", "4", "5"}
                                 << FloatList{0.5f, 0.65f, 0.8f, 1.0f};
        // Neighbouring grades with the same mark become one row that takes the last bound of the
        // run: 2 at 0.3 and 2 at 0.5 give one row, 2 at 0.5.
        QTest::newRow("merged run") << "2#a#0.3#2#b#0.5#3#c#1#" << QStringList{"2", "3"} << FloatList{0.5f, 1.0f};
        // The run must also be closed when the scale ends: 5 at 0.6, 0.9 and 1 leaves 5 at 1.
        QTest::newRow("run at the end") << "2#a#0.3#5#b#0.6#5#c#0.9#5#d#1#" << QStringList{"2", "5"}
                                        << FloatList{0.3f, 1.0f};
        // Only adjacent marks merge; the second 5 keeps its own row because a 4 stands between.
        QTest::newRow("mark again later") << "5#a#0.2#4#b#0.5#5#c#1#" << QStringList{"5", "4", "5"}
                                          << FloatList{0.2f, 0.5f, 1.0f};
        QTest::newRow("one grade") << "5#a#1#" << QStringList{"5"} << FloatList{1.0f};
        QTest::newRow("mark without bound left out") << "2#a#0.5#3#" << QStringList{"2"} << FloatList{0.5f};
        QTest::newRow("no grades") << "#" << QStringList{} << FloatList{};
    }
    void levelTable()
    {
        QFETCH(QString, scale);
        QFETCH(QStringList, marks);
        QFETCH(FloatList, bounds);
        // Five old rows, more than any expected table has, so the test passes only if the table is
        // rebuilt from nothing.
        session.run.LevelTable = {{"9", 9.0f}, {"8", 8.0f}, {"7", 7.0f}, {"6", 6.0f}, {"5", 5.0f}};
        engine::ParseGradeScale(session.run, scale);
        // Takes its grades from the run, so the scale has to be parsed first.
        engine::BuildLevelTable(session.run);
        QStringList gotMarks;
        FloatList gotBounds;
        for (const auto &row : session.run.LevelTable) {
            gotMarks << row.Mark;
            gotBounds << row.Bound;
        }
        QCOMPARE(gotMarks, marks);
        QCOMPARE(gotBounds, bounds);
    }

    // The regime read from a Regim row, with the values at some ordinals
    // replaced.
    void readRegime_data()
    {
        // Ordinals used below: 3 selection mode, 5 time mode, 6 time limit, 7 to 9 verdict, clock
        // and counter, 14 scoring, 15 grade scale, 16 pass grade, 17 draw order, 21 UseMera3.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<bool>("coded");
        QTest::addColumn<int>("selectionMode");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<float>("timeLimit");
        QTest::addColumn<int>("scoring");
        // The last grade name stands for the whole scale, as it differs between scale A, scale B
        // and the custom ones.
        QTest::addColumn<QString>("topGrade");
        QTest::addColumn<int>("passGrade");
        QTest::addColumn<bool>("keepOrder");
        QTest::addColumn<bool>("useMera3");
        QTest::addColumn<QString>("aids");  // verdict, clock, counter: 1 on, 0 off
        QTest::addColumn<int>("levels");    // rows of LevelTable; -1 left as it was

        // An invalid QVariant is stored as SQL NULL.
        const QVariant null;
        QTest::newRow("defaults") << QVariantMap{} << false << 3 << 1 << 0.0f << 1 << "отлично" << 1 << true
                                  << false << "111" << -1;
        // The bank is written and opened as coded, so the name "b" shows that the scale text was
        // decoded before it was split.
        QTest::newRow("coded bank") << QVariantMap{{"15", "2#a#0.5#5#b#1#"}} << true << 3 << 1 << 0.0f << 1 << "b"
                                    << 1 << true << false << "111" << -1;
        QTest::newRow("blank scale: B") << QVariantMap{{"15", "  "}} << false << 3 << 1 << 0.0f << 1 << "олично"
                                        << 1 << true << false << "111" << -1;
        QTest::newRow("time limit in mode 2") << QVariantMap{{"5", 2}, {"6", 12.5}} << false << 3 << 2 << 12.5f
                                              << 1 << "отлично" << 1 << true << false << "111" << -1;
        // The limit of 12.5 counts in time mode 2; in mode 3 it must come out as 0, even though
        // the row holds it.
        QTest::newRow("limit ignored in mode 3") << QVariantMap{{"5", 3}, {"6", 12.5}} << false << 3 << 3 << 0.0f
                                                 << 1 << "отлично" << 1 << true << false << "111" << -1;
        // The value 1 switches an aid off. The next row shows that 2, 3 and Null leave it on.
        QTest::newRow("aids off") << QVariantMap{{"7", 1}, {"8", 1}, {"9", 1}} << false << 3 << 1 << 0.0f << 1
                                  << "отлично" << 1 << true << false << "000" << -1;
        QTest::newRow("aids 2, 3, Null on") << QVariantMap{{"7", 2}, {"8", 3}, {"9", null}} << false << 3 << 1
                                            << 0.0f << 1 << "отлично" << 1 << true << false << "111" << -1;
        // Selection modes 4 and 5 build the level table, here one row for each of the four
        // distinct marks. In the other modes tested the old table stays.
        QTest::newRow("mode 4 builds levels") << QVariantMap{{"3", 4}} << false << 4 << 1 << 0.0f << 1
                                              << "отлично" << 1 << true << false << "111" << 4;
        QTest::newRow("mode 5 merged levels") << QVariantMap{{"3", 5}, {"15", "2#a#0.3#2#b#0.5#3#c#1#"}} << false
                                              << 5 << 1 << 0.0f << 1 << "c" << 1 << true << false << "111" << 2;
        QTest::newRow("pass grade, order, mera3") << QVariantMap{{"16", 3}, {"17", false}, {"21", true}} << false
                                                  << 3 << 1 << 0.0f << 1 << "отлично" << 3 << false << true
                                                  << "111" << -1;
        // Nulls do not all turn into zero: the modes and the scoring become 0, but the pass grade
        // falls back to 1 and the draw order is kept.
        QTest::newRow("Nulls") << QVariantMap{{"3", null}, {"5", null}, {"14", null}, {"16", null}, {"17", null},
                                              {"21", null}, {"10", null}, {"2", null}}
                               << false << 0 << 0 << 0.0f << 0 << "отлично" << 1 << true << false << "111" << -1;
        // A Null scale ends with the last name of scale A, while the blank scale above ends with
        // that of scale B. Scoring stays 1 because ordinal 14 is unchanged here.
        QTest::newRow("Nulls in a coded bank")
            << QVariantMap{{"3", null}, {"5", null}, {"10", null}, {"15", null}, {"16", null}, {"17", null}}
            << true << 0 << 0 << 0.0f << 1 << "отлично" << 1 << true << false << "111" << -1;
        // Unreadable text acts like Null: "maybe" still keeps the draw order, and "off" does not
        // switch the verdict off, since that takes the value 1.
        QTest::newRow("not numbers") << QVariantMap{{"3", "abc"}, {"5", "x"}, {"14", "?"}, {"16", "many"},
                                                    {"17", "maybe"}, {"7", "off"}, {"21", "z"}}
                                     << false << 0 << 0 << 0.0f << 0 << "отлично" << 1 << true << false << "111"
                                     << -1;
        QTest::newRow("limit not a number") << QVariantMap{{"5", 2}, {"6", "soon"}} << false << 3 << 2 << 0.0f << 1
                                            << "отлично" << 1 << true << false << "111" << -1;
        // Blanks around a number are accepted, and so is a decimal comma: "7,5" gives 7.5, unlike
        // a bound inside a grade scale.
        QTest::newRow("numbers as text") << QVariantMap{{"3", " 2 "}, {"5", "2"}, {"6", "7,5"}, {"16", "2"}}
                                         << false << 2 << 2 << 7.5f << 1 << "отлично" << 2 << true << false << "111"
                                         << -1;
        // Values that do not fit fall back instead of wrapping: 70000 gives 0, not the 4464 that a
        // cut to 16 bits would leave, and 300 gives the pass grade's fallback of 1.
        QTest::newRow("out of range") << QVariantMap{{"3", 70000}, {"16", 300}, {"14", -1e12}} << false << 0 << 1
                                      << 0.0f << 0 << "отлично" << 1 << true << false << "111" << -1;
        // 2.5 goes to 2 and 3.5 to 4; rounding halves up would make the first one 3.
        QTest::newRow("half rounds to even") << QVariantMap{{"3", 2.5}, {"14", 3.5}} << false << 2 << 1 << 0.0f
                                             << 4 << "отлично" << 1 << true << false << "111" << -1;
    }
    void readRegime()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(bool, coded);
        // Declared before the recordset, so it is destroyed after it.
        auto bank = bankWith(changes, coded);
        // One old row, to tell a table that was left alone from one that was rebuilt.
        session.run.LevelTable = {{"9", 9.0f}};
        // No case expects 99, so a limit of 0 proves that the reading wrote it.
        session.run.TimeLimit = 99;
        auto regim = startup::station().AdoConNTZ->query(QStringLiteral("select * from Regim where idTest=?"), {1});
        QVERIFY(!regim->eof());
        engine::ReadRegime(session.run, *regim);

        const auto &run = session.run;
        QTEST(int(run.SelectionMode), "selectionMode");
        QTEST(int(run.TimeMode), "timeMode");
        QTEST(run.TimeLimit, "timeLimit");
        QTEST(int(run.ScoringMethod), "scoring");
        // value() returns an empty string for index -1, so an empty name list fails the comparison
        // instead of reading out of bounds.
        QTEST(run.GradeNames.value(run.GradeNames.size() - 1), "topGrade");
        QTEST(int(run.PassGradeIndex), "passGrade");
        QTEST(run.KeepDrawOrder, "keepOrder");
        QTEST(run.UseMera3, "useMera3");
        const QString aids = QString::number(int(run.ShowAnswerResult)) + QString::number(int(run.ShowClock))
                             + QString::number(int(run.ShowCounter));
        QTEST(aids, "aids");
        QFETCH(int, levels);
        // A level count of -1 means the single row set above must still be there.
        QCOMPARE(int(run.LevelTable.size()), levels < 0 ? 1 : levels);
    }

    void resultDisplay()
    {
        // The bank is coded, so this also checks that the text of ordinal 10 is decoded.
        auto bank = bankWith({{"10", "101"}}, true);
        auto regim = startup::station().AdoConNTZ->query(QStringLiteral("select * from Regim where idTest=?"), {1});
        engine::ReadRegime(session.run, *regim);
        QCOMPARE(session.run.ResultDisplay, QStringLiteral("101"));
    }

    // Which steps of a test start run, for several regimes and choices.
    void startTesting_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<int>("idTest");
        QTest::addColumn<int>("chosenMode");   // what the control-mode choice leaves
        QTest::addColumn<bool>("identified");  // what identification answers
        QTest::addColumn<int>("chosenLevel");  // what the level form leaves
        QTest::addColumn<QString>("steps");    // the steps called, in order

        // The bank holds test 1 only; for test 2 the start ends before even the control mode is
        // asked.
        QTest::newRow("no Regim row") << QVariantMap{} << 2 << 3 << true << 0 << "";
        // The text in brackets is ordinal 2 of the Regim row, handed on to the choice. Mode 0 then
        // ends the start.
        QTest::newRow("cancelled") << QVariantMap{} << 1 << 0 << true << 0 << "choose(001)";
        QTest::newRow("hard control, identified") << QVariantMap{{"2", "100"}} << 1 << 1 << true << 0
                                                  << "choose(100) identify run";
        // A failed identification stops the start before the run.
        QTest::newRow("hard control, not identified") << QVariantMap{{"2", "100"}} << 1 << 1 << false << 0
                                                      << "choose(100) identify";
        // Identification would answer false here, but it is not asked for in mode 2, so the test
        // still runs.
        QTest::newRow("soft control") << QVariantMap{{"2", "010"}} << 1 << 2 << false << 0 << "choose(010) run";
        // Time mode 4 or a counter value of 3 is enough by itself to bring up the conditions form;
        // a verdict value of 2 is not.
        QTest::newRow("conditions: time mode 4") << QVariantMap{{"5", 4}} << 1 << 3 << true << 0
                                                 << "choose(001) conditions run";
        QTest::newRow("conditions: counter 3") << QVariantMap{{"9", 3}} << 1 << 3 << true << 0
                                               << "choose(001) conditions run";
        QTest::newRow("verdict 2: no conditions") << QVariantMap{{"7", 2}} << 1 << 3 << true << 0
                                                  << "choose(001) run";
        QTest::newRow("mode 5, level chosen") << QVariantMap{{"3", 5}} << 1 << 3 << true << 2
                                              << "choose(001) level run";
        // Level 0 means that nothing was chosen, and the test does not run.
        QTest::newRow("mode 5, no level") << QVariantMap{{"3", 5}} << 1 << 3 << true << 0 << "choose(001) level";
        QTest::newRow("Null control modes") << QVariantMap{{"2", QVariant()}} << 1 << 0 << true << 0 << "choose()";
    }
    void startTesting()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(int, idTest);
        QFETCH(int, chosenMode);
        QFETCH(bool, identified);
        QFETCH(int, chosenLevel);
        auto bank = bankWith(changes);
        auto &st = startup::station();
        // Has to follow bankWith(), which sets the id to 1.
        st.IdTest = idTest;
        // The examinee of the run before, left in the station state.
        st.CurrentIdST = 5;
        st.CurrentFio = QStringLiteral("Петрова Анна");
        QStringList steps;
        QString examineeInRun;
        bool regimOpen = false;
        engine::StartTestingSteps s;
        // The lambdas write to the session member rather than to their parameter; it is the same
        // object that is passed to StartTesting below.
        s.chooseControlMode = [&](engine::TestingSession &, const QString &forma) {
            steps << "choose(" + forma + ")";
            session.run.ControlMode = ControlModeKind(chosenMode);
        };
        s.identifyExaminee = [&](engine::TestingSession &) {
            steps << "identify";
            // Written even when the answer will be false, so the final checks also cover a
            // rejected examinee's name being cleared.
            st.CurrentIdST = 9;
            st.CurrentFio = QStringLiteral("Иванов Пётр");
            return identified;
        };
        s.showConditionsForm = [&](engine::TestingSession &, const db::Recordset &regim) {
            steps << "conditions";
            // Records that the recordset still stands on its row when the form gets it.
            regimOpen = !regim.eof();
        };
        s.showLevelForm = [&](engine::TestingSession &) {
            steps << "level";
            session.run.CurrentLevel = std::int16_t(chosenLevel);
        };
        s.runTest = [&](engine::TestingSession &) {
            steps << "run";
            // Read during the run, because the station's examinee is cleared by the time
            // StartTesting returns.
            examineeInRun = st.examineeName();
        };
        engine::StartTesting(session, s);
        QTEST(steps.join(QLatin1Char(' ')), "steps");
        if (steps.contains(QStringLiteral("conditions")))
            QVERIFY(regimOpen);
        // Only a hard-control run has its examinee; any other is anonymous,
        // and nobody's name outlives the run.
        if (steps.contains(QStringLiteral("run")))
            QCOMPARE(examineeInRun, chosenMode == 1 ? QStringLiteral("Иванов Пётр") : QStringLiteral("Совет"));
        // Holds on every path, including a missing row and a cancelled choice, where no run took
        // place.
        QCOMPARE(int(st.CurrentIdST), 0);
        QCOMPARE(st.CurrentFio, QString());
    }

    // A choice outside 0..3 is asked again.
    void controlModeAskedAgain()
    {
        auto bank = bankWith({});
        int asked = 0;
        engine::StartTestingSteps s;
        // The first two calls leave 7, which is out of range, and the third leaves 0, which is
        // accepted and ends the start. That makes three calls.
        s.chooseControlMode = [&](engine::TestingSession &, const QString &) { session.run.ControlMode = ControlModeKind(++asked < 3 ? 7 : 0); };
        engine::StartTesting(session, s);
        QCOMPARE(asked, 3);
    }

    // Without admission steps a test start reads the regime and stops.
    void noSteps()
    {
        auto bank = bankWith({{"3", 2}});
        // With no step to choose the mode, a valid one already in the session is used, and the
        // start gets as far as reading selection mode 2.
        session.run.ControlMode = ControlModeKind::SelfControl;
        engine::StartTesting(session);
        QCOMPARE(int(session.run.SelectionMode), 2);
        // Mode 9 is out of range and there is no step to ask again, so it becomes 0 and the start
        // ends.
        session.run.ControlMode = ControlModeKind(9);
        // Cleared so that a second reading of the regime would show up as 2.
        session.run.SelectionMode = engine::SelectionModeKind(0);
        engine::StartTesting(session);
        QCOMPARE(int(session.run.ControlMode), 0);
        QCOMPARE(int(session.run.SelectionMode), 0);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRegime)
#include "tst_regime.moc"
