// bench_import_pg [--runs N] [postgresql://...] ROWS...: `orbita-import
// SRC postgresql://...` of a SQLite system database whose results table
// (RTsecond's columns and index) holds ROWS rows, against the peer
// `sqlite3 -csv SRC "SELECT ..." | psql URI -c "\copy ..." -c "CREATE INDEX
// ..."` of the same rows into the same, already made, table, its index made
// after the rows as orbita-import makes it. One line per size: the median
// time of each and its peak memory (the process's, and for the peer the
// larger of sqlite3 and psql), and the ratio of the times (goal <= 1.5;
// memory goal: orbita-import under 100 MB at any size).
//
// Without a URI the bench starts a throw-away server with
// scripts/pg-test-cluster.sh and stops it at the end. Each run fills a new
// database, dropped after it. Needs sqlite3 and psql on PATH.

#include "db/pg_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

using orbita::db::PgConnection;

struct Measure {
    double seconds = -1;
    double peakMb = 0;
};

// Runs a program to its end and measures its wall time and peak resident
// memory (with the children it waited for); seconds -1 when it failed.
Measure measure(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return {};
    Measure m;
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.peakMb = usage.ru_maxrss / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        m.seconds = -1;
    return m;
}

bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

const char *const kResultsTable =
    "CREATE TABLE RTsecond (idRT INTEGER PRIMARY KEY, ns INTEGER, nomer INTEGER, idtz INTEGER, rez VARCHAR(1), "
    "order1 VARCHAR(255), order2 VARCHAR(255), otvet LONGTEXT);";
const char *const kResultsIndex = "CREATE INDEX RTsecond_ns ON RTsecond (ns);";

// A system database of `rows` result rows: a run of 30 items each, the
// wrong answers with their shown order and answer text; with the index on
// the run number or without.
bool writeSource(const QString &path, long long rows, bool indexed = true)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN") && exec(db, kResultsTable) &&
              (!indexed || exec(db, kResultsIndex));
    sqlite3_stmt *insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO RTsecond VALUES (NULL,?,?,?,?,?,?,?)", -1, &insert, nullptr) ==
                   SQLITE_OK;
    for (long long i = 0; ok && i < rows; ++i) {
        const bool wrong = i % 3 == 0;
        sqlite3_bind_int64(insert, 1, i / 30 + 1);
        sqlite3_bind_int64(insert, 2, i % 30 + 1);
        sqlite3_bind_int64(insert, 3, (i * 7919) % 100000 + 1);
        sqlite3_bind_text(insert, 4, wrong ? "N" : "V", 1, SQLITE_STATIC);
        if (wrong) {
            sqlite3_bind_text(insert, 5, "3#1#4#2#", -1, SQLITE_STATIC);
            sqlite3_bind_null(insert, 6);
            sqlite3_bind_text(insert, 7, "Ответ экзаменуемого: 42", -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(insert, 5);
            sqlite3_bind_null(insert, 6);
            sqlite3_bind_null(insert, 7);
        }
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

class Server {
public:
    explicit Server(const QString &uri) : admin_(uri) {}

    // A new empty database; its URI.
    QString create()
    {
        const QString name = QStringLiteral("bench_import_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count_);
        PgConnection(admin_, orbita::db::OpenMode::ReadWrite)
            .executeNative(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        QString uri = admin_;
        uri.replace(QRegularExpression(QStringLiteral("/[^/?]*(\\?|$)")), QStringLiteral("/%1\\1").arg(name));
        return uri;
    }
    void drop(const QString &uri)
    {
        const QString name = uri.section(QLatin1Char('/'), -1).section(QLatin1Char('?'), 0, 0);
        PgConnection(admin_, orbita::db::OpenMode::ReadWrite)
            .executeNative(QStringLiteral("DROP DATABASE \"%1\"").arg(name));
    }

private:
    QString admin_;
    int count_ = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 1;
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0) {
        runs = std::max(1, args.value(i + 1).toInt());
        args.remove(i, 2);
    }
    QString server;
    for (const QString &a : args)
        if (orbita::db::isPostgresUri(a))
            server = a;
    args.removeAll(server);
    std::vector<long long> sizes;
    for (const QString &a : args)
        sizes.push_back(a.toLongLong());
    if (sizes.empty())
        sizes = {100000, 1000000, 3000000};

    QTemporaryDir dir;
    const QString cluster = QStringLiteral(ORBITA_SOURCE_DIR "/scripts/pg-test-cluster.sh");
    const QString state = dir.filePath(QStringLiteral("cluster.env"));
    if (server.isEmpty()) {
        QProcess::execute(QStringLiteral("bash"), {cluster, QStringLiteral("start"), state});
        QFile f(state);
        f.open(QIODevice::ReadOnly);
        QString port, passfile;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("ORBITA_PG_PORT="))
                port = QString::fromUtf8(line.mid(15));
            if (line.startsWith("ORBITA_PG_PASSFILE="))
                passfile = QString::fromUtf8(line.mid(19));
        }
        if (port.isEmpty()) {
            std::fprintf(stderr, "no PostgreSQL server could be started; give a URI\n");
            return 1;
        }
        qputenv("PGPASSFILE", passfile.toLocal8Bit());
        server = QStringLiteral("postgresql://orbita@127.0.0.1:%1/postgres").arg(port);
    }
    Server pg(server);
    const std::string import = ORBITA_BIN_DIR "/orbita-import";

    std::printf("%12s  %26s  %26s  %6s\n", "rows", "orbita-import s (peak MB)", "sqlite3|psql s (peak MB)", "ratio");
    for (long long rows : sizes) {
        const QString source = dir.filePath(QStringLiteral("sys-%1.db").arg(rows));
        const QString empty = dir.filePath(QStringLiteral("empty-%1.db").arg(rows));
        if (!writeSource(source, rows) || !writeSource(empty, 0, false)) {
            std::fprintf(stderr, "cannot write the source of %lld rows\n", rows);
            return 1;
        }
        std::vector<double> ours, peers;
        double ourPeak = 0, peerPeak = 0;
        for (int r = 0; r < runs; ++r) {
            const QString into = pg.create();
            const Measure m = measure({import, source.toStdString(), into.toStdString()});
            pg.drop(into);
            if (m.seconds < 0) {
                std::fprintf(stderr, "orbita-import failed at %lld rows\n", rows);
                return 1;
            }
            ours.push_back(m.seconds);
            ourPeak = std::max(ourPeak, m.peakMb);

            // The peer copies into the same table, made beforehand by an
            // import of the empty source, and then makes the index as the
            // import does after the rows.
            const QString peer = pg.create();
            if (measure({import, empty.toStdString(), peer.toStdString()}).seconds < 0)
                return 1;
            const std::string pipe = "set -o pipefail; sqlite3 -csv '" + source.toStdString() +
                                     "' 'SELECT ns, nomer, idtz, rez, order1, order2, otvet FROM RTsecond ORDER BY "
                                     "idRT' | psql -q '" + peer.toStdString() +
                                     "' -c '\\copy rtsecond (ns, nomer, idtz, rez, order1, order2, otvet) FROM STDIN "
                                     "WITH (FORMAT csv)' -c 'CREATE INDEX ON rtsecond (ns)'";
            const Measure p = measure({"bash", "-c", pipe});
            pg.drop(peer);
            if (p.seconds < 0) {
                std::fprintf(stderr, "sqlite3 | psql failed at %lld rows\n", rows);
                return 1;
            }
            peers.push_back(p.seconds);
            peerPeak = std::max(peerPeak, p.peakMb);
        }
        const double a = median(ours), b = median(peers);
        std::printf("%12lld  %14.2f (%7.1f MB)  %14.2f (%7.1f MB)  %6.2f\n", rows, a, ourPeak, b, peerPeak, a / b);
        std::fflush(stdout);
        QFile::remove(source);
        QFile::remove(empty);
    }
    if (QFile::exists(state))
        QProcess::execute(QStringLiteral("bash"), {cluster, QStringLiteral("stop"), state});
    return 0;
}
