// SelectItems in selection mode 3 (random draw) on a SQLite item bank of
// 100,000 TestZad rows, the way a run starts:
//  - one TreeTest node asking 30 items of a topic of 1,000 rows (the bank
//    holds 100 such topics);
//  - one node asking 30 of a topic that holds every row (the keyset
//    recordset reads the row ids of the whole bank and the 30 rows drawn);
//  - for comparison the test without TreeTest rows, which draws every item
//    of the bank (100,000 draws, each moving to a random record).
// Prints the median and the 95th percentile of each. Goal for a node
// asking 30: under 50 ms.
//
// bench_select_items [RUNS] [node]: RUNS timings of each node case (40),
// an eighth of them of the whole bank; "node" leaves the whole bank out.
#include "common/random.h"
#include "db/database.h"
#include "demo/schema.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "startup/station_state.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace orbita;

namespace {

constexpr int Rows = 100000;

// Fills a bank with Rows items in `topics` topics (1, 1, 1 .. topics) and
// gives test 1 one node asking 30 of topic (1, 1, 1); test 2 has no nodes.
void fillBank(db::Connection &bank, int topics)
{
    for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
        bank.execute(statement);
    bank.beginTransaction();
    const QString insert = QStringLiteral("INSERT INTO TestZad VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int id = 1; id <= Rows; ++id)
        bank.execute(insert, {id, 1, 1, 1 + id % topics, QStringLiteral("item %1").arg(id), 3, id % 2 == 0, QVariant(), 1.5,
                              QStringLiteral("Выберите правильный ответ"), QStringLiteral("121"), 0.1, 0.2, 0.3,
                              0.4, 0.5, 0.6, 0.7, 0.8, double(id % 100), (id % 1000) / 1000.0, 0.5});
    bank.execute(QStringLiteral("INSERT INTO TreeTest VALUES (1, 1, 1, 1, 1, 30, 1)"));
    bank.commit();
}

struct Timing {
    double median = 0, p95 = 0, max = 0;
    std::size_t drawn = 0;
};

// Runs SelectItems `runs` times and times each.
Timing measure(int runs)
{
    std::vector<double> ms;
    std::size_t drawn = 0;
    for (int r = 0; r < runs; ++r) {
        engine::testingRun().RunList.clear();
        const auto start = std::chrono::steady_clock::now();
        engine::SelectItems(0, 0);
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        drawn = engine::testingRun().RunList.size();
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(), drawn};
}

// Times the topic's selection statement alone, opened with `cursor`: what
// the database layer takes to hand the rows (or their ids) over.
Timing measureStatement(int runs, db::Cursor cursor)
{
    std::vector<double> ms;
    std::size_t rows = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        auto rs = startup::station().AdoConNTZ->query(
            QStringLiteral("SELECT * FROM TestZad  WHERE id1=? AND id2=? AND id3=?"), {1, 1, 1}, cursor);
        rs->moveLast();
        rows = std::size_t(rs->recordCount());
        rs->close();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back(), rows};
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const bool nodeOnly = argc > 2 && QByteArray(argv[2]) == "node";
    QTemporaryDir dir;
    auto &st = startup::station();
    auto &run = engine::testingRun();
    run.SelectionMode = 3;
    run.KeepDrawOrder = true;
    common::StdRandom random;
    common::ScopedRandom useRandom(random);
    const auto openBank = [&](int topics) {
        const QString path = dir.filePath(QStringLiteral("bank%1.sqlite").arg(topics));
        {
            auto bank = db::Connection::open(path, db::OpenMode::Create);
            fillBank(*bank, topics);
        }
        st.AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
        st.NtzCoded = 0;
    };

    openBank(100);
    st.IdTest = 1;
    const Timing topic = measure(runs);
    openBank(1);
    const Timing node = measure(runs);
    const Timing statement = measureStatement(runs, db::Cursor::Static);
    const Timing keys = measureStatement(runs, db::Cursor::Keyset);
    Timing whole;
    if (!nodeOnly) {
        st.IdTest = 2;
        whole = measure(std::max(1, runs / 8));
    }

    std::printf("SelectItems mode 3, %d TestZad rows:\n", Rows);
    std::printf("  one node asking 30 of a 1,000-row topic: median %.1f ms, p95 %.1f ms, max %.1f ms, %zu drawn"
                " (goal < 50 ms)\n",
                topic.median, topic.p95, topic.max, topic.drawn);
    std::printf("  one node asking 30 of a topic of all rows: median %.1f ms, p95 %.1f ms, max %.1f ms, %zu drawn"
                " (goal < 50 ms)\n",
                node.median, node.p95, node.max, node.drawn);
    std::printf("    the statement alone, keyset: median %.1f ms, p95 %.1f ms, %zu rows\n", keys.median, keys.p95,
                keys.drawn);
    std::printf("    the statement alone, static: median %.1f ms, p95 %.1f ms, %zu rows\n", statement.median,
                statement.p95, statement.drawn);
    if (!nodeOnly)
        std::printf("  no TreeTest rows (all drawn): median %.1f ms, p95 %.1f ms, max %.1f ms, %zu drawn\n",
                    whole.median, whole.p95, whole.max, whole.drawn);
    st.AdoConNTZ.reset();
    return 0;
}
