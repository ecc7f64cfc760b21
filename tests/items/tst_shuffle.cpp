// ShuffleAnswers with fixed draws: elements move together with their ids,
// texts, correct flags and positions; matching columns move independently
// and keep their pairs by id; other kinds and fields stay as they were.

#include "common/random.h"
#include "items/current_item.h"
#include "items/shuffle.h"

#include <QtTest>

#include <algorithm>

using namespace orbita;
using common::FixedRandom;
using items::ItemKind;
using common::ScopedRandom;
using items::CurrentItem;

namespace {

// The draw that names element e of m: the middle of its share of [0, 1).
double pick(int e, int m)
{
    return (e + 0.5) / m;
}

// A choice item with options id 10, 20, ..., texts "a", "b", ...; the
// options at odd positions are correct.
CurrentItem choiceItem(int kind, int m)
{
    CurrentItem item;
    item.IdTZ = 7;
    item.TypeTZ = ItemKind(kind);
    item.SodergTZ = QStringLiteral("content");
    item.ElemCount = std::int16_t(m);
    for (int i = 0; i < m; ++i) {
        item.AnswerIds[0] << 10 * (i + 1);
        item.AnswerTexts << QString(QChar('a' + i));
        item.OptionRight << (i % 2 == 1);
    }
    return item;
}

// An ordering item: element i has id 100 + i, text "e<i>", picture flag
// i % 2 and correct position m - i.
CurrentItem orderingItem(int m)
{
    CurrentItem item;
    item.TypeTZ = ItemKind::Ordering12;
    item.ElemCount = std::int16_t(m);
    for (int i = 0; i < m; ++i) {
        item.AnswerIds[0] << 100 + i;
        item.AnswerTexts << QStringLiteral("e%1").arg(i);
        item.OrderInfo << std::array<std::int16_t, 2>{std::int16_t(i % 2), std::int16_t(m - i)};
    }
    return item;
}

// A matching item of m rows: row r has id 200 + r, left "L<r>", right
// "R<r>"; the left text of row 1 is empty (an incomplete pair).
CurrentItem matchingItem(int m)
{
    CurrentItem item;
    item.TypeTZ = ItemKind::MatchTexts;
    item.ElemCount = std::int16_t(m);
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < 2; ++c)
            item.AnswerIds[size_t(c)] << 200 + r;
        item.MatchTexts[0] << (r == 1 ? QString() : QStringLiteral("L%1").arg(r));
        item.MatchTexts[1] << QStringLiteral("R%1").arg(r);
    }
    item.MatchFilled = {std::int16_t(m - 1), std::int16_t(m)};
    return item;
}

// A generator stuck on one value.
class StuckRandom final : public common::Random {
public:
    double next() override
    {
        ++draws;
        return 0.0;
    }
    void seed(std::uint64_t) override {}
    int draws = 0;
};

}  // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestShuffle : public QObject {
    Q_OBJECT

    // The item shuffled.
    CurrentItem item;

private Q_SLOTS:
    // Positions are filled from the last to the first, each with the first
    // draw that names an element not yet placed; draws naming a placed one
    // are used up.
    void choice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<double>>("draws");
        QTest::addColumn<QList<int>>("order");  // order[p]: the element now at p
        QTest::newRow("kind 3, no repeats") << 3 << QList<double>{0.0, 0.5, 0.9, 0.3} << QList<int>{1, 3, 2, 0};
        QTest::newRow("kind 6, repeats skipped")
            << 6 << QList<double>{0.0, 0.0, 0.1, 0.5, 0.0, 0.55, 0.99, 0.26} << QList<int>{1, 3, 2, 0};
        QTest::newRow("kind 4, identity") << 4 << QList<double>{0.99, 0.74, 0.49, 0.0} << QList<int>{0, 1, 2, 3};
        QTest::newRow("kind 5, reversed") << 5 << QList<double>{0.0, 0.25, 0.5, 0.75} << QList<int>{3, 2, 1, 0};
    }
    void choice()
    {
        QFETCH(int, kind);
        QFETCH(QList<double>, draws);
        QFETCH(QList<int>, order);
        const CurrentItem before = choiceItem(kind, 4);
        item = before;
        FixedRandom random(draws);
        ScopedRandom use(random);
        items::ShuffleAnswers(item, 99);  // choice items count their texts instead
        QCOMPARE(random.drawsLeft(), 0);
        const CurrentItem &after = item;
        for (int p = 0; p < 4; ++p) {
            QCOMPARE(after.AnswerIds[0][p], before.AnswerIds[0][order[p]]);
            QCOMPARE(after.AnswerTexts[p], before.AnswerTexts[order[p]]);
            QCOMPARE(after.OptionRight[p], before.OptionRight[order[p]]);
        }
        QCOMPARE(after.ElemCount, before.ElemCount);
        QCOMPARE(after.SodergTZ, before.SodergTZ);
        QVERIFY(after.AnswerIds[1].isEmpty());
    }

    // With three options each of the six orders comes out of its draws.
    void everyPermutation()
    {
        QList<int> perm{0, 1, 2};
        int seen = 0;
        do {
            QList<double> draws;
            for (int p = 2; p >= 0; --p)
                draws << pick(perm[p], 3);
            item = choiceItem(3, 3);
            FixedRandom random(draws);
            ScopedRandom use(random);
            items::ShuffleAnswers(item, 3);
            QCOMPARE(item.AnswerTexts,
                     (QStringList{QString(QChar('a' + perm[0])), QString(QChar('a' + perm[1])),
                                  QString(QChar('a' + perm[2]))}));
            ++seen;
        } while (std::next_permutation(perm.begin(), perm.end()));
        QCOMPARE(seen, 6);
    }

    void oneOption()
    {
        item = choiceItem(3, 1);
        FixedRandom random({0.7});
        ScopedRandom use(random);
        items::ShuffleAnswers(item, 1);
        QCOMPARE(item.AnswerIds[0], QList<std::int32_t>{10});
        QCOMPARE(item.AnswerTexts, QStringList{QStringLiteral("a")});
        QCOMPARE(random.drawsTaken(), 1);
    }

    // Each element's picture flag and correct position travel with it.
    void ordering()
    {
        const CurrentItem before = orderingItem(5);
        item = before;
        const QList<int> order{2, 4, 0, 1, 3};
        QList<double> draws;
        for (int p = 4; p >= 0; --p)
            draws << pick(order[p], 5);
        FixedRandom random(draws);
        ScopedRandom use(random);
        items::ShuffleAnswers(item, before.ElemCount);
        const CurrentItem &after = item;
        for (int p = 0; p < 5; ++p) {
            const int e = order[p];
            QCOMPARE(after.AnswerIds[0][p], before.AnswerIds[0][e]);
            QCOMPARE(after.AnswerTexts[p], before.AnswerTexts[e]);
            QCOMPARE(after.OrderInfo[p], before.OrderInfo[e]);
            // The correct place of the element shown at p.
            QCOMPARE(int(after.OrderInfo[p][items::OrderPosition]), 5 - (after.AnswerIds[0][p] - 100));
        }
        QCOMPARE(after.ElemCount, before.ElemCount);
    }

    // The left column is shuffled first, then the right one with its own
    // draws; a left and a right entry belong together when their ids are
    // equal, and empty entries are shuffled like the others.
    void matching()
    {
        const CurrentItem before = matchingItem(4);
        item = before;
        const QList<int> left{3, 1, 0, 2};
        const QList<int> right{1, 2, 3, 0};
        QList<double> draws;
        for (int p = 3; p >= 0; --p)
            draws << pick(left[p], 4);
        for (int p = 3; p >= 0; --p)
            draws << pick(right[p], 4);
        FixedRandom random(draws);
        ScopedRandom use(random);
        items::ShuffleAnswers(item, before.ElemCount);
        QCOMPARE(random.drawsLeft(), 0);
        const CurrentItem &after = item;
        for (int p = 0; p < 4; ++p) {
            QCOMPARE(after.AnswerIds[0][p], before.AnswerIds[0][left[p]]);
            QCOMPARE(after.MatchTexts[0][p], before.MatchTexts[0][left[p]]);
            QCOMPARE(after.AnswerIds[1][p], before.AnswerIds[1][right[p]]);
            QCOMPARE(after.MatchTexts[1][p], before.MatchTexts[1][right[p]]);
        }
        for (int l = 0; l < 4; ++l)
            for (int r = 0; r < 4; ++r)
                if (after.AnswerIds[0][l] == after.AnswerIds[1][r] && !after.MatchTexts[0][l].isEmpty())
                    QCOMPARE(after.MatchTexts[0][l].mid(1), after.MatchTexts[1][r].mid(1));
        for (int c = 0; c < 2; ++c) {
            QList<std::int32_t> a = after.AnswerIds[size_t(c)], b = before.AnswerIds[size_t(c)];
            std::sort(a.begin(), a.end());
            QCOMPARE(a, b);
        }
        QCOMPARE(after.MatchFilled, before.MatchFilled);
        QCOMPARE(after.ElemCount, before.ElemCount);
    }

    // Open-answer items and kinds outside the families take no draw and
    // stay as they are.
    void unchanged_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("kind 1") << 1;
        QTest::newRow("kind 2") << 2;
        QTest::newRow("kind 0") << 0;
        QTest::newRow("kind 8") << 8;
        QTest::newRow("kind 15") << 15;
        QTest::newRow("kind 30") << 30;
    }
    void unchanged()
    {
        QFETCH(int, kind);
        CurrentItem before = choiceItem(3, 4);
        before.TypeTZ = ItemKind(kind);
        before.OrderInfo = orderingItem(4).OrderInfo;
        before.MatchTexts = matchingItem(4).MatchTexts;
        item = before;
        FixedRandom random({});  // any draw throws
        ScopedRandom use(random);
        items::ShuffleAnswers(item, 4);
        QCOMPARE(random.drawsTaken(), 0);
        QCOMPARE(item.AnswerIds, before.AnswerIds);
        QCOMPARE(item.AnswerTexts, before.AnswerTexts);
        QCOMPARE(item.OptionRight, before.OptionRight);
        QCOMPARE(item.OrderInfo, before.OrderInfo);
        QCOMPARE(item.MatchTexts, before.MatchTexts);
    }

    // A count beyond the lists the item holds is cut to them; an empty item
    // takes no draw.
    void countBeyondLists()
    {
        item = orderingItem(3);
        FixedRandom random({0.0, 0.5, 0.9});
        ScopedRandom use(random);
        items::ShuffleAnswers(item, 20);
        QCOMPARE(item.AnswerIds[0], (QList<std::int32_t>{102, 101, 100}));
        QCOMPARE(random.drawsTaken(), 1 + 1 + 1);

        item = matchingItem(0);
        FixedRandom none({});
        ScopedRandom useNone(none);
        items::ShuffleAnswers(item, 10);
        QCOMPARE(none.drawsTaken(), 0);
    }

    // A generator that keeps naming placed elements still lets the shuffle
    // end, with each free position taking the first free element.
    void stuckGenerator()
    {
        item = choiceItem(3, 3);
        StuckRandom random;
        ScopedRandom use(random);
        items::ShuffleAnswers(item, 3);
        QCOMPARE(item.AnswerTexts, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
        QVERIFY(random.draws > 3);
    }
};

QTEST_GUILESS_MAIN(TestShuffle)
#include "tst_shuffle.moc"
