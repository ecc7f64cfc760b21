// The testing window driven through whole runs: the buttons as the regime
// sets them, the counter and the clock per time mode, the overall and the
// per-item time limits, the verdict timer, the interruption, the error mark
// written with Ctrl+Alt+F5, the calculator setting, the result panel's
// buttons and the run's input hold.

#include "../engine/engine_fixtures.h"
#include "engine/testing_session.h"
#include "window_services.h"
#include "../forms/window_harness.h"
#include "../log_capture.h"
#include "common/random.h"
#include "../scoped_settings.h"
#include "db/path_map.h"
#include "forms/calculator.h"
#include "forms/input_hold.h"
#include "forms/modal.h"
#include "engine/judge.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "items/current_item.h"
#include "presentation/orb_test.h"
#include "startup/station_state.h"

#include <QtTest>

using namespace orbita;
using forms::Script;
using presentation::BarButton;
using presentation::Itogi;
using presentation::ORB_Test;
using presentation::ResultButton;
using presentation::TestButton;
using presentation::TestTimer;

namespace {

// The index -1 marks a control that stands alone; members of a control array such as Nom or
// cmdButton are referred to with an index from 0 up.
const forms::ControlRef Answer{QStringLiteral("OtvetTZ"), -1};
forms::ControlRef cmd(TestButton b) { return ORB_Test::refOf(b); }
forms::ControlRef resultButton(ResultButton b) { return ORB_Test::refOf(b); }
// Buttons of a message box go by position. In the question about interrupting, 0 confirms and 1
// cancels.
forms::ControlRef boxButton(int i) { return {QStringLiteral("cmdButton"), i}; }

// A bank of open-answer items 1..count ("да" is right), each allowed
// minutes of its own, and the station pointed at it.
struct Bank {
    // The order of these three members matters, because they are destroyed in reverse: first the
    // use of the bank ends, then the bank object goes, and only then is the folder with bank.db
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<test::FixtureBank> bank;
    std::unique_ptr<test::ScopedBank> use;

    // Builds the database first and points the program at it last, so the run finds all items in
    // place. The object has to live until runTest returns. The station fields set at the end are
    // not restored here but by cleanup(), which resets the station after each test.
    explicit Bank(int count, double minutes = 1.5)
    {
        bank = std::make_unique<test::FixtureBank>(dir.filePath(QStringLiteral("bank.db")), false);
        for (int id = 1; id <= count; ++id) {
            // The row is built with the fixture's defaults, and column 8, the item's own time in
            // minutes, is replaced before the insert. It acts as a limit in time mode 3: 0.5 puts
            // the item's deadline at 30 s, 1.5 at 90 s.
            QVariantList row = test::FixtureBank::testZad(id, 2);
            row[8] = minutes;
            bank->insert(QStringLiteral("TestZad"), row);
            bank->addContent(id, QStringLiteral("Вопрос %1").arg(id));
            bank->addAnswer(id, QStringLiteral("да"));
        }
        use = std::make_unique<test::ScopedBank>(bank->path(), false);
        auto &st = startup::station();
        // The names below come back in the window's caption: "Иванов И.", "Механика" and "Физика"
        // give "ОРБ Иванов И.. Механика (Физика)". The double dot is expected, since the name
        // itself ends with one.
        st.NtzSource = QStringLiteral("D:\\Banks\\Physics.mdb");
        st.NtzName = QStringLiteral("Физика");
        st.TestName = QStringLiteral("Механика");
        st.CurrentFio = QStringLiteral("Иванов И.");
    }
};

// The regime of a run: ordered by mera1 (the id), scoring method 1, scale A.
void setRegime(engine::TestingSession &session, std::int16_t controlMode, bool verdicts, std::int16_t timeMode = 1, float timeLimit = 0,
               bool clock = true, bool counter = true)
{
    // The session is a member of the test class and shared by its tests, so it is replaced as a
    // whole first. Otherwise markers, answer counts, deadlines and focus losses of an earlier data
    // row would still stand in it.
    session = engine::TestingSession{};
    engine::TestingRun &run = session.run;
    // The data rows call 1 hard control, 2 soft control and 3 self-control. Under 1 the interrupt
    // button is not shown, so a test that ends its run through that button has to choose 2 or 3.
    run.ControlMode = engine::ControlModeKind(controlMode);
    run.SelectionMode = engine::SelectionModeKind::OrderedByMera1;
    run.ScoringMethod = engine::ScoringMethodKind::RightShare;
    run.ResultDisplay = QStringLiteral("111");
    QString scale = engine::GradeScaleA;
    engine::ParseGradeScale(session.run, scale);
    // 1 is a run without a limit, 2 limits the whole test and 3 each item. TimeLimit is in minutes
    // and the tests give it only for mode 2; in mode 3 the minutes come from the items in the
    // bank.
    run.TimeMode = engine::TimeModeKind(timeMode);
    run.TimeLimit = timeLimit;
    run.ShowAnswerResult = verdicts;
    run.ShowClock = clock;
    run.ShowCounter = counter;
}

// Turns the form on top into the testing window. If a message box or the help lies above it, the
// cast yields null and the throw stops the step, instead of a check reading a form of another
// type. The exception is a std::runtime_error, which the handler in runTest can report with the
// steps played.
ORB_Test &window(forms::Form &f)
{
    auto *w = dynamic_cast<ORB_Test *>(&f);
    if (!w)
        throw std::runtime_error("the testing window is not on top");
    return *w;
}

// Test code run at a point of the script; failures inside are recorded for
// the test to report once the run is over.
struct Checks {
    // Filled while the script plays and read after runTest has returned. QVERIFY and QCOMPARE
    // cannot stand in the checks themselves: they leave the enclosing function with a plain
    // return, and a check has to return a QString.
    QStringList failures;
    // Appends a step that calls check with the testing window when the script gets there. An empty
    // answer means the check passed; any other text is kept with where in front of it. A failed
    // check does not stop the script, so one run can report several failures.
    template <class F>
    Script &at(Script &s, const QString &where, F check)
    {
        // The step keeps a pointer to this object, so Checks has to outlive the run. What a check
        // itself captured by reference, such as session or a local flag, is read when the step
        // plays and not when the script is put together.
        return s.call(
            [this, where, check](forms::Form &f) {
                // Going through window() makes each check also a test that nothing lies above the
                // testing window at this moment.
                const QString problem = check(window(f));
                if (!problem.isEmpty())
                    failures << where + QStringLiteral(": ") + problem;
            },
            where);
    }
};

// Returns "" when the values agree and a readable sentence otherwise, the form in which Checks::at
// and first() expect a result. The values are compared as QVariants; the conversion to text serves
// only the message.
QString expect(const QString &what, const QVariant &got, const QVariant &wanted)
{
    if (got == wanted)
        return {};
    return QStringLiteral("%1 is %2, expected %3").arg(what, got.toString(), wanted.toString());
}

// The first failure of several checks, or "".
QString first(std::initializer_list<QString> problems)
{
    // The arguments are all evaluated before this loop starts, so an expect() late in the list
    // runs even when an earlier one has failed. A check whose later part depends on the earlier
    // one must return in between instead.
    for (const QString &p : problems)
        if (!p.isEmpty())
            return p;
    return {};
}

// Places are kept in single precision: equal to a hundredth of a twip.
bool near(double a, double b) { return std::abs(a - b) < 0.01; }

// Answers the current item and goes on.
Script &answer(Script &s, bool verdicts, const QString &text = QStringLiteral("да"))
{
    // With verdicts, one button judges and another moves on, so two clicks are needed; without
    // them the Next button does both at once. The default text is the answer that the items of
    // Bank accept. The steps take no time on the clock, which only wait() moves.
    s.type(Answer, text);
    if (verdicts)
        s.click(cmd(TestButton::Answer)).click(cmd(TestButton::Next));
    else
        s.click(cmd(TestButton::Next));
    return s;
}

// Runs the test with the script from the given moment (5 March 2006, 9:00
// by default); returns whether the window was shown.
bool runTest(test::WindowServices &windowServices, engine::TestingSession &session, const Script &script, QString *played = nullptr,
             const QDateTime &start = QDateTime(QDate(2006, 3, 5), QTime(9, 0)))
{
    // Made before the run starts, so that the script and the starting moment are in place when the
    // window opens and reads the time.
    test::WindowHarness h(script, start);
    bool shown = false;
    try {
        // The whole script plays inside this call. Once it returns the window is closed, and the
        // locals that hooks and checks captured by reference hold their final values.
        shown = engine::RunTest(session.run, [&] { presentation::ShowTestWindow(session, windowServices.given()); });
    } catch (const std::exception &e) {
        if (played)
            *played = h.played();
        // The QFAIL macro ends with a plain return and does not fit a function that returns bool,
        // so the failure is recorded directly. The caller's QVERIFY then sees false and ends the
        // test.
        QTest::qFail(qPrintable(QStringLiteral("%1\nplayed:\n%2").arg(QString::fromUtf8(e.what()), h.played())),
                     __FILE__, __LINE__);
        return false;
    }
    if (played)
        *played = h.played();
    return shown;
}

// Three items of a bank: a typed answer ("Москва"), a choice of two options
// (the first right) and an ordering of two elements.
void addTypedChoiceAndOrderItems(test::FixtureBank &b)
{
    // The second argument of testZad is the kind of item: 1 gives the typed answer here, 3 the
    // choice and 11 the ordering. As the run is ordered by id, the items come in exactly this
    // order, at CurrentIndex 0, 1 and 2.
    b.insert(QStringLiteral("TestZad"), test::FixtureBank::testZad(1, 1));
    b.addContent(1, QStringLiteral("Столица России"));
    b.addAnswer(1, QStringLiteral("Москва"));
    b.insert(QStringLiteral("TestZad"), test::FixtureBank::testZad(2, 3));
    b.addContent(2, QStringLiteral("Простые числа"));
    b.addOption(2, QStringLiteral("2"), true);
    b.addOption(2, QStringLiteral("4"), false);
    b.insert(QStringLiteral("TestZad"), test::FixtureBank::testZad(3, 11));
    b.addElement(3, 0, QStringLiteral("первый"), 1);
    b.addElement(3, 0, QStringLiteral("второй"), 2);
}

}  // namespace

// The tests of whole runs share one pattern: set the regime, record a Script with its checks, play
// it with runTest and only then compare what was gathered. Nothing happens in the window while the
// script is being recorded. The tests of the error mark and of the calculator's button drive a
// loaded window directly, without a run.
class TestOrbTest : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    // The hooks that tests put in here capture their locals by reference. The object is therefore
    // replaced in cleanup(), so that no hook outlives the variables it writes to and gets called
    // by a later test.
    test::WindowServices windowServices;

private Q_SLOTS:
    // Runs once before the first test. It sets the locale that default-constructed QLocale objects
    // take, so that texts formed through them do not depend on the machine's own settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, also after a failed one.
        // A test may therefore leave early through QCOMPARE without handing its hooks, station
        // fields or path rules on to the next.
        windowServices = test::WindowServices{};
        startup::station().reset();
        db::PathMap::setCurrent(db::PathMap());
        // By now the window of the test has to be gone; one that was still registered as current
        // would make the test just run fail.
        QVERIFY(ORB_Test::current() == nullptr);
    }

    // RunTest's button set, the first activation, answering and moving on.
    void buttonsPerRegime_data()
    {
        // The first column decides which button judges an answer. In the checks of this test the
        // second one decides only whether the interrupt button is visible, which it is for 2 and
        // 3.
        QTest::addColumn<bool>("verdicts");
        QTest::addColumn<int>("controlMode");
        QTest::newRow("verdicts, hard control") << true << 1;
        QTest::newRow("verdicts, soft control") << true << 2;
        QTest::newRow("no verdicts, hard control") << false << 1;
        QTest::newRow("no verdicts, self-control") << false << 3;
    }
    // Item 0 is answered wrongly, item 1 skipped, item 2 answered rightly, and then item 1 comes
    // back and is answered rightly. That gives 2 right, 1 wrong and an AnsweredCount of 3: the
    // skip itself is not counted as an answer.
    void buttonsPerRegime()
    {
        QFETCH(bool, verdicts);
        QFETCH(int, controlMode);
        Bank bank(3);
        setRegime(session, std::int16_t(controlMode), verdicts);
        Checks checks;
        Script s;
        // Before anything is typed, Next is locked in both regimes. Without verdicts the Answer
        // button is merely hidden and still enabled, which is why its visibility follows the
        // regime while its enabled state does not.
        checks.at(s, QStringLiteral("first item"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("caption"), w.caption(), QStringLiteral("ОРБ Иванов И.. Механика (Физика)")),
                expect(QStringLiteral("CmdTest(1) visible"), w.cmdTest(TestButton::Answer).visible(), verdicts),
                expect(QStringLiteral("CmdTest(2) caption"), w.cmdTest(TestButton::Next).caption(),
                       verdicts ? QStringLiteral("Следующее") : QStringLiteral("Готово")),
                // An open-answer item may be answered empty with verdicts shown.
                expect(QStringLiteral("CmdTest(1) enabled"), w.cmdTest(TestButton::Answer).enabled(), true),
                expect(QStringLiteral("CmdTest(2) enabled"), w.cmdTest(TestButton::Next).enabled(), false),
                expect(QStringLiteral("CmdTest(3) enabled"),
                       w.cmdTest(TestButton::Skip).isShown() && w.cmdTest(TestButton::Skip).enabled(), true),
                expect(QStringLiteral("CmdTest(4) visible"), w.cmdTest(TestButton::Interrupt).visible(),
                       controlMode != 1),
                expect(QStringLiteral("CmdTest(0) visible"), w.cmdTest(TestButton::Rearrange).visible(), false),
                expect(QStringLiteral("Timer(1) enabled"), w.timer(TestTimer::Verdict).enabled(), verdicts),
                expect(QStringLiteral("Timer(2) interval"), w.timer(TestTimer::Clock).interval(), 1000),
                expect(QStringLiteral("item"), session.run.CurrentIndex, 0),
            });
        });
        s.type(Answer, QStringLiteral("нет"));
        checks.at(s, QStringLiteral("typed"), [&](ORB_Test &w) {
            return expect(QStringLiteral("answer-done button enabled"),
                          w.cmdTest(verdicts ? TestButton::Answer : TestButton::Next).enabled(), true);
        });
        // Only a run with verdicts has a state between judging and moving on. In it the answer
        // field is locked, skipping is no longer possible and the verdict timer is set to 30000
        // ms, after which the next item comes by itself.
        if (verdicts) {
            s.click(cmd(TestButton::Answer));
            checks.at(s, QStringLiteral("judged"), [&](ORB_Test &w) {
                return first({
                    expect(QStringLiteral("RezAnswer"), w.rezAnswer().caption(), QStringLiteral("НЕверный ответ")),
                    expect(QStringLiteral("verdict shown"), w.rezAnswerPict().visible(), true),
                    expect(QStringLiteral("CmdTest(1)"), w.cmdTest(TestButton::Answer).enabled(), false),
                    expect(QStringLiteral("CmdTest(2)"), w.cmdTest(TestButton::Next).enabled(), true),
                    expect(QStringLiteral("CmdTest(3)"), w.cmdTest(TestButton::Skip).enabled(), false),
                    expect(QStringLiteral("Timer(1) interval"), w.timer(TestTimer::Verdict).interval(), 30000),
                    expect(QStringLiteral("OtvetTZ enabled"), w.surface().answerBox().enabled(), false),
                });
            });
        }
        // Without verdicts this is the click that judges "нет", with them the judging is already
        // done. The first marker is therefore "N" in both regimes at the next check.
        s.click(cmd(TestButton::Next));
        // The new item starts from a clean state: no verdict on screen, an empty answer field,
        // skipping possible again. The interval of 0 shows that the 30 s of the previous verdict
        // do not run on into this item.
        checks.at(s, QStringLiteral("second item"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                expect(QStringLiteral("first marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("N")),
                expect(QStringLiteral("verdict shown"), w.rezAnswerPict().visible(), false),
                expect(QStringLiteral("Timer(1) interval"), w.timer(TestTimer::Verdict).interval(), 0),
                expect(QStringLiteral("CmdTest(3)"), w.cmdTest(TestButton::Skip).enabled(), true),
                expect(QStringLiteral("OtvetTZ"), w.surface().answerBox().text(), QString()),
            });
        });
        s.click(cmd(TestButton::Skip));  // skipped: offered again after the third
        // Answers the third item, index 2. No unseen item is left after it, so the run goes back
        // to index 1, which keeps its marker "S" until it gets an answer.
        answer(s, verdicts);
        checks.at(s, QStringLiteral("skipped item again"), [&](ORB_Test &) {
            return first({
                expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                expect(QStringLiteral("its marker"), engine::markerText(session.run.RunList[1].Result), QStringLiteral("S")),
            });
        });
        answer(s, verdicts);
        checks.at(s, QStringLiteral("result screen"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("right answers"), w.itogi(Itogi::Right).caption(), QStringLiteral("2")),
                expect(QStringLiteral("wrong answers"), w.itogi(Itogi::Wrong).caption(), QStringLiteral("1")),
            });
        });
        s.click(resultButton(ResultButton::Exit));
        // Up to here the script was only recorded; this line plays it. Its result is tested before
        // the gathered failures, because a run that broke off may have skipped later checks and
        // left that list empty.
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        QCOMPARE(session.run.AnsweredCount, 3);
    }

    void counterAndClock_data()
    {
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<bool>("clockShown");
        QTest::addColumn<QStringList>("counters");  // at the first and at the second item
        QTest::addColumn<QString>("clock");         // 5 s after the start
        // What a screen reader tells of them: the clock's name 5 s after the
        // start and its description, the counter's description.
        QTest::addColumn<QString>("clockName");
        QTest::addColumn<QString>("clockDescription");
        QTest::addColumn<QString>("counterDescription");
        // In mode 1 the clock counts up from zero, and its description stays empty. The counter
        // goes down from 3 to 2 as the first item is answered.
        QTest::newRow("no limit: elapsed, items left")
            << 1 << true << QStringList{"3", "2"} << "00:00:05" << "Прошло времени 00:00:05" << ""
            << "Остаточное количество заданий";
        // Two minutes are 120 s, so after 5 s there are 115 s left, shown as 00:01:55. Only in
        // this mode does the counter go up: it starts at 0 and shows 1 at the second item.
        QTest::newRow("whole test: time left, answers given")
            << 2 << true << QStringList{"0", "1"} << "00:01:55" << "Осталось времени 00:01:55"
            << "Остаточное время тестирования" << "Количество предъявленных заданий";
        // The item has 1.5 minutes, 90 s, so 85 s are left after 5 s, shown as 00:01:25. The
        // description speaks of a single item, while the counter behaves as in a run without a
        // limit.
        QTest::newRow("per item: the item's time left")
            << 3 << true << QStringList{"3", "2"} << "00:01:25" << "Осталось времени 00:01:25"
            << "Остаточное время выполнения одного задания" << "Остаточное количество заданий";
        // With the clock hidden its caption is not kept up to date: after 5 s it still reads
        // 00:00:00, and the accessible name repeats that value.
        QTest::newRow("clock off") << 1 << false << QStringList{"3", "2"} << "00:00:00" << "Прошло времени 00:00:00"
                                   << "" << "Остаточное количество заданий";
    }
    void counterAndClock()
    {
        QFETCH(int, timeMode);
        QFETCH(bool, clockShown);
        QFETCH(QStringList, counters);
        QFETCH(QString, clock);
        QFETCH(QString, clockName);
        QFETCH(QString, clockDescription);
        QFETCH(QString, counterDescription);
        Bank bank(3, 1.5);
        // The 2.0 minutes are given in mode 2 only. In mode 3 the limit is the 1.5 minutes that
        // the bank above carries with each item.
        setRegime(session, 3, true, std::int16_t(timeMode), timeMode == 2 ? 2.0f : 0.0f, clockShown);
        Checks checks;
        Script s;
        checks.at(s, QStringLiteral("start"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("counter"), w.lblNumberTZ().caption(), counters.at(0)),
                expect(QStringLiteral("clock shown"), w.lblTime().visible(), clockShown),
            });
        });
        s.wait(5000);
        checks.at(s, QStringLiteral("5 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("clock"), w.lblTime().caption(), clock),
                expect(QStringLiteral("clock's name"), w.lblTime().accessibleName(), clockName),
                expect(QStringLiteral("clock's description"), w.lblTime().accessibleDescription(), clockDescription),
                expect(QStringLiteral("counter's description"), w.lblNumberTZ().accessibleDescription(),
                       counterDescription),
            });
        });
        answer(s, true);
        checks.at(s, QStringLiteral("second item"), [&](ORB_Test &w) {
            return expect(QStringLiteral("counter"), w.lblNumberTZ().caption(), counters.at(1));
        });
        // Interrupting, confirming with button 0 and leaving the result screen ends a run whose
        // remaining items do not matter. Without these steps the script would be over while the
        // window is still open.
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // The tick at the deadline ends the run once; later ticks change nothing.
    void wholeTestLimitRunsOutOnce()
    {
        Bank bank(3);
        setRegime(session, 1, true, 2, 1.0f);
        QStringList registered;
        // Counts the registrations by the duration handed over with each. Reporting Registered
        // means that nothing is left to be tried again, so a second entry could only come from the
        // run ending twice.
        windowServices.registerResults_ = [&](const QString &d, const engine::RetryNotice &) {
            registered << d;
            return engine::RegistrationOutcome::Registered;
        };
        Checks checks;
        Script s;
        answer(s, true);
        // The answer before this took no time, so 59 of the 60 s are gone afterwards and the clock
        // has to show 00:00:01 with the run still open.
        s.wait(59000);
        checks.at(s, QStringLiteral("59 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), false),
                expect(QStringLiteral("clock"), w.lblTime().caption(), QStringLiteral("00:00:01")),
            });
        });
        s.wait(1000);
        // At 60 s the run has ended and TimeLimit has been set to 0. Start and end share one
        // caption, separated by a carriage return.
        checks.at(s, QStringLiteral("deadline"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("TimeLimit"), session.run.TimeLimit, 0.0f),
                // The second item shown and the third never shown: both without an answer.
                expect(QStringLiteral("without an answer"), w.itogi(Itogi::Unanswered).caption(), QStringLiteral("2")),
                expect(QStringLiteral("times"), w.itogi(Itogi::StartEnd).caption(),
                       QStringLiteral("09:00:00\r09:01:00")),
            });
        });
        // Two more minutes of ticks pass over the finished run. If one of them ended it again, the
        // end would move from 09:01:00 towards 09:03:00.
        s.wait(120000);
        checks.at(s, QStringLiteral("later"), [&](ORB_Test &w) {
            return expect(QStringLiteral("times"), w.itogi(Itogi::StartEnd).caption(),
                          QStringLiteral("09:00:00\r09:01:00"));
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        // No step of the script clicks the registration button: under hard control the run hands
        // its results over by itself. The list must hold exactly one entry, with the full minute
        // as its duration.
        QCOMPARE(registered, QStringList{QStringLiteral("00:01:00")});
    }

    // The whole test's time runs out under a window of the run: the window
    // closes, the calculator ends, the run is scored normally at the
    // deadline and the result screen says that the time is up.
    void timeUpUnderAWindow_data()
    {
        QTest::addColumn<QString>("open");  // "help", "question", "nothing" or "" (answered in time)
        QTest::newRow("the help") << "help";
        QTest::newRow("the question of Прервать") << "question";
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("answered in time") << "";
    }
    void timeUpUnderAWindow()
    {
        QFETCH(QString, open);
        Bank bank(3);
        setRegime(session, 3, true, 2, 1.0f);
        // An empty value stands for the run that is finished before the deadline. The other rows
        // wait the time out, with or without something open above the window.
        const bool timeUp = !open.isEmpty();
        forms::HeadlessCalculator calculator;
        forms::ScopedService<forms::CalculatorService> useCalculator(calculator);
        QStringList returned;
        // Shows a modal form in place of the real help. The line after showModal is reached only
        // when that call returns, so an entry in returned proves that the time-out closed the help
        // properly and let the code below it go on.
        windowServices.showHelp_ = [&] {
            forms::Form help(QStringLiteral("ORB_Help"));
            forms::ModalShower::current().showModal(help);
            returned << QStringLiteral("help");
        };
        Checks checks;
        Script s;
        // The calculator is started as a step of the script, inside the run, so that the check at
        // the end can tell whether the time-out ended it.
        s.call([&](forms::Form &) { calculator.start(QStringLiteral("/usr/bin/calculator")); }, QStringLiteral("calculator"));
        answer(s, true);
        if (open == QLatin1String("help"))
            s.click(forms::ControlRef(ORB_Test::refOf(BarButton::Help)));
        else if (open == QLatin1String("question"))
            s.click(cmd(TestButton::Interrupt));
        // The answer given above took no time, so 60 s lead exactly to the limit of one minute. In
        // the other case the two remaining items are answered at once, and the run ends at
        // 09:00:00 on the minute it began.
        if (timeUp) {
            s.wait(60000);
        } else {
            answer(s, true);
            answer(s, true);
        }
        // The time-up line has its text in both cases and only its visibility differs; its place
        // is looked at only when it is shown. The grade must not begin with "Тест прерван" even
        // when the question about interrupting was open: closing it at the deadline does not count
        // as a yes.
        checks.at(s, QStringLiteral("result screen"), [&](ORB_Test &w) {
            QStringList wanted;
            // Only the help goes through the hook that writes to returned. The question is a
            // message box of the window itself and leaves no entry there, though it is closed at
            // the deadline too.
            if (open == QLatin1String("help"))
                wanted << QStringLiteral("help");
            return first({
                expect(QStringLiteral("on top"), forms::ModalShower::current().topForm() == &w, true),
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("time-up line shown"), w.timeUpLine().visible(), timeUp),
                expect(QStringLiteral("time-up line"), w.timeUpLine().caption(), QStringLiteral("Время тестирования истекло.")),
                expect(QStringLiteral("under the heading, above the panel"),
                       !timeUp || (w.timeUpLine().top() > 60 &&
                                   w.timeUpLine().top() + w.timeUpLine().height() < w.pctRezultTesting().top()),
                       true),
                expect(QStringLiteral("not interrupted"), w.itogi(Itogi::Grade).caption().startsWith(QStringLiteral("Тест прерван")), false),
                expect(QStringLiteral("end"), w.itogi(Itogi::StartEnd).caption().right(8),
                       timeUp ? QStringLiteral("09:01:00") : QStringLiteral("09:00:00")),
                expect(QStringLiteral("calculator running"), calculator.running(), !timeUp),
                expect(QStringLiteral("returned"), returned.join(QLatin1Char(',')), wanted.join(QLatin1Char(','))),
            });
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // An item's time runs out under the help: the help closes and the item
    // is judged with its verdict shown; the run goes on.
    void itemTimeUpUnderTheHelp()
    {
        Bank bank(3, 0.5);
        setRegime(session, 3, true, 3);
        windowServices.showHelp_ = [] {
            forms::Form help(QStringLiteral("ORB_Help"));
            forms::ModalShower::current().showModal(help);
        };
        Checks checks;
        Script s;
        // The help is open for the whole 30 s that half a minute allows, so the item's deadline
        // falls while the testing window is covered.
        s.click(forms::ControlRef(ORB_Test::refOf(BarButton::Help))).wait(30000);
        // Nothing was typed, so the item is judged "N". In contrast to the limit of the whole
        // test, the result panel and the time-up line stay hidden, because only this item's time
        // is over.
        checks.at(s, QStringLiteral("30 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("on top"), forms::ModalShower::current().topForm() == &w, true),
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("N")),
                expect(QStringLiteral("verdict shown"), w.rezAnswerPict().visible(), true),
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), false),
                expect(QStringLiteral("time-up line shown"), w.timeUpLine().visible(), false),
            });
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // Limits are measured on elapsed time: a run across midnight and a limit
    // of a day or more keep their length; the clock, the duration and the
    // times of day on the result panel keep their forms.
    void limitsOnElapsedTime_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<double>("minutes");  // the whole test's or each item's limit
        QTest::addColumn<QString>("clockAfter1s");
        QTest::addColumn<QString>("times");   // start and end on the panel, "" not ended
        QTest::addColumn<QString>("duration");

        // Five minutes from 23:58 end at 00:03 on the next day. A deadline compared as a time of
        // day would already lie in the past at the start.
        QTest::newRow("whole test, 5 minutes from 23:58")
            << QTime(23, 58) << 2 << 5.0 << "00:04:59" << "23:58:00\r00:03:00" << "00:05:00";
        // 1440 minutes are exactly one day, so the start and the end show the same time of day.
        // The duration must still read 24:00:00 and not zero.
        QTest::newRow("whole test, 1440 minutes")
            << QTime(10, 0) << 2 << 1440.0 << "23:59:59" << "10:00:00\r10:00:00" << "24:00:00";
        // 1500 minutes are 25 hours. The hours of the clock and of the duration run past 23
        // without wrapping, while the end on the panel is a time of day, 11:00:00.
        QTest::newRow("whole test, 1500 minutes")
            << QTime(10, 0) << 2 << 1500.0 << "24:59:59" << "10:00:00\r11:00:00" << "25:00:00";
        // The item's 30 s reach from 23:59:50 to 00:00:20 of the next day. The times and the
        // duration stay empty because the check at the limit looks at the marker alone in this
        // mode.
        QTest::newRow("each item, half a minute from 23:59:50")
            << QTime(23, 59, 50) << 3 << 0.5 << "00:00:29" << "" << "";
    }
    void limitsOnElapsedTime()
    {
        QFETCH(QTime, start);
        QFETCH(int, timeMode);
        QFETCH(double, minutes);
        QFETCH(QString, times);
        QFETCH(QString, duration);
        QFETCH(QString, clockAfter1s);
        Bank bank(3, timeMode == 3 ? minutes : 1.5);
        setRegime(session, 3, true, std::int16_t(timeMode), timeMode == 2 ? float(minutes) : 0.0f);
        // Minutes to milliseconds: 0.5 gives 30000 and 1500 gives 90000000. The shortest limit in
        // the table leaves 28000 for the wait of limitMs - 2000 below, so that never becomes
        // negative.
        const qint64 limitMs = qint64(minutes * 60000);
        Checks checks;
        Script s;
        s.wait(1000);
        checks.at(s, QStringLiteral("1 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), false),
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QString()),
                expect(QStringLiteral("clock"), w.lblTime().caption(), clockAfter1s),
            });
        });
        // One second has passed already, so this wait ends at limitMs - 1000, the last tick at
        // which the run must still be untouched.
        s.wait(limitMs - 2000);
        checks.at(s, QStringLiteral("1 s before the limit"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), false),
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QString()),
                expect(QStringLiteral("clock"), w.lblTime().caption(), QStringLiteral("00:00:01")),
            });
        });
        s.wait(1000);
        // In mode 3 the end of the time judges the item and leaves the run open, so there is no
        // result panel to read yet. In mode 2 the panel is up and shows both times and the
        // duration.
        checks.at(s, QStringLiteral("at the limit"), [&](ORB_Test &w) {
            if (timeMode == 3)
                return expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("N"));
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("times"), w.itogi(Itogi::StartEnd).caption(), times),
                expect(QStringLiteral("duration"), w.itogi(Itogi::Duration).caption(), duration),
            });
        });
        // In mode 3 the window still shows the verdict of the first item, so the run has to be
        // moved on and interrupted before the Exit button can be reached. In mode 2 the deadline
        // has already opened the result screen.
        if (timeMode == 3)
            s.click(cmd(TestButton::Next)).click(cmd(TestButton::Interrupt)).click(boxButton(0));
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s, nullptr, QDateTime(QDate(2006, 3, 5), start)));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // Half a minute per item, verdicts shown: the item whose time runs out
    // is judged once, its verdict stays 30 s, then the next item comes.
    void itemLimitJudgesOnceThenMovesOn()
    {
        // The timeline of the run: item 0 runs out at 30 s and its verdict stays until 60 s; item
        // 1 is answered at 60 s and its verdict stays until 90 s; item 2 runs out at 120 s and its
        // verdict stays until 150 s, when the result panel appears.
        Bank bank(3, 0.5);
        setRegime(session, 3, true, 3);
        Checks checks;
        Script s;
        s.wait(29000);
        checks.at(s, QStringLiteral("29 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QString()),
                expect(QStringLiteral("clock"), w.lblTime().caption(), QStringLiteral("00:00:01")),
            });
        });
        s.wait(1000);
        // The time-out counts as an answer although nothing was typed: AnsweredCount becomes 1 and
        // the marker "N". ItemTimeLimit drops to 0, and the Next button is free, so the examinee
        // need not wait for the verdict's 30 s.
        checks.at(s, QStringLiteral("30 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("N")),
                expect(QStringLiteral("answers"), session.run.AnsweredCount, 1),
                expect(QStringLiteral("ItemTimeLimit"), session.run.ItemTimeLimit, 0.0f),
                expect(QStringLiteral("RezAnswer"), w.rezAnswer().caption(), QStringLiteral("НЕверный ответ")),
                expect(QStringLiteral("CmdTest(2)"), w.cmdTest(TestButton::Next).enabled(), true),
            });
        });
        s.wait(29000);
        // The item's deadline is 29 s past here and the clock has ticked on all the while. One
        // answer and one wrong-answer row show that those ticks did not judge the item again.
        checks.at(s, QStringLiteral("59 s"), [&](ORB_Test &) {
            return first({
                expect(QStringLiteral("item"), session.run.CurrentIndex, 0),
                expect(QStringLiteral("answers"), session.run.AnsweredCount, 1),
                expect(QStringLiteral("wrong-answer rows"), int(session.run.WrongAnswers.size()), 1),
            });
        });
        s.wait(1000);
        // ItemDeadline counts seconds from the start of the run. Item 1 appears at 60 s and has 30
        // s of its own, hence 90.
        checks.at(s, QStringLiteral("60 s"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                expect(QStringLiteral("verdict shown"), w.rezAnswerPict().visible(), false),
                expect(QStringLiteral("deadline"), qint64(session.run.ItemDeadline), qint64(90)),
            });
        });
        // Answered before its time runs out: the time-out does not judge it again.
        s.type(Answer, QStringLiteral("да")).click(cmd(TestButton::Answer));
        // At 90 s the verdict's 30 s and the item's original deadline fall on the same moment. The
        // marker has to stay "V" and the count 2, and the run has to be at item 2.
        s.wait(30000);
        checks.at(s, QStringLiteral("90 s"), [&](ORB_Test &) {
            return first({
                expect(QStringLiteral("answers"), session.run.AnsweredCount, 2),
                expect(QStringLiteral("second marker"), engine::markerText(session.run.RunList[1].Result), QStringLiteral("V")),
                expect(QStringLiteral("item"), session.run.CurrentIndex, 2),
            });
        });
        // The last item uses up its 30 s and then shows its verdict for another 30 s, which brings
        // the result panel at 150 s.
        s.wait(60000);
        checks.at(s, QStringLiteral("150 s"), [&](ORB_Test &w) {
            return expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true);
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        QCOMPARE(session.run.AnsweredCount, 3);
    }

    // Without verdicts the time-out judges and moves on at once.
    void itemLimitWithoutVerdicts()
    {
        // Since no verdict is shown, there is nothing to wait for after judging: at 30 s the
        // marker of item 0 is "N" and the run already stands at item 1.
        Bank bank(3, 0.5);
        setRegime(session, 3, false, 3);
        Checks checks;
        Script s;
        s.wait(30000);
        checks.at(s, QStringLiteral("30 s"), [&](ORB_Test &) {
            return first({
                expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("N")),
                expect(QStringLiteral("answers"), session.run.AnsweredCount, 1),
            });
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // A verdict is announced once, as it appears; without verdicts nothing
    // is said.
    void verdictAnnouncements_data()
    {
        QTest::addColumn<bool>("verdicts");
        QTest::addColumn<QStringList>("said");
        // The first answer is right and the second wrong, so both texts occur once and in this
        // order. A verdict repeated by the accessible layer would lengthen the list.
        QTest::newRow("verdicts shown") << true << QStringList{"Верный ответ", "НЕверный ответ"};
        QTest::newRow("no verdicts") << false << QStringList{};
    }
    void verdictAnnouncements()
    {
        QFETCH(bool, verdicts);
        QFETCH(QStringList, said);
        Bank bank(3);
        setRegime(session, 3, verdicts);
        QStringList heard;
        Script s;
        answer(s, verdicts);
        answer(s, verdicts, QStringLiteral("нет"));
        // Collected before the interruption, so the list holds what was said during the answering
        // and nothing from the question or the result screen.
        s.call([&](forms::Form &f) {
            for (const forms::Announcement &a : f.announcements())
                heard << a.text;
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QCOMPARE(heard, said);
    }

    // The time left is told 5 and 1 minutes before a deadline (with the
    // clock shown, as the time is then on the screen), and the time's end
    // in any case; a limit shorter than a moment never reaches it from above.
    void timeAnnouncements_data()
    {
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<double>("minutes");  // the whole test's or each item's limit
        QTest::addColumn<bool>("clock");
        QTest::addColumn<QStringList>("said");  // up to the deadline
        // Six minutes are 360 s: 5 minutes are left at 60 s, 1 minute at 300 s, and the end comes
        // at 360 s. The Russian wording changes with the number, "осталось 5 минут" but "осталась
        // 1 минута".
        QTest::newRow("whole test, 6 minutes")
            << 2 << 6.0 << true
            << QStringList{"До конца тестирования осталось 5 минут", "До конца тестирования осталась 1 минута",
                           "Время тестирования истекло"};
        QTest::newRow("whole test, clock off") << 2 << 6.0 << false << QStringList{"Время тестирования истекло"};
        // Ninety seconds start below the 5-minute moment, so that one is not told. One minute is
        // left at 30 s; at 90 s the end of the time is told first and then the verdict on the
        // empty answer.
        QTest::newRow("each item, 1.5 minutes")
            << 3 << 1.5 << true
            << QStringList{"На задание осталась 1 минута", "Время на задание истекло", "НЕверный ответ"};
        // Thirty seconds lie below both moments, so only the end and the verdict remain.
        QTest::newRow("each item, half a minute")
            << 3 << 0.5 << true << QStringList{"Время на задание истекло", "НЕверный ответ"};
    }
    void timeAnnouncements()
    {
        QFETCH(int, timeMode);
        QFETCH(double, minutes);
        QFETCH(bool, clock);
        QFETCH(QStringList, said);
        Bank bank(3, timeMode == 3 ? minutes : 1.5);
        setRegime(session, 3, true, std::int16_t(timeMode), timeMode == 2 ? float(minutes) : 0.0f, clock);
        QStringList heard;
        Script s;
        // Waits exactly up to the deadline. The announcements are read there, before the steps
        // that only serve to close the window can add to them.
        s.wait(qint64(minutes * 60000));
        s.call([&](forms::Form &f) {
            for (const forms::Announcement &a : f.announcements())
                heard << a.text;
        });
        if (timeMode == 3)
            s.click(cmd(TestButton::Next)).click(cmd(TestButton::Interrupt)).click(boxButton(0));
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QCOMPARE(heard, said);
    }

    void interruptAsksFirst()
    {
        Bank bank(3);
        setRegime(session, 2, true);
        Checks checks;
        QString text, title, icon;
        int defaultButton = -1;
        Script s;
        s.type(Answer, QStringLiteral("да")).click(cmd(TestButton::Interrupt));
        // Records the step that reads the message box. The three strings are filled while the
        // script plays, so they can be compared only after runTest has returned.
        test::expectMessage(s, &text, &title, &icon);
        // The cast is unchecked and relies on the message box being on top, which holds between
        // the click on the interrupt button and the click on one of the box's own buttons. The
        // default has to be button 1, so that a stray Enter does not interrupt the test.
        s.call([&](forms::Form &f) { defaultButton = static_cast<forms::MessageBox &>(f).defaultIndex(); });
        s.click(boxButton(1));  // Cancel
        s.wait(2000);
        // Refusing leaves the run as it was: the same item, no marker, and the typed text still in
        // the field. The clock at 00:00:02 shows that the time goes on after the box is closed.
        checks.at(s, QStringLiteral("cancelled"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("CmdTest(4)"), w.cmdTest(TestButton::Interrupt).enabled(), true),
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), false),
                expect(QStringLiteral("item"), session.run.CurrentIndex, 0),
                expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QString()),
                expect(QStringLiteral("typed answer"), w.surface().answerBox().text(), QStringLiteral("да")),
                expect(QStringLiteral("clock"), w.lblTime().caption(), QStringLiteral("00:00:02")),
                // The focus is back on the button: Enter asks again.
                expect(QStringLiteral("focus on CmdTest(4)"), w.focused() == &w.cmdTest(TestButton::Interrupt), true),
            });
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0));
        // An interrupted run gets no grade and no rating, and registration is not offered even
        // under soft control, where a completed run would have it.
        checks.at(s, QStringLiteral("interrupted"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("grade"), w.itogi(Itogi::Grade).caption(),
                       QStringLiteral("Тест прерван. Оценить результат невозможно.")),
                expect(QStringLiteral("rating"), w.itogi(Itogi::Rating).caption(), QString()),
                expect(QStringLiteral("registration"), w.cmdResult(ResultButton::Register).visible(), false),
                expect(QStringLiteral("caption"), w.caption(), QStringLiteral("Орбита ORB")),
                // The summary, which tells the results, has the focus, not "Выход".
                expect(QStringLiteral("focus on the summary"), w.focused() == &w.itogi(Itogi::TestName), true),
            });
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        QCOMPARE(text, QStringLiteral("Вы действительно хотите прервать тест?"));
        QCOMPARE(title, QStringLiteral("Тестирование"));
        QCOMPARE(icon, QStringLiteral("critical"));
        QCOMPARE(defaultButton, 1);
    }

    void resultButtons()
    {
        Bank bank(3);
        setRegime(session, 2, false);
        int written = 0;
        QStringList notes, registered;
        bool identified = false;
        int reviews = 0;
        auto &hooks = windowServices;
        // The counters and lists are captured by reference and compared at the end. Identification
        // answers with the current value of identified, so the script can change the outcome
        // halfway through.
        hooks.writeProtocolFile_ = [&] { ++written; return QStringLiteral("/tmp/protocol.txt"); };
        hooks.showProtocolNote_ = [&](const QString &a, const QString &b) { notes << a << b; };
        hooks.showReview_ = [&] { ++reviews; };
        hooks.identifyExaminee_ = [&] { return identified; };
        hooks.registerResults_ = [&](const QString &d, const engine::RetryNotice &) {
            registered << d;
            return engine::RegistrationOutcome::Registered;
        };
        Checks checks;
        Script s;
        answer(s, false, QStringLiteral("нет"));
        // The only wait in this run. It makes the duration that reaches registration 00:00:03, a
        // value that would not arise if the time were not passed on.
        s.wait(3000);
        answer(s, false);
        answer(s, false);
        // Together with the Protocol button this makes three clicks, expected to give one written
        // file, two notes and one review. The second note names the file already written instead
        // of writing a new one.
        s.click(QStringLiteral("ImgBook")).click(QStringLiteral("ImgBook"));
        s.click(resultButton(ResultButton::Protocol));
        s.click(resultButton(ResultButton::Register));
        checks.at(s, QStringLiteral("identification refused"), [&](ORB_Test &w) {
            // Set from within the script, because a change made while recording would already hold
            // at the first click on registration. This way that click is refused and the next one
            // goes through.
            identified = true;
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("registered"), registered.size(), 0),
            });
        });
        s.click(resultButton(ResultButton::Register)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        QCOMPARE(written, 1);
        const QString note = QStringLiteral("Читайте рекомендации в файле: /tmp/protocol.txt");
        // Each note arrives as a pair, the text to read and the bare path, so two notes make four
        // entries.
        QCOMPARE(notes, (QStringList{note, QStringLiteral("/tmp/protocol.txt"), note,
                                     QStringLiteral("/tmp/protocol.txt")}));
        QCOMPARE(reviews, 1);
        QCOMPARE(registered, QStringList{QStringLiteral("00:00:03")});
    }

    // Soft control: after "Регистрация" the panel stays with the outcome
    // until the examinee leaves; a run registered or kept is not offered
    // again, one that was neither may be tried again.
    void softRegistrationOutcome_data()
    {
        QTest::addColumn<int>("outcome");  // engine::RegistrationOutcome
        QTest::addColumn<QString>("line");
        // The outcome travels as an int and is turned back into the enumeration in the hook. An
        // empty line means that no outcome is shown at all.
        QTest::newRow("registered") << int(engine::RegistrationOutcome::Registered)
                                    << "Результаты зарегистрированы.";
        QTest::newRow("kept on the station")
            << int(engine::RegistrationOutcome::Kept)
            << "Результаты сохранены на этой станции и будут зарегистрированы позже.";
        QTest::newRow("neither") << int(engine::RegistrationOutcome::NotRegistered) << "";
    }
    void softRegistrationOutcome()
    {
        QFETCH(int, outcome);
        QFETCH(QString, line);
        Bank bank(3);
        setRegime(session, 2, false);
        int registrations = 0;
        auto &hooks = windowServices;
        hooks.identifyExaminee_ = [] { return true; };
        hooks.registerResults_ = [&](const QString &, const engine::RetryNotice &) {
            ++registrations;
            return engine::RegistrationOutcome(outcome);
        };
        // Only a run that was neither registered nor kept may be offered for registration again;
        // this flag decides both the expected state of the panel and the way the script leaves it.
        const bool again = outcome == int(engine::RegistrationOutcome::NotRegistered);
        Checks checks;
        Script s;
        for (int i = 0; i < 3; ++i)
            answer(s, false);
        s.click(resultButton(ResultButton::Register));
        // The panel has to stay open by itself for these 5 s: the outcome must remain readable
        // until the examinee leaves.
        s.wait(5000);
        // When registration is no longer offered its button is hidden, so the focus has to go
        // elsewhere, to CmdRezultTesting(0), which is Exit. After a failed attempt it stays on
        // CmdRezultTesting(2), ready for another press.
        checks.at(s, QStringLiteral("after Регистрация"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                expect(QStringLiteral("line shown"), w.registrationLine().visible(), !line.isEmpty()),
                expect(QStringLiteral("line"), w.registrationLine().caption(), line),
                expect(QStringLiteral("Регистрация offered"), w.cmdResult(ResultButton::Register).visible(), again),
                expect(QStringLiteral("focus"), w.focused() ? w.focused()->displayName() : QString(),
                       again ? QStringLiteral("CmdRezultTesting(2)") : QStringLiteral("CmdRezultTesting(0)")),
            });
        });
        // Enter on the focused "Выход" leaves.
        if (again)
            s.click(resultButton(ResultButton::Register)).click(resultButton(ResultButton::Exit));
        else
            s.press(QStringLiteral("Enter"));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        // Two calls are expected only where the script could click the button a second time; in
        // the other rows the run is handed over once.
        QCOMPARE(registrations, again ? 2 : 1);
    }

    // A run by keyboard alone: Enter in the answer field judges, Enter on
    // "Следующее" goes on; Enter and Space mark the focused option; Tab
    // walks the numbered circles and Enter or Space numbers them.
    void keyboardAlone()
    {
        QTemporaryDir dir;
        test::FixtureBank b(dir.filePath(QStringLiteral("bank.db")), false);
        addTypedChoiceAndOrderItems(b);
        test::ScopedBank use(b.path(), false);
        setRegime(session, 2, true);
        // Replaces the random source for the length of the test, so that whatever the run draws
        // comes out the same each time. The checks name controls by their position on the screen
        // and not by the text that landed there.
        common::FixedRandom random({0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.0, 0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.0});
        common::ScopedRandom useRandom(random);

        // Compares display names instead of addresses, so that a failure tells which control has
        // the focus. A window without a focused control is reported as "nothing".
        const auto focusedIs = [](ORB_Test &w, const forms::Control &c) {
            return expect(QStringLiteral("focus on ") + c.displayName(),
                          w.focused() ? w.focused()->displayName() : QStringLiteral("nothing"), c.displayName());
        };
        Checks checks;
        Script s;
        checks.at(s, QStringLiteral("open item"), [&](ORB_Test &w) { return focusedIs(w, w.surface().answerBox()); });
        // The bank holds "Москва"; the lower-case answer is still judged "V". After this Enter the
        // focus has to be on Next, or the Enter that follows would not move the run on.
        s.type(Answer, QStringLiteral("москва")).press(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("judged by Enter"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("marker"), engine::markerText(session.run.RunList[0].Result), QStringLiteral("V")),
                          focusedIs(w, w.cmdTest(TestButton::Next))});
        });
        s.press(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("choice item"), [&](ORB_Test &w) { return focusedIs(w, w.surface().check(0)); });
        s.press(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("marked by Enter"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("mark 0"), w.surface().check(0).value(), 1),
                          expect(QStringLiteral("Готово enabled"), w.cmdTest(TestButton::Answer).enabled(), true)});
        });
        s.press(QStringLiteral("Space")).press(QStringLiteral("Space"));
        checks.at(s, QStringLiteral("Space twice"), [&](ORB_Test &w) {
            return expect(QStringLiteral("mark 0"), w.surface().check(0).value(), 1);
        });
        // Tab goes from the first option to the second. Marking that one as well shows that Space
        // acts on the focused option, wherever the focus has come from.
        s.press(QStringLiteral("Tab")).press(QStringLiteral("Space"));
        checks.at(s, QStringLiteral("second option"), [&](ORB_Test &w) {
            return first({focusedIs(w, w.surface().check(1)),
                          expect(QStringLiteral("mark 1"), w.surface().check(1).value(), 1)});
        });
        // The click judges the choice and puts the focus on Next, so that Enter then brings up the
        // ordering item.
        s.click(cmd(TestButton::Answer)).press(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("ordering item"), [&](ORB_Test &w) {
            return focusedIs(w, w.surface().circleFrame(0));
        });
        // Enter gives the first circle the number 1, Tab goes to the second and Space gives it 2.
        // Numbers follow the order of marking, and with both given the answer can be handed in.
        s.press(QStringLiteral("Enter")).press(QStringLiteral("Tab")).press(QStringLiteral("Space"));
        checks.at(s, QStringLiteral("numbered by keys"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("Nom(0)"), w.surface().number(0).caption(), QStringLiteral("1")),
                          expect(QStringLiteral("Nom(1)"), w.surface().number(1).caption(), QStringLiteral("2")),
                          expect(QStringLiteral("Готово enabled"), w.cmdTest(TestButton::Answer).enabled(), true)});
        });
        s.click(cmd(TestButton::Answer)).press(QStringLiteral("Enter"));
        // After a completed run under soft control the focus starts on the registration button,
        // whereas after an interruption it goes to the summary.
        checks.at(s, QStringLiteral("result screen"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                          focusedIs(w, w.cmdResult(ResultButton::Register))});
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // A double Enter: the press that moves on to an item, its repeat while
    // held, or a press that went down while the item was being laid out,
    // never judges the new item; an empty typed answer is given only by a
    // deliberate press of the answer-done button, a typed one by Enter too.
    void secondEnterOnANewItem_data()
    {
        QTest::addColumn<bool>("verdicts");
        QTest::addColumn<QString>("typed");   // typed into the new item first
        QTest::addColumn<QString>("press");   // "Enter", "repeat", "early" or "button"
        QTest::addColumn<bool>("judged");
        // A fresh Enter on an empty field is ignored, though the Answer button is enabled for such
        // an item with verdicts shown. Only the click in the "button" row hands in an empty
        // answer, which is then judged "N".
        QTest::newRow("verdicts, Enter on the empty field") << true << "" << "Enter" << false;
        QTest::newRow("verdicts, repeat on the empty field") << true << "" << "repeat" << false;
        QTest::newRow("verdicts, early on the empty field") << true << "" << "early" << false;
        // Here an answer has been typed, so an ordinary Enter would judge it. The press is refused
        // just because it is the repeat of a key held down, as the next row with a fresh Enter
        // shows.
        QTest::newRow("verdicts, repeat after typing") << true << "да" << "repeat" << false;
        QTest::newRow("verdicts, Enter after typing") << true << "да" << "Enter" << true;
        QTest::newRow("verdicts, the button on the empty field") << true << "" << "button" << true;
        QTest::newRow("no verdicts, repeat after typing") << false << "да" << "repeat" << false;
        QTest::newRow("no verdicts, early after typing") << false << "да" << "early" << false;
        QTest::newRow("no verdicts, Enter after typing") << false << "да" << "Enter" << true;
    }
    void secondEnterOnANewItem()
    {
        QFETCH(bool, verdicts);
        QFETCH(QString, typed);
        QFETCH(QString, press);
        QFETCH(bool, judged);
        Bank bank(3);
        setRegime(session, 3, verdicts);
        Checks checks;
        Script s;
        // The first item answered and left by Enter alone.
        s.type(Answer, QStringLiteral("да")).press(QStringLiteral("Enter"));
        // With verdicts the first Enter judged and this one moves on; without them the first did
        // both, and another one would already be the stray press under test.
        if (verdicts)
            s.press(QStringLiteral("Enter"));
        // The focus has to be in the answer field of the new item, because that is where the press
        // tested next arrives.
        checks.at(s, QStringLiteral("second item"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                          expect(QStringLiteral("focus in the answer field"), w.focused() == &w.surface().answerBox(), true)});
        });
        if (!typed.isEmpty())
            s.type(Answer, typed);
        if (press == QLatin1String("Enter"))
            s.press(QStringLiteral("Enter"));
        else if (press == QLatin1String("repeat"))
            s.pressRepeat(QStringLiteral("Enter"));
        else if (press == QLatin1String("early"))
            s.pressEarly(QStringLiteral("Enter"), 150);
        else
            s.click(cmd(TestButton::Answer));
        // A judged press raises the answers from 1 to 2 and sets the marker, "V" for "да" and "N"
        // for an empty field. The index reaches 2 only without verdicts; with them the run waits
        // at item 1 for Next.
        checks.at(s, QStringLiteral("after the press"), [&](ORB_Test &) {
            return first({
                expect(QStringLiteral("answers"), session.run.AnsweredCount, judged ? 2 : 1),
                expect(QStringLiteral("second marker"), engine::markerText(session.run.RunList[1].Result),
                       judged ? (typed.isEmpty() ? QStringLiteral("N") : QStringLiteral("V")) : QString()),
                expect(QStringLiteral("item"), session.run.CurrentIndex, judged && !verdicts ? 2 : 1),
            });
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // Held or early presses act on nothing new anywhere in a run: not on a
    // verdict just shown, a choice item's first option, an ordering item's
    // first circle, nor the result screen's buttons.
    void stalePressesActOnNothingNew()
    {
        QTemporaryDir dir;
        test::FixtureBank b(dir.filePath(QStringLiteral("bank.db")), false);
        addTypedChoiceAndOrderItems(b);
        test::ScopedBank use(b.path(), false);
        setRegime(session, 2, true);
        int registrations = 0;
        // Counts how often identification is asked for, which is the first thing a press of the
        // registration button leads to. It refuses each time, so no registration could follow.
        windowServices.identifyExaminee_ = [&] {
            ++registrations;
            return false;
        };
        Checks checks;
        Script s;
        s.type(Answer, QStringLiteral("москва")).press(QStringLiteral("Enter"));
        // Next has the focus while the verdict is shown, so either of these presses would leave
        // item 0 if it were accepted.
        s.pressRepeat(QStringLiteral("Enter")).pressEarly(QStringLiteral("Enter"), 100);
        checks.at(s, QStringLiteral("verdict"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("item"), session.run.CurrentIndex, 0),
                          expect(QStringLiteral("verdict shown"), w.rezAnswerPict().visible(), true)});
        });
        s.press(QStringLiteral("Enter"));
        // The focus is now on the first option, which Enter and Space would mark. All three stale
        // presses have to leave its value at 0.
        s.pressRepeat(QStringLiteral("Enter")).pressEarly(QStringLiteral("Enter"), 100).pressRepeat(QStringLiteral("Space"));
        checks.at(s, QStringLiteral("choice item"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("item"), session.run.CurrentIndex, 1),
                          expect(QStringLiteral("mark 0"), w.surface().check(0).value(), 0)});
        });
        // The same key pressed afresh does mark the option, so the earlier presses were turned
        // down for being stale and not because the option takes no keys.
        s.press(QStringLiteral("Space"));
        checks.at(s, QStringLiteral("marked by a fresh Space"), [&](ORB_Test &w) {
            return expect(QStringLiteral("mark 0"), w.surface().check(0).value(), 1);
        });
        // The repeat meets the first circle of the ordering item, which would get the number 1;
        // its caption has to stay empty.
        s.click(cmd(TestButton::Answer)).press(QStringLiteral("Enter")).pressRepeat(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("ordering item"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("item"), session.run.CurrentIndex, 2),
                          expect(QStringLiteral("Nom(0)"), w.surface().number(0).caption(), QString())});
        });
        s.press(QStringLiteral("Enter")).press(QStringLiteral("Tab")).press(QStringLiteral("Space"));
        s.click(cmd(TestButton::Answer)).press(QStringLiteral("Enter"));
        // The registration button has the focus on the result screen, so an accepted press would
        // show up as an identification. The count has to stay at 0.
        s.pressEarly(QStringLiteral("Enter"), 100).pressRepeat(QStringLiteral("Enter"));
        checks.at(s, QStringLiteral("result screen"), [&](ORB_Test &w) {
            return first({expect(QStringLiteral("panel shown"), w.pctRezultTesting().visible(), true),
                          expect(QStringLiteral("identifications"), registrations, 0)});
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
    }

    // The preparation of an item: the gap of an open-answer content, the
    // saved places of an ordering item and the rearrangement by numbers.
    void preparationAndRearrangement()
    {
        QTemporaryDir dir;
        test::FixtureBank b(dir.filePath(QStringLiteral("bank.db")), false);
        b.insert(QStringLiteral("TestZad"), test::FixtureBank::testZad(1, 1));
        // The "###" marks the gap. The content is split there into "Столица России " and " город",
        // and the screen shows them with " ... " between, which gives two spaces on either side of
        // the dots.
        b.addContent(1, QStringLiteral("Столица России ### город"));
        b.addAnswer(1, QStringLiteral("Москва"));
        // Two ordering items of the same make: the first is numbered completely before it is
        // rearranged, the second only in part.
        for (int id : {2, 3}) {
            b.insert(QStringLiteral("TestZad"), test::FixtureBank::testZad(id, 11));
            b.addElement(id, 0, QStringLiteral("первый"), 1);
            b.addElement(id, 0, QStringLiteral("второй"), 2);
            b.addElement(id, 0, QStringLiteral("третий"), 3);
        }
        test::ScopedBank use(b.path(), false);
        setRegime(session, 3, true, 3);
        common::FixedRandom random({0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.0});
        common::ScopedRandom useRandom(random);

        Checks checks;
        Script s;
        checks.at(s, QStringLiteral("open item"), [&](ORB_Test &w) {
            return first({
                expect(QStringLiteral("before the gap"), w.SodergTZone(), QStringLiteral("Столица России ")),
                expect(QStringLiteral("after the gap"), w.SodergTZtwo(), QStringLiteral(" город")),
                expect(QStringLiteral("content"), w.surface().contentText().caption(),
                       QStringLiteral("Столица России  ...  город")),
                expect(QStringLiteral("answer field enabled"), w.surface().answerBox().enabled(), true),
                // 1.5 minutes: 1 minute 30 seconds after the item is shown.
                expect(QStringLiteral("deadline"), qint64(session.run.ItemDeadline), qint64(90)),
            });
        });
        s.type(Answer, QStringLiteral("москва")).click(cmd(TestButton::Answer)).click(cmd(TestButton::Next));

        // The ordering item: number the elements shown at 2, 0, 1 in turn.
        std::array<std::array<double, 2>, 3> circles{}, fields{};
        // Copies the places of the three elements into arrays outside the check, because the step
        // after the numbering needs them as they were before the move.
        checks.at(s, QStringLiteral("ordering item"), [&](ORB_Test &w) {
            const auto &run = session.run;
            for (int e = 0; e < 3; ++e) {
                const auto &c = w.surface().circleFrame(e);
                const auto &t = w.surface().elementText(e);
                circles[e] = {c.left(), c.top()};
                fields[e] = {t.left(), t.top()};
                // The sizes are tested first, so that the indexing below stays within the lists
                // for all three elements.
                if (run.CirclePlaces[0].size() != 3 || run.FieldPlaces[0].size() != 3)
                    return QStringLiteral("places not saved for 3 elements");
                // The rows of CirclePlaces are left, top, width and height. The places are kept as
                // float, so the double from the control is narrowed in the same way, and then an
                // exact comparison holds.
                if (run.CirclePlaces[0][e] != float(c.left()) || run.CirclePlaces[1][e] != float(c.top()) ||
                    run.CirclePlaces[2][e] != float(c.width()) || run.CirclePlaces[3][e] != float(c.height()))
                    return QStringLiteral("circle place %1 differs").arg(e);
                if (run.FieldPlaces[0][e] != float(t.left()) || run.FieldPlaces[1][e] != float(t.top()))
                    return QStringLiteral("field place %1 differs").arg(e);
            }
            return first({
                expect(QStringLiteral("CmdTest(0) visible"), w.cmdTest(TestButton::Rearrange).visible(), false),
                expect(QStringLiteral("CmdTest(1) enabled"), w.cmdTest(TestButton::Answer).enabled(), false),
                expect(QStringLiteral("OrderSet"), double(w.OrderSet()), 0.0),
            });
        });
        // The clicks give element 2 the number 1, element 0 the number 2 and element 1 the number
        // 3. After rearranging, element 0 therefore stands at position 1, element 1 at position 2
        // and element 2 at position 0, which is the table {1, 2, 0} below.
        s.click(forms::ControlRef(QStringLiteral("Nom"), 2))
            .click(forms::ControlRef(QStringLiteral("Nom"), 0))
            .click(forms::ControlRef(QStringLiteral("Nom"), 1));
        checks.at(s, QStringLiteral("numbered"), [&](ORB_Test &w) {
            const QString ready = first({
                expect(QStringLiteral("answer-done button"), w.cmdTest(TestButton::Answer).enabled(), true),
                expect(QStringLiteral("rearrange button"), w.cmdTest(TestButton::Rearrange).enabled(), true),
            });
            // Returns here because the rearrangement is only meaningful once all elements are
            // numbered; otherwise a wrong place would be reported instead of the real cause.
            if (!ready.isEmpty())
                return ready;
            w.RearrangeByNumbers();
            // Element 2 carries 1: it takes the places of position 0, and so on.
            const int takes[3] = {1, 2, 0};
            for (int e = 0; e < 3; ++e) {
                const auto &c = w.surface().circleFrame(e);
                const auto &t = w.surface().elementText(e);
                const int p = takes[e];
                if (!near(c.left(), circles[p][0]) || !near(c.top(), circles[p][1]))
                    return QStringLiteral("circle %1 not at place %2").arg(e).arg(p);
                if (!near(t.left(), fields[p][0]) || !near(t.top(), fields[p][1]))
                    return QStringLiteral("field %1 not at place %2").arg(e).arg(p);
            }
            // The number moves along with its element: element 2 still carries 1 after it has
            // taken the first place.
            return expect(QStringLiteral("number of element 2"), w.surface().number(2).caption(), QStringLiteral("1"));
        });
        s.click(cmd(TestButton::Answer)).click(cmd(TestButton::Next));
        // The next ordering item: one element numbered, the rest stay put.
        checks.at(s, QStringLiteral("partly numbered"), [&](ORB_Test &w) {
            std::array<std::array<double, 2>, 3> before{};
            for (int e = 0; e < 3; ++e)
                before[e] = {w.surface().circleFrame(e).left(), w.surface().circleFrame(e).top()};
            // Clicked directly within the check, so that the places before and after the move can
            // be compared in one step without passing them on.
            w.userClick(w.surface().number(1));  // element 1 gets 1
            w.RearrangeByNumbers();
            const auto at = [&](int e) {
                return std::array<double, 2>{w.surface().circleFrame(e).left(), w.surface().circleFrame(e).top()};
            };
            // Element 1 carries the number 1 and takes position 0. Element 0 has no number and
            // stays there, so the two now share a place.
            if (!near(at(1)[0], before[0][0]) || !near(at(1)[1], before[0][1]))
                return QStringLiteral("element 1 not at place 0");
            // The unnumbered elements are compared exactly, since they are not to be moved at all;
            // the moved one has gone through single precision and is compared with near().
            if (at(0) != before[0] || at(2) != before[2])
                return QStringLiteral("unnumbered elements moved");
            return QString();
        });
        s.click(cmd(TestButton::Interrupt)).click(boxButton(0)).click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        QCOMPARE(engine::markerText(session.run.RunList[0].Result), QStringLiteral("V"));
    }

    // Ctrl+Alt+F5 appends a line to the error mark file beside the bank; a
    // mark that cannot be written is logged and the run goes on.
    void errorMark_data()
    {
        QTest::addColumn<QString>("source");  // NtzSource; D:\Banks is the temporary folder
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("file");    // "" nothing written
        QTest::newRow("bank path") << "D:\\Banks\\Physics.mdb" << (forms::shift::Ctrl | forms::shift::Alt)
                                   << "Physics-error-123";
        QTest::newRow("shift not looked at") << "D:\\Banks\\Physics.mdb"
                                             << (forms::shift::Ctrl | forms::shift::Alt | forms::shift::Shift)
                                             << "Physics-error-123";
        QTest::newRow("forward slashes") << "D:/Banks/Physics.mdb" << (forms::shift::Ctrl | forms::shift::Alt)
                                         << "Physics-error-123";
        QTest::newRow("case of the folder") << "d:\\banks\\Physics.mdb" << (forms::shift::Ctrl | forms::shift::Alt)
                                            << "Physics-error-123";
        QTest::newRow("ctrl only") << "D:\\Banks\\Physics.mdb" << forms::shift::Ctrl << "";
        QTest::newRow("alt only") << "D:\\Banks\\Physics.mdb" << forms::shift::Alt << "";
        // The keys are right, but the file cannot be created because the folder does not exist.
        // The row therefore expects no file and, for two presses, two lines in the log.
        QTest::newRow("folder missing") << "D:\\Banks\\Nowhere\\Physics.mdb"
                                        << (forms::shift::Ctrl | forms::shift::Alt) << "";
        // No folder in the path: the whole path and an empty base name.
        QTest::newRow("no separator") << "Physics.mdb" << (forms::shift::Ctrl | forms::shift::Alt)
                                      << "Physics.mdb-error-123";
    }
    void errorMark()
    {
        QFETCH(QString, source);
        QFETCH(int, shift);
        QFETCH(QString, file);
        // Tells a press that was no error mark from one that failed. Both leave no file, but only
        // the second is logged.
        const bool pressed = (shift & forms::shift::Ctrl) && (shift & forms::shift::Alt);
        QTemporaryDir dir;
        const QString oldCurrent = QDir::currentPath();
        // The row without a separator has no folder in its source, and its file goes to the
        // current directory. Pointing that at the temporary folder puts this file where the test
        // looks for the others too.
        QDir::setCurrent(dir.path());
        db::PathMap map;
        map.addRule(QStringLiteral("D:\\Banks"), dir.path());
        db::PathMap::setCurrent(map);
        startup::station().NtzSource = source;
        session.item = items::CurrentItem{};
        session.item.IdTZ = 123;

        // Gives the lines fixed times: 14:07:09 for the first press and 14:08:09 for the second, a
        // minute later.
        common::ManualClock clock(QDateTime(QDate(2006, 3, 5), QTime(14, 7, 9)));
        common::ScopedClock useClock(clock);
        test::LogCapture log;
        {
            // No run is played here: the window is only loaded and gets its keys directly. The
            // inner block destroys it before the files are listed.
            ORB_Test w(session, windowServices.given());
            w.load();
            w.userKeyDown(forms::keys::F5, shift);
            clock.advance(60000);
            w.userKeyDown(forms::keys::F5, shift);
        }
        // Put back before the first comparison, since a failing one returns at once and would
        // leave the process in a folder that is about to be removed.
        QDir::setCurrent(oldCurrent);

        const QStringList written = QDir(dir.path()).entryList(QDir::Files);
        const QStringList told = log.lines.filter(QStringLiteral("orbita.items: the error mark of item 123 cannot be written"));
        // Each refused write is logged, so two presses give two lines. With Ctrl or Alt alone
        // nothing was attempted and the log stays empty.
        QCOMPARE(told.size(), pressed && file.isEmpty() ? 2 : 0);
        if (file.isEmpty()) {
            QCOMPARE(written, QStringList());
            return;
        }
        QCOMPARE(written, QStringList{file});
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds bytes in windows-1251 with CRLF line ends, not UTF-8, so the expected
        // text is encoded before comparing. Both lines in one file show that the second press
        // appends.
        QStringEncoder cp1251("windows-1251");
        const QByteArray expected = cp1251(QStringLiteral(" TЗ=123; Дата=05.03.2006; Время=14:07:09\r\n"
                                                          " TЗ=123; Дата=05.03.2006; Время=14:08:09\r\n"));
        QCOMPARE(f.readAll(), expected);
    }

    // Calc.inf in the configuration folder names the calculator; without
    // one the command buttons start right after Knopka(0). A calculator
    // named but not there is logged in orbita.settings.
    void calculatorSetting_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");  // "@" stands for an existing program
        QTest::addColumn<bool>("calculator");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no file") << false << QByteArray() << false << false;
        QTest::newRow("empty file") << true << QByteArray() << false << false;
        QTest::newRow("blank line") << true << QByteArray("   \r\n") << false << false;
        QTest::newRow("missing program") << true << QByteArray("/nowhere/calc\r\n") << false << true;
        // The path exists but is a folder, and it is treated like a program that is not there: no
        // calculator and one line in the log. An empty file or a blank line names nothing and is
        // not logged.
        QTest::newRow("a folder") << true << QByteArray("/\r\n") << false << true;
        QTest::newRow("existing program") << true << QByteArray("@\r\nignored\r\n") << true << false;
    }
    void calculatorSetting()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(bool, calculator);
        QFETCH(bool, logged);
        QTemporaryDir config;
        QDir(config.path()).mkpath(QStringLiteral("orbita"));
        const QString program = config.filePath(QStringLiteral("calc"));
        // Opening for writing creates an empty file, which is enough to make the program exist for
        // the row with "@".
        QFile(program).open(QIODevice::WriteOnly);
        if (present) {
            QFile f(config.filePath(QStringLiteral("orbita/Calc.inf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.replace('@', program.toUtf8()));
        }
        // Has to be in place before ReadCalcPath and before the window is loaded, as both look for
        // Calc.inf in this folder.
        const test::ScopedSettings settings(config.filePath(QStringLiteral("orbita")));
        {
            test::LogCapture log;
            QCOMPARE(presentation::ReadCalcPath(), calculator ? program : QString());
            QCOMPARE(log.lines.filter(QStringLiteral("orbita.settings: the calculator")).size(), logged ? 1 : 0);
        }

        // Made after the log capture has ended, so that what loading the window logs about the
        // same setting is not added to the count above.
        ORB_Test w(session, windowServices.given());
        w.load();

        const auto &k0 = w.knopka(BarButton::Help);
        const auto &k1 = w.knopka(BarButton::Calculator);
        QCOMPARE(k1.visible(), calculator);
        QCOMPARE(w.calcPath(), calculator ? program : QString());
        const double barWidth = w.pctDown().width();
        QCOMPARE(barWidth, w.scaleWidth());
        // Each command button takes a seventh of the bar, rounded to a whole number: a width of
        // 100 would give 14. The five buttons follow one another from start without gaps.
        const double slot = std::nearbyint(barWidth / 7);
        // A hidden calculator button leaves no hole: the command buttons then begin right after
        // the help button instead of after both.
        const double start = calculator ? k0.width() + k1.width() : k0.width();
        if (calculator)
            QCOMPARE(k1.left(), k0.width());
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.cmdTest(TestButton(i)).left(), start + i * slot);
            QCOMPARE(w.cmdTest(TestButton(i)).width(), slot);
            QCOMPARE(w.cmdTest(TestButton(i)).top(), 0.0);
        }
        const auto &clock = w.lblTime();
        const auto &counter = w.lblNumberTZ();
        // The clock ends at the right edge of the bar and the counter ends where the clock begins,
        // so both keep to the right whatever the calculator setting is.
        QCOMPARE(clock.left() + clock.width(), barWidth);
        QCOMPARE(counter.left() + counter.width(), clock.left());
    }

    // Each click starts the calculator anew (the service ends the one
    // before); a start that fails is tried once more; without a service
    // the button does nothing.
    void calculatorStarts()
    {
        ORB_Test w(session, windowServices.given());
        w.load();
        auto &k1 = w.knopka(BarButton::Calculator);
        // The button may be hidden when no calculator is set, so it is shown here by hand to make
        // it clickable.
        k1.show();
        // Without a service this click must leave no trace; the list of starts compared at the end
        // begins with the next one.
        w.userClick(k1);  // no service installed

        forms::HeadlessCalculator calculator;
        forms::ScopedService<forms::CalculatorService> useCalculator(calculator);
        w.userClick(k1);
        w.userClick(k1);
        // The answers are queued and used up one per start: false and then true for the next
        // click, two times false for the last. The clicks before had none queued and succeeded.
        calculator.answer(false);
        calculator.answer(true);
        w.userClick(k1);
        calculator.answer(false);
        calculator.answer(false);
        w.userClick(k1);

        using Start = forms::HeadlessCalculator::Start;
        const QString path = w.calcPath();
        // Each entry holds the path, whether a calculator was running before, and whether the
        // start succeeded. The two plain clicks give the first two; the next fails once and then
        // succeeds, giving two more; the last fails twice. There is no third attempt.
        const std::vector<Start> expected{{path, false, true}, {path, true, true}, {path, true, false},
                                          {path, false, true}, {path, true, false}, {path, false, false}};
        QCOMPARE(calculator.starts(), expected);
        QVERIFY(k1.enabled());
    }

    // The run's input hold: taken at the first activation (unless the
    // settings file "kiosk" says grab=off), given to the calculator while it
    // runs, its losses up to the result screen kept in the run's state, let
    // go when the window closes.
    void inputHoldOfTheRun_data()
    {
        QTest::addColumn<QByteArray>("kiosk");  // the settings file, none when null
        QTest::addColumn<bool>("grab");
        // A null QByteArray means that no settings file is written at all, which is different from
        // an empty file. The hold is then taken.
        QTest::newRow("no settings file") << QByteArray() << true;
        QTest::newRow("grab=off") << QByteArray("grab=off\n") << false;
    }
    void inputHoldOfTheRun()
    {
        QFETCH(QByteArray, kiosk);
        QFETCH(bool, grab);
        QTemporaryDir config;
        QDir(config.path()).mkpath(QStringLiteral("orbita"));
        const QString program = config.filePath(QStringLiteral("calc"));
        QFile(program).open(QIODevice::WriteOnly);
        QFile calc(config.filePath(QStringLiteral("orbita/Calc.inf")));
        QVERIFY(calc.open(QIODevice::WriteOnly));
        calc.write(program.toUtf8() + "\r\n");
        // Closed by hand, so that the content is on disk before the window reads it; the object
        // itself lives until the end of the test.
        calc.close();
        if (!kiosk.isNull()) {
            QFile f(config.filePath(QStringLiteral("orbita/kiosk")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kiosk);
        }
        const test::ScopedSettings settings(config.filePath(QStringLiteral("orbita")));

        Bank bank(3);
        setRegime(session, 1, false);
        forms::HeadlessInputHold hold;
        forms::ScopedService<forms::InputHold> useHold(hold);
        forms::HeadlessCalculator calculator;
        forms::ScopedService<forms::CalculatorService> useCalculator(calculator);
        Checks checks;
        Script s;
        checks.at(s, QStringLiteral("first item"), [&](ORB_Test &) {
            const QString problem = first({
                expect(QStringLiteral("in the run"), hold.inRun(), true),
                expect(QStringLiteral("held"), hold.grabbed(), grab),
            });
            // The focus is lost only after the two values above have been read, so the loss cannot
            // influence them. It lasts through the wait of 2000 ms until the next check gives the
            // focus back.
            hold.loseFocus();
            return problem;
        });
        s.wait(2000);
        checks.at(s, QStringLiteral("focus back"), [&](ORB_Test &) {
            hold.regainFocus();
            return QString();
        });
        // Starting the calculator has to let go of the hold, because otherwise the calculator
        // would get no input.
        s.click(ORB_Test::refOf(BarButton::Calculator));
        checks.at(s, QStringLiteral("calculator started"), [&](ORB_Test &) {
            const QString problem = first({
                expect(QStringLiteral("released"), hold.released(), true),
                expect(QStringLiteral("held"), hold.grabbed(), false),
            });
            hold.loseFocus();  // into the calculator: no loss
            // Ends the calculator from within the script. The next check expects the hold back,
            // but only where it was taken in the first place; with grab=off it stays away.
            calculator.quit();
            return problem;
        });
        checks.at(s, QStringLiteral("calculator ended"), [&](ORB_Test &) {
            return expect(QStringLiteral("held"), hold.grabbed(), grab);
        });
        answer(s, false);
        answer(s, false);
        answer(s, false);
        checks.at(s, QStringLiteral("result screen"), [&](ORB_Test &) {
            // The testing is over at this point, so this loss must not be added. What remains is
            // the single loss at the first item, with its 2000 ms, and it is counted with grab=off
            // as well.
            hold.loseFocus();  // after the testing: not counted
            return first({
                expect(QStringLiteral("in the run"), hold.inRun(), true),
                expect(QStringLiteral("losses"), session.run.FocusLosses, 1),
                expect(QStringLiteral("lost for"), qint64(session.run.FocusLostMs), qint64(2000)),
            });
        });
        s.click(resultButton(ResultButton::Exit));
        QVERIFY(runTest(windowServices, session, s));
        QVERIFY2(checks.failures.isEmpty(), qPrintable(checks.failures.join(QLatin1Char('\n'))));
        // Closing the window ends the run for the input hold too. The losses stay readable in the
        // run's state afterwards.
        QVERIFY(!hold.inRun());
        QVERIFY(!hold.grabbed());
        QCOMPARE(session.run.FocusLosses, 1);
    }
};

// Supplies a main function with a QCoreApplication only, so the tests run without a display. The
// moc output is included below because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestOrbTest)
#include "tst_orb_test.moc"
