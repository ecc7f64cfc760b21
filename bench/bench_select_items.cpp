// SelectItems in selection mode 3 (random draw) on SQLite item banks made
// with demo/schema.sql (indexes included), one line per bank size ROWS:
//  - one TreeTest node asking 30 items of a topic of 1,000 rows (the bank
//    holds ROWS / 1,000 such topics): the way a run starts;
//  - one node asking 30 of a topic that holds every row (the keyset
//    recordset reads the row ids of the whole bank and the 30 rows drawn);
//  - with --all, the test without TreeTest rows, which draws every item of
//    the bank (ROWS draws, each moving to a random record).
// Prints the median and the 95th percentile of each. Goal for a node asking
// 30 of a topic: under 20 ms at 1,000,000 rows.
//
//   bench_select_items [--runs N] [--all] [ROWS...]   (default 100000 1000000, 40 runs)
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

constexpr int TopicRows = 1000;

// Fills a bank with `rows` items in `topics` topics (1, 1, 1 .. topics) and
// gives test 1 one node asking 30 of topic (1, 1, 1); test 2 has no nodes.
void fillBank(db::Connection &bank, int rows, int topics)
{
    bank.beginTransaction();
    for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
        bank.execute(statement);
    const QString insert = QStringLiteral("INSERT INTO TestZad VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int id = 1; id <= rows; ++id)
        bank.execute(insert, {id, 1, 1, 1 + id % topics, QStringLiteral("item %1").arg(id), 3, id % 2 == 0, QVariant(),
                              1.5, QStringLiteral("Выберите правильный ответ"), QStringLiteral("121"), 0.1, 0.2, 0.3,
                              0.4, 0.5, 0.6, 0.7, 0.8, double(id % 100), (id % 1000) / 1000.0, 0.5});
    bank.execute(QStringLiteral("INSERT INTO TreeTest VALUES (1, 1, 1, 1, 1, 30, 1)"));
    bank.commit();
}

struct Timing {
    double median = 0, p95 = 0;
    std::size_t drawn = 0;
};

Timing timing(std::vector<double> ms, std::size_t drawn)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], drawn};
}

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
    return timing(std::move(ms), drawn);
}

void openBank(const QString &path, int rows, int topics)
{
    {
        auto bank = db::Connection::open(path, db::OpenMode::Create);
        fillBank(*bank, rows, topics);
    }
    auto &st = startup::station();
    st.AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
    st.NtzCoded = 0;
    st.IdTest = 1;
}

void measureSize(int rows, int runs, bool all)
{
    QTemporaryDir dir;
    openBank(dir.filePath(QStringLiteral("topics.sqlite")), rows, std::max(1, rows / TopicRows));
    const Timing topic = measure(runs);
    openBank(dir.filePath(QStringLiteral("one-topic.sqlite")), rows, 1);
    const Timing node = measure(runs);
    std::printf("%8d TestZad rows: 30 of a %d-row topic: median %6.2f ms, p95 %6.2f ms, %zu drawn"
                " | 30 of a topic of all rows: median %7.2f ms, p95 %7.2f ms, %zu drawn",
                rows, std::min(rows, TopicRows), topic.median, topic.p95, topic.drawn, node.median, node.p95,
                node.drawn);
    if (all) {
        startup::station().IdTest = 2;
        const Timing whole = measure(std::max(1, runs / 8));
        std::printf(" | no TreeTest rows (all drawn): median %8.1f ms, %zu drawn", whole.median, whole.drawn);
    }
    std::printf("\n");
    std::fflush(stdout);
    startup::station().AdoConNTZ.reset();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 40;
    bool all = false;
    std::vector<int> sizes;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--all"))
            all = true;
        else
            sizes.push_back(args[i].toInt(&ok));
        if (!ok || runs < 1 || (!sizes.empty() && sizes.back() < 1)) {
            std::fprintf(stderr, "usage: bench_select_items [--runs N] [--all] [ROWS...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {100000, 1000000};

    auto &run = engine::testingRun();
    run.SelectionMode = engine::SelectionModeKind::Random;
    run.KeepDrawOrder = true;
    common::StdRandom random;
    common::ScopedRandom useRandom(random);
    std::printf("SelectItems mode 3, %d runs per case (goal: 30 of a topic under 20 ms at 1,000,000 rows)\n", runs);
    for (int rows : sizes)
        measureSize(rows, runs, all);
    return 0;
}
