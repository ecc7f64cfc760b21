// FillLibraryTree on a generated system database: 1,000 item banks with 20
// tests each and 2,000 schedule entries for today (and as many for other
// days). Goal: under 100 ms. Prints the median of several runs.
//
//   bench_library_tree [RUNS]
#include "db/database.h"
#include "demo/schema.h"
#include "library/library_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbita;

namespace {

constexpr int Banks = 1000;
constexpr int TestsPerBank = 20;
constexpr int ScheduledToday = 2000;
constexpr int ScheduledOtherDays = 2000;

void generate(const QString &path, const QDate &today)
{
    auto c = db::Connection::open(path, db::OpenMode::Create);
    c->beginTransaction();
    for (const demo::SchemaTable &t : demo::schemaTables(demo::DbKind::System))
        c->execute(t.createStatement);
    c->execute(QStringLiteral("INSERT INTO BSTLevel0 VALUES (1, ?, ?, 4, 'Ф', 'К', 'Г', 'ФИО')"),
               {QStringLiteral("Библиотека"), QStringLiteral("Университет")});
    for (int b = 1; b <= Banks; ++b) {
        c->execute(QStringLiteral("INSERT INTO RGBT VALUES (?, ?, ?)"),
                   {b, QStringLiteral("Банк %1").arg(b), QStringLiteral("C:\\Banks\\Bank%1.mdb").arg(b)});
        for (int t = 1; t <= TestsPerBank; ++t)
            c->execute(QStringLiteral("INSERT INTO bibliotest VALUES (?, ?, ?, ?)"),
                       {(b - 1) * TestsPerBank + t, b, t, QStringLiteral("Тест %1 банка %2").arg(t).arg(b)});
    }
    // Today's entries spread over the library, every tenth test; the rest on other days.
    for (int i = 0; i < ScheduledToday; ++i)
        c->execute(QStringLiteral("INSERT INTO grafik VALUES (NULL, ?, ?)"), {today, (i * 10) % (Banks * TestsPerBank) + 1});
    for (int i = 0; i < ScheduledOtherDays; ++i)
        c->execute(QStringLiteral("INSERT INTO grafik VALUES (NULL, ?, ?)"),
                   {today.addDays(1 + i % 30), (i * 7) % (Banks * TestsPerBank) + 1});
    c->commit();
    c->close();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sys.mdb"));
    const QDate today(2006, 3, 5);
    generate(path, today);

    auto sys = db::Connection::open(path, db::OpenMode::ReadWrite);
    std::vector<double> ms;
    size_t nodes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const library::LibraryTree tree = library::buildLibraryTree(*sys, today);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        nodes = tree.nodes.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("FillLibraryTree: %d banks x %d tests, %d entries today: %zu nodes; median %.1f ms over %d runs "
                "(min %.1f, max %.1f; goal < 100 ms)\n",
                Banks, TestsPerBank, ScheduledToday, nodes, ms[ms.size() / 2], runs, ms.front(), ms.back());
    return 0;
}
