// Scoring a run: the share by scoring method and selection mode, the rating,
// the grade and the pass word, the counts and the result captions.

#include "engine/grade.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "engine_fixtures.h"

#include <QtTest>

using namespace orbita;

using DoubleList = QList<double>;

namespace {

// RunList from one character per row: "V", "N", "S" presented with that
// marker, "0" presented and not judged, "-" never presented; lower case "v",
// "n", "s" are decisive items, "_" a decisive item never presented. Measures, when given, go to column 3.
void setRows(engine::TestingSession &session, const QString &rows, const DoubleList &measures = {})
{
    // The list is emptied first, so a test calling this again starts from its own rows. Ids run
    // from 1, as row index plus one.
    engine::TestingRun &run = session.run;
    run.RunList.clear();
    for (int i = 0; i < rows.size(); ++i) {
        const QChar c = rows.at(i);
        engine::RunItem item;
        item.Id = i + 1;
        // The underscore is not a letter, so isLower() is false for it and it needs its own test
        // to come out as decisive.
        item.Decisive = c.isLower() || c == QLatin1Char('_');
        // A list shorter than the rows leaves the remaining measures at their default. Rows that
        // give no list rely on this, as does the null measure case of method 3.
        if (i < measures.size())
            item.Measure = measures.at(i);
        // Both "never presented" characters leave Shown and Result as RunItem sets them, which is
        // how the scoring can tell an unseen row from one presented but not judged.
        if (c != QLatin1Char('-') && c != QLatin1Char('_')) {
            item.Shown = 1;
            // A "0" row is presented but gets no marker. Other characters are upper-cased, so "v"
            // gives the same marker as "V". The result is dereferenced unchecked, so a row string
            // may hold only characters that markerFromText knows.
            if (c != QLatin1Char('0'))
                item.Result = *engine::markerFromText(QString(c.toUpper()));
        }
        run.RunList.push_back(item);
    }
}

// Loads the built-in scale A and picks the grade from which a run passes. The index counts from 0
// over marks 2, 3, 4 and 5, so 1 means mark 3 and 2 means mark 4. It is narrowed to eight bits, so
// it has to stay within 0 to 255.
void scaleA(engine::TestingSession &session, int passIndex)
{
    QString scale = engine::GradeScaleA;
    engine::ParseGradeScale(session.run, scale);
    session.run.PassGradeIndex = static_cast<std::uint8_t>(passIndex);
}

}  // namespace

// Qt Test calls the private slots itself. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per table row, fetching columns by name. A renamed
// column must therefore change in both, and the fetched type must match the declared one. The
// tests share one session member, which they fill with a scale, modes and rows before calling the
// engine.
class TestGrade : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    // The expected ratings use a decimal comma, as in "66,67", so the default locale is fixed here
    // rather than taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs before each data row too, so no scale, mode or item list carries over from the previous
    // case.
    void init() { session = engine::TestingSession{}; }

    // Ties go to the even neighbour: 2.5 becomes 2 while 3.5 becomes 4. The tie values 0.125 and
    // 0.375 are exact in binary, so they are real halves at two decimals (12.5 and 37.5
    // hundredths) and not values a little to one side.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");

        QTest::newRow("2.5 to 2") << 2.5 << 0 << 2.0;
        QTest::newRow("3.5 to 4") << 3.5 << 0 << 4.0;
        QTest::newRow("0.125 to 0.12") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375 to 0.38") << 0.375 << 2 << 0.38;
        QTest::newRow("66.666 to 66.67") << 200.0 / 3 << 2 << 66.67;
        QTest::newRow("not a half") << 12.3456 << 1 << 12.3;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        // QCOMPARE on doubles allows a tiny relative difference, so a result such as 66.67 need
        // not match to the last bit.
        QCOMPARE(engine::RoundHalfEven(value, decimals), rounded);
    }

    // The strings are laid out for scale A, where mark 3 starts at share 0.5, mark 4 at 0.65 and
    // mark 5 at 0.8, with the bound itself belonging to the higher mark. The rating is the share
    // times 100, as text.
    void computeGrade_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<DoubleList>("measures");
        QTest::addColumn<int>("passIndex");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");

        const DoubleList none;
        // A skipped item stays in the total without being right: 7 of 10 gives 0.7, which lies
        // between 0.65 and 0.8 and so earns mark 4.
        QTest::newRow("method 1: 7 of 10") << 1 << 1 << "VVVVVVVNNS" << none << 1 << "70" << "4" << "хорошо"
                                           << "Зачет";
        QTest::newRow("method 1: just below the pass bound") << 1 << 1 << "VVVVNNNNNN" << none << 1 << "40" << "2"
                                                             << "неудовлетворительно" << "Незачет";
        QTest::newRow("method 1: on the pass bound") << 1 << 1 << "VVVVVNNNNN" << none << 1 << "50" << "3"
                                                     << "удовлетворительно" << "Зачет";
        // 13 right of 20 is exactly 0.65, so this fails if the comparison with the bound becomes
        // strict.
        QTest::newRow("method 1: 0.65 is grade 4") << 1 << 1 << "VVVVVVVVVVVVVNNNNNNN" << none << 1 << "65" << "4"
                                                   << "хорошо" << "Зачет";
        QTest::newRow("method 1: 0.8 is grade 5") << 1 << 1 << "VVVVVVVVNN" << none << 1 << "80" << "5" << "отлично"
                                                  << "Зачет";
        QTest::newRow("method 1: all right is the last grade") << 1 << 1 << "VVV" << none << 1 << "100" << "5"
                                                               << "отлично" << "Зачет";
        // 2 of 3 is 66.666..., which checks both the rounding to two decimals and the decimal
        // comma.
        QTest::newRow("method 1: two decimals") << 1 << 1 << "VVN" << none << 1 << "66,67" << "4" << "хорошо"
                                                << "Зачет";
        QTest::newRow("method 1: not judged is not right") << 1 << 1 << "VV00" << none << 1 << "50" << "3"
                                                           << "удовлетворительно" << "Зачет";
        // The time ran out on the 7th item: the items never shown count.
        QTest::newRow("time out, mode 1") << 1 << 1 << "VVVVVN0---" << none << 1 << "50" << "3"
                                          << "удовлетворительно" << "Зачет";
        QTest::newRow("time out, mode 3") << 1 << 3 << "VVVVVN0---" << none << 1 << "50" << "3"
                                          << "удовлетворительно" << "Зачет";
        // Only the 7 presented rows form the total here, so 5 of 7 gives 71.43. The same rows in
        // modes 1 and 3 give 5 of 10.
        QTest::newRow("unseen ignored, mode 4") << 1 << 4 << "VVVVVN0---" << none << 1 << "71,43" << "4" << "хорошо"
                                                << "Зачет";
        QTest::newRow("unseen ignored, mode 5") << 1 << 5 << "VVVV----" << none << 1 << "100" << "5" << "отлично"
                                                << "Зачет";
        // With nothing presented the total is zero, and the expected share is 0 rather than the
        // outcome of a division by zero.
        QTest::newRow("no item presented, mode 4") << 1 << 4 << "---" << none << 1 << "0" << "2"
                                                   << "неудовлетворительно" << "Незачет";
        // Without a decisive miss, method 2 gives the plain share: 3 of 4 is 75. One decisive item
        // that is wrong, skipped or never reached brings the whole share to 0.
        QTest::newRow("method 2: no decisive miss") << 2 << 1 << "vVVN" << none << 1 << "75" << "4" << "хорошо"
                                                    << "Зачет";
        QTest::newRow("method 2: decisive wrong") << 2 << 1 << "VVVnVVV" << none << 1 << "0" << "2"
                                                  << "неудовлетворительно" << "Незачет";
        QTest::newRow("method 2: decisive skipped") << 2 << 1 << "VVVsV" << none << 1 << "0" << "2"
                                                    << "неудовлетворительно" << "Незачет";
        QTest::newRow("method 2: decisive never reached, mode 1") << 2 << 1 << "VVVV_" << none << 1 << "0" << "2"
                                                                  << "неудовлетворительно" << "Незачет";
        // Mode 4 leaves unseen rows out of the total, which would make this 4 of 4, yet an unseen
        // decisive item still brings the share to 0.
        QTest::newRow("method 2: decisive never reached, mode 4") << 2 << 4 << "VVVV_" << none << 1 << "0" << "2"
                                                                  << "неудовлетворительно" << "Незачет";
        // Right rows weigh 0.3 + 0.5 = 0.8 against a total of 1.0, so the rating is 80, where
        // counting rows would give 66,67.
        QTest::newRow("method 3: weighted") << 3 << 1 << "NVV" << DoubleList{0.2, 0.3, 0.5} << 1 << "80" << "5"
                                            << "отлично" << "Зачет";
        // The two unseen rows keep their weight in the total: 0.2 of 1.0 gives 20.
        QTest::newRow("method 3: unseen weigh in mode 1") << 3 << 1 << "V--" << DoubleList{0.2, 0.3, 0.5} << 1
                                                          << "20" << "2" << "неудовлетворительно" << "Незачет";
        // The adaptive modes weigh the items presented.
        QTest::newRow("method 3: mode 4 weighs the presented") << 3 << 4 << "NVV-" << DoubleList{0.2, 0.3, 0.5, 0.9}
                                                               << 1 << "80" << "5" << "отлично" << "Зачет";
        QTest::newRow("method 3: mode 4, all right") << 3 << 4 << "VVV" << DoubleList{0.2, 0.3, 0.5} << 1 << "100"
                                                     << "5" << "отлично" << "Зачет";
        // The presented rows weigh 0.6 + 0.4 = 1.0, which gives 60. Weighing all four rows would
        // make it 0.6 of 2.0, or 30.
        QTest::newRow("method 3: mode 5 weighs the presented") << 3 << 5 << "VN--" << DoubleList{0.6, 0.4, 0.5, 0.5}
                                                               << 1 << "60" << "3" << "удовлетворительно" << "Зачет";
        QTest::newRow("method 3: mode 5, nothing presented") << 3 << 5 << "---" << DoubleList{0.2, 0.3, 0.5} << 1
                                                             << "0" << "2" << "неудовлетворительно" << "Незачет";
        QTest::newRow("method 3: Null measure weighs 0") << 3 << 1 << "VN" << DoubleList{} << 1 << "0" << "2"
                                                         << "неудовлетворительно" << "Незачет";
        // A number outside the known methods scores 0 even though the four answers are right.
        QTest::newRow("unknown method") << 7 << 1 << "VVVV" << none << 1 << "0" << "2" << "неудовлетворительно"
                                        << "Незачет";
        // Pass index 0 sets no lower limit, so the pass word appears even with share 0 and the
        // lowest mark.
        QTest::newRow("pass index 0, share 0") << 1 << 1 << "NNNN" << none << 0 << "0" << "2"
                                               << "неудовлетворительно" << "Зачет";
        // With the index on the last grade, the expected word is the fail word even for a full
        // share.
        QTest::newRow("pass index top, share 1") << 1 << 1 << "VVVV" << none << 3 << "100" << "5" << "отлично"
                                                 << "Незачет";
        QTest::newRow("pass index 2, grade 3") << 1 << 1 << "VVVVVVNNNN" << none << 2 << "60" << "3"
                                               << "удовлетворительно" << "Незачет";
        QTest::newRow("pass index 2, grade 4") << 1 << 1 << "VVVVVVVNNN" << none << 2 << "70" << "4" << "хорошо"
                                               << "Зачет";
    }
    void computeGrade()
    {
        QFETCH(int, method);
        QFETCH(int, mode);
        QFETCH(QString, rows);
        QFETCH(DoubleList, measures);
        QFETCH(int, passIndex);
        QFETCH(QString, rating);
        QFETCH(QString, mark);
        QFETCH(QString, name);
        QFETCH(QString, pass);
        scaleA(session, passIndex);
        // The table holds plain integers, so the cast can also carry a value such as 7 that stands
        // for no known method.
        session.run.ScoringMethod = engine::ScoringMethodKind(method);
        session.run.SelectionMode = engine::SelectionModeKind(mode);
        setRows(session, rows, measures);
        engine::ComputeGrade(session.run);
        const auto &result = session.run.RunResult;
        // RunResult is read by position: 0 is the pass word, 1 the mark, 2 the grade name and 3
        // the rating.
        QCOMPARE(result[3], rating);
        QCOMPARE(result[1], mark);
        QCOMPARE(result[2], name);
        QCOMPARE(result[0], pass);
    }

    // Single-precision measures meet the bounds as the decimals they were.
    void floatMeasures()
    {
        scaleA(session, 1);
        session.run.ScoringMethod = engine::ScoringMethodKind::Weighted;
        session.run.SelectionMode = engine::SelectionModeKind::OrderedByMeasure;
        setRows(session, "NVV");
        const float m[] = {0.2f, 0.3f, 0.5f};
        // Replaces the null measures left by setRows with QVariants holding float, whereas setRows
        // stores doubles. Widened to double, 0.3f is about 0.30000001, and the share sits right on
        // the 0.8 bound, so a small error downwards would turn mark 5 into 4. This has to follow
        // setRows, which rebuilds the list.
        for (int i = 0; i < 3; ++i)
            session.run.RunList[i].Measure = QVariant::fromValue(m[i]);
        engine::ComputeGrade(session.run);
        QCOMPARE(session.run.RunResult[3], QStringLiteral("80"));
        QCOMPARE(session.run.RunResult[1], QStringLiteral("5"));
    }

    // A scale reads as mark, name and upper bound, each closed by "#". For
    // "2#a#0.1#3#b#0.2#4#c#0.3#", share 0.5 is above all three bounds, so the last grade, 4 with
    // name c, is taken. An empty scale gives an empty mark and name, while the pass word still
    // depends on the index.
    void oddScales_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<int>("passIndex");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");

        // Share 0.5 throughout.
        QTest::newRow("no grades") << "#" << 0 << "" << "" << "Зачет";
        QTest::newRow("no grades, pass 1") << "#" << 1 << "" << "" << "Незачет";
        QTest::newRow("one grade is the top") << "5#всё#1#" << 0 << "5" << "всё" << "Незачет";
        QTest::newRow("scale cut short: last grade") << "2#a#0.3#3#" << 1 << "3" << "" << "Незачет";
        QTest::newRow("pass bound missing") << "2#a#0.3#3#b#0.4#4#c#" << 3 << "4" << "c" << "Незачет";
        QTest::newRow("bounds all below") << "2#a#0.1#3#b#0.2#4#c#0.3#" << 1 << "4" << "c" << "Зачет";
    }
    void oddScales()
    {
        QFETCH(QString, scale);
        QFETCH(int, passIndex);
        QFETCH(QString, mark);
        QFETCH(QString, name);
        QFETCH(QString, pass);
        engine::ParseGradeScale(session.run, scale);
        session.run.PassGradeIndex = static_cast<std::uint8_t>(passIndex);
        session.run.ScoringMethod = engine::ScoringMethodKind::RightShare;
        session.run.SelectionMode = engine::SelectionModeKind::OrderedByMera1;
        setRows(session, "VN");
        engine::ComputeGrade(session.run);
        QCOMPARE(session.run.RunResult[1], mark);
        QCOMPARE(session.run.RunResult[2], name);
        QCOMPARE(session.run.RunResult[0], pass);
        QCOMPARE(session.run.RunResult[3], QStringLiteral("50"));
    }

    // Unseen rows count as unanswered only for selection mode 1 with time mode 2: one unjudged row
    // plus three unseen make 4. In the other cases right, wrong and unanswered add up to the
    // presented count, as in 5 + 1 + 1 = 7.
    void counts_data()
    {
        QTest::addColumn<int>("selectionMode");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("presented");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("unanswered");

        QTest::newRow("finished run") << 1 << 1 << "VVVVVVVNNS" << 10 << 7 << 2 << 1;
        QTest::newRow("time out: unseen count") << 1 << 2 << "VVVVVN0---" << 7 << 5 << 1 << 4;
        QTest::newRow("per-item limit: unseen ignored") << 1 << 3 << "VVVVVN0---" << 7 << 5 << 1 << 1;
        QTest::newRow("interrupted, no limit") << 1 << 1 << "VN----" << 2 << 1 << 1 << 0;
        // The adaptive modes leave rows unseen on purpose (levels passed over,
        // rows dropped by a step down): they never count as unanswered.
        QTest::newRow("adaptive time out: unseen ignored") << 4 << 2 << "VVVVVN0---" << 7 << 5 << 1 << 1;
        QTest::newRow("declared level time out") << 5 << 2 << "VVN0--" << 4 << 2 << 1 << 1;
    }
    void counts()
    {
        QFETCH(int, selectionMode);
        QFETCH(int, timeMode);
        QFETCH(QString, rows);
        QFETCH(int, presented);
        QFETCH(int, right);
        QFETCH(int, wrong);
        QFETCH(int, unanswered);
        session.run.SelectionMode = engine::SelectionModeKind(selectionMode);
        session.run.TimeMode = engine::TimeModeKind(timeMode);
        setRows(session, rows);
        const engine::RunCounts c = engine::CountRunResults(session.run);
        // The cast gives both sides the same type, which QCOMPARE needs. The item count covers
        // unseen rows too.
        QCOMPARE(c.items, int(rows.size()));
        QCOMPARE(c.presented, presented);
        QCOMPARE(c.right, right);
        QCOMPARE(c.wrong, wrong);
        QCOMPARE(c.unanswered, unanswered);
    }

    // The display string holds one flag per caption, in the order pass word, grade, rating, and a
    // missing character counts as off. An interrupted run ignores the flags: the message takes the
    // grade caption and the other two stay empty.
    void resultLabels_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<QString>("passWord");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("rating");

        const QString broken = QStringLiteral("Тест прерван. Оценить результат невозможно.");
        QTest::newRow("all shown") << "111" << false << "Зачет" << "4 [ хорошо ]" << "70 из 100";
        QTest::newRow("pass word only") << "100" << false << "Зачет" << "" << "";
        QTest::newRow("grade only") << "010" << false << "" << "4 [ хорошо ]" << "";
        QTest::newRow("rating only") << "001" << false << "" << "" << "70 из 100";
        QTest::newRow("short display") << "1" << false << "Зачет" << "" << "";
        QTest::newRow("interrupted, grade shown") << "010" << true << "" << broken << "";
        QTest::newRow("interrupted, all shown") << "111" << true << "" << broken << "";
        QTest::newRow("interrupted, nothing shown") << "000" << true << "" << broken << "";
    }
    void resultLabels()
    {
        QFETCH(QString, display);
        QFETCH(bool, interrupted);
        QFETCH(QString, passWord);
        QFETCH(QString, grade);
        QFETCH(QString, rating);
        scaleA(session, 1);
        session.run.ScoringMethod = engine::ScoringMethodKind::RightShare;
        session.run.SelectionMode = engine::SelectionModeKind::OrderedByMera1;
        session.run.ResultDisplay = display;
        setRows(session, "VVVVVVVNNS");
        // Has to come before ResultLabels, whose captions are built from the computed results. The
        // run is graded the same way in the interrupted cases, since that flag goes only to
        // ResultLabels.
        engine::ComputeGrade(session.run);
        const engine::ResultCaptions c = engine::ResultLabels(session.run, interrupted);
        QCOMPARE(c.passWord, passWord);
        QCOMPARE(c.grade, grade);
        QCOMPARE(c.rating, rating);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestGrade)
#include "tst_grade.moc"
