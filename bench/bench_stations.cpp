// Many stations finishing a test together: STATIONS processes, started at
// the same moment, each identify their own examinee (the in-testing marker
// set in a write transaction) and register a 30-item run (RegisterResults:
// one transaction, the retry rule with its real 1 to 6 s pauses), into one
// system database: a PostgreSQL database and, side by side, a SQLite file on
// local disk. With --conflict, another process holds RTfirst locked for
// HOLD seconds in the middle. Afterwards the rows are counted: every run
// stored exactly once and whole, every marker empty. Prints p50 and p95 of
// the time from the identification's call to the registration done.
// Goal on PostgreSQL: p95 under 1 s without the conflict; every run stored.
//
//   bench_stations [STATIONS] [--conflict HOLD] [--sqlite-only] [postgresql://... of a database
//                  where CREATE DATABASE may run]           (defaults 50, no conflict)
//
// Without a URI the bench starts a throw-away server with
// scripts/pg-test-cluster.sh and stops it at the end.
#include "admission/in_testing.h"
#include "engine/testing_session.h"
#include "admission/registration.h"
#include "db/database.h"
#include "db/pg_connection.h"
#include "demo/schema.h"
#include "engine/run_state.h"
#include "startup/station_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace orbita;

namespace {

// One executable plays two roles. The parent prepares a database, starts itself once per station
// with --station, releases all the children by creating a go file, then reads one line of output
// from each and counts the stored rows. The children share nothing with the parent but the
// database, the go file and that line, so its format must stay the same in station and
// runStations. PostgreSQL and SQLite go through the same steps one after the other.
constexpr int Items = 30;

// Polls every half millisecond, so the stations' starts differ by about that much plus scheduling.
// It has no timeout: a station stays here until the file exists.
void waitFor(const QString &goFile)
{
    while (!QFile::exists(goFile))
        QThread::usleep(500);
}

// Builds the finished run without playing it. Items 0, 4, ... 28 are wrong, which makes 8 wrong
// and 22 right, the same for every station.
void setRun(engine::TestingRun &run, int idst)
{
    run = engine::TestingRun{};
    run.ControlMode = engine::ControlModeKind::Hard;
    for (int i = 0; i < Items; ++i) {
        engine::RunItem item;
        item.Id = 1000 + i;
        item.Result = i % 4 == 0 ? engine::ResultMarker::Wrong : engine::ResultMarker::Right;
        item.Shown = 1;
        run.RunList.push_back(item);
    }
    // An empty entry comes first, so the eight wrong answers stand at indexes 1 to 8.
    run.WrongAnswers.push_back({});
    for (int i = 0; i < Items; i += 4)
        run.WrongAnswers.push_back({QString::number(1000 + i), "3#1#4#2#", "", "1#4#", "", ""});
    // The last value is the station's own idst, the one thing that differs between the stations'
    // runs. The count of distinct reiting in runStations needs that difference.
    run.RunResult = {QStringLiteral("Зачет"), QStringLiteral("4"), QStringLiteral("хорошо"), QString::number(idst)};
}

// A station: "--station DB IDST GOFILE": prints the milliseconds from the
// identification's call to the registration done, and the outcome.
int station(const QStringList &args)
{
    const QString path = args.value(0);
    const int idst = args.value(1).toInt();
    engine::TestingSession session;
    try {
        auto &st = startup::station();
        // Connecting and building the run come before the wait, so neither is part of the measured
        // time.
        st.SysDb = db::Connection::open(path, db::OpenMode::ReadWrite);
        st.IdNTZ = 1;
        st.IdTest = 12;
        st.TestName = QStringLiteral("Тест");
        // RegisterResults is handed only the run and a duration; the connection, test and examinee
        // are put in the shared station state beforehand.
        st.CurrentIdST = static_cast<std::int16_t>(idst);
        setRun(session.run, idst);
        waitFor(args.value(2));
        QElapsedTimer t;
        t.start();
        const admission::MarkOutcome marked = admission::markInTesting(*st.SysDb, idst, admission::markerFor(st.TestName));
        const admission::RegistrationOutcome outcome = admission::RegisterResults(session.run, QStringLiteral("00:25:00"));
        // Three fields separated by spaces: milliseconds, marker outcome, registration outcome.
        // The parent splits on the spaces, so nothing else may go to standard output.
        std::printf("%lld %d %d\n", static_cast<long long>(t.elapsed()), int(marked), int(outcome));
        st.reset();
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    return 0;
}

void prepare(db::Connection &c, int stations)
{
    for (const QString &statement : demo::schemaStatements(demo::DbKind::System))
        c.execute(statement);
    // One transaction for all the examinees spares a commit per row. Their idst run from 1 to
    // stations, matching the numbers given to the processes, and intest starts empty so that any
    // marker counted later was left by a run.
    c.beginTransaction();
    for (int i = 1; i <= stations; ++i)
        c.execute(QStringLiteral("INSERT INTO BSTLevel4 (idst, fio, intest, id3) VALUES (?, ?, '', 1)"),
                  {i, QStringLiteral("Станция %1").arg(i)});
    c.commit();
}

// millis holds successful stations only, so the percentiles leave out the failed ones.
struct Outcome {
    std::vector<double> millis;
    int failed = 0;
    QString rows;
};

Outcome runStations(const QString &db, int stations, int holdSeconds, const QString &folder)
{
    Outcome out;
    const QString go = folder + QStringLiteral("/go");
    // Both databases use the same folder. A go file left from the first pass would release the
    // second pass's stations as soon as each one started.
    QFile::remove(go);
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 1; i <= stations; ++i) {
        auto p = std::make_unique<QProcess>();
        // Errors go straight to the bench's own standard error, while standard output stays
        // captured for parsing.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orbita.*=false"));
        // Each station gets a data directory of its own, as separate machines would have.
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data%1").arg(i));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--station"), db, QString::number(i), go});
        procs.push_back(std::move(p));
    }
    for (auto &p : procs)
        p->waitForStarted();
    QThread::msleep(1500);  // every station connected and waiting
    std::unique_ptr<db::Connection> holder;
    if (holdSeconds > 0) {
        // The lock is taken before the go file appears, so every station meets it. It belongs to a
        // second connection in the parent process.
        holder = db::Connection::open(db, db::OpenMode::ReadWrite);
        holder->beginTransaction();
        // EXCLUSIVE mode on PostgreSQL blocks writers of this one table but still lets plain reads
        // through. On SQLite the UPDATE matches no row, yet it takes the write lock, which covers
        // the whole file.
        if (auto *pg = dynamic_cast<db::PgConnection *>(holder.get()))
            pg->executeNative(QStringLiteral("LOCK TABLE rtfirst IN EXCLUSIVE MODE"));
        else
            holder->execute(QStringLiteral("UPDATE RTfirst SET ns=ns WHERE 1=0"));
    }
    // Creating the file is the signal; its content is not read.
    QFile(go).open(QIODevice::WriteOnly);
    if (holder) {
        QThread::msleep(static_cast<unsigned long>(holdSeconds) * 1000);
        holder->commit();
        holder->close();
    }
    for (auto &p : procs) {
        p->waitForFinished(-1);
        const QByteArray said = p->readAllStandardOutput().trimmed();
        const QList<QByteArray> fields = said.split(' ');
        // A line such as "412 0 0" counts as success and adds 412 ms. A non-zero exit code,
        // another number of fields or a registration outcome other than 0 counts as a failure.
        if (p->exitCode() != 0 || fields.size() != 3 || fields[2] != "0") {
            ++out.failed;
            std::fprintf(stderr, "a station failed: %s\n", said.constData());
        } else
            out.millis.push_back(fields[0].toDouble());
    }
    // Every run once and whole, every marker empty.
    auto c = db::Connection::open(db, db::OpenMode::ReadOnly);
    const int runs = c->query(QStringLiteral("select count(*) from RTfirst"))->value(0).toInt();
    const int distinct = c->query(QStringLiteral("select count(*) from (select distinct reiting from RTfirst) d"))->value(0).toInt();
    const int items = c->query(QStringLiteral("select count(*) from RTsecond"))->value(0).toInt();
    // The 30 in this query must follow Items. A run with 29 rows is missing from this count, while
    // stray rows of an extra partial run show only in the RTsecond total.
    const int whole = c->query(QStringLiteral("select count(*) from (select ns from RTsecond group by ns having count(*)=30) w"))
                          ->value(0).toInt();
    const int marked = c->query(QStringLiteral("select count(*) from BSTLevel4 where intest<>''"))->value(0).toInt();
    // For 50 stations the counts must be 50 rows, 50 distinct, 1500 items, 50 whole and 0 markers.
    out.rows = QStringLiteral("RTfirst %1 rows (%2 distinct runs), RTsecond %3 rows (%4 runs whole), %5 markers left%6")
                   .arg(runs)
                   .arg(distinct)
                   .arg(items)
                   .arg(whole)
                   .arg(marked)
                   .arg(runs == stations && distinct == stations && whole == stations && items == stations * Items &&
                                marked == 0
                            ? QStringLiteral(": every run once and whole")
                            : QStringLiteral(": WRONG"));
    c->close();
    return out;
}

void report(const char *what, int stations, int hold, const Outcome &o)
{
    std::vector<double> m = o.millis;
    std::sort(m.begin(), m.end());
    // With 50 times, p95 takes index 50 * 95 / 100 = 47, the 48th smallest, and p50 takes index
    // 25. No times at all give 0.
    const auto at = [&](int percent) { return m.empty() ? 0.0 : m[std::min(m.size() - 1, m.size() * percent / 100)]; };
    std::printf("%-10s %d stations%s: p50 %.0f ms, p95 %.0f ms, max %.0f ms, %d failed; %s\n", what, stations,
                hold > 0 ? qPrintable(QStringLiteral(", RTfirst held %1 s").arg(hold)) : "", at(50), at(95),
                m.empty() ? 0.0 : m.back(), o.failed, qPrintable(o.rows));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Checked before any other option, so a child never starts a server or creates a database.
    if (args.value(1) == QLatin1String("--station"))
        return station(args.mid(2));
    int hold = 0;
    if (const qsizetype i = args.indexOf(QStringLiteral("--conflict")); i > 0) {
        hold = args.value(i + 1).toInt();
        // The option and its value both go, otherwise the hold time could be read as the number of
        // stations.
        args.remove(i, 2);
    }
    const bool sqliteOnly = args.removeAll(QStringLiteral("--sqlite-only")) > 0;
    QString server;
    for (const QString &a : args.mid(1))
        if (db::isPostgresUri(a))
            server = a;
    // With the options and the URI removed, the first argument left is the number of stations.
    // Text that is not a number becomes 0 and is raised to 1.
    args.removeAll(server);
    const int stations = std::max(1, args.value(1, QStringLiteral("50")).toInt());

    QTemporaryDir dir;
    const QString cluster = QStringLiteral(ORBITA_SOURCE_DIR "/scripts/pg-test-cluster.sh");
    const QString state = dir.filePath(QStringLiteral("cluster.env"));
    if (!sqliteOnly && server.isEmpty()) {
        QProcess::execute(QStringLiteral("bash"), {cluster, QStringLiteral("start"), state});
        QFile f(state);
        f.open(QIODevice::ReadOnly);
        QString port, passfile;
        for (const QByteArray &line : f.readAll().split('\n')) {
            // The offsets 15 and 19 are the lengths of the two prefixes, equals sign included.
            if (line.startsWith("ORBITA_PG_PORT="))
                port = QString::fromUtf8(line.mid(15));
            if (line.startsWith("ORBITA_PG_PASSFILE="))
                passfile = QString::fromUtf8(line.mid(19));
        }
        // A state file that is absent or has no port line also ends here.
        if (port.isEmpty()) {
            std::fprintf(stderr, "no PostgreSQL server could be started; give a URI or --sqlite-only\n");
            return 1;
        }
        // libpq reads the password file named here. The stations inherit the variable through
        // systemEnvironment, so the URI on their command line needs no password.
        qputenv("PGPASSFILE", passfile.toLocal8Bit());
        server = QStringLiteral("postgresql://orbita@127.0.0.1:%1/postgres").arg(port);
    }

    const QString file = dir.filePath(QStringLiteral("sys.db"));
    {
        auto c = db::Connection::open(file, db::OpenMode::Create);
        prepare(*c, stations);
    }
    if (!sqliteOnly) {
        // The process id in the name keeps benches running at once on one server apart.
        const QString name = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
        {
            db::PgConnection admin(server, db::OpenMode::ReadWrite);
            admin.executeNative(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        }
        QString uri = server;
        // Swaps only the database name and keeps any parameters: "/postgres?sslmode=require"
        // becomes "/bench_4242?sslmode=require". The slashes before the host do not match, as
        // neither a question mark nor the end follows them.
        uri.replace(QRegularExpression(QStringLiteral("/[^/?]*(\\?|$)")), QStringLiteral("/%1\\1").arg(name));
        {
            auto c = db::Connection::open(uri, db::OpenMode::ReadWrite);
            prepare(*c, stations);
        }
        report("PostgreSQL", stations, hold, runStations(uri, stations, hold, dir.path()));
        // PostgreSQL refuses to drop the database a session is connected to, or one with other
        // sessions open. Hence the connection to the original database, made after the stations
        // have exited and the counting connection is closed.
        db::PgConnection admin(server, db::OpenMode::ReadWrite);
        admin.executeNative(QStringLiteral("DROP DATABASE \"%1\"").arg(name));
    }
    report("SQLite", stations, hold, runStations(file, stations, hold, dir.path()));
    // The state file exists only if the bench started the server itself, so a server given by URI
    // is left running.
    if (QFile::exists(state))
        QProcess::execute(QStringLiteral("bash"), {cluster, QStringLiteral("stop"), state});
    return 0;
}
