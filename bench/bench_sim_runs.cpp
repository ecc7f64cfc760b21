// Complete simulated runs in one process: login, the library tree, the
// test, 30 items answered (every family, all answers scripted), the result
// panel and back, as orbita-sim plays them. The bank is the demo bank with
// every item doubled (ids 101 on) and a 30-item test 16 in self-control
// added, ordered by mera1 and with verdicts shown. Each run records the
// windows shown with their controls, as orbita-sim does by default (and, for
// comparison, without them, --no-windows' worth). One line per number of
// runs: runs per second and the time of a run.
//
//   bench_sim_runs [RUNS...]      (default 100 1000)
#include "app/sim_run.h"
#include "demo/generator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace orbita;

namespace {

constexpr int TestItems = 30;
const QDate benchDay(2026, 3, 5);

// The demo content with every item doubled and the 30-item test 16.
QString thirtyItemContent()
{
    QJsonObject content = QJsonDocument::fromJson(demo::builtInContent().toUtf8()).object();
    QJsonArray items = content.value(QLatin1String("items")).toArray();
    const qsizetype original = items.size();
    for (qsizetype i = 0; i < original; ++i) {
        QJsonObject copy = items.at(i).toObject();
        copy[QLatin1String("id")] = copy.value(QLatin1String("id")).toInt() + 100;
        items.append(copy);
    }
    content[QLatin1String("items")] = items;

    // Items per topic, drawn up to 30 in all.
    QMap<QString, int> perTopic;
    for (const QJsonValue &v : items)
        perTopic[QString::fromUtf8(QJsonDocument(v.toObject().value(QLatin1String("topic")).toArray()).toJson(
            QJsonDocument::Compact))]++;
    QJsonArray tree;
    int left = TestItems;
    for (auto it = perTopic.cbegin(); it != perTopic.cend() && left > 0; ++it) {
        const int n = std::min(left, it.value());
        QJsonObject node;
        node[QLatin1String("topic")] = QJsonDocument::fromJson(it.key().toUtf8()).array();
        node[QLatin1String("count")] = n;
        tree.append(node);
        left -= n;
    }
    if (left > 0)
        qFatal("the demo content has too few items for a %d-item test", TestItems);

    QJsonObject test;
    test[QLatin1String("idTest")] = 16;
    test[QLatin1String("name")] = QStringLiteral("Тридцать заданий");
    test[QLatin1String("regime")] = QStringLiteral("Тридцать заданий по порядку");
    test[QLatin1String("control")] = QStringLiteral("001");
    test[QLatin1String("selection")] = 1;
    test[QLatin1String("time")] = 1;
    test[QLatin1String("timeLimit")] = QJsonValue::Null;
    test[QLatin1String("showResult")] = 2;
    test[QLatin1String("showClock")] = 2;
    test[QLatin1String("showCounter")] = 2;
    test[QLatin1String("resultDisplay")] = QStringLiteral("111");
    test[QLatin1String("scoring")] = 1;
    test[QLatin1String("scale")] = QJsonValue::Null;
    test[QLatin1String("passGrade")] = QJsonValue::Null;
    test[QLatin1String("keepOrder")] = QJsonValue::Null;
    test[QLatin1String("useMera3")] = false;
    test[QLatin1String("schedule")] = QJsonArray{0};
    test[QLatin1String("tree")] = tree;

    QJsonArray banks = content.value(QLatin1String("banks")).toArray();
    QJsonObject plain = banks.at(0).toObject();
    QJsonArray tests = plain.value(QLatin1String("tests")).toArray();
    tests.append(test);
    plain[QLatin1String("tests")] = tests;
    banks[0] = plain;
    content[QLatin1String("banks")] = banks;
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

// Every item answered by its own line, rightly and wrongly by turns.
QString runScript()
{
    QString s = QStringLiteral("type txtPassword \"demo\"\nclick cmdOK\ntest 16\n");
    for (int i = 0; i < TestItems; ++i)
        s += i % 2 ? QStringLiteral("answer wrong\nclick CmdTest(2)\n") : QStringLiteral("answer right\nclick CmdTest(2)\n");
    s += QStringLiteral("click CmdRezultTesting(0)\nclick MnuTest(4)\n");
    return s;
}

}  // namespace

// Plays `runs` runs and returns the seconds they took; exits on a failed run.
double playRuns(const std::vector<app::SimLine> &script, app::SimOptions options, int runs)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        options.seed = std::uint64_t(i + 1);
        const app::SimOutcome outcome = app::runSimulation(script, options);
        if (!outcome.ok) {
            std::fprintf(stderr, "bench_sim_runs: run %d failed: %s\n", i + 1, qPrintable(outcome.error));
            std::exit(1);
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
        if (sizes.back() <= 0) {
            std::fprintf(stderr, "usage: bench_sim_runs [RUNS...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {100, 1000};

    QTemporaryDir dir;
    const demo::DemoFiles files = demo::writeDemoDatabases(dir.path(), benchDay, thirtyItemContent());
    const std::vector<app::SimLine> script = app::parseSimScript(runScript());
    app::SimOptions options;
    options.journal = files.journal;
    options.now = QDateTime(benchDay, QTime(10, 0));

    // One run checked in full before the clock starts.
    const app::SimOutcome first = app::runSimulation(script, options);
    const QJsonArray list = first.report.value(QLatin1String("RunList")).toArray();
    if (!first.ok || list.size() != TestItems || first.report.value(QLatin1String("windows")).toArray().isEmpty()) {
        std::fprintf(stderr, "bench_sim_runs: the run did not play (%lld items) or recorded no windows: %s\n",
                     qlonglong(list.size()), qPrintable(first.error));
        return 1;
    }
    int right = 0;
    for (const QJsonValue &row : list)
        right += row.toObject().value(QLatin1String("Result")).toString() == QLatin1String("V");
    std::printf("one run: %d items, %d right, RunResult %s, %lld windows recorded\n", int(list.size()), right,
                qPrintable(QJsonDocument(first.report.value(QLatin1String("RunResult")).toArray()).toJson(
                    QJsonDocument::Compact)),
                qlonglong(first.report.value(QLatin1String("windows")).toArray().size()));

    for (const int runs : sizes) {
        options.recordWindows = true;
        const double recorded = playRuns(script, options, runs);
        options.recordWindows = false;
        const double bare = playRuns(script, options, runs);
        std::printf("%6d runs of a %d-item test, windows recorded: %.2f s, %.1f runs per second (%.2f ms a run) | "
                    "without the windows: %.1f runs per second (%.2f ms a run)\n",
                    runs, TestItems, recorded, runs / recorded, 1000.0 * recorded / runs, runs / bare,
                    1000.0 * bare / runs);
        std::fflush(stdout);
    }
    return 0;
}
