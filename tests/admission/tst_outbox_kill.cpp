// Stations killed while they register, each a child process of this test
// with an outbox of its own (its own XDG_DATA_HOME), registering 30-item
// runs one after another through RegisterResults while another connection
// takes and lets go of a lock on the results. Each child is killed with
// SIGKILL at a random moment, or kills itself at a chosen point: in the
// middle of keeping the run, right after the keep, while it waits on the
// lock, in the middle of the RTsecond rows, at COMMIT, right after the
// commit before the outbox learns of it.
//
// A run is finished when Outbox::keep returned for it: the child says so on
// its standard output at that moment ("kept TAG ENTRY"; the run's rating is
// its tag). After the kills every finished run is registered exactly once or
// kept whole in its station's outbox (both only while ORBoutbox names its
// entry), no run is registered twice or in part, nothing is set aside; then
// a drain in a fresh process per outbox registers every kept run, once.
//
// Also: two stations draining into a system database that has no ORBoutbox
// yet, at the same moment, both without a failure; and, on PostgreSQL, the
// server of a private cluster stopped at once (as a kill -9 would) for
// several attempts and started again: the runs are kept, registered once.
//
// Built twice: on a SQLite system database, and (ORBITA_OUTBOX_KILL_ON_PG)
// on one on the PostgreSQL server of the tests.
#include "admission/outbox.h"
#include "admission/registration.h"
#include "db/database.h"
#include "db/wait_hook.h"
#include "demo/schema.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "startup/station_state.h"

#include "../library/library_fixtures.h"

#ifdef ORBITA_OUTBOX_KILL_ON_PG
#include "../pg_test_server.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace orbita;

namespace {

constexpr int Items = 30;

// ---- The child's side ----------------------------------------------------

// Where a child kills itself: the k-th time it reaches `point`.
struct Plan {
    QByteArray point;
    int k = 0;
    int seen = 0;
};
Plan plan;
QString currentTag;
bool reportWarnings = false;

// A line to the parent, written at once (it must be in the pipe before a
// kill).
void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, out.constData(), size_t(out.size()));
}

void reached(const char *point)
{
    if (plan.point != point || ++plan.seen != plan.k)
        return;
    say(QByteArray("die ") + point);
    ::kill(::getpid(), SIGKILL);
}

// The registration's log tells the moments that its code passes: the run
// kept ("... kept in the outbox ... as ENTRY"), a run committed ("...
// registered in ..."), an attempt that failed ("registration in ...,
// attempt N: ...").
void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression keptAs(QStringLiteral(" kept in the outbox .* as (\\S+)$"));
    const bool registration = qstrcmp(context.category, "orbita.registration") == 0;
    if (registration && type == QtInfoMsg) {
        if (const auto m = keptAs.match(message); m.hasMatch()) {
            say("kept " + currentTag.toUtf8() + ' ' + m.captured(1).toUtf8());
            reached("kept");
        } else if (message.contains(QStringLiteral(" registered in "))) {
            reached("registered");
        }
    } else if (registration && type == QtWarningMsg && message.startsWith(QStringLiteral("registration in "))) {
        say("retry");
    }
    if (type == QtCriticalMsg || type == QtFatalMsg || (reportWarnings && registration && type == QtWarningMsg))
        std::fprintf(stderr, "%s: %s\n", context.category, qPrintable(message));
}

// SQLite's statements of both databases (the outbox always, the system
// database when it is a SQLite file) as they start.
bool startsWith(const char *sql, const char *prefix) { return sqlite3_strnicmp(sql, prefix, int(std::strlen(prefix))) == 0; }

int onStatement(unsigned, void *, void *statement, void *text)
{
    const char *sql = static_cast<const char *>(text);
    const char *file = sqlite3_db_filename(sqlite3_db_handle(static_cast<sqlite3_stmt *>(statement)), "main");
    const bool outbox = file && std::strstr(file, "outbox.sqlite");
    if (outbox && startsWith(sql, "INSERT INTO items"))
        reached("keep-items");
    else if (!outbox && startsWith(sql, "INSERT INTO \"RTsecond\""))
        reached("rtsecond");
    else if (!outbox && startsWith(sql, "COMMIT"))
        reached("commit");
    return 0;
}

int traceEveryConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

void setRun(engine::TestingRun &run, const QString &tag)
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
    run.WrongAnswers.push_back({});
    for (int i = 0; i < Items; i += 4)
        run.WrongAnswers.push_back({QString::number(1000 + i), "3#1#4#2#", "", "1#4#", "", ""});
    run.RunResult = {QStringLiteral("Зачет"), QStringLiteral("4"), QStringLiteral("хорошо"), tag};
}

// "--station SYSDB IDST POINT:K": registers runs until it is killed.
int station(const QStringList &args)
{
    const QStringList point = args.value(2).split(QLatin1Char(':'));
    plan = Plan{point.value(0).toUtf8(), point.value(1).toInt()};
    qInstallMessageHandler(onMessage);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceEveryConnection));
    db::setWaitHook([] { reached("wait"); });
    engine::TestingSession session;
    auto &st = startup::station();
    st.SysDb = db::Connection::open(args.value(0), db::OpenMode::ReadWrite);
    st.IdNTZ = 1;
    st.IdTest = 12;
    st.TestName = QStringLiteral("Тест");
    st.CurrentIdST = static_cast<std::int16_t>(args.value(1).toInt());
    for (int k = 1;; ++k) {
        currentTag = QStringLiteral("s%1-%2-%3").arg(args.value(1)).arg(QCoreApplication::applicationPid()).arg(k);
        setRun(session.run, currentTag);
        const admission::RegistrationOutcome outcome = admission::RegisterResults(session.run, QStringLiteral("00:10:00"));
        say("done " + currentTag.toUtf8() + ' ' + QByteArray::number(int(outcome)));
        // The next examinee takes his test meanwhile.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 200));
    }
}

// "--drain SYSDB GOFILE|-": one drain of this station's outbox (when the
// file GOFILE appears); prints "drained N left L".
int drain(const QStringList &args)
{
    reportWarnings = true;
    qInstallMessageHandler(onMessage);
    auto sys = db::Connection::open(args.value(0), db::OpenMode::ReadWrite);
    if (args.value(1) != QLatin1String("-")) {
        say("ready");
        while (!QFile::exists(args.value(1)))
            QThread::usleep(200);
    }
    const int drained = admission::RegisterKeptRuns(*sys);
    const size_t left = admission::Outbox().entriesFor(sys->source()).size();
    say("drained " + QByteArray::number(drained) + " left " + QByteArray::number(qulonglong(left)));
    return 0;
}

int child(const QStringList &args)
{
    try {
        if (args.value(0) == QLatin1String("--station"))
            return station(args.mid(1));
        return drain(args.mid(1));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 1;
    }
}

// ---- The parent's side ---------------------------------------------------

// A station: its outbox folder and the child process now running for it.
struct Station {
    int idst = 0;
    QString data;  // its XDG_DATA_HOME
    std::unique_ptr<QProcess> process;
    QByteArray pending;          // output not yet a whole line
    qint64 killAt = -1;          // when the test kills it (-1: never)
    QSet<QString> finished;      // the tags it said it kept
    QString lastKept;
    int done = 0, retries = 0;   // registrations returned, attempts failed
    QString fault;

    QString outboxPath() const { return data + QStringLiteral("/orbita/outbox.sqlite"); }
    bool running() const { return process && process->state() != QProcess::NotRunning; }
};

QProcessEnvironment childEnvironment(const QString &data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orbita.registration.info=true"));
    return env;
}

// Reads what the child said so far; `hits` counts the points it died at.
void pump(Station &s, QMap<QString, int> *hits = nullptr)
{
    if (!s.process)
        return;
    s.pending += s.process->readAllStandardOutput();
    qsizetype nl;
    while ((nl = s.pending.indexOf('\n')) >= 0) {
        const QList<QByteArray> f = s.pending.left(nl).split(' ');
        s.pending.remove(0, nl + 1);
        if (f[0] == "kept" && f.size() == 3) {
            s.lastKept = QString::fromUtf8(f[1]);
            s.finished.insert(s.lastKept);
        } else if (f[0] == "done") {
            ++s.done;
            if (f.value(2) != QByteArray::number(int(admission::RegistrationOutcome::Registered)))
                s.fault += QStringLiteral("run %1 ended %2; ").arg(QString::fromUtf8(f.value(1)), QString::fromUtf8(f.value(2)));
        } else if (f[0] == "retry") {
            ++s.retries;
        } else if (f[0] == "die" && hits) {
            ++(*hits)[QString::fromUtf8(f.value(1))];
        }
    }
}

void start(Station &s, const QString &sysDb, const QString &point)
{
    s.process = std::make_unique<QProcess>();
    s.process->setProcessEnvironment(childEnvironment(s.data));
    s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--station"), sysDb, QString::number(s.idst), point});
    s.pending.clear();
}

// Waits for a child that was killed or killed itself; one that stopped by
// itself is a fault.
void reap(Station &s, QMap<QString, int> *hits = nullptr)
{
    if (!s.process)
        return;
    if (s.running())
        s.process->kill();
    s.process->waitForFinished(30000);
    pump(s, hits);
    if (s.process->exitStatus() != QProcess::CrashExit)
        s.fault += QStringLiteral("station %1 stopped by itself, exit code %2; ").arg(s.idst).arg(s.process->exitCode());
    s.process.reset();
}

// The system database: a system database of the schema with an examinee
// row per station.
void prepare(const QString &sysDb, int stations)
{
    auto c = test::createDatabase(sysDb, demo::DbKind::System);
    for (int i = 1; i <= stations; ++i)
        test::insertRow(*c, QStringLiteral("BSTLevel4"), {i, QStringLiteral("Станция %1").arg(i), QVariant(), QVariant(), "", 1});
    c->close();
}

// What the system database and the outboxes hold.
struct Seen {
    QHash<QString, int> registered;      // tag -> RTfirst rows
    QSet<QString> recorded;              // entries ORBoutbox names
    QHash<QString, QString> kept;        // tag -> entry, runs in the outboxes not registered yet
    QString fault;
};

Seen look(const QString &sysDb, const std::vector<Station> &stations)
{
    Seen s;
    auto c = db::Connection::open(sysDb, db::OpenMode::ReadOnly);
    QSet<qint64> runs;
    for (auto rs = c->query(QStringLiteral("select ns, reiting from RTfirst")); !rs->eof(); rs->moveNext()) {
        runs.insert(rs->value(0).toLongLong());
        ++s.registered[rs->value(1).toString()];
    }
    int withItems = 0;
    for (auto rs = c->query(QStringLiteral("select ns, count(*), min(nomer), max(nomer) from RTsecond group by ns"));
         !rs->eof(); rs->moveNext()) {
        ++withItems;
        if (!runs.contains(rs->value(0).toLongLong()) || rs->value(1).toInt() != Items || rs->value(2).toInt() != 1 ||
            rs->value(3).toInt() != Items)
            s.fault += QStringLiteral("run %1 has %2 items or no RTfirst row; ").arg(rs->value(0).toLongLong()).arg(rs->value(1).toInt());
    }
    if (withItems != runs.size())
        s.fault += QStringLiteral("%1 runs, %2 with items; ").arg(runs.size()).arg(withItems);
    QSet<qint64> recordedRuns;
    if (c->tableNames().contains(QStringLiteral("ORBoutbox"), Qt::CaseInsensitive))
        for (auto rs = c->query(QStringLiteral("select entry, ns from ORBoutbox")); !rs->eof(); rs->moveNext()) {
            s.recorded.insert(rs->value(0).toString());
            recordedRuns.insert(rs->value(1).toLongLong());
        }
    // Every run here went through an outbox entry.
    if (recordedRuns != runs)
        s.fault += QStringLiteral("ORBoutbox names %1 runs, RTfirst holds %2; ").arg(recordedRuns.size()).arg(runs.size());
    c->close();
    for (auto it = s.registered.cbegin(); it != s.registered.cend(); ++it)
        if (it.value() > 1)
            s.fault += QStringLiteral("run %1 registered %2 times; ").arg(it.key()).arg(it.value());

    for (const Station &st : stations) {
        admission::Outbox outbox(st.outboxPath());
        for (const admission::Outbox::Entry &e : outbox.entries()) {
            s.kept.insert(e.run.rating, e.id);
            if (s.registered.contains(e.run.rating) && !s.recorded.contains(e.id))
                s.fault += QStringLiteral("run %1 registered and kept, its entry not in ORBoutbox; ").arg(e.run.rating);
        }
        for (const auto &[id, reason] : outbox.setAside())
            s.fault += QStringLiteral("entry %1 of station %2 set aside: %3; ").arg(id).arg(st.idst).arg(reason);
        const QStringList damaged = QDir(st.data + QStringLiteral("/orbita")).entryList({QStringLiteral("*.damaged-*")});
        if (!damaged.isEmpty())
            s.fault += QStringLiteral("station %1's outbox put aside: %2; ").arg(st.idst).arg(damaged.join(QLatin1Char(' ')));
        for (const QString &tag : st.finished)
            if (!s.registered.contains(tag) && !s.kept.contains(tag))
                s.fault += QStringLiteral("finished run %1 is lost; ").arg(tag);
    }
    return s;
}

// Drains every station's outbox in a fresh process each, all at once;
// afterwards every run that was finished or kept is registered once.
void drainAndCheck(const QString &sysDb, std::vector<Station> &stations)
{
    const Seen before = look(sysDb, stations);
    QVERIFY2(before.fault.isEmpty(), qPrintable(before.fault));
    std::vector<std::unique_ptr<QProcess>> drains;
    for (const Station &s : stations) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(childEnvironment(s.data));
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--drain"), sysDb, QStringLiteral("-")});
        drains.push_back(std::move(p));
    }
    for (auto &p : drains) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
        const QByteArray said = p->readAllStandardOutput();
        QVERIFY2(said.trimmed().endsWith(" left 0"), said.constData());
    }
    const Seen after = look(sysDb, stations);
    QVERIFY2(after.fault.isEmpty(), qPrintable(after.fault));
    QVERIFY(after.kept.isEmpty());
    QSet<QString> expected;
    for (const Station &s : stations)
        expected.unite(s.finished);
    for (auto it = before.kept.cbegin(); it != before.kept.cend(); ++it)
        expected.insert(it.key());
    for (const QString &tag : std::as_const(expected))
        QVERIFY2(after.registered.value(tag) == 1, qPrintable(tag));
    qInfo("%lld runs finished or kept, %lld of them kept until the drain", qlonglong(expected.size()),
          qlonglong(before.kept.size()));
}

std::vector<Station> stationsIn(const QTemporaryDir &dir, int count)
{
    std::vector<Station> stations(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        stations[size_t(i)].idst = i + 1;
        stations[size_t(i)].data = dir.filePath(QStringLiteral("station%1").arg(i + 1));
    }
    return stations;
}

// Another station's lock on the results, taken and let go by turns.
class LockHolder {
public:
    explicit LockHolder(const QString &sysDb) : c_(db::Connection::open(sysDb, db::OpenMode::ReadWrite)) {}
    void step(qint64 now, QRandomGenerator &random)
    {
        if (now < next_)
            return;
        if (held_) {
            c_->commit();
            held_ = false;
            next_ = now + random.bounded(200, 1500);
            return;
        }
        try {
            c_->beginTransaction();  // SQLite: BEGIN IMMEDIATE, the write lock
#ifdef ORBITA_OUTBOX_KILL_ON_PG
            dynamic_cast<db::PgConnection &>(*c_).executeNative(QStringLiteral("LOCK TABLE rtfirst IN EXCLUSIVE MODE"));
#endif
            held_ = true;
            ++holds_;
            next_ = now + random.bounded(800, 5000);
        } catch (const db::DbError &) {
            c_->rollback();
            next_ = now + 100;
        }
    }
    int holds() const { return holds_; }
    void release()
    {
        if (held_)
            c_->commit();
        held_ = false;
    }

private:
    std::unique_ptr<db::Connection> c_;
    bool held_ = false;
    qint64 next_ = 0;
    int holds_ = 0;
};

// Where a child may kill itself, and up to which count of that point.
struct Point {
    const char *name;
    int upTo;
};
const Point Points[] = {
    {"timer", 0},        // killed by the test at a random moment
    {"keep-items", 60},  // in the middle of keeping a run
    {"kept", 2},         // the run kept, before its first attempt
    {"registered", 2},   // committed, the outbox not yet told
#ifdef ORBITA_OUTBOX_KILL_ON_PG
    {"wait", 40},        // waiting on the server (the lock) in the middle of the transaction
#else
    {"rtsecond", 60},    // in the middle of the RTsecond rows
    {"commit", 3},       // at COMMIT
#endif
};

#ifdef ORBITA_OUTBOX_KILL_ON_PG
// Plays events until `done` holds or `ms` pass; whether it held.
bool waitUntil(std::vector<Station> &stations, const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        for (Station &s : stations)
            pump(s);
    }
    return true;
}

// A PostgreSQL cluster of this test's own (scripts/pg-test-cluster.sh), so
// that stopping its server disturbs no other test.
class PrivateCluster {
public:
    explicit PrivateCluster(const QString &folder) : state_(folder + QStringLiteral("/cluster.env")) {}
    ~PrivateCluster()
    {
        script(QStringLiteral("stop"));
        qputenv("PGPASSFILE", sharedPassFile_);
    }

    // Empty when the server runs, else why not.
    QString start()
    {
        if (!script(QStringLiteral("start")))
            return QStringLiteral("scripts/pg-test-cluster.sh start failed");
        QFile f(state_);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("no state file");
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                values_.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        if (values_.contains(QStringLiteral("ORBITA_PG_UNAVAILABLE")))
            return values_.value(QStringLiteral("ORBITA_PG_UNAVAILABLE"));
        // Its password beside the shared server's, for this process and its
        // children.
        QFile mine(values_.value(QStringLiteral("ORBITA_PG_PASSFILE")));
        sharedPassFile_ = qgetenv("PGPASSFILE");
        QFile shared(QFile::decodeName(sharedPassFile_));
        QFile both(QFileInfo(state_).absolutePath() + QStringLiteral("/pgpass"));
        if (!mine.open(QIODevice::ReadOnly) || !both.open(QIODevice::WriteOnly))
            return QStringLiteral("no password file");
        if (shared.open(QIODevice::ReadOnly))
            both.write(shared.readAll());
        both.write(mine.readAll());
        both.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        both.close();
        qputenv("PGPASSFILE", QFile::encodeName(both.fileName()));
        return {};
    }
    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql://orbita@127.0.0.1:%1/%2").arg(values_.value(QStringLiteral("ORBITA_PG_PORT")), database);
    }
    QString createDatabase(const QString &name)
    {
        db::PgConnection(uri(QStringLiteral("postgres")), db::OpenMode::ReadWrite)
            .executeNative(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        return uri(name);
    }
    bool script(const QString &action)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The server is stopped as a kill would: what it answered as
        // committed must have been written (fsync off costs nothing there).
        env.insert(QStringLiteral("ORBITA_PG_EXTRA_OPTIONS"), QStringLiteral("-c synchronous_commit=on"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(ORBITA_SOURCE_DIR "/scripts/pg-test-cluster.sh"), action, state_});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    QString state_;
    QMap<QString, QString> values_;
    QByteArray sharedPassFile_ = qgetenv("PGPASSFILE");
};
#endif

}  // namespace

class TestOutboxKill : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QString newSystemDatabase(const QTemporaryDir &dir, int stations)
    {
#ifdef ORBITA_OUTBOX_KILL_ON_PG
        Q_UNUSED(dir);
        const QString sysDb = test::PgTestServer::instance().createDatabase(QStringLiteral("kill"));
#else
        const QString sysDb = dir.filePath(QStringLiteral("sys%1.mdb").arg(QRandomGenerator::global()->generate()));
#endif
        prepare(sysDb, stations);
        return sysDb;
    }

    // Runs a test; an exception (the test's own reading of a database) fails
    // it with what it says.
    template <class F>
    static void guarded(F &&body)
    {
        try {
            body();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    // Three stations registering under a lock that comes and goes, killed
    // again and again; every finished run survives, once.
    void killedWhileRegistering()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::vector<Station> stations = stationsIn(dir, 3);
        const QString sysDb = newSystemDatabase(dir, int(stations.size()));
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator random(seed);
        LockHolder holder(sysDb);
        QMap<QString, int> hits;
        int kills = 0;
        QElapsedTimer clock;
        clock.start();
        // At least 20 s and every point met, at most 60 s.
        const auto enough = [&] {
            return clock.elapsed() > 60000 || (clock.elapsed() > 20000 && hits.size() + 1 >= int(std::size(Points)));
        };
        while (!enough()) {
            const qint64 now = clock.elapsed();
            holder.step(now, random);
            for (Station &s : stations) {
                pump(s, &hits);
                if (s.running() && s.killAt >= 0 && now < s.killAt)
                    continue;
                if (s.process) {
                    reap(s, &hits);
                    ++kills;
                }
                const Point &p = Points[random.bounded(int(std::size(Points)))];
                start(s, sysDb, QStringLiteral("%1:%2").arg(QLatin1String(p.name)).arg(p.upTo ? random.bounded(1, p.upTo + 1) : 0));
                // A point not met in time: the test kills it then.
                s.killAt = now + (p.upTo ? random.bounded(1000, 5000) : random.bounded(50, 3000));
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        for (Station &s : stations)
            reap(s, &hits);
        holder.release();
        QStringList summary;
        for (auto it = hits.cbegin(); it != hits.cend(); ++it)
            summary << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        int retries = 0;
        for (const Station &s : stations)
            retries += s.retries;
        qInfo("%d kills; killed themselves at: %s; the lock taken %d times, %d attempts failed", kills,
              qPrintable(summary.join(QStringLiteral(", "))), holder.holds(), retries);
        for (const Station &s : stations)
            QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));
        QVERIFY(kills >= 10);
        QVERIFY(hits.contains(QStringLiteral("kept")));
        QVERIFY(hits.contains(QStringLiteral("registered")));
        drainAndCheck(sysDb, stations);
    }

    // Two stations drain their kept runs into a system database that has
    // no ORBoutbox yet, at the same moment (a few times, each on a new
    // database): both make or find the table, register all they keep in
    // one drain and log no failure; nothing is registered twice.
    void drainBeforeORBoutbox()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int round = 0; round < 5; ++round) {
            std::vector<Station> stations = stationsIn(dir, 2);
            const QString sysDb = newSystemDatabase(dir, int(stations.size()));
            for (Station &s : stations) {
                s.data += QStringLiteral("-%1").arg(round);
                admission::Outbox outbox(s.outboxPath());
                for (int k = 1; k <= 3; ++k) {
                    const QString tag = QStringLiteral("r%1-s%2-%3").arg(round).arg(s.idst).arg(k);
                    setRun(session.run, tag);
                    startup::station().IdNTZ = 1;
                    startup::station().IdTest = 12;
                    startup::station().CurrentIdST = static_cast<std::int16_t>(s.idst);
                    outbox.keep(sysDb, admission::CollectRun(session.run, QStringLiteral("00:10:00")), QString());
                    s.finished.insert(tag);
                }
            }
            const QString go = dir.filePath(QStringLiteral("go%1").arg(round));
            std::vector<std::unique_ptr<QProcess>> drains;
            for (const Station &s : stations) {
                auto p = std::make_unique<QProcess>();
                p->setProcessEnvironment(childEnvironment(s.data));
                p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--drain"), sysDb, go});
                QVERIFY(p->waitForReadyRead(30000));
                QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
                drains.push_back(std::move(p));
            }
            QFile(go).open(QIODevice::WriteOnly);
            for (auto &p : drains) {
                QVERIFY(p->waitForFinished(60000));
                QCOMPARE(p->exitCode(), 0);
                QCOMPARE(p->readAllStandardOutput().trimmed(), QByteArray("drained 3 left 0"));
                const QByteArray logged = p->readAllStandardError();
                QVERIFY2(logged.isEmpty(), logged.constData());
            }
            const Seen after = look(sysDb, stations);
            QVERIFY2(after.fault.isEmpty(), qPrintable(after.fault));
            QCOMPARE(after.registered.size(), 6);
        }
        startup::station().reset();
    }

#ifdef ORBITA_OUTBOX_KILL_ON_PG
    // The server stops at once (pg_ctl stop -m immediate) while three
    // stations register; they keep their runs and try again; one is killed
    // while the server is away. The server comes back: the two left
    // register by themselves, the drain registers what the killed one
    // kept, every run once.
    void serverStopped()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PrivateCluster cluster(dir.path());
        if (const QString why = cluster.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private PostgreSQL cluster: ") + why));
        const QString sysDb = cluster.createDatabase(QStringLiteral("outage"));
        std::vector<Station> stations = stationsIn(dir, 3);
        prepare(sysDb, int(stations.size()));
        for (Station &s : stations)
            start(s, sysDb, QStringLiteral("none:0"));
        QVERIFY(waitUntil(stations, [&] {
            return std::all_of(stations.begin(), stations.end(), [](const Station &s) { return s.done >= 1; });
        }, 60000));

        QVERIFY(cluster.script(QStringLiteral("kill")));
        std::vector<int> retriesBefore;
        for (Station &s : stations)
            retriesBefore.push_back(s.retries);
        // Away for several attempts of every station.
        QVERIFY(waitUntil(stations, [&] {
            for (size_t i = 0; i < stations.size(); ++i)
                if (stations[i].retries < retriesBefore[i] + 3)
                    return false;
            return true;
        }, 90000));
        reap(stations[0]);
        const QString keptWhileAway = stations[0].lastKept;

        QVERIFY(cluster.script(QStringLiteral("restart")));
        const int done1 = stations[1].done, done2 = stations[2].done;
        QVERIFY(waitUntil(stations, [&] { return stations[1].done > done1 && stations[2].done > done2; }, 90000));
        reap(stations[1]);
        reap(stations[2]);
        for (const Station &s : stations)
            QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));

        const Seen before = look(sysDb, stations);
        QVERIFY(before.kept.contains(keptWhileAway));
        QVERIFY(!before.registered.contains(keptWhileAway));
        drainAndCheck(sysDb, stations);
    }
#endif

private Q_SLOTS:
    void initTestCase()
    {
#ifdef ORBITA_OUTBOX_KILL_ON_PG
        ORBITA_REQUIRE_PG();
#endif
    }

    void stationsKilledWhileRegistering() { guarded([this] { killedWhileRegistering(); }); }
    void twoStationsDrainBeforeORBoutboxExists() { guarded([this] { drainBeforeORBoutbox(); }); }
#ifdef ORBITA_OUTBOX_KILL_ON_PG
    void serverStoppedThenStartedAgain() { guarded([this] { serverStopped(); }); }
#endif
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && (qstrcmp(argv[1], "--station") == 0 || qstrcmp(argv[1], "--drain") == 0))
        return child(app.arguments().mid(1));
    TestOutboxKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outbox_kill.moc"
