// A query by id on a 100,000-row SQLite table through the database layer,
// the way the station reads one item: "SELECT * FROM TestZad WHERE idtz=?".
// Prints the median and the 95th percentile per query. Goal: under 1 ms.
#include "db/database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace orbita::db;

// Fills a temporary SQLite file, then times lookups one at a time, sorts the times and reads the
// percentiles by index. Filling stays outside the timed spans.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int rows = 100000;
    constexpr int queries = 20000;
    QTemporaryDir dir;
    auto db = Connection::open(dir.filePath(QStringLiteral("bank.db")), OpenMode::Create);
    // INTEGER PRIMARY KEY makes idtz the table's rowid in SQLite, so the timed WHERE clause is a
    // direct B-tree search and needs no separate index.
    db->execute(QStringLiteral("CREATE TABLE TestZad (idtz INTEGER PRIMARY KEY, TypeTZ INTEGER, id1 INTEGER, "
                               "id2 INTEGER, id3 INTEGER, mera1 DOUBLE, mera2 DOUBLE, mera3 DOUBLE, "
                               "Fraza VARCHAR(255), Content LONGTEXT)"));
    // One transaction spans all the inserts; otherwise SQLite would commit each of the 100,000
    // rows on its own and the fill would take far longer.
    db->beginTransaction();
    for (int i = 1; i <= rows; ++i)
        db->execute(QStringLiteral("INSERT INTO TestZad VALUES (?,?,?,?,?,?,?,?,?,?)"),
                    {i, 3, i % 10, i % 7, i % 3, (i % 100) / 100.0, 0.5, 0.5,
                     QStringLiteral("Выберите правильный ответ %1").arg(i),
                     QStringLiteral("Содержание задания номер %1").arg(i)});
    db->commit();

    // The fixed seed gives the same sequence of ids on each run, so results can be compared.
    QRandomGenerator random(42);
    std::vector<double> micros;
    micros.reserve(queries);
    qint64 checksum = 0;
    for (int q = 0; q < queries; ++q) {
        // The upper bound is exclusive, so rows + 1 gives ids from 1 to 100000, and each of them
        // was inserted above.
        const int id = random.bounded(1, rows + 1);
        const auto start = std::chrono::steady_clock::now();
        auto rs = db->query(QStringLiteral("SELECT * FROM TestZad WHERE idtz=?"), {id});
        // Columns 0 and 8 are idtz and Fraza. Reading them before the clock stops counts value
        // access in the time, and printing the sum keeps the results in use.
        checksum += rs->value(0).toInt() + rs->value(8).toString().size();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("query by id, %d rows, %d queries: median %.1f us, p95 %.1f us, max %.1f us (goal < 1000 us)"
                " [checksum %lld]\n",
                rows, queries, micros[micros.size() / 2], micros[micros.size() * 95 / 100], micros.back(),
                static_cast<long long>(checksum));
    return 0;
}
