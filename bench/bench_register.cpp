// Registration of a 30-item run (WriteRun as RegisterResults calls it: the
// marker emptied, one RTfirst row, 30 RTsecond rows and the outbox entry's
// id in ORBoutbox, one transaction committed) into a SQLite system database
// already holding FIRST RTfirst and SECOND RTsecond rows, and FIRST
// ORBoutbox rows (every run registered through an outbox).
// Prints the median and the 95th percentile per registration.
// Goal: under 20 ms at the median for 100,000 / 3,000,000 rows.
//
//   bench_register [FIRST] [SECOND] [RUNS] [--no-index]    (defaults 100000 3000000 50)
//
// --no-index drops the index on RTsecond.ns first, as a system database
// made without it has: each registration then scans RTsecond.
#include "admission/in_testing.h"
#include "admission/registration.h"
#include "bench_run.h"
#include "db/database.h"
#include "demo/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace orbita;

namespace {

// A missing argument makes value() return an empty string, which fails to parse and yields the
// fallback, as do malformed and negative numbers. Zero is accepted.
long long argument(const QStringList &args, int i, long long fallback)
{
    bool ok = false;
    const long long v = args.value(i).toLongLong(&ok);
    return ok && v >= 0 ? v : fallback;
}

admission::RunRecord thirtyItems(int k) { return bench::thirtyItemRun(k, 1); }

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool noIndex = args.removeAll(QStringLiteral("--no-index")) > 0;
    const long long first = argument(args, 1, 100000);
    const long long second = argument(args, 2, 3000000);
    const int runs = int(std::max(1LL, argument(args, 3, 50)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sys.db"));
    QElapsedTimer fill;
    fill.start();
    {
        auto db = db::Connection::open(path, db::OpenMode::Create);
        for (const QString &statement : demo::schemaStatements(demo::DbKind::System))
            db->execute(statement);
        db->execute(QStringLiteral("INSERT INTO BSTLevel4 (idst, fio, intest) VALUES (1, 'Иванов', '05.03.2026-Тест')"));
        db->beginTransaction();
        db->execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
                                   "INSERT INTO RTfirst (ns, idNTZ, idTest, idST, dataTest, timeTest, zachet, ball, "
                                   "ocenka, reiting, nameOcen) SELECT x, x % 50, x % 20, x % 3000 + 1, "
                                   "'2025-01-01 00:00:00', '00:20:00', 1, 4, '4', '80', 'хорошо' FROM c"),
                    {first});
        db->execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) "
                                   "INSERT INTO RTsecond (ns, nomer, idtz, rez) SELECT x / 30 + 1, x % 30 + 1, x % 5000, "
                                   "'V' FROM c"),
                    {second});
        db->commit();
        // The first registration through an outbox makes ORBoutbox.
        admission::WriteRun(*db, thirtyItems(0), {}, QStringLiteral("first"));
        db->execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
                                   "INSERT INTO ORBoutbox (entry, ns, registered) SELECT 'fill-' || x, x, "
                                   "'2025-01-01 00:00:00' FROM c"),
                    {first});
        if (noIndex)
            db->execute(QStringLiteral("DROP INDEX RTsecond_ns"));
    }
    const double fillSeconds = fill.elapsed() / 1000.0;

    auto db = db::Connection::open(path, db::OpenMode::ReadWrite);
    std::vector<double> millis;
    millis.reserve(size_t(runs));
    for (int k = 0; k < runs; ++k) {
        const admission::RunRecord run = thirtyItems(k);
        const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto start = std::chrono::steady_clock::now();
        admission::WriteRun(*db, run, {}, entry);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    std::printf("registration of a 30-item run into %lld RTfirst / %lld RTsecond rows, %d runs: median %.2f ms, "
                "p95 %.2f ms, max %.2f ms (goal < 20 ms median)%s [filled in %.1f s, on %s]\n",
                first, second, runs, millis[millis.size() / 2], millis[millis.size() * 95 / 100], millis.back(),
                noIndex ? " without the RTsecond.ns index" : "", fillSeconds,
                QStorageInfo(dir.path()).fileSystemType().constData());
    return 0;
}
