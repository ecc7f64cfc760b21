// Drawing the items of a run: the selection statements, the draws per
// selection mode with fixed random numbers, the reorderings of RunList and
// the check for too few items.

#include "common/clock.h"
#include "common/random.h"
#include "engine/orb_testing.h"
#include "engine/testing_session.h"
#include "engine_fixtures.h"
#include "forms/driver.h"
#include "items/orb_errs.h"

#include <QtTest>

using namespace orbita;
using forms::Script;

using IntList = QList<int>;
using DoubleList = QList<double>;
using TreeRows = QList<QVariantList>;  // topic id1, id2, id3, count

namespace {

// The bank of most cases. Topic (1,1,1): items 1..4; topic (1,1,2): items
// 5..8; topic (2,0,0) has no items.
//   id  mera1  mera2  mera3
//   1   40     0.9    0.1
//   2   30     0.8    0.2
//   3   20     0.65   0.3
//   4   10     0.3    0.9
//   5   5      0.5    0.85
//   6   15     0.7    0.6
//   7   25     1.0    0.4
//   8   35     0.55   1.0
struct Item {
    // The id1, id2, id3 triple is the topic that a TreeTest row names. mera1 gives the order of
    // mode 1, while mera2, or mera3 when UseMera3 is set, is the measure that modes 2, 4 and 5
    // order or filter by.
    int id, id1, id2, id3;
    double mera1, mera2, mera3;
};
// Ids run from 1 without gaps, so draws() can find an item at index Id - 1. Some measures sit
// exactly on band bounds: 0.8, 0.65 and 0.5 show that both ends of a band count. Changing a value
// moves expected ids in many rows below.
const QList<Item> standardItems{{1, 1, 1, 1, 40, 0.9, 0.1}, {2, 1, 1, 1, 30, 0.8, 0.2},
                                {3, 1, 1, 1, 20, 0.65, 0.3}, {4, 1, 1, 1, 10, 0.3, 0.9},
                                {5, 1, 1, 2, 5, 0.5, 0.85},  {6, 1, 1, 2, 15, 0.7, 0.6},
                                {7, 1, 1, 2, 25, 1.0, 0.4},  {8, 1, 1, 2, 35, 0.55, 1.0}};

// Reduces RunList to its ids in list order, so one comparison checks both which items were drawn
// and where they stand.
IntList runIds(const engine::TestingRun &run)
{
    IntList ids;
    for (const auto &row : run.RunList)
        ids << row.Id;
    return ids;
}

// Builds a row for the reordering cases without a bank. The measures are QVariants so that a case
// can pass Null or text. Result stays unset, which gives the sort on the marker nothing but equal
// keys.
engine::RunItem runItem(int id, const QVariant &mera1, const QVariant &measure)
{
    engine::RunItem item;
    item.Id = id;
    item.Mera1 = mera1;
    item.Measure = measure;
    item.Level = std::int16_t(id);  // tells rows apart when moved
    return item;
}

}  // namespace

// Cases share one session that init() replaces before each row of data. A typical case builds a
// bank, calls regime(), installs fixed random numbers and then draws. The bank and the random
// source must stay in scope until the draw is over.
class TestSelection : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir dir_;
    // Numbers the bank files, so that no case reopens a file that an earlier case has filled.
    int banks_ = 0;

    // A fresh bank with the items and the TreeTest rows of test 1, opened as
    // the station's bank.
    std::unique_ptr<test::ScopedBank> bankWith(const QList<Item> &items, const TreeRows &tree)
    {
        // The file is written in the inner block and the fixture's connection is closed at its
        // end, before the station's bank is opened on the same path.
        const QString path = dir_.filePath(QStringLiteral("bank%1.sqlite").arg(++banks_));
        {
            test::FixtureBank bank(path, false);
            for (const Item &i : items)
                bank.insert(QStringLiteral("TestZad"),
                            test::itemRow(i.id, i.id1, i.id2, i.id3, i.mera1, i.mera2, i.mera3));
            // Nodes are numbered from 1 in the order of the list, and the cases with KeepDrawOrder
            // expect the draws in that same order. An empty tree leaves test 1 without nodes,
            // which makes SelectItems draw from the whole bank.
            int node = 0;
            for (const QVariantList &t : tree) {
                ++node;
                bank.insert(QStringLiteral("TreeTest"), test::treeRow(node, 1, t[0].toInt(), t[1].toInt(),
                                                                     t[2].toInt(), t[3]));
            }
            // Another test's node, never to be drawn from.
            bank.insert(QStringLiteral("TreeTest"), test::treeRow(99, 2, 1, 1, 1, 4));
        }
        // Test 1 owns the nodes of the tree argument. Node 99 belongs to test 2 and asks for 4
        // items of topic (1,1,1), so a draw that ignored the test's id would add items, and would
        // no longer take an empty tree for the whole bank.
        startup::station().IdTest = 1;
        return std::make_unique<test::ScopedBank>(path, false);
    }

    // Sets what a draw reads from the run. Mode numbers are cast straight to the enumeration, so
    // cases can also pass 0 and 6, which draw nothing.
    void regime(int mode, bool keepOrder, bool useMera3 = false)
    {
        auto &run = session.run;
        run.SelectionMode = engine::SelectionModeKind(mode);
        run.KeepDrawOrder = keepOrder;
        run.UseMera3 = useMera3;
        // Parsing the scale and then building the level table leaves the run with the bands the
        // cases count on: 0 to 0.5, 0.5 to 0.65, 0.65 to 0.8 and 0.8 to 1 for levels 0 to 3.
        // Another scale would change the expected ids of modes 4 and 5.
        QString scale = engine::GradeScaleA;
        engine::ParseGradeScale(session.run, scale);
        engine::BuildLevelTable(session.run);
    }

private Q_SLOTS:
    // A fresh session drops rows and settings of the previous case. The Russian locale writes a
    // decimal comma, so a band bound formatted by the default locale would show up as "0,5" and
    // fail.
    void init()
    {
        session = engine::TestingSession{};
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    // The default locale belongs to the whole process, so it is put back after each case.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The statement is compared letter by letter, including the two blanks left where a whole bank
    // draw has no WHERE for the topic. Values never stand in the text: they are expected as
    // parameters, in the order of the question marks.
    void statements_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("useMera3");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("topic");  // a TreeTest node (1, 2, 3), or the whole bank
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");

        const QString t = QStringLiteral(" WHERE id1=? AND id2=? AND id3=?");
        const QVariantList ids{1, 2, 3};
        QTest::newRow("1 whole") << 1 << false << 0 << false << "SELECT * FROM TestZad  ORDER BY mera1"
                                 << QVariantList{};
        QTest::newRow("1 topic") << 1 << true << 0 << true << "SELECT * FROM TestZad " + t + " ORDER BY mera1"
                                 << ids;
        QTest::newRow("2 mera2") << 2 << false << 0 << false << "SELECT * FROM TestZad  ORDER BY mera2"
                                 << QVariantList{};
        QTest::newRow("2 mera3 topic") << 2 << true << 0 << true << "SELECT * FROM TestZad " + t + " ORDER BY mera3"
                                       << ids;
        // With neither an order nor a condition, the expected text is the bare table name instead
        // of a SELECT.
        QTest::newRow("3 whole: table") << 3 << false << 0 << false << "TestZad" << QVariantList{};
        QTest::newRow("3 topic") << 3 << false << 0 << true << "SELECT * FROM TestZad " + t << ids;
        QTest::newRow("4 top level") << 4 << false << 3 << false
                                     << "SELECT * FROM TestZad  WHERE mera2 BETWEEN ? and ?"
                                     << QVariantList{0.8, 1.0};
        // The topic's three ids come before the two bounds, as in the text. Inside a topic the
        // band is joined with AND; over the whole bank it opens the WHERE itself.
        QTest::newRow("4 level 0 topic") << 4 << false << 0 << true
                                         << "SELECT * FROM TestZad " + t + " AND mera2 BETWEEN ? and ?"
                                         << (ids + QVariantList{0.0, 0.5});
        QTest::newRow("5 level 1 mera3") << 5 << true << 1 << false
                                         << "SELECT * FROM TestZad  WHERE mera3 BETWEEN ? and ?"
                                         << QVariantList{0.5, 0.65};
        QTest::newRow("5 level 2 topic") << 5 << false << 2 << true
                                         << "SELECT * FROM TestZad " + t + " AND mera2 BETWEEN ? and ?"
                                         << (ids + QVariantList{0.65, 0.8});
        QTest::newRow("6 whole: table") << 6 << false << 0 << false << "TestZad" << QVariantList{};
        // Mode 6 gets the table name even when a topic is given, so the topic leaves neither text
        // nor parameters.
        QTest::newRow("6 topic: table") << 6 << false << 0 << true << "TestZad" << QVariantList{};
    }
    // The filter supplies the condition and its parameters, the order comes from the mode and the
    // measure, and SelectionStatement joins the two texts.
    void statements()
    {
        QFETCH(int, mode);
        QFETCH(bool, useMera3);
        QFETCH(int, level);
        QFETCH(bool, topic);
        regime(mode, true, useMera3);
        const engine::SelectionFilter f =
            topic ? engine::TopicFilter(session.run, engine::SelectionModeKind(mode), useMera3, std::int16_t(level), 1, 2, 3)
                  : engine::WholeBankFilter(session.run, engine::SelectionModeKind(mode), useMera3, std::int16_t(level));
        QTEST(engine::SelectionStatement(engine::SelectionOrder(engine::SelectionModeKind(mode), useMera3), f.text), "statement");
        QTEST(f.params, "params");
    }

    // The bands' bounds as they enter a statement: "." whatever the
    // locale's decimal point.
    void bandTexts_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("lo");
        QTest::addColumn<QString>("hi");
        QTest::newRow("0") << 0 << "0" << "0.5";
        QTest::newRow("1") << 1 << "0.5" << "0.65";
        QTest::newRow("2") << 2 << "0.65" << "0.8";
        QTest::newRow("3") << 3 << "0.8" << "1";
    }
    void bandTexts()
    {
        QFETCH(int, level);
        regime(5, true);
        // Guards the case itself: without a decimal comma in the default locale, the dots expected
        // below would prove nothing.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QString lo, hi;
        QVERIFY(engine::LevelBand(session.run, std::int16_t(level), lo, hi));
        QTEST(lo, "lo");
        QTEST(hi, "hi");
    }
    // The table ends at level 3. A level above or below it must be reported by the return value,
    // which is how a draw at level 4 comes to give no rows.
    void noBand()
    {
        regime(5, true);
        QString lo, hi;
        QVERIFY(!engine::LevelBand(session.run, 4, lo, hi));
        QVERIFY(!engine::LevelBand(session.run, -1, lo, hi));
    }

    // Draws of SelectItems (level, start row 0) with fixed random numbers;
    // the generator restarts its list at each seeding (each topic's draw
    // and the shuffle).
    void draws_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("keepOrder");
        QTest::addColumn<bool>("useMera3");
        QTest::addColumn<int>("level");
        QTest::addColumn<TreeRows>("tree");
        QTest::addColumn<DoubleList>("draws");
        QTest::addColumn<IntList>("ids");
        QTest::addColumn<int>("result");

        // Node a asks for 2 items of topic (1,1,1), node b for 3 items of topic (1,1,2).
        const QVariantList a{1, 1, 1, 2}, b{1, 1, 2, 3};
        QTest::newRow("1 kept: nodes in order, each by mera1")
            << 1 << true << false << 0 << TreeRows{a, b} << DoubleList{} << IntList{4, 3, 5, 6, 7} << 5;
        // The five random numbers times 5 give 0, 1, 2, 3, 4, so the shuffle leaves the rows in
        // place and the result shows the sort alone: mera1 runs 5, 10, 15, 20, 25 across both
        // topics.
        QTest::newRow("1 sorted across nodes") << 1 << false << false << 0 << TreeRows{a, b}
                                               << DoubleList{0.0, 0.2, 0.4, 0.6, 0.8} << IntList{5, 4, 6, 3, 7} << 5;
        QTest::newRow("1 whole bank") << 1 << true << false << 0 << TreeRows{} << DoubleList{}
                                      << IntList{5, 4, 6, 3, 7, 2, 8, 1} << 8;
        QTest::newRow("2 by mera2") << 2 << true << false << 0 << TreeRows{{1, 1, 1, 3}} << DoubleList{}
                                    << IntList{4, 3, 2} << 3;
        QTest::newRow("2 by mera3") << 2 << true << true << 0 << TreeRows{{1, 1, 2, 2}} << DoubleList{}
                                    << IntList{7, 6} << 2;
        // A random number times the row count, cut to a whole number, picks the row, and a row
        // already taken is passed over. In node a 0.5 gives row 2, item 3; the second 0.5 repeats
        // it; 0.0 gives item 1. Node b starts the list again: item 7, a repeat, item 5, then 0.9
        // gives row 3, item 8.
        QTest::newRow("3 kept: draw order per node") << 3 << true << false << 0 << TreeRows{a, b}
                                                     << DoubleList{0.5, 0.5, 0.0, 0.9} << IntList{3, 1, 7, 5, 8} << 5;
        // The draw gives 3, 1, 7, 5, 8 as above. In the shuffle the numbers are target places:
        // times 5 they give 2, a repeat, 0, 4, 1, 3. Item 3 goes to place 2, item 1 to 0, item 7
        // to 4, item 5 to 1 and item 8 to 3.
        QTest::newRow("3 shuffled") << 3 << false << false << 0 << TreeRows{a, b}
                                    << DoubleList{0.5, 0.5, 0.0, 0.9, 0.2, 0.7} << IntList{1, 5, 3, 8, 7} << 5;
        // A node that asks for more than its topic holds gets what there is, and the result counts
        // the rows drawn, not those asked for.
        QTest::newRow("10 asked of 4") << 1 << true << false << 0 << TreeRows{{1, 1, 1, 10}} << DoubleList{}
                                       << IntList{4, 3, 2, 1} << 4;
        QTest::newRow("counts 0 and less draw none")
            << 1 << true << false << 0 << TreeRows{{1, 1, 1, 0}, {1, 1, 1, -2}, {1, 1, 2, 2}} << DoubleList{}
            << IntList{5, 6} << 2;
        QTest::newRow("topic without items") << 3 << true << false << 0 << TreeRows{{2, 0, 0, 3}} << DoubleList{}
                                             << IntList{} << 0;
        // The empty topic must leave the rows of the node before it in place and add none to the
        // result.
        QTest::newRow("empty topic after a full one") << 1 << true << false << 0 << TreeRows{a, {2, 0, 0, 3}}
                                                      << DoubleList{} << IntList{4, 3} << 2;
        QTest::newRow("4 top band 0.8..1 inclusive") << 4 << true << false << 3 << TreeRows{}
                                                     << DoubleList{0.0, 0.4, 0.9} << IntList{1, 2, 7} << 3;
        // Same draw as above, but without KeepDrawOrder mode 4 puts the highest measure first:
        // 1.0, 0.9, 0.8.
        QTest::newRow("4 ordered by measure") << 4 << false << false << 3 << TreeRows{}
                                              << DoubleList{0.0, 0.4, 0.9} << IntList{7, 1, 2} << 3;
        // Two items of the topic lie in the band, so the count of 5 is cut to 2. 0.9 times 2 gives
        // row 1, item 2, and 0.0 gives row 0, item 1.
        QTest::newRow("4 band within a topic") << 4 << true << false << 3 << TreeRows{{1, 1, 1, 5}}
                                               << DoubleList{0.9, 0.0} << IntList{2, 1} << 2;
        // Item 5 has exactly 0.5 and belongs to this level as well as to level 1, since bands
        // share their bounds. Of the two rows 0.0 picks the first, 0.34 repeats it and 0.67 picks
        // the second.
        QTest::newRow("5 level 0") << 5 << true << false << 0 << TreeRows{} << DoubleList{0.0, 0.34, 0.67}
                                   << IntList{4, 5} << 2;
        QTest::newRow("5 level 1: 0.5..0.65") << 5 << true << false << 1 << TreeRows{}
                                              << DoubleList{0.0, 0.34, 0.67} << IntList{3, 5, 8} << 3;
        QTest::newRow("5 level 2: 0.65..0.8") << 5 << true << false << 2 << TreeRows{}
                                              << DoubleList{0.0, 0.34, 0.67} << IntList{2, 3, 6} << 3;
        QTest::newRow("5 level 3: 0.8..1") << 5 << true << false << 3 << TreeRows{}
                                           << DoubleList{0.0, 0.34, 0.67} << IntList{1, 2, 7} << 3;
        QTest::newRow("5 level 3 on mera3") << 5 << true << true << 3 << TreeRows{} << DoubleList{0.0, 0.34, 0.67}
                                            << IntList{4, 5, 8} << 3;
        // With no band for level 4 the draw must come out empty rather than fall back to the
        // unfiltered bank.
        QTest::newRow("5 level beyond the table") << 5 << true << false << 4 << TreeRows{} << DoubleList{}
                                                  << IntList{} << 0;
        QTest::newRow("mode 6 draws nothing") << 6 << true << false << 0 << TreeRows{a} << DoubleList{}
                                              << IntList{} << 0;
        QTest::newRow("mode 0 draws nothing") << 0 << false << false << 0 << TreeRows{} << DoubleList{}
                                              << IntList{} << 0;
    }
    // Runs one draw from start row 0 and checks the ids, the returned count and the contents of
    // the rows.
    void draws()
    {
        QFETCH(int, mode);
        QFETCH(bool, keepOrder);
        QFETCH(bool, useMera3);
        QFETCH(int, level);
        QFETCH(TreeRows, tree);
        QFETCH(DoubleList, draws);
        // The returned object must be kept although nothing below names it: the station's bank is
        // open for as long as it lives.
        auto bank = bankWith(standardItems, tree);
        regime(mode, keepOrder, useMera3);
        session.run.CurrentLevel = std::int16_t(level);
        // The scope object makes this generator the current one and refers to it, so the generator
        // is declared first and is destroyed last.
        common::FixedRandom random(draws);
        common::ScopedRandom use(random);
        const std::int32_t result = engine::SelectItems(session.run, std::int16_t(level), 0);
        QTEST(runIds(session.run), "ids");
        QTEST(int(result), "result");
        // Rows are copied as stored and drawn at the current level.
        for (const auto &row : session.run.RunList) {
            // Rows are found by id, not by place, so the check holds for kept, sorted and shuffled
            // lists alike.
            const Item &item = standardItems[row.Id - 1];
            QCOMPARE(row.Mera1.toDouble(), item.mera1);
            // Measure holds the column chosen by UseMera3. The reorderings and the level bands
            // work on that same value.
            QCOMPARE(row.Measure.toDouble(), useMera3 ? item.mera3 : item.mera2);
            // The fixture's rows are expected to be decisive for even ids.
            QCOMPARE(row.Decisive.toBool(), row.Id % 2 == 0);
            QCOMPARE(engine::markerText(row.Result), QString());
            QCOMPARE(int(row.Shown), 0);
            QVERIFY(!row.Done);
            QCOMPARE(int(row.Level), level);
        }
    }

    // A draw of the whole bank takes the columns RunList holds by their
    // positions, whatever a bank names them (a quote and a blank included),
    // and draws what a draw by a topic draws.
    void wholeBankTakesColumnsByPosition()
    {
        const QString path = dir_.filePath(QStringLiteral("named%1.sqlite").arg(++banks_));
        {
            test::FixtureBank bank(path, false);
            for (const Item &i : standardItems)
                bank.insert(QStringLiteral("TestZad"),
                            test::itemRow(i.id, i.id1, i.id2, i.id3, i.mera1, i.mera2, i.mera3));
            // The renaming must be done before the station opens the bank, which is why this case
            // does not use bankWith(). With such names, a statement that named the columns without
            // proper quoting would fail.
            bank.connection().execute(QStringLiteral("ALTER TABLE TestZad RENAME COLUMN KeyTZ TO [Ключ \"ТЗ\"]"));
            bank.connection().execute(QStringLiteral("ALTER TABLE TestZad RENAME COLUMN idtz TO [номер задания]"));
        }
        startup::station().IdTest = 1;
        test::ScopedBank bank(path, false);
        regime(3, true);
        // Times 8, these give rows 4, 4, 0, 7, 2, 0, 5, 6, 4, 1, 3. Without the three repeats that
        // is items 5, 1, 8, 3, 6, 7, 2, 4. The list is longer than the bank to leave room for the
        // repeats.
        common::FixedRandom random({0.5, 0.5, 0.0, 0.9, 0.3, 0.1, 0.7, 0.8, 0.6, 0.2, 0.4});
        common::ScopedRandom use(random);
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 8);
        QCOMPARE(runIds(session.run), (IntList{5, 1, 8, 3, 6, 7, 2, 4}));
        for (const auto &row : session.run.RunList) {
            QCOMPARE(row.Decisive.toBool(), row.Id % 2 == 0);
            QCOMPARE(row.Mera1.toDouble(), standardItems[row.Id - 1].mera1);
        }
    }

    // The bank's rows read for one run's draw of the whole bank serve the
    // next run while the bank is unchanged; a change made meanwhile by
    // another station is drawn.
    void wholeBankDrawSeesAChangedBank()
    {
        auto bank = bankWith(standardItems, {});
        const QString path = startup::station().AdoConNTZ->source();
        regime(1, true);
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 8);
        QCOMPARE(runIds(session.run), (IntList{5, 4, 6, 3, 7, 2, 8, 1}));
        // The second draw on the unchanged bank must give the same rows, and it must replace the
        // first list rather than extend it.
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 8);
        QCOMPARE(runIds(session.run), (IntList{5, 4, 6, 3, 7, 2, 8, 1}));
        {
            // The change goes through a connection of its own while the station's stays open, and
            // that connection is closed before the next draw. Item 5 moves from the lowest mera1
            // to the highest, and item 8 goes away.
            auto writer = db::Connection::open(path, db::OpenMode::ReadWrite);
            writer->execute(QStringLiteral("UPDATE TestZad SET mera1 = 50 WHERE idtz = 5"));
            writer->execute(QStringLiteral("DELETE FROM TestZad WHERE idtz = 8"));
        }
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 7);
        QCOMPARE(runIds(session.run), (IntList{4, 6, 3, 7, 2, 1, 5}));
        QCOMPARE(session.run.RunList.back().Mera1.toDouble(), 50.0);
    }

    // Equal mera1 values keep their shuffled order.
    void tiesKeepShuffledOrder()
    {
        const QList<Item> items{{1, 1, 1, 1, 7, 0.5, 0.5}, {2, 1, 1, 1, 7, 0.5, 0.5}, {3, 1, 1, 1, 7, 0.5, 0.5},
                                {4, 1, 1, 1, 1, 0.5, 0.5}};
        auto bank = bankWith(items, {});
        regime(1, false);
        // Times 4, these give the target places 3, 2, 0, 1 for the four drawn rows.
        common::FixedRandom random({0.9, 0.5, 0.0, 0.3});
        common::ScopedRandom use(random);
        // Drawn 4, 1, 2, 3; shuffled to 2, 3, 1, 4; sorted: 4, then 2, 3, 1.
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 4);
        QCOMPARE(runIds(session.run), (IntList{4, 2, 3, 1}));
    }

    // A later level's draw appends at the start row, and the reordering
    // then covers the whole list.
    void appendAtStartRow()
    {
        auto bank = bankWith(standardItems, {});
        regime(4, true);
        common::FixedRandom random({0.0, 0.4, 0.9});
        common::ScopedRandom use(random);
        session.run.CurrentLevel = 3;
        QCOMPARE(engine::SelectItems(session.run, 3, 0), 3);
        session.run.CurrentLevel = 2;
        // The returned value is the length of the whole list, 3 + 3, not the count of this draw.
        // Item 2 appears twice because its 0.8 closes level 2 and opens level 3, and a later level
        // does not look for repeats among earlier rows.
        QCOMPARE(engine::SelectItems(session.run, 2, 3), 6);
        QCOMPARE(runIds(session.run), (IntList{1, 2, 7, 2, 3, 6}));
        // Each row keeps the level it was drawn at, even though CurrentLevel has changed since.
        QCOMPARE(int(session.run.RunList[0].Level), 3);
        QCOMPARE(int(session.run.RunList[5].Level), 2);
        session.run.KeepDrawOrder = false;
        session.run.CurrentLevel = 0;
        // Two items of level 0, then a shuffle of all eight rows.
        common::FixedRandom shuffle({0.0, 0.5, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9});
        // This scope lies inside the first one and takes over from it until the end of the case.
        common::ScopedRandom use2(shuffle);
        QCOMPARE(engine::SelectItems(session.run, 0, 6), 8);  // items 4 and 5
        QCOMPARE(runIds(session.run).size(), 8);
        DoubleList measures;
        for (const auto &row : session.run.RunList)
            measures << row.Measure.toDouble();
        // 0.8 stands twice for the two rows of item 2. Sorting just the two new rows would leave
        // 0.5 and 0.3 behind an unsorted start.
        QCOMPARE(measures, (DoubleList{1.0, 0.9, 0.8, 0.8, 0.7, 0.65, 0.5, 0.3}));
    }

    // A new run starts RunList again from row 0.
    void newRunTruncates()
    {
        auto bank = bankWith(standardItems, {{1, 1, 2, 2}});
        regime(1, true);
        // Five old rows against a draw of two: leftovers would show as id 99 at the end.
        session.run.RunList.assign(5, runItem(99, 0, 0));
        common::FixedRandom random({});
        common::ScopedRandom use(random);
        QCOMPARE(engine::SelectItems(session.run, 0, 0), 2);
        QCOMPARE(runIds(session.run), (IntList{5, 6}));
    }

    void reorderings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<DoubleList>("mera1");
        QTest::addColumn<DoubleList>("measure");
        QTest::addColumn<DoubleList>("draws");
        QTest::addColumn<IntList>("ids");
        // The digit after "sort" is the RunList column that SortRunList takes: 2 for Mera1, 3 for
        // Measure, 4 for the marker.
        QTest::newRow("sort: ties keep order") << "sort2" << DoubleList{2, 1, 2, 1} << DoubleList{0, 0, 0, 0}
                                               << DoubleList{} << IntList{2, 4, 1, 3};
        QTest::newRow("sort on the measure") << "sort3" << DoubleList{0, 0, 0} << DoubleList{0.7, 0.2, 0.5}
                                             << DoubleList{} << IntList{2, 3, 1};
        // The rows have no marker, so the keys are equal and the order must stay, although mera1
        // and the measure would both reorder them.
        QTest::newRow("sort on the marker keeps all") << "sort4" << DoubleList{3, 1, 2} << DoubleList{3, 1, 2}
                                                      << DoubleList{} << IntList{1, 2, 3};
        // The highest measure comes first, and equal ones come in reverse: both 0.9 rows as 4, 2,
        // then both 0.5 rows as 3, 1.
        QTest::newRow("by measure: ties last first") << "measure" << DoubleList{0, 0, 0, 0}
                                                     << DoubleList{0.5, 0.9, 0.5, 0.9} << DoubleList{}
                                                     << IntList{4, 2, 3, 1};
        // Times 3, the numbers give 2, 2, 0, 2, 1. Without the repeats, row 1 goes to place 2, row
        // 2 to place 0 and row 3 to place 1.
        QTest::newRow("shuffle") << "shuffle" << DoubleList{0, 0, 0} << DoubleList{0, 0, 0}
                                 << DoubleList{0.7, 0.7, 0.1, 0.99, 0.4} << IntList{2, 3, 1};
        QTest::newRow("shuffle one row") << "shuffle" << DoubleList{0} << DoubleList{0} << DoubleList{0.5}
                                         << IntList{1};
    }
    void reorderings()
    {
        QFETCH(QString, how);
        QFETCH(DoubleList, mera1);
        QFETCH(DoubleList, measure);
        QFETCH(DoubleList, draws);
        auto &list = session.run.RunList;
        for (int i = 0; i < mera1.size(); ++i)
            list.push_back(runItem(i + 1, mera1[i], measure[i]));
        common::FixedRandom random(draws);
        common::ScopedRandom use(random);
        if (how == u"shuffle")
            engine::ShuffleRunList(session.run);
        else if (how == u"measure")
            engine::OrderByMeasure(session.run);
        else
            engine::SortRunList(session.run, how.right(1).toInt());
        QTEST(runIds(session.run), "ids");
        for (const auto &row : list)  // whole rows moved
            QCOMPARE(int(row.Level), row.Id);
    }

    // The reorderings on values of every kind: Null first (last by the
    // measure), texts as texts, and a column mixing numbers and texts the
    // pair by pair way ("10" after 9 but before "9").
    void reorderingsOfValues_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<IntList>("ids");
        const QVariant null;
        QTest::newRow("numbers, Null first") << "sort2" << QVariantList{2, null, 1.0, 2, null, 1}
                                             << IntList{2, 5, 3, 6, 1, 4};
        // Texts compare by character code, so "A" in row 5 comes before "a" in row 3.
        QTest::newRow("texts, Null first") << "sort2" << QVariantList{"b", null, "a", "b", "A"}
                                           << IntList{2, 5, 3, 1, 4};
        QTest::newRow("numbers and texts") << "sort2" << QVariantList{9, "10", "9", 1} << IntList{4, 1, 2, 3};
        // Like the equal measures, the two Null rows come in reverse, 5 before 2.
        QTest::newRow("measure, Null last") << "measure" << QVariantList{0.5, null, 0.9, 0.5, null}
                                            << IntList{3, 4, 1, 5, 2};
        QTest::newRow("measure, numbers and texts") << "measure" << QVariantList{0.5, "0.7", 0.6} << IntList{2, 3, 1};
        QTest::newRow("measure, texts") << "measure" << QVariantList{"b", "c", "b", "a"} << IntList{2, 3, 1, 4};
    }
    void reorderingsOfValues()
    {
        QFETCH(QString, how);
        QFETCH(QVariantList, values);
        auto &list = session.run.RunList;
        // The value goes into both columns, so the same data serve the sort on Mera1 and the order
        // by measure.
        for (int i = 0; i < values.size(); ++i)
            list.push_back(runItem(i + 1, values[i], values[i]));
        if (how == u"measure")
            engine::OrderByMeasure(session.run);
        else
            engine::SortRunList(session.run, how.right(1).toInt());
        QTEST(runIds(session.run), "ids");
        for (const auto &row : list)
            QCOMPARE(int(row.Level), row.Id);
    }

    // RunTest: the counters, the error reserve, the time limit, and message
    // 31 instead of the window when fewer than 3 items are drawn.
    void runTest_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("reserve");
        // With 2 items or fewer the reserve stays 0 and the window is not shown. The reserve steps
        // up from 2 to 3 between 12 and 13 items.
        QTest::newRow("none") << 0 << 1 << false << 0;
        QTest::newRow("2 items") << 2 << 1 << false << 0;
        QTest::newRow("3 items") << 3 << 1 << true << 1;
        QTest::newRow("12 items") << 12 << 3 << true << 2;
        QTest::newRow("13 items") << 13 << 3 << true << 3;
        QTest::newRow("mode 6") << 13 << 6 << false << 0;
    }
    void runTest()
    {
        QFETCH(int, items);
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QList<Item> bankItems;
        DoubleList draws;
        for (int i = 1; i <= items; ++i) {
            bankItems.append({i, 1, 1, 1, double(i), 0.5, 0.5});
            // The middle of the i-th of equal parts picks row i - 1 without depending on rounding
            // at a border: for 12 items and i = 5, 4.5 / 12 = 0.375, and times 12 that is 4.5, cut
            // to 4. Mode 3 thus draws each item once.
            draws << (i - 1 + 0.5) / items;
        }
        auto bank = bankWith(bankItems, {});
        regime(mode, true);
        auto &run = session.run;
        // Leftovers of an earlier run, which RunTest must clear even when it ends with the
        // message. The checks at the end expect index -1, no answers and a single blank row of
        // wrong answers.
        run.CurrentIndex = 4;
        run.AnsweredCount = 7;
        run.WrongAnswers.assign(3, {"1", "1#", "", "a#", "", ""});
        common::FixedRandom random(draws);
        common::ScopedRandom use(random);

        QStringList messages;
        // When too few items are expected, the script reads the reason from the open message form
        // and then clicks its button. Otherwise it is empty, since no form should open.
        Script script = shown ? Script()
                              : Script()
                                    .call([&](forms::Form &f) { messages << f.name() + ": "
                                                                          + static_cast<items::ORB_ErrS &>(f)
                                                                                .prichina()
                                                                                .caption(); },
                                          QStringLiteral("read"))
                                    .click(QStringLiteral("ok"));
        forms::ScriptDriver driver(script);
        forms::HeadlessModalShower shower(driver);
        forms::ScopedModalShower useShower(shower);
        bool windowShown = false;
        QCOMPARE(engine::RunTest(session.run, [&] { windowShown = true; }), shown);
        QCOMPARE(windowShown, shown);
        // An unused step means that the message never came up.
        QVERIFY(driver.finished());
        QCOMPARE(messages, shown ? QStringList{}
                                 : QStringList{QStringLiteral("ORB_ErrS: Недостаточное количество тестовых заданий")});
        // Too few items still leave their count in the run; mode 6 draws nothing, so 0 is expected
        // there despite the 13 items of the bank.
        QCOMPARE(int(run.SelectedCount), shown ? items : (mode == 6 ? 0 : items));
        QTEST(int(run.ErrorReserve), "reserve");
        QCOMPARE(int(run.CurrentIndex), -1);
        QCOMPARE(int(run.AnsweredCount), 0);
        QCOMPARE(run.WrongAnswers.size(), size_t(1));
        QCOMPARE(run.WrongAnswers[0], engine::WrongAnswerRow{});
    }

    // Mode 4 starts at the highest level.
    void runTestTopLevel()
    {
        auto bank = bankWith(standardItems, {});
        regime(4, true);
        // A level left from before must not narrow the draw: RunTest raises it to 3, and the items
        // of 0.8 to 1 are drawn.
        session.run.CurrentLevel = 1;
        common::FixedRandom random({0.0, 0.4, 0.9});
        common::ScopedRandom use(random);
        QVERIFY(engine::RunTest(session.run));
        QCOMPARE(int(session.run.CurrentLevel), 3);
        QCOMPARE(runIds(session.run), (IntList{1, 2, 7}));
        QCOMPARE(int(session.run.ErrorReserve), 1);
    }

    // The overall limit, rounded to whole minutes halves to even, counts
    // from the start.
    void deadline_data()
    {
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<float>("limit");
        QTest::addColumn<qint64>("deadline");  // seconds on the clock's elapsed line
        // Halves go to the even minute: 2.5 becomes 2 minutes, 120 seconds, while 3.5 becomes 4
        // minutes, 240 seconds. The seconds here are counted from the start of the run.
        QTest::newRow("2.5 minutes") << 2 << 2.5f << qint64(120);
        QTest::newRow("3.5 minutes") << 2 << 3.5f << qint64(240);
        QTest::newRow("10.4 minutes") << 2 << 10.4f << qint64(600);
        QTest::newRow("1440 minutes") << 2 << 1440.0f << qint64(86400);
        // Time mode 1 ignores the limit of 5 minutes, and the deadline stays 0.
        QTest::newRow("no limit") << 1 << 5.0f << qint64(0);
    }
    void deadline()
    {
        QFETCH(int, timeMode);
        QFETCH(float, limit);
        auto bank = bankWith(standardItems, {});
        regime(1, true);
        session.run.TimeMode = engine::TimeModeKind(timeMode);
        session.run.TimeLimit = limit;
        common::ManualClock clock(QDateTime(QDate(2006, 3, 5), QTime(9, 0)));
        common::ScopedClock useClock(clock);
        // Starting 30 seconds into the clock's elapsed time tells a deadline counted from the
        // run's start from one counted from the clock's zero.
        clock.advance(30000);
        QVERIFY(engine::RunTest(session.run));
        QCOMPARE(session.run.StartTime, QTime(9, 0, 30));
        QCOMPARE(session.run.StartSecond, qint64(30));
        QFETCH(qint64, deadline);
        // For 2.5 minutes the deadline is 120 + 30 = 150. A 0 means no deadline, so the start
        // second is not added to it.
        QCOMPARE(session.run.TestDeadline, deadline ? deadline + 30 : 0);
    }
};

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
