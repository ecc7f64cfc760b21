// SelectItems in selection mode 3 (random draw) on SQLite item banks made
// with demo/schema.sql (indexes included), one line per bank size ROWS:
//  - one TreeTest node asking 30 items of a topic of 1,000 rows (the bank
//    holds ROWS / 1,000 such topics): the way a run starts;
//  - one node asking 30 of a topic that holds every row;
//  - the same in selection mode 4 at its top level: 30 of the items whose
//    mera2 lies in the band 0.8 to 1 (a fifth of the topic);
//  - with --all, the test without TreeTest rows, which draws every item of
//    the bank (ROWS draws), in the draw's order and re-sorted.
// Each case gives the bank's opening (the connection, then the first draw,
// which reads the topic's row ids, or all the bank's values, that the
// connection keeps) apart from the median and 95th percentile of the draws
// of the runs after it.
// Goals: 30 of a topic under 5 ms at 1,000,000 rows and under 10 ms at
// 10,000,000 once the bank is open; all drawn under 200 ms at 1,000,000.
//
//   bench_select_items [--runs N] [--all] [ROWS...]   (default 100000 1000000, 40 runs)
#include "common/random.h"
#include "engine/testing_session.h"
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
// The rows are made by SQLite itself, so that ten million take seconds.
void fillBank(db::Connection &bank, int rows, int topics)
{
    bank.beginTransaction();
    for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
        bank.execute(statement);
    bank.execute(QStringLiteral(
                     "WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < ?) "
                     "INSERT INTO TestZad SELECT id, 1, 1, 1 + id % ?, 'item ' || id, 3, id % 2 = 0, NULL, 1.5, "
                     "'Выберите правильный ответ', '121', 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, id % 100, "
                     "(id % 1000) / 1000.0, 0.5 FROM n"),
                 {rows, topics});
    bank.execute(QStringLiteral("INSERT INTO TreeTest VALUES (1, 1, 1, 1, 1, 30, 1)"));
    bank.commit();
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    double open = 0, first = 0;  // the connection; the first draw
    double median = 0, p95 = 0;  // the draws after the first
    std::size_t drawn = 0;
};

// Opens the bank, then runs SelectItems `runs` times and times each (at
// the top level of the grade scale in the adaptive modes).
Timing measure(engine::TestingSession &session, const QString &path, int idTest, int runs)
{
    auto &st = startup::station();
    st.AdoConNTZ.reset();
    Timing t;
    const auto opening = std::chrono::steady_clock::now();
    st.AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
    t.open = msSince(opening);
    st.NtzCoded = 0;
    st.IdTest = idTest;
    std::vector<double> ms;
    for (int r = 0; r <= runs; ++r) {
        session.run.RunList.clear();
        const auto start = std::chrono::steady_clock::now();
        engine::SelectItems(session.run, engine::isAdaptive(session.run.SelectionMode)
                                ? std::int16_t(session.run.LevelTable.size() - 1)
                                : std::int16_t(0),
                            0);
        (r == 0 ? t.first : ms.emplace_back()) = msSince(start);
        t.drawn = session.run.RunList.size();
    }
    std::sort(ms.begin(), ms.end());
    t.median = ms[ms.size() / 2];
    t.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return t;
}

QString makeBank(const QTemporaryDir &dir, const QString &name, int rows, int topics)
{
    const QString path = dir.filePath(name);
    auto bank = db::Connection::open(path, db::OpenMode::Create);
    fillBank(*bank, rows, topics);
    return path;
}

void print(const char *what, const Timing &t)
{
    std::printf(" | %s: open %.1f ms, first %.1f ms, then median %.2f ms, p95 %.2f ms (%zu drawn)", what, t.open,
                t.first, t.median, t.p95, t.drawn);
}

void measureSize(engine::TestingSession &session, int rows, int runs, bool all)
{
    QTemporaryDir dir;
    auto &run = session.run;
    run.KeepDrawOrder = true;
    const QString topics =
        makeBank(dir, QStringLiteral("topics.sqlite"), rows, std::max(1, rows / TopicRows));
    const Timing topic = measure(session, topics, 1, runs);
    const QString oneTopic = makeBank(dir, QStringLiteral("one-topic.sqlite"), rows, 1);
    const Timing node = measure(session, oneTopic, 1, runs);
    std::printf("%9d TestZad rows", rows);
    print(std::min(rows, TopicRows) == TopicRows ? "30 of a 1000-row topic" : "30 of a small topic", topic);
    print("30 of a topic of all rows", node);
    run.SelectionMode = engine::SelectionModeKind::AdaptiveFromTop;
    print("mode 4, 30 of its top band", measure(session, oneTopic, 1, runs));
    run.SelectionMode = engine::SelectionModeKind::Random;
    if (all) {
        const int fewer = std::max(1, runs / 8);
        print("no TreeTest rows, all drawn", measure(session, oneTopic, 2, fewer));
        run.KeepDrawOrder = false;
        print("the same re-sorted", measure(session, oneTopic, 2, fewer));
        run.KeepDrawOrder = true;
    }
    std::printf("\n");
    std::fflush(stdout);
    startup::station().AdoConNTZ.reset();
}

}  // namespace

int main(int argc, char *argv[])
{
    // The testing session the measured runs play in.
    orbita::engine::TestingSession session;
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

    auto &run = session.run;
    run.SelectionMode = engine::SelectionModeKind::Random;
    QString scale = engine::GradeScaleA;  // the top level's band: 0.8 to 1
    engine::ParseGradeScale(session.run, scale);
    engine::BuildLevelTable(session.run);
    common::StdRandom random;
    common::ScopedRandom useRandom(random);
    std::printf("SelectItems mode 3, %d runs per case after the first (goals: 30 of a topic under 5 ms at "
                "1,000,000 rows, under 10 ms at 10,000,000; all drawn under 200 ms at 1,000,000)\n",
                runs);
    for (int rows : sizes)
        measureSize(session, rows, runs, all);
    return 0;
}
