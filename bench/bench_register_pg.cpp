// Registration of a 30-item run into a system database on a PostgreSQL
// server (WriteRun as RegisterResults calls it: the marker emptied, one
// RTfirst row, 30 RTsecond rows and the outbox entry's id in ORBoutbox, one
// transaction committed), the server flushing every commit to its disk
// (fsync and synchronous_commit on). The database already holds FIRST
// RTfirst rows, SECOND RTsecond rows and FIRST ORBoutbox rows.
//
// One line per round-trip time: straight to the server over loopback, and
// through a proxy on loopback that holds each direction for half of MS
// milliseconds (bench/loopback_proxy.h) and counts the round trips. Each
// line gives the median, the 95th percentile and the worst registration,
// the round trips of one, and apart the first registration on a new
// connection (it reads the tables' layout from the catalogue).
// Goals: under 10 ms at the median over loopback, under 30 ms at 5 ms.
//
//   bench_register_pg [RUNS] [--rtt MS[,MS...]] [--first N] [--second N]
//                     [postgresql://... of a database where CREATE DATABASE may run]
//                     (defaults 50 runs, --rtt 5, 100000 and 3000000 rows)
//
// Without a URI the bench starts a throw-away server with
// scripts/pg-test-cluster.sh (flushing on) and stops it at the end.
#include "admission/registration.h"
#include "bench_run.h"
#include "db/database.h"
#include "db/pg_connection.h"
#include "demo/schema.h"
#include "loopback_proxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace orbita;

namespace {

// The value after `flag` in args, taken out of them.
QString takeOption(QStringList &args, const QString &flag, const QString &fallback)
{
    const qsizetype i = args.indexOf(flag);
    if (i <= 0 || i + 1 >= args.size())
        return fallback;
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

// The throw-away server of scripts/pg-test-cluster.sh, flushing on.
class Cluster {
public:
    explicit Cluster(const QString &folder) : state_(folder + QStringLiteral("/cluster.env")) {}
    ~Cluster()
    {
        if (QFile::exists(state_))
            QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), state_});
    }
    // The URI of its database "postgres"; empty when it did not start.
    QString start()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBITA_PG_EXTRA_OPTIONS"),
                   QStringLiteral("-c fsync=on -c synchronous_commit=on -c full_page_writes=on"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {script(), QStringLiteral("start"), state_});
        p.waitForFinished(120000);
        QFile f(state_);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QString port, password;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("ORBITA_PG_PORT="))
                port = QString::fromUtf8(line.mid(15));
            if (line.startsWith("ORBITA_PG_PASSWORD="))
                password = QString::fromUtf8(line.mid(19)).remove(QLatin1Char('\\'));
        }
        if (port.isEmpty())
            return QString();
        // The password goes in the URI: the proxy's port is in no pgpass file.
        return QStringLiteral("postgresql://orbita:%1@127.0.0.1:%2/postgres")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(password)), port);
    }

private:
    static QString script() { return QStringLiteral(ORBITA_SOURCE_DIR "/scripts/pg-test-cluster.sh"); }
    QString state_;
};

QString withDatabase(const QString &uri, const QString &name)
{
    QString out = uri;
    out.replace(QRegularExpression(QStringLiteral("/[^/?]*(\\?|$)")), QStringLiteral("/%1\\1").arg(name));
    return out;
}

QString withPort(const QString &uri, int port)
{
    QString out = uri;
    out.replace(QRegularExpression(QStringLiteral(":[0-9]+/")), QStringLiteral(":%1/").arg(port));
    return out;
}

void fill(const QString &uri, long long first, long long second)
{
    db::PgConnection c(uri, db::OpenMode::ReadWrite);
    for (const QString &statement : demo::schemaStatements(demo::DbKind::System))
        c.execute(statement);
    c.execute(QStringLiteral("INSERT INTO BSTLevel4 (idst, fio, intest) VALUES (1, 'Иванов', '05.03.2026-Тест')"));
    c.executeNative(QStringLiteral("INSERT INTO rtfirst (ns, idntz, idtest, idst, datatest, timetest, zachet, ball, "
                                   "ocenka, reiting, nameocen) SELECT x, x % 50, x % 20, x % 3000 + 1, "
                                   "'2025-01-01 00:00:00', '00:20:00', true, 4, '4', '80', 'хорошо' "
                                   "FROM generate_series(1, $1::bigint) x"),
                    {first});
    c.executeNative(QStringLiteral("SELECT setval(pg_get_serial_sequence('rtfirst', 'ns'), greatest($1::bigint, 1))"),
                    {first});
    c.executeNative(QStringLiteral("INSERT INTO rtsecond (ns, nomer, idtz, rez) SELECT x / 30 + 1, x % 30 + 1, "
                                   "x % 5000, 'V' FROM generate_series(0, $1::bigint - 1) x"),
                    {second});
    // The first registration through an outbox makes ORBoutbox.
    admission::WriteRun(c, bench::thirtyItemRun(0, 1), {}, QStringLiteral("first"));
    c.executeNative(QStringLiteral("INSERT INTO orboutbox (entry, ns, registered) SELECT 'fill-' || x, x, "
                                   "'2025-01-01 00:00:00' FROM generate_series(1, $1::bigint) x"),
                    {first});
    c.executeNative(QStringLiteral("VACUUM ANALYZE"));
}

struct Figures {
    double firstMs = 0;
    long firstTrips = -1;
    std::vector<double> millis;
    long trips = -1;  // of the last registration
};

// RUNS registrations on one new connection to `uri`; round trips counted
// when a proxy is given.
Figures measure(const QString &uri, int runs, bench::LoopbackProxy *proxy)
{
    Figures f;
    db::PgConnection c(uri, db::OpenMode::ReadWrite);
    // The connection is open and its session set up: from here on it is the
    // registration's own round trips.
    c.queryNative(QStringLiteral("SELECT 1"));
    for (int k = 0; k <= runs; ++k) {
        const admission::RunRecord run = bench::thirtyItemRun(k, 1);
        const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (proxy)
            proxy->resetFlights();
        const auto start = std::chrono::steady_clock::now();
        admission::WriteRun(c, run, {}, entry);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const long trips = proxy ? proxy->flights() : -1;
        if (k == 0) {
            f.firstMs = ms;
            f.firstTrips = trips;
        } else {
            f.millis.push_back(ms);
            f.trips = trips;
        }
    }
    std::sort(f.millis.begin(), f.millis.end());
    return f;
}

QString trips(long n) { return n < 0 ? QStringLiteral("?") : QString::number(n); }

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QList<double> rtts;
    for (const QString &ms : takeOption(args, QStringLiteral("--rtt"), QStringLiteral("5")).split(QLatin1Char(',')))
        rtts << std::max(0.0, ms.toDouble());
    const long long first = std::max(1LL, takeOption(args, QStringLiteral("--first"), QStringLiteral("100000")).toLongLong());
    const long long second = std::max(0LL, takeOption(args, QStringLiteral("--second"), QStringLiteral("3000000")).toLongLong());
    QString server;
    for (const QString &a : args.mid(1))
        if (db::isPostgresUri(a))
            server = a;
    args.removeAll(server);
    const int runs = std::max(1, args.value(1, QStringLiteral("50")).toInt());

    QTemporaryDir dir;
    std::optional<Cluster> cluster;
    if (server.isEmpty()) {
        cluster.emplace(dir.path());
        server = cluster->start();
        if (server.isEmpty()) {
            std::fprintf(stderr, "no PostgreSQL server could be started; give a URI\n");
            return 1;
        }
    }
    const QString name = QStringLiteral("bench_register_%1").arg(QCoreApplication::applicationPid());
    {
        db::PgConnection admin(server, db::OpenMode::ReadWrite);
        admin.executeNative(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    }
    const QString uri = withDatabase(server, name);
    QElapsedTimer filled;
    filled.start();
    fill(uri, first, second);
    QString flushing;
    {
        db::PgConnection c(uri, db::OpenMode::ReadOnly);
        flushing = QStringLiteral("fsync %1, synchronous_commit %2")
                       .arg(c.queryNative(QStringLiteral("SHOW fsync"))->value(0).toString(),
                            c.queryNative(QStringLiteral("SHOW synchronous_commit"))->value(0).toString());
    }
    std::printf("registration of a 30-item run into %lld RTfirst / %lld RTsecond rows on PostgreSQL (%s), %d runs "
                "[filled in %.1f s]\n",
                first, second, qPrintable(flushing), runs, filled.elapsed() / 1000.0);
    std::fflush(stdout);

    const int serverPort = QRegularExpression(QStringLiteral(":([0-9]+)/")).match(uri).captured(1).toInt();
    QList<std::optional<double>> lines{std::nullopt};
    for (const double rtt : rtts)
        lines << rtt;
    for (const std::optional<double> &rtt : lines) {
        std::unique_ptr<bench::LoopbackProxy> proxy;
        if (rtt)
            proxy = std::make_unique<bench::LoopbackProxy>(static_cast<unsigned short>(serverPort), *rtt);
        const Figures f = measure(proxy ? withPort(uri, proxy->port()) : uri, runs, proxy.get());
        const QString where = rtt ? QStringLiteral("through the proxy, RTT %1 ms").arg(*rtt) : QStringLiteral("loopback");
        const QString goal = !rtt ? QStringLiteral(" (goal < 10 ms median)")
                             : *rtt == 5 ? QStringLiteral(" (goal < 30 ms median)")
                                         : QString();
        std::printf("  %-30s median %6.2f ms, p95 %6.2f ms, max %6.2f ms, %s round trips; first on the "
                    "connection %.2f ms, %s round trips%s\n",
                    qPrintable(where), f.millis[f.millis.size() / 2], f.millis[f.millis.size() * 95 / 100],
                    f.millis.back(), qPrintable(trips(f.trips)), f.firstMs, qPrintable(trips(f.firstTrips)),
                    qPrintable(goal));
        std::fflush(stdout);
    }
    db::PgConnection admin(server, db::OpenMode::ReadWrite);
    admin.executeNative(QStringLiteral("DROP DATABASE \"%1\"").arg(name));
    return 0;
}
