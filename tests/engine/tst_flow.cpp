// The flow of a run from item to item: the order in which items come (skipped
// ones after the rest), the end of the run per selection mode, the step down
// of selection mode 4, items that cannot be loaded, the counter and clock.
// Answers go through JudgeAnswer and SkipItem as the testing window gives
// them; the window itself is a fake that records what the flow asks of it.

#include "common/random.h"
#include "engine/testing_session.h"
#include "engine/judge.h"
#include "engine/orb_testing.h"
#include "engine/testing_flow.h"
#include "engine_fixtures.h"
#include "../log_capture.h"
#include "forms/driver.h"
#include "forms/modal.h"
#include "items/current_item.h"
#include "items/orb_errs.h"

#include <QtTest>

using namespace orbita;

using IntList = QList<int>;

namespace {

// Records the calls of the flow: "clock", "counter 7", "item 3" (the id of
// the current item when it is prepared), "results".
class FakeWindow : public engine::TestingWindowPort {
public:
    explicit FakeWindow(const engine::TestingSession &session) : session(session) {}
    const engine::TestingSession &session;
    QStringList calls;
    bool ended = false;
    void showClock() override { calls << QStringLiteral("clock"); }
    void setCounter(std::int32_t value) override { calls << QStringLiteral("counter %1").arg(value); }
    void prepareItem() override { calls << QStringLiteral("item %1").arg(session.item.IdTZ); }
    void showResults(bool interrupted) override
    {
        calls << (interrupted ? QStringLiteral("results interrupted") : QStringLiteral("results"));
        ended = true;
    }
    // The ids of the items prepared, in order.
    QString presented() const
    {
        QStringList ids;
        for (const QString &c : calls)
            if (c.startsWith(QLatin1String("item ")))
                ids << c.mid(5);
        return ids.join(QLatin1Char(' '));
    }
};

// Answers the current item, a choice item with one right option: 'V' marks
// the right option, 'N' the wrong one, 'S' skips.
void answer(engine::TestingSession &session, QChar action)
{
    if (action == u'S') {
        engine::SkipItem(session.run);
        return;
    }
    engine::GivenAnswer given;
    for (bool right : session.item.OptionRight)
        given.checks << ((right == (action == u'V')) ? 1 : 0);
    const engine::ResultMarker marker = engine::JudgeAnswer(session.item, session.run, given);
    QCOMPARE(engine::markerText(marker), QString(action));
}

// Presents the first item, then for each action answers and asks for the next.
void play(engine::TestingSession &session, FakeWindow &window, const QString &actions)
{
    engine::NextItem(session, window);
    for (QChar a : actions) {
        if (window.ended)
            return;
        answer(session, a);
        engine::NextItem(session, window);
    }
}

// Closes every window shown at once and notes its name.
class NotingShower final : public forms::ModalShower {
public:
    QStringList shown;

protected:
    void run(forms::Form &form) override
    {
        shown << form.name();
        form.unload();
    }
};

// Evenly spread draws: a draw of k positions out of n <= Draws takes them in
// order 0, 1, 2, ... (each position is hit before the next), so items come
// in the order of the bank.
constexpr int Draws = 64;
QList<double> spreadDraws()
{
    QList<double> d;
    for (int i = 0; i < Draws; ++i)
        d << (i + 0.5) / Draws;
    return d;
}

}  // namespace

class TestFlow : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir dir_;
    int banks_ = 0;
    common::FixedRandom random_{spreadDraws()};
    std::unique_ptr<common::ScopedRandom> useRandom_;

    // A bank of choice items with one right and one wrong option: items
    // 1..top at measure 0.9 (level 3 of scale A), 101..100+middle at 0.7
    // (level 2), 201..200+bottom at 0.6 (level 1); mera1 is the id. The ids
    // in `broken` have no content row, so that their load fails. No TreeTest
    // rows: draws take the whole bank.
    std::unique_ptr<test::ScopedBank> bank(int top, int middle = 0, const IntList &broken = {}, int bottom = 0)
    {
        const QString path = dir_.filePath(QStringLiteral("flow%1.sqlite").arg(++banks_));
        {
            test::FixtureBank b(path, false);
            const auto add = [&](int id, double measure) {
                b.insert(QStringLiteral("TestZad"), test::itemRow(id, 1, 1, 1, id, measure, measure));
                if (broken.contains(id))
                    return;
                b.addContent(id, QStringLiteral("Вопрос %1").arg(id));
                b.addOption(id, QStringLiteral("верно"), true);
                b.addOption(id, QStringLiteral("неверно"), false);
            };
            for (int id = 1; id <= top; ++id)
                add(id, 0.9);
            for (int id = 101; id <= 100 + middle; ++id)
                add(id, 0.7);
            for (int id = 201; id <= 200 + bottom; ++id)
                add(id, 0.6);
        }
        startup::station().IdTest = 1;
        return std::make_unique<test::ScopedBank>(path, false);
    }

    // The regime of a run: the selection mode and a grade scale (scale A
    // when empty), draw order kept, no time limit, aids on.
    void regime(int mode, QString scale = {})
    {
        auto &run = session.run;
        run.SelectionMode = engine::SelectionModeKind(mode);
        run.KeepDrawOrder = true;
        run.TimeMode = engine::TimeModeKind::NoLimit;
        if (scale.isEmpty())
            scale = engine::GradeScaleA;
        engine::ParseGradeScale(session.run, scale);
        engine::BuildLevelTable(session.run);
    }

    // The run list by hand, all rows drawn at the current level.
    void runList(const IntList &ids)
    {
        auto &run = session.run;
        run.RunList.clear();
        for (int id : ids) {
            engine::RunItem item;
            item.Id = id;
            item.Level = run.CurrentLevel;
            run.RunList.push_back(item);
        }
        run.CurrentIndex = -1;
    }

    int rowOf(int id)
    {
        const auto &list = session.run.RunList;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].Id == id)
                return int(i);
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        session = engine::TestingSession{};
        random_.seed(0);
        useRandom_ = std::make_unique<common::ScopedRandom>(random_);
    }
    void cleanup() { useRandom_.reset(); }

    // Whole runs drawn by RunTest: which items come, in which order, and
    // whether the run ends.
    void flow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("presented");
        QTest::addColumn<bool>("ended");

        QTest::newRow("1: in order") << 1 << 3 << "VNV" << "1 2 3" << true;
        QTest::newRow("1: item 2 skipped comes after the rest") << 1 << 5 << "VSVVVV" << "1 2 3 4 5 2" << true;
        QTest::newRow("1: skipped twice") << 1 << 3 << "SSVVSV" << "1 2 3 1 2 2" << true;
        QTest::newRow("1: last item skipped comes back") << 1 << 3 << "VVSV" << "1 2 3 3" << true;
        QTest::newRow("3: all answered") << 3 << 4 << "NNNN" << "1 2 3 4" << true;
        QTest::newRow("5: 10 rows end at 5 right") << 5 << 10 << "VVVVV" << "1 2 3 4 5" << true;
        QTest::newRow("5: 11 rows end at 5 right") << 5 << 11 << "VVVVV" << "1 2 3 4 5" << true;
        QTest::newRow("5: 4 right go on") << 5 << 10 << "VVVV" << "1 2 3 4 5" << false;
        QTest::newRow("5: wrong answers do not count") << 5 << 10 << "NVNVVVV" << "1 2 3 4 5 6 7" << true;
        QTest::newRow("5: skipped right count only when answered") << 5 << 10 << "SVVVVV" << "1 2 3 4 5 6" << true;
        QTest::newRow("4: 10 at level 3 end at 8 right") << 4 << 10 << "VVVVVVVV" << "1 2 3 4 5 6 7 8" << true;
        QTest::newRow("4: 7 right go on") << 4 << 10 << "VVVVVVV" << "1 2 3 4 5 6 7 8" << false;
        QTest::newRow("4: one wrong within the reserve") << 4 << 10 << "VNVVVVVVV" << "1 2 3 4 5 6 7 8 9" << true;
    }
    void flow()
    {
        QFETCH(int, mode);
        QFETCH(int, items);
        QFETCH(QString, actions);
        auto b = bank(items);
        regime(mode);
        session.run.CurrentLevel = 3;  // mode 5: the declared level; mode 4 starts at the top (3)
        QVERIFY(engine::RunTest(session.run));
        QCOMPARE(int(session.run.RunList.size()), items);
        FakeWindow window(session);
        play(session, window, actions);
        QTEST(window.presented(), "presented");
        QTEST(window.ended, "ended");
        QCOMPARE(window.calls.count(QStringLiteral("results")), window.ended ? 1 : 0);
        QCOMPARE(int(session.run.CurrentLevel), 3);
    }

    // Skipping every item again and again never ends the run; the items come
    // round in list order and count their presentations.
    void skippingNeverEnds()
    {
        auto b = bank(5);
        regime(1);
        QVERIFY(engine::RunTest(session.run));
        FakeWindow window(session);
        play(session, window, QString(60, u'S'));
        QVERIFY(!window.ended);
        QStringList expected;
        for (int round = 0; round < 13; ++round)
            expected << QStringLiteral("1 2 3 4 5");
        QCOMPARE(window.presented(), expected.join(QLatin1Char(' ')).left(window.presented().size()));
        QCOMPARE(window.presented().count(QLatin1Char(' ')), 60);
        for (const auto &row : session.run.RunList) {
            QVERIFY(!row.Done);
            QCOMPARE(engine::markerText(row.Result), QStringLiteral("S"));
        }
        QCOMPARE(int(session.run.RunList[0].Shown), 13);
        QCOMPARE(int(session.run.RunList[4].Shown), 12);
        QCOMPARE(int(session.run.AnsweredCount), 0);
    }

    // Selection mode 4 steps down a level when the error reserve is used up:
    // the old rows are done, the lower level's items follow them, and one
    // more of them than the right answers at the old level is put out of
    // play unseen (the draws take the new rows in order). A lower level of
    // at most 2 items gives message 31, and the checks go on at once: the run
    // steps further down or ends, and the judged item is not offered again.
    void stepDown_data()
    {
        QTest::addColumn<QString>("scale");  // "" scale A
        QTest::addColumn<int>("middle");     // items at level 2 (10 at level 3)
        QTest::addColumn<int>("bottom");     // items at level 1
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("messages");   // times message 31 was shown
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("unseen");     // new rows done without being shown
        QTest::addColumn<int>("next");       // the item presented last, 0 none

        QTest::newRow("second wrong answer steps down")
            << "" << 10 << 0 << "NN" << 0 << false << 2 << 10 << 2 << 1 << 102;
        QTest::newRow("4 right: 5 new items unseen")
            << "" << 10 << 0 << "VVVVNN" << 0 << false << 2 << 10 << 2 << 5 << 106;
        QTest::newRow("2 items at level 2: message 31, on at level 1")
            << "" << 2 << 10 << "NN" << 1 << false << 1 << 10 << 2 << 3 << 202;
        QTest::newRow("2 items at level 2, none below: message 31 twice, the run ends")
            << "" << 2 << 0 << "NN" << 2 << true << 0 << 0 << 0 << 2 << 0;
        QTest::newRow("no items at level 2: message 31, the run ends")
            << "" << 0 << 0 << "VNN" << 1 << true << 2 << 0 << 0 << 0 << 0;
        QTest::newRow("lower level cannot be passed")
            << "" << 3 << 0 << "VVNN" << 0 << true << 2 << 3 << 1 << 0 << 0;
        QTest::newRow("reserve used up at level 1 ends at level 0")
            << "2#a#0.5#3#b#1#" << 0 << 0 << "VNN" << 0 << true << 0 << 10 << 0 << 0 << 0;
    }
    void stepDown()
    {
        QFETCH(QString, scale);
        QFETCH(int, middle);
        QFETCH(int, bottom);
        QFETCH(QString, actions);
        QFETCH(int, messages);
        auto b = bank(10, middle, {}, bottom);
        regime(4, scale);
        QVERIFY(engine::RunTest(session.run));
        const int top = session.run.CurrentLevel;
        QCOMPARE(int(session.run.RunList.size()), 10);

        QStringList shownMessages;
        forms::Script script;
        for (int i = 0; i < messages; ++i)
            script
                .call([&](forms::Form &f) { shownMessages << static_cast<items::ORB_ErrS &>(f).prichina().caption(); },
                      QStringLiteral("read"))
                .click(QStringLiteral("ok"));
        forms::ScriptDriver driver(script);
        forms::HeadlessModalShower shower(driver);
        forms::ScopedModalShower useShower(shower);

        FakeWindow window(session);
        play(session, window, actions.chopped(1));
        const QString before = window.presented();
        QCOMPARE(before.count(QLatin1Char(' ')), int(actions.size()) - 1);
        QCOMPARE(int(session.run.CurrentLevel), top);
        // The last answer uses up the reserve; the next item steps down.
        answer(session, actions.back());
        const int judgedRow = session.run.CurrentIndex;
        window.calls.clear();
        engine::NextItem(session, window);

        QVERIFY(driver.finished());
        QCOMPARE(shownMessages, QStringList(messages, QStringLiteral("Недостаточное количество тестовых заданий")));
        QTEST(window.ended, "ended");
        QTEST(int(session.run.CurrentLevel), "level");
        QTEST(int(session.run.SelectedCount), "selected");
        QTEST(int(session.run.ErrorReserve), "reserve");
        int unseen = 0;
        for (const auto &row : session.run.RunList)
            if (row.Id > 100 && row.Done && row.Shown == 0)
                ++unseen;
        QTEST(unseen, "unseen");
        const QString shown = window.presented();
        QTEST(shown.isEmpty() ? 0 : shown.toInt(), "next");
        // Either the run ended or a new item is on: the judged one is not
        // left to be skipped or answered again.
        QVERIFY(window.ended != !shown.isEmpty());
        QCOMPARE(engine::markerText(session.run.RunList[size_t(judgedRow)].Result), QString(actions.back()));
        if (middle > 0 && top == 3) {
            // The old rows are all done and stay before the new ones.
            QVERIFY(int(session.run.RunList.size()) >= 10 + middle);
            for (int i = 0; i < 10; ++i)
                QVERIFY(session.run.RunList[size_t(i)].Done);
            for (int i = 10; i < 10 + middle; ++i)
                QCOMPARE(int(session.run.RunList[size_t(i)].Level), 2);
        }
    }

    // After the step down the run goes on at the lower level and ends there.
    void runOnAfterStepDown()
    {
        auto b = bank(10, 10);
        regime(4);
        QVERIFY(engine::RunTest(session.run));
        FakeWindow window(session);
        // 4 right and 2 wrong at level 3; at level 2 items 106.. come and
        // 4 + 1 of the 10 are out of play: 5 right of 5 shown do not reach
        // 8, the rows run out with the reserve intact.
        play(session, window, QStringLiteral("VVVVNNVVVVV"));
        QCOMPARE(window.presented(), QStringLiteral("1 2 3 4 5 6 106 107 108 109 110"));
        QVERIFY(window.ended);
        QCOMPARE(int(session.run.CurrentLevel), 2);
    }

    // Rows whose item cannot be loaded are done and passed over silently.
    void brokenItems_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<IntList>("ids");  // the run list; the bank has items 1..4, item 3 broken
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<IntList>("dropped");  // ids left done and never shown

        const QStringList item1{"clock", "counter 2", "item 1"};
        QTest::newRow("missing TestZad row") << 1 << IntList{9, 1} << item1 << IntList{9};
        QTest::newRow("failing load") << 1 << IntList{3, 1} << item1 << IntList{3};
        QTest::newRow("several in a row") << 1 << IntList{3, 9, 8, 1} << QStringList{"clock", "counter 4", "item 1"}
                                          << IntList{3, 9, 8};
        QTest::newRow("all broken: the run ends") << 1 << IntList{3, 9} << QStringList{"results"} << IntList{3, 9};
        QTest::newRow("mode 5: all broken ends") << 5 << IntList{3, 9, 8} << QStringList{"results"}
                                                 << IntList{3, 9, 8};
        QTest::newRow("mode 4: all broken ends") << 4 << IntList{3, 9, 8} << QStringList{"results"}
                                                 << IntList{3, 9, 8};
    }
    void brokenItems()
    {
        QFETCH(int, mode);
        QFETCH(IntList, ids);
        QFETCH(IntList, dropped);
        auto b = bank(4, 0, {3});
        regime(mode);
        auto &run = session.run;
        run.CurrentLevel = 3;
        runList(ids);
        run.SelectedCount = int(ids.size());
        run.ErrorReserve = 1;
        FakeWindow window(session);
        engine::NextItem(session, window);
        QTEST(window.calls, "calls");
        for (int id : dropped) {
            const auto &row = run.RunList[size_t(rowOf(id))];
            QVERIFY2(row.Done, qPrintable(QString::number(id)));
            QCOMPARE(int(row.Shown), 0);
            QCOMPARE(engine::markerText(row.Result), QString());
        }
    }

    // An item that cannot be loaded is passed over without a word to the
    // examinee, and one line in orbita.items names the bank (as stored and
    // as opened), the item and the reason. Item 3 is broken as the row says;
    // item 1 beside it is whole.
    void brokenItemLogged_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no content row") << "content" << "error 3021: The item has no row in OpenClose";
        QTest::newRow("no options") << "options" << "error 3021: The item has no rows in CloseOtvet";
        QTest::newRow("more options than a surface places")
            << "many" << "error 13: The item has 21 rows in CloseOtvet, more than the 20 an item surface can show";
        QTest::newRow("Null right flag") << "null" << "error 94: Invalid use of Null: CloseOtvet column 3 is empty";
        QTest::newRow("no TestZad row") << "row" << "error 3021: The bank has no TestZad row of the item";
    }
    void brokenItemLogged()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(QStringLiteral("broken-%1.sqlite").arg(breakage));
        {
            test::FixtureBank b(path, false);
            b.insert(QStringLiteral("TestZad"), test::itemRow(1, 1, 1, 1, 1, 0.9, 0.9));
            b.addContent(1, QStringLiteral("Вопрос 1"));
            b.addOption(1, QStringLiteral("верно"), true);
            b.addOption(1, QStringLiteral("неверно"), false);
            if (breakage != u"row")
                b.insert(QStringLiteral("TestZad"), test::itemRow(3, 1, 1, 1, 3, 0.9, 0.9));
            if (breakage != u"content")
                b.addContent(3, QStringLiteral("Вопрос 3"));
            const int options = breakage == u"options" ? 0 : breakage == u"many" ? 21 : 2;
            for (int i = 0; i < options; ++i)
                b.addOption(3, QStringLiteral("вариант %1").arg(i), breakage == u"null" && i == 1 ? QVariant() : QVariant(i == 0));
        }
        test::ScopedBank open(path, false);
        startup::station().NtzSource = QStringLiteral("C:\\Tests\\Broken.mdb");
        const auto forgetSource = qScopeGuard([] { startup::station().NtzSource.clear(); });
        regime(1);
        runList({3, 1});
        session.run.SelectedCount = 2;
        FakeWindow window(session);
        NotingShower shower;
        forms::ScopedModalShower useShower(shower);
        test::LogCapture log;
        engine::NextItem(session, window);

        QCOMPARE(window.presented(), QStringLiteral("1"));
        QVERIFY(session.run.RunList[0].Done);
        QCOMPARE(shower.shown, QStringList());
        QCOMPARE(log.lines.filter(QStringLiteral("orbita.items: ")),
                 QStringList{QStringLiteral("orbita.items: an item of the run cannot be loaded and is passed over: "
                                            "item 3 of the bank \"C:\\Tests\\Broken.mdb\" (local \"%1\"): %2")
                                 .arg(path, reason)});
    }

    // A long run of rows that cannot be loaded is walked, not recursed.
    void manyBrokenItems()
    {
        auto b = bank(1);
        regime(1);
        IntList ids;
        for (int i = 0; i < 30000; ++i)
            ids << 1000 + i;
        ids << 1;
        runList(ids);
        session.run.SelectedCount = int(ids.size());
        FakeWindow window(session);
        const test::LogCapture passedOver;  // a line for each row
        engine::NextItem(session, window);
        QCOMPARE(window.presented(), QStringLiteral("1"));
        QCOMPARE(int(session.run.CurrentIndex), int(ids.size()) - 1);
    }

    // Mode 4: a dropped row can leave every row done with reserve to spare;
    // the run then ends.
    void mode4AllDoneWithReserve()
    {
        auto b = bank(4, 0, {3});
        regime(4);
        auto &run = session.run;
        run.CurrentLevel = 3;
        runList({1, 3});
        run.SelectedCount = 10;
        run.ErrorReserve = 2;
        FakeWindow window(session);
        play(session, window, QStringLiteral("V"));
        QCOMPARE(window.calls, (QStringList{"clock", "counter 0", "item 1", "results"}));
    }

    // The counter shows the items left in modes 1 to 3 without an overall
    // limit and the answers given otherwise; the clock and the counter
    // only when shown; the item's own time only with a limit per item.
    void counterAndClock_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<bool>("showCounter");
        QTest::addColumn<bool>("showClock");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<float>("itemTime");

        // 10 drawn, 3 answered.
        QTest::newRow("1: items left") << 1 << 1 << true << true << QStringList{"clock", "counter 7", "item 1"}
                                       << 0.0f;
        QTest::newRow("2, per item: items left") << 2 << 3 << true << true
                                                 << QStringList{"clock", "counter 7", "item 1"} << 1.5f;
        QTest::newRow("3, overall limit: answers") << 3 << 2 << true << true
                                                   << QStringList{"clock", "counter 3", "item 1"} << 0.0f;
        QTest::newRow("3, examinee decides: items left") << 3 << 4 << true << true
                                                         << QStringList{"clock", "counter 7", "item 1"} << 0.0f;
        QTest::newRow("4: answers") << 4 << 1 << true << true << QStringList{"clock", "counter 3", "item 1"} << 0.0f;
        QTest::newRow("5, per item: answers") << 5 << 3 << true << true
                                              << QStringList{"clock", "counter 3", "item 1"} << 1.5f;
        QTest::newRow("no counter") << 1 << 1 << false << true << QStringList{"clock", "item 1"} << 0.0f;
        QTest::newRow("no clock") << 1 << 1 << true << false << QStringList{"counter 7", "item 1"} << 0.0f;
        QTest::newRow("neither") << 1 << 1 << false << false << QStringList{"item 1"} << 0.0f;
    }
    void counterAndClock()
    {
        QFETCH(int, mode);
        QFETCH(int, timeMode);
        QFETCH(bool, showCounter);
        QFETCH(bool, showClock);
        auto b = bank(3);
        regime(mode);
        auto &run = session.run;
        run.CurrentLevel = 3;
        run.TimeMode = engine::TimeModeKind(timeMode);
        run.ShowCounter = showCounter;
        run.ShowClock = showClock;
        runList({1, 2, 3});
        run.SelectedCount = 10;
        run.AnsweredCount = 3;
        run.ErrorReserve = 1;
        run.ItemTimeLimit = 9;
        FakeWindow window(session);
        engine::NextItem(session, window);
        QTEST(window.calls, "calls");
        QCOMPARE(int(run.CurrentIndex), 0);
        QCOMPARE(int(run.RunList[0].Shown), 1);
        QTEST(run.ItemTimeLimit, "itemTime");
    }
};

QTEST_GUILESS_MAIN(TestFlow)
#include "tst_flow.moc"
