// Text in the Russian reader's order: ORDER BY on a text column of N names
// through the database layer (the RUSSIAN collation), the same statement
// with SQLite's own byte order for comparison, and sorting N names in memory
// with compareText (as the library tree sorts its tests).
// Usage: bench_text_order [N ...] (default 1000 10000 100000).
#include "common/text_order.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace orbita;

namespace {

QStringList makeNames(int n)
{
    static const QStringList stems{"Абрамов", "борисов", "Ёлкин",   "Ежов",   "Яковлев", "Иванов",
                                   "Щукин",   "Эльман",  "Юдин",    "Шилова", "ёршова",  "Фёдоров"};
    QRandomGenerator random(7);
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names << stems[random.bounded(int(stems.size()))] + QString::number(random.bounded(100000));
    return names;
}

template <class F>
double millis(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    QTemporaryDir dir;
    for (const int n : sizes) {
        const QStringList names = makeNames(n);
        auto db = db::Connection::open(dir.filePath(QStringLiteral("names%1.db").arg(n)), db::OpenMode::Create);
        db->execute(QStringLiteral("CREATE TABLE BSTLevel4 (id INTEGER PRIMARY KEY, fio VARCHAR(60))"));
        db->beginTransaction();
        for (const QString &name : names)
            db->execute(QStringLiteral("INSERT INTO BSTLevel4 (fio) VALUES (?)"), {name});
        db->commit();
        qint64 checksum = 0;
        const auto walk = [&](const QString &sql) {
            for (auto rs = db->query(sql); !rs->eof(); rs->moveNext())
                checksum += rs->value(1).toString().size();
        };
        const double collated = millis([&] { walk(QStringLiteral("select * from BSTLevel4 order by fio")); });
        const double bytes = millis([&] { walk(QStringLiteral("select * from BSTLevel4 order by fio || ''")); });
        QStringList copy = names;
        const double inMemory = millis([&] { std::stable_sort(copy.begin(), copy.end(), common::textLess); });
        std::printf("%7d names: order by fio %.1f ms (byte order %.1f ms), compareText sort %.1f ms [%lld]\n", n,
                    collated, bytes, inMemory, static_cast<long long>(checksum));
    }
    return 0;
}
