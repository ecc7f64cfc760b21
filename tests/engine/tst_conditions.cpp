// The testing-conditions form ORB_Info (what it offers for a regime, how
// the time boxes behave, what "Далее" stores) and the knowledge-level form
// ORB_LeveL (the level each button leaves, the marker beside the option).
// The forms are played headless from scripts of the examinee's actions.

#include "presentation/orb_info.h"
#include "presentation/orb_level.h"
#include "engine/orb_testing.h"
#include "engine/testing_session.h"
#include "engine_fixtures.h"
#include "forms/driver.h"

#include <QtTest>

using namespace orbita;
using presentation::ORB_Info;
using presentation::ORB_LeveL;
using engine::ControlModeKind;
using forms::Script;

using IntList = QList<int>;

namespace {

// Plays a script on the forms shown while fn runs; fails the test when the
// script is not played to its end.
template <class F>
void playing(const Script &script, F fn)
{
    // Each of the three objects takes the one before it, and all of them live until this function
    // returns. The forms must therefore be shown inside fn itself, not left for later.
    forms::ScriptDriver driver(script);
    forms::HeadlessModalShower shower(driver);
    forms::ScopedModalShower use(shower);
    fn();
    // QVERIFY2 returns from playing only, so after a failure the calling test still goes on to its
    // own checks. The message lists the steps played so far, which shows where the script stopped.
    QVERIFY2(driver.finished(), qPrintable(driver.played().join(QLatin1Char('\n'))));
}

}  // namespace

// Each data row starts from a fresh session, and regim() gives it a bank file of its own. Tests of
// the forms alone pass session.run to the form; the startTesting ones go through
// engine::StartTesting with the form plugged in as a step. Either way the script plays the
// examinee and the fields of run are checked afterwards.
class TestConditions : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    // Declared before the bank and the recordset, so it is destroyed after them and the directory
    // is removed once they have let go of its files.
    QTemporaryDir dir_;
    // Number of the latest bank file. regim() raises it before use, so no file name comes up
    // twice; oddRegimValues rebuilds the current path from it.
    int banks_ = 0;
    std::unique_ptr<test::ScopedBank> bank_;
    // Reads from the bank held by bank_, so it has to be released first. The order of declaration
    // gives that on destruction; regim() and cleanup() do it by hand.
    std::unique_ptr<db::Recordset> regim_;

    // Opens the Regim row of test 1 with these raw values: selection mode
    // (ordinal 3), time mode (5), time limit 10 minutes (6), verdict,
    // clock, counter (7, 8, 9).
    const db::Recordset &regim(int selection, int timeMode, int verdict, int clock, int counter)
    {
        // Lets go of the previous row and bank, recordset first, before the next file is made. A
        // reference returned by an earlier call is dead from here on.
        regim_.reset();
        bank_.reset();
        const QString path = dir_.filePath(QStringLiteral("regim%1.sqlite").arg(++banks_));
        {
            // The inner block closes the writing bank before ScopedBank opens the same file below.
            test::FixtureBank b(path, false);
            // Ordinals count from 0. Columns not set here keep the values of regimRow(), such as
            // idTest 1, which the query below looks for.
            QVariantList row = test::regimRow();
            row[3] = selection;
            row[5] = timeMode;
            row[6] = 10.0;
            row[7] = verdict;
            row[8] = clock;
            row[9] = counter;
            b.insert(QStringLiteral("Regim"), row);
        }
        // Has to be in place before the query, which goes through the station's connection and not
        // through bank_ itself.
        bank_ = std::make_unique<test::ScopedBank>(path, false);
        regim_ = startup::station().AdoConNTZ->query(QStringLiteral("select * from Regim where idTest=?"), {1});
        // The reference stays good until regim_ is reset, by the next regim() call, by cleanup()
        // or by the test itself.
        return *regim_;
    }

    // The indices of the aid boxes shown (in a shown Frm(1)), top down, and whether each stands
    // 1.1 of a box's height below the one before.
    static IntList shownAids(const ORB_Info &form)
    {
        // Pairs of top and index: sorting them gives the order on the form, whatever order the
        // indices have.
        QList<std::pair<double, int>> shown;
        // In a hidden frame no box counts as shown, even if its own visible flag is still set.
        if (!form.frame(ORB_Info::AidsFrame).visible())
            return {};
        // Stops before CheckShow(3), the tick for a time limit, which is no aid.
        for (int i = 0; i < 3; ++i)
            if (form.checkShow(i).visible())
                shown << std::pair{form.checkShow(i).top(), i};
        std::sort(shown.begin(), shown.end());
        IntList order;
        for (qsizetype k = 0; k < shown.size(); ++k) {
            order << shown[k].second;
            // Places are counted from the top of the verdict box even when that box is hidden: the
            // first box shown must stand there, whichever it is. With a height of 300 the step is
            // 330, so three boxes belong at top, top + 330 and top + 660.
            const forms::CheckBox &first = form.checkShow(ORB_Info::VerdictCheck);
            const double expected = first.top() + k * std::nearbyint(1.1 * first.height());
            // No box has the index -1, so a misplaced box makes the comparison with the expected
            // list fail, and the printed list shows which one it follows.
            if (shown[k].first != expected)
                order << -1;  // out of place
        }
        return order;
    }

private Q_SLOTS:
    // QtTest calls this before every data row, so levels and limits stored by one row do not reach
    // the next.
    void init() { session = engine::TestingSession{}; }
    void cleanup()
    {
        // The recordset goes before the bank it reads from.
        regim_.reset();
        bank_.reset();
    }

    // What the form offers for a regime, and how it is laid out.
    void offers_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("counter");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("duration");  // Frm(0) shown
        QTest::addColumn<IntList>("aids");   // CheckShow indices shown in Frm(1), top down
        QTest::addColumn<bool>("movedUp");   // Frm(1) at the top of Frm(0)
        QTest::addColumn<QString>("counterCaption");
        QTest::addColumn<QString>("clockCaption");

        // Captions expected while the box is not offered. They are replaced only in the rows where
        // the raw clock or counter value is 3.
        const QString counterDesign = QStringLiteral("Количество непредъявленных заданий");
        const QString clockDesign = QStringLiteral("Остаток времени тестирования");
        // The first five values are selection, time mode, verdict, clock and counter. A 3 in one
        // of the last three offers that aid, and time mode 4 offers the duration; 0, 1 and 2 in
        // the aid columns offer nothing.
        QTest::newRow("nothing to choose") << 3 << 1 << 2 << 1 << 0 << false << false << IntList{} << false
                                           << counterDesign << clockDesign;
        QTest::newRow("duration only") << 3 << 4 << 2 << 2 << 2 << true << true << IntList{} << false
                                       << counterDesign << clockDesign;
        // With the duration frame hidden, the aids frame takes its place at the top; in the "all"
        // row below, both frames show and the aids frame stays where it was designed.
        QTest::newRow("verdict only, moved up") << 3 << 2 << 3 << 2 << 2 << true << false << IntList{2} << true
                                                << counterDesign << clockDesign;
        // The counter's caption depends on the selection mode: mode 4 speaks of the items
        // presented, modes 3 and 5 of the items remaining.
        QTest::newRow("counter only in mode 4") << 4 << 1 << 1 << 2 << 3 << true << false << IntList{1} << true
                                                << "Количество предъявленных заданий" << clockDesign;
        QTest::newRow("counter in mode 3") << 3 << 1 << 1 << 2 << 3 << true << false << IntList{1} << true
                                           << "Остаточное количество заданий" << clockDesign;
        // The clock's caption depends on the time mode: modes 1 and 4 give the duration of the
        // test, mode 2 the time left for the whole test, mode 3 the time left for one item.
        QTest::newRow("clock, no limit") << 3 << 1 << 2 << 3 << 2 << true << false << IntList{0} << true
                                         << counterDesign << "Длительность тестирования";
        QTest::newRow("clock, whole test") << 3 << 2 << 2 << 3 << 2 << true << false << IntList{0} << true
                                           << counterDesign << "Остаточное время тестирования";
        QTest::newRow("clock, per item") << 3 << 3 << 2 << 3 << 2 << true << false << IntList{0} << true
                                         << counterDesign << "Остаточное время выполнения одного задания";
        QTest::newRow("all, examinee decides the time")
            << 5 << 4 << 3 << 3 << 3 << true << true << IntList{2, 1, 0} << false << "Остаточное количество заданий"
            << "Длительность тестирования";
        // The counter between the two is not offered, so the clock must move up into the second
        // place and leave no gap.
        QTest::newRow("clock and verdict close up") << 3 << 1 << 3 << 3 << 1 << true << false << IntList{2, 0}
                                                    << true << counterDesign << "Длительность тестирования";
    }
    void offers()
    {
        QFETCH(int, selection);
        QFETCH(int, timeMode);
        QFETCH(int, verdict);
        QFETCH(int, clock);
        QFETCH(int, counter);
        QFETCH(bool, duration);
        QFETCH(IntList, aids);
        QFETCH(bool, movedUp);
        ORB_Info form(session.run);
        // Taken before configure(), which may move the frame.
        const double designTop = form.frame(ORB_Info::AidsFrame).top();
        // configure() both lays the form out and tells whether there is anything to choose, so all
        // checks below depend on this call.
        QTEST(form.configure(regim(selection, timeMode, verdict, clock, counter)), "offered");
        QCOMPARE(form.frame(ORB_Info::DurationFrame).visible(), duration);
        QCOMPARE(form.frame(ORB_Info::AidsFrame).visible(), !aids.isEmpty());
        QCOMPARE(shownAids(form), aids);
        if (!aids.isEmpty()) {
            QCOMPARE(form.frame(ORB_Info::AidsFrame).top(), movedUp ? form.frame(ORB_Info::DurationFrame).top() : designTop);
            // The frame ends where the next box would go.
            QCOMPARE(form.frame(ORB_Info::AidsFrame).height(),
                     form.checkShow(ORB_Info::VerdictCheck).top() + aids.size() * std::nearbyint(1.1 * form.checkShow(ORB_Info::VerdictCheck).height()));
            // The button has to stay below the lowest frame shown, also after the aids frame has
            // moved up or changed its height.
            QVERIFY(form.cmdDalee().top() > form.frame(ORB_Info::AidsFrame).bottom());
        }
        // The time boxes start closed and empty; they open once CheckShow(3) is ticked, as
        // limitAndBoxes plays.
        if (duration) {
            for (int i = 0; i < 2; ++i) {
                QVERIFY(!form.timeBox(i).enabled());
                QCOMPARE(form.timeBox(i).text(), QString());
            }
            QVERIFY(form.cmdDalee().top() > form.frame(ORB_Info::DurationFrame).bottom());
        }
        // All four boxes start unticked, offered or not, so an aid that is offered and left alone
        // is stored as off.
        for (int i = 0; i < 4; ++i)
            QVERIFY(!form.checkShow(i).checked());
        QTEST(form.checkShow(ORB_Info::CounterCheck).caption(), "counterCaption");
        QTEST(form.checkShow(ORB_Info::ClockCheck).caption(), "clockCaption");
        // Compares the beginning only; \r\r is the blank line between the two paragraphs of the
        // caption.
        QVERIFY(form.label(ORB_Info::Explanation).caption().startsWith(
            QStringLiteral("Галочка в окошке напротив свойства означает его присутствие во время сеанса "
                           "тестирования.\r\rПустое окошко")));
    }

    // Raw Regim values that are Null or not numbers offer nothing; a number
    // stored as text or as a fraction counts by its value.
    void oddRegimValues_data()
    {
        // The same value goes into both columns. A 3 offers the verdict through ordinal 7 but no
        // duration through ordinal 5, where 4 is needed, so the aids frame alone tells the rows
        // apart.
        QTest::addColumn<QVariant>("value");  // ordinals 5 and 7
        QTest::addColumn<bool>("offered");
        QTest::newRow("Null") << QVariant() << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << false;
        QTest::newRow("empty text") << QVariant(QString()) << false;
        QTest::newRow("3 as text") << QVariant(QStringLiteral("3")) << true;
        QTest::newRow("3.0") << QVariant(3.0) << true;
    }
    void oddRegimValues()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, offered);
        // Makes a bank with an ordinary row first, since regim() takes whole numbers only; the odd
        // values are written over it below.
        regim(3, 1, 2, 2, 2);
        // The recordset and then the station's connection are released before the file is opened
        // for writing.
        regim_.reset();
        startup::station().AdoConNTZ.reset();
        {
            // banks_ still holds the number regim() has just used, so this is the same file. The
            // block ends the writing connection before the file is opened again for reading.
            auto conn = db::Connection::open(dir_.filePath(QStringLiteral("regim%1.sqlite").arg(banks_)),
                                             db::OpenMode::ReadWrite);
            conn->execute(QStringLiteral("UPDATE Regim SET TimeMode=?, ShowResult=?"), {value, value});
        }
        startup::station().AdoConNTZ = db::Connection::open(
            dir_.filePath(QStringLiteral("regim%1.sqlite").arg(banks_)), db::OpenMode::ReadOnly);
        // A local recordset, gone when the test returns and so before cleanup() drops the bank.
        auto rs = startup::station().AdoConNTZ->query(QStringLiteral("select * from Regim where idTest=?"), {1});
        ORB_Info form(session.run);
        QCOMPARE(form.configure(*rs), offered);
        // Expected in every row: even the value 3 is not the time mode that lets the examinee
        // decide.
        QCOMPARE(form.frame(ORB_Info::DurationFrame).visible(), false);
        QCOMPARE(form.frame(ORB_Info::AidsFrame).visible(), offered);
    }

    // The examinee's choices and what "Далее" stores. The run starts with
    // the values the regime gives (ReadRegime); choices not offered keep them.
    void choices_data()
    {
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("runTimeMode");
        QTest::addColumn<float>("timeLimit");
        QTest::addColumn<bool>("showVerdict");
        QTest::addColumn<bool>("showClock");
        QTest::addColumn<bool>("showCounter");

        // In these scripts a real line break ends a step, while the \\n inside a typed text
        // reaches the script as backslash and n and stands for Enter.
        const QString dalee = QStringLiteral("click CmdDalee\n");
        const QString limited = QStringLiteral("tick CheckShow(3)\n");
        // Time mode 4 left unticked becomes mode 1 with limit 0: the 10 minutes of the regime row
        // are not used. The aids are at 2, not offered and on, so they stay true.
        QTest::newRow("no tick: no limit") << 4 << 2 << 2 << 2 << dalee << 1 << 0.0f << true << true << true;
        // The limit is stored in minutes: 1 * 60 + 30 = 90.
        QTest::newRow("1 h 30 min") << 4 << 2 << 2 << 2
                                    << limited + "type Txt_Time(0) \"1\"\ntype Txt_Time(1) \"30\"\n" + dalee << 2
                                    << 90.0f << true << true << true;
        // Enter leaves the hours at 2 and moves the focus, so the keys 4 and 5 land in the
        // minutes: 2 * 60 + 45 = 165.
        QTest::newRow("Enter moves to the minutes")
            << 4 << 2 << 2 << 2 << limited + "type Txt_Time(0) \"2\\n\"\npress 4\npress 5\n" + dalee << 2 << 165.0f
            << true << true << true;
        // Each box is capped by itself and nothing is carried over: 99 minutes give 59, not 1 h 39
        // min. In the next row 30 hours give 23 * 60 = 1380.
        QTest::newRow("99 minutes become 59") << 4 << 2 << 2 << 2 << limited + "type Txt_Time(1) \"99\"\n" + dalee
                                              << 2 << 59.0f << true << true << true;
        QTest::newRow("30 hours become 23") << 4 << 2 << 2 << 2 << limited + "type Txt_Time(0) \"30\"\n" + dalee
                                            << 2 << 1380.0f << true << true << true;
        // A ticked limit with nothing typed is still a limit, mode 2, of 0 minutes.
        QTest::newRow("both boxes empty") << 4 << 2 << 2 << 2 << limited + dalee << 2 << 0.0f << true << true << true;
        // Unticking discards the 2 hours typed, and the run ends up as if the box had never been
        // touched.
        QTest::newRow("ticked and unticked again")
            << 4 << 2 << 2 << 2 << limited + "type Txt_Time(0) \"2\"\nuntick CheckShow(3)\n" + dalee << 1 << 0.0f
            << true << true << true;
        // The time is not offered here, so mode 2 keeps the regime's 10 minutes. The verdict is
        // offered, and an empty box turns it off.
        QTest::newRow("verdict offered, left unticked") << 2 << 3 << 2 << 2 << dalee << 2 << 10.0f << false << true
                                                        << true;
        QTest::newRow("verdict ticked") << 2 << 3 << 2 << 2 << "tick CheckShow(2)\n" + dalee << 2 << 10.0f << true
                                        << true << true;
        // Once an aid is offered, its box decides: the clock is ticked and on, the other two are
        // unticked and off.
        QTest::newRow("all aids offered, clock ticked")
            << 3 << 3 << 3 << 3 << "tick CheckShow(0)\n" + dalee << 3 << 0.0f << false << true << false;
        // The aids at 1 are off in the regime and not offered, so the form leaves them false while
        // the clock is switched on.
        QTest::newRow("aids offered, others off in the regime")
            << 1 << 1 << 3 << 1 << "tick CheckShow(0)\n" + dalee << 1 << 0.0f << false << true << false;
        // The script is empty, so ShowConditionsForm has to return without waiting for an action,
        // and the values from ReadRegime stand: 1 is off, 2 is on.
        QTest::newRow("nothing offered: no form") << 2 << 1 << 2 << 1 << "" << 2 << 10.0f << false << true << false;
    }
    void choices()
    {
        QFETCH(int, timeMode);
        QFETCH(int, verdict);
        QFETCH(int, clock);
        QFETCH(int, counter);
        QFETCH(QString, script);
        const db::Recordset &rs = regim(3, timeMode, verdict, clock, counter);
        // Has to come before the form: it fills in the values that choices not offered must keep.
        engine::ReadRegime(session.run, rs);
        playing(Script::parse(script), [&] { presentation::ShowConditionsForm(session.run, rs); });
        auto &run = session.run;
        // QTEST wants the type of the data column, hence the cast from the enum to int.
        QTEST(int(run.TimeMode), "runTimeMode");
        QTEST(run.TimeLimit, "timeLimit");
        QTEST(run.ShowAnswerResult, "showVerdict");
        QTEST(run.ShowClock, "showClock");
        QTEST(run.ShowCounter, "showCounter");
    }

    // "Ограничена" opens the boxes and puts the focus into the hours; Enter
    // goes back and forth; leaving a box rewrites it as its whole number.
    void limitAndBoxes()
    {
        // Time mode 4 together with an offered clock, so that the clock's caption can be seen to
        // change with the tick for the limit.
        const db::Recordset &rs = regim(3, 4, 2, 3, 2);
        QStringList seen;
        // Makes a step that notes the state of the form. The label is captured by value because
        // the step runs later, when the script is played; seen is captured by reference and
        // outlives the playing.
        const auto look = [&seen](const QString &what) {
            return [&seen, what](forms::Form &f) {
                // The cast relies on the conditions form being the only one shown while this
                // script plays.
                auto &form = static_cast<ORB_Info &>(f);
                QString focus = f.focused() ? f.focused()->displayName() : QStringLiteral("none");
                seen << QStringLiteral("%1: %2 [%3|%4] %5 %6")
                            .arg(what, focus, form.timeBox(ORB_Info::HoursBox).text(), form.timeBox(ORB_Info::MinutesBox).text(),
                                 form.timeBox(ORB_Info::HoursBox).enabled() ? QStringLiteral("open") : QStringLiteral("closed"),
                                 form.checkShow(ORB_Info::ClockCheck).caption());
            };
        };
        // Typing 1.5 and Enter leaves 2 in the hours, since a half goes to the even number; 75 in
        // the minutes is cut to 59. The second Enter leads back to the hours, and unticking
        // empties and closes the boxes again.
        Script script;
        script.call(look(QStringLiteral("start")))
            .tick(QStringLiteral("CheckShow(3)"))
            .call(look(QStringLiteral("ticked")))
            .type(QStringLiteral("Txt_Time(0)"), QStringLiteral("1.5\n"))
            .call(look(QStringLiteral("enter")))
            .type(QStringLiteral("Txt_Time(1)"), QStringLiteral("75\n"))
            .call(look(QStringLiteral("enter again")))
            .untick(QStringLiteral("CheckShow(3)"))
            .call(look(QStringLiteral("unticked")))
            .click(QStringLiteral("CmdDalee"));
        playing(script, [&] { presentation::ShowConditionsForm(session.run, rs); });
        // Each line reads: step, focused control, [hours|minutes], whether the hours box is open,
        // and the clock's caption. The caption speaks of time left only while a limit is ticked.
        QCOMPARE(seen, (QStringList{
                           "start: none [|] closed Длительность тестирования",
                           "ticked: Txt_Time(0) [|] open Остаточное время тестирования",
                           "enter: Txt_Time(1) [2|] open Остаточное время тестирования",
                           "enter again: Txt_Time(0) [2|59] open Остаточное время тестирования",
                           "unticked: CheckShow(3) [|] closed Длительность тестирования",
                       }));
    }

    // The whole number a time box takes on leaving it.
    void boxValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("value");
        // Text without a leading number counts as 0, so an empty box needs no case of its own when
        // the limit is worked out.
        QTest::newRow("empty") << "" << 59 << 0;
        QTest::newRow("no number") << "ab" << 59 << 0;
        QTest::newRow("plain") << "45" << 59 << 45;
        QTest::newRow("above the most") << "99" << 59 << 59;
        QTest::newRow("hours above 23") << "24" << 23 << 23;
        QTest::newRow("leading number") << "12ч" << 23 << 12;
        QTest::newRow("leading blanks") << "  7" << 23 << 7;
        // Fractions round to the nearest whole number and an exact half to the even one: 1.6 and
        // 2.5 both give 2, while 3.5 gives 4.
        QTest::newRow("fraction rounds") << "1.6" << 23 << 2;
        QTest::newRow("half to even down") << "2.5" << 23 << 2;
        QTest::newRow("half to even up") << "3.5" << 23 << 4;
        // Only a point separates decimals. The comma ends the number, so "1,9" is read as 1 and
        // not rounded to 2.
        QTest::newRow("comma stops the number") << "1,9" << 23 << 1;
        // The result is held between 0 and the given most, so -5 gives 0 just as 9999 gives 59.
        QTest::newRow("negative") << "-5" << 23 << 0;
        QTest::newRow("four nines") << "9999" << 59 << 59;
    }
    void boxValue()
    {
        QFETCH(QString, text);
        QFETCH(int, most);
        QTEST(ORB_Info::boxValue(text, most), "value");
    }

    // StartTesting offers the form only when the regime leaves a choice.
    void startTestingShowsConditions_data()
    {
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("shown");
        QTest::newRow("time mode 4") << 4 << 2 << true;
        QTest::newRow("verdict 3") << 1 << 3 << true;
        QTest::newRow("nothing") << 1 << 2 << false;
    }
    void startTestingShowsConditions()
    {
        QFETCH(int, timeMode);
        QFETCH(int, verdict);
        QFETCH(bool, shown);
        regim(3, timeMode, verdict, 2, 2);
        // StartTesting hands the form a recordset of its own, so the one opened here is released;
        // the bank stays open for it.
        regim_.reset();
        startup::station().IdTest = 1;
        session.run.ControlMode = ControlModeKind::SelfControl;
        bool ran = false;
        // The real conditions form is plugged in, while running the test is replaced by a flag, so
        // the bank needs no items.
        engine::StartTestingSteps steps;
        steps.showConditionsForm = [](engine::TestingSession &s, const db::Recordset &regim) {
            presentation::ShowConditionsForm(s.run, regim);
        };
        steps.runTest = [&](engine::TestingSession &) { ran = true; };
        // In the row where no form is expected the script is empty. StartTesting must go on to
        // runTest in either case.
        playing(shown ? Script().click(QStringLiteral("CmdDalee")) : Script(), [&] { engine::StartTesting(session, steps); });
        QVERIFY(ran);
    }

    // The level form: the level each way of leaving it gives, and the
    // option the marker stands beside just before it closes.
    void level_data()
    {
        // The level before the form opens. Starting from values other than the expected one shows
        // whether the form wrote the level or left it alone.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("marker");

        const QString next = QStringLiteral("click Command1(1)");
        const QString cancel = QStringLiteral("click Command1(0)");
        // Option k declares level k + 1, so Option1(1) gives 2. "Далее" keeps the level chosen,
        // while "Отмена" gives 0 whatever was chosen or set before.
        QTest::newRow("Хорошо, Далее") << 0 << "click Option1(1)" << next << 2 << 1;
        QTest::newRow("Отлично, Далее") << 0 << "click Option1(2)" << next << 3 << 2;
        QTest::newRow("Удовлетворительно, Далее") << 3 << "click Option1(0)" << next << 1 << 0;
        QTest::newRow("changed mind") << 0 << "click Option1(2)\nclick Option1(0)" << next << 1 << 0;
        QTest::newRow("Отмена") << 2 << "" << cancel << 0 << 2;
        QTest::newRow("Хорошо, Отмена") << 2 << "click Option1(1)" << cancel << 0 << 1;
        // Without a choice "Далее" leaves the earlier level as it was, and the marker stays beside
        // option 2, where it stands when the form opens. The marker alone therefore does not tell
        // the level.
        QTest::newRow("Далее with none chosen keeps 2") << 2 << "" << next << 2 << 2;
        QTest::newRow("Далее with none chosen keeps 0") << 0 << "" << next << 0 << 2;
        // The focus starts on "Отлично"; it chooses nothing by itself.
        QTest::newRow("Enter on the focused Отлично, Далее") << 2 << "press Enter" << next << 2 << 2;
    }
    void level()
    {
        QFETCH(int, before);
        QFETCH(QString, choose);
        QFETCH(QString, leave);
        session.run.CurrentLevel = std::int16_t(before);
        // Stays -1 when the marker stands beside no option, which no row expects.
        int beside = -1;
        Script script = Script::parse(choose);
        // Looks at the marker after the choice and before the step that closes the form, hence its
        // place between the two parsed scripts.
        script.call([&beside](forms::Form &f) {
            auto &form = static_cast<ORB_LeveL &>(f);
            const auto &m = form.marker();
            for (int k = 0; k < 3; ++k) {
                const auto &o = form.option(k);
                // Beside means wholly to the right of the option and within its height, so at most
                // one of options stacked without overlap can match.
                if (m.left() > o.right() && m.top() >= o.top() && m.bottom() <= o.bottom())
                    beside = k;
            }
        });
        script.append(Script::parse(leave));
        playing(script, [this] { presentation::ShowLevelForm(session.run); });
        QTEST(int(session.run.CurrentLevel), "level");
        QTEST(beside, "marker");
    }

    // The form as it opens: no option chosen, "Отлично" (the top option,
    // beside the marker) focused, the options push buttons in the colours
    // of their levels that a screen reader tells as radio buttons.
    void levelDesign()
    {
        QStringList seen;
        Script script;
        script.call([&seen](forms::Form &f) {
            auto &form = static_cast<ORB_LeveL &>(f);
            seen << form.label1().caption();
            seen << (f.focused() ? f.focused()->displayName() : QStringLiteral("none"));
            // Goes down from "Отлично" to "Удовлетворительно", the order of the expected lines
            // below.
            for (int i = ORB_LeveL::Excellent; i >= ORB_LeveL::Satisfactory; --i) {
                const auto &o = form.option(i);
                // Caption, value, style, text colour, background colour, role. The colours are
                // padded to eight hex digits; the form's own colour further down is not, so it has
                // six.
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(o.caption())
                            .arg(o.value())
                            .arg(o.style())
                            .arg(o.foreColor(), 8, 16, QLatin1Char('0'))
                            .arg(o.backColor(), 8, 16, QLatin1Char('0'))
                            .arg(o.accessibleRole() == forms::AccessibleRole::RadioButton ? "radio" : "other");
            }
            seen << form.command(ORB_LeveL::Next).caption() + QLatin1Char(' ') + form.command(ORB_LeveL::Cancel).caption();
            seen << QString::number(form.backColor(), 16);
            // Inside the step a failed check leaves the lambda only; the script goes on to close
            // the form.
            QVERIFY(!form.marker().picture().isEmpty());
        });
        // The form is shown modally, so the script has to close it; "Отмена" does so without any
        // choice.
        script.click(QStringLiteral("Command1(0)"));
        playing(script, [this] { presentation::ShowLevelForm(session.run); });
        QCOMPARE(seen, (QStringList{"Выберите Ваш Уровень Знаний", "Option1(2)", "Отлично 0 1 00ffffff 0000c000 radio",
                                    "Хорошо 0 1 00ffffff 00000080 radio", "Удовлетворительно 0 1 00ffffff 000000ff radio",
                                    "Далее Отмена", "ffdfa0"}));
    }

    // StartTesting in selection mode 5 runs only with a level declared.
    void startTestingAsksLevel_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ran");
        // The last two rows end without a declared level, by cancelling or by "Далее" with no
        // option chosen, and the test must not start.
        QTest::newRow("Хорошо") << "click Option1(1)\nclick Command1(1)" << true;
        QTest::newRow("Отмена") << "click Command1(0)" << false;
        QTest::newRow("none chosen") << "click Command1(1)" << false;
    }
    void startTestingAsksLevel()
    {
        QFETCH(QString, script);
        // Time mode 1 and aids at 2 leave nothing to choose in the conditions form, so the level
        // form is the only one the script has to play.
        regim(5, 1, 2, 2, 2);
        regim_.reset();
        startup::station().IdTest = 1;
        session.run.ControlMode = ControlModeKind::SelfControl;
        bool ran = false;
        engine::StartTestingSteps steps;
        steps.showLevelForm = [](engine::TestingSession &s) { presentation::ShowLevelForm(s.run); };
        steps.runTest = [&](engine::TestingSession &) { ran = true; };
        playing(Script::parse(script), [&] { engine::StartTesting(session, steps); });
        // The flag is set by the runTest step alone, so it tells whether StartTesting went past
        // the level form.
        QTEST(ran, "ran");
    }
};

// Runs without a GUI application object, which is enough because the forms are played headless.
QTEST_GUILESS_MAIN(TestConditions)
#include "tst_conditions.moc"
