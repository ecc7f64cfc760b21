// From the end of a run to the run kept on the disk: Outbox::keep of a
// 30-item run, as RegisterResults does it before its first attempt (a new
// Outbox object, so the file is opened and its tables checked, then one
// transaction flushed with synchronous=FULL), into an outbox already
// holding KEPT runs. KEPT 0 is a station's first run: no outbox file yet,
// the folder and the file made. The other outboxes hold KEPT whole runs not
// yet registered (30 items each), the largest an outbox can grow.
// Prints min, median and 95th percentile per size. Goal: under 10 ms at the
// median.
//
//   bench_keep [--runs N] [--dir DIR] [KEPT...]     (defaults 50 runs, 0 1000 10000)
//
// The outboxes are made in a temporary folder under DIR (default the
// current folder), which should be on the local disk the station's
// $XDG_DATA_HOME is on: a tmpfs (as /tmp may be) never waits for a disk.
#include "admission/outbox.h"
#include "admission/registration.h"
#include "bench_run.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace orbita;

namespace {

constexpr int Items = bench::RunItems;
const QString SystemDatabase = QStringLiteral("postgresql://orbita@dbserver:5432/orbita_sys");

admission::RunRecord thirtyItems(int k) { return bench::thirtyItemRun(k, 1 + k % 3000); }

// An outbox holding `kept` runs: one kept through the outbox, the rest
// copied from it in one transaction (keeping them one by one would wait for
// the disk `kept` times).
void fill(const QString &path, int kept)
{
    admission::Outbox(path).keep(SystemDatabase, thirtyItems(0), QStringLiteral("05.03.2026-Тест"));
    auto c = db::Connection::open(path, db::OpenMode::ReadWrite);
    c->beginTransaction();
    c->execute(QStringLiteral(
                   "WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x+1 FROM n WHERE x<?) "
                   "INSERT INTO runs (id, entry, systemDatabase, keptAt, marker, markerPending, idNTZ, idTest, idST, "
                   "dataTest, duration, passed, gradeValue, gradeMark, rating, gradeName, itemCount) "
                   "SELECT x, 'fill-' || x, systemDatabase, keptAt, marker, markerPending, idNTZ, idTest, x % 3000 + 1, "
                   "dataTest, duration, passed, gradeValue, gradeMark, rating, gradeName, itemCount FROM runs, n "
                   "WHERE runs.id=1"),
               {kept});
    c->execute(QStringLiteral("INSERT INTO items (run, position, idtz, verdict, hasAnswer, optionOrder, secondOrder, "
                              "answer) SELECT runs.id, position, idtz, verdict, hasAnswer, optionOrder, secondOrder, "
                              "answer FROM items, runs WHERE items.run=1 AND runs.id>1"));
    c->commit();
    const qint64 runs = c->query(QStringLiteral("select count(*) from runs"))->value(0).toLongLong();
    const qint64 items = c->query(QStringLiteral("select count(*) from items"))->value(0).toLongLong();
    c->close();
    if (runs != kept || items != qint64(kept) * Items)
        std::fprintf(stderr, "bench_keep: the outbox holds %lld runs and %lld items, not %d and %d\n", runs, items,
                     kept, kept * Items);
}

struct Figures {
    double min = 0, median = 0, p95 = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

double keepOnce(const QString &path, int k)
{
    const admission::RunRecord run = thirtyItems(k);
    const auto start = std::chrono::steady_clock::now();
    admission::Outbox(path).keep(SystemDatabase, run, QStringLiteral("05.03.2026-Тест"));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 50;
    QString folder = QDir::currentPath();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0) {
        runs = std::max(1, args.value(i + 1).toInt());
        args.remove(i, 2);
    }
    if (const qsizetype i = args.indexOf(QStringLiteral("--dir")); i >= 0) {
        folder = args.value(i + 1);
        args.remove(i, 2);
    }
    QList<int> sizes;
    for (const QString &a : args) {
        bool ok = false;
        const int n = a.toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "usage: bench_keep [--runs N] [--dir DIR] [KEPT...]\n");
            return 2;
        }
        sizes << n;
    }
    if (sizes.isEmpty())
        sizes = {0, 1000, 10000};

    QTemporaryDir dir(folder + QStringLiteral("/bench_keep-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_keep: no temporary folder in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("outboxes in %s (%s)\n", qPrintable(dir.path()),
                QStorageInfo(dir.path()).fileSystemType().constData());
    for (const int kept : sizes) {
        std::vector<double> ms;
        ms.reserve(size_t(runs));
        if (kept == 0) {
            // Each run the first of its station: folder and file made anew.
            for (int k = 0; k < runs; ++k)
                ms.push_back(keepOnce(dir.filePath(QStringLiteral("fresh%1/orbita/outbox.sqlite").arg(k)), k));
        } else {
            const QString path = dir.filePath(QStringLiteral("kept%1/orbita/outbox.sqlite").arg(kept));
            fill(path, kept);
            for (int k = 0; k < runs; ++k)
                ms.push_back(keepOnce(path, k));
        }
        const Figures f = figures(ms);
        std::printf("keep of a 30-item run into an outbox of %6d runs, %d runs: min %.2f ms, median %.2f ms, "
                    "p95 %.2f ms (goal < 10 ms median)\n",
                    kept, runs, f.min, f.median, f.p95);
        std::fflush(stdout);
    }
    return 0;
}
