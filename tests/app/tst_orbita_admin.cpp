// orbita-admin, the room's upkeep, on a SQLite system database and on one
// on the PostgreSQL server of the tests: a marker left by a run that died is
// listed and released, and the examinee is admitted again; a kept run is
// listed with why it was kept and registered once; the room shows every
// station that reported; a day's results come out as CSV; a journal entry
// added is one the station's password check opens; a launch file written is
// the one the station finds. Then the program itself: its exit codes and
// messages for bad arguments, an Access journal and a marker released.
#include "admission/in_testing.h"
#include "admission/outbox.h"
#include "admission/registration.h"
#include "app/admin_journal.h"
#include "app/admin_markers.h"
#include "app/admin_outbox.h"
#include "app/admin_results.h"
#include "app/admin_target.h"
#include "app/command_line.h"
#include "demo/generator.h"
#include "startup/journal.h"
#include "startup/launch_file.h"
#include "startup/password.h"

#include "../admission/admission_fixtures.h"
#include "../scoped_settings.h"
#include "../pg_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <optional>

using namespace orbita;
using namespace orbita::app::admin;
using test::Today;

namespace {

// Tests the upkeep of a room at two levels: most slots call the admin functions directly on a
// fresh database, and the last ones start the built programs and read their exit code and output.
// Tests that take a backend run once on a SQLite file and once on PostgreSQL, with the name from
// the data row choosing what systemDatabase creates. Inside this process the time stands at 10:00
// on Today, but child processes see the real clock, so their demo data is made for the real date.
// All files go under one temporary folder, which also serves the child processes as their settings
// folder, so what one slot leaves there is seen by later ones.
const QString Sqlite = QStringLiteral("sqlite");
const QString Postgres = QStringLiteral("postgresql");

const QString adminProgram = QStringLiteral(ORBITA_BIN_DIR "/orbita-admin");

struct Run {
    // Stays -1 when the program did not finish in time and becomes -3 when it crashed, so neither
    // can be taken for one of the exit codes 0, 1 and 2 the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The program with `args`, `input` on its standard input (not a terminal).
Run runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
               const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // QProcess buffers the input and closes the channel once it is written, so a program that
    // reads to the end of its input does not hang, even when `input` is empty.
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(120000)) {
        // Killed and then waited for, so that the child is gone before the QProcess is destroyed;
        // the reason is left in err for the failure message.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    // Decoding as UTF-8 fits the LC_ALL that environment() sets; the Russian texts the tests look
    // for depend on the two agreeing.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Fingerprint of a file's whole content, taken before and after a refused operation to show that
// not one byte changed. A file that cannot be opened gives an empty array, which differs from the
// 32-byte digest of an empty file.
QByteArray digestOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Counts by walking the whole recordset, which is enough for the few rows a test writes.
int rowCount(db::Connection &c, const QString &table)
{
    int n = 0;
    for (auto rs = c.query(table); !rs->eof(); rs->moveNext())
        ++n;
    return n;
}

// Goes through toString(), so an emptied marker compares equal to QString() whether the column
// holds null or an empty text.
QString markerOf(db::Connection &c, int idst) { return admission::readMarker(c, idst).toString(); }

// Returns a pointer into the caller's vector, or null when the examinee is not marked. The pointer
// is good as long as that vector lives unchanged; with a temporary, as in
// find(markedExaminees(*c), 2), it may only be tested within the same expression.
const MarkedExaminee *find(const std::vector<MarkedExaminee> &marked, int idst)
{
    for (const MarkedExaminee &m : marked)
        if (m.idst == idst)
            return &m;
    return nullptr;
}

// A passed run of test 12 in bank 1 with two items. The outbox test counts on that number: it
// expects two rows in RTsecond after registration and the words "2 of its 5 items" for the damaged
// entry.
admission::RunRecord physicsRun(int idst)
{
    admission::RunRecord run;
    run.idNTZ = 1;
    run.idTest = 12;
    run.idST = idst;
    run.date = Today;
    run.duration = QStringLiteral("00:12:34");
    run.passed = true;
    run.gradeValue = 4.0;
    run.gradeMark = QStringLiteral("4");
    run.rating = QStringLiteral("70");
    run.gradeName = QStringLiteral("хорошо");
    run.items = {{101, QStringLiteral("V"), false, {}, {}, {}},
                 {102, QStringLiteral("N"), true, QStringLiteral("1#2#"), {}, QStringLiteral("x")}};
    return run;
}

// A result row of RTfirst; the run number is the database's.
void result(db::Connection &c, int idNTZ, int idTest, int idst, const QDateTime &date, const QString &duration,
            bool passed, const QVariant &grade, const QString &mark, const QString &rating, const QString &name)
{
    // The values must stand in the order of the column list. No run number is given, so on a new
    // database the rows are numbered 1, 2, 3 in the order of the calls, and resultsOfADayAsCsv
    // relies on that.
    c.execute(QStringLiteral("INSERT INTO RTfirst (idNTZ, idTest, idST, dataTest, timeTest, zachet, ball, ocenka, "
                             "reiting, nameOcen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {idNTZ, idTest, idst, date, duration, passed, grade, mark, rating, name});
}

}  // namespace

// Runs its slots in the order they are declared, as Qt Test does, and shares the folder, the
// counter and the clock among them. The order matters for the launch file: the row "no launch
// file" of exitCodes needs the shared settings folder to be empty, and
// theStationFindsTheLaunchFileWritten fills it, so that slot has to stay behind. The clock is
// declared before its scope, so it is destroyed after it.
class TestOrbitaAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Number put into file names to keep them apart within dir_. It is never reset, so two tests,
    // or two rows of one test, do not meet in the same file.
    int made_ = 0;
    std::optional<common::ManualClock> clock_;
    std::optional<common::ScopedClock> scopedClock_;

    // A new system database with the standard examinee library: a SQLite
    // file, or a database on the test server. Its path or URI.
    QString systemDatabase(const QString &backend)
    {
        // The counter goes up for SQLite alone; on PostgreSQL the test server is asked for a
        // database and its URI takes the place of the path.
        const QString path = backend == Postgres ? test::PgTestServer::instance().createDatabase(QStringLiteral("admin"))
                                                 : dir_.filePath(QStringLiteral("sys%1.db").arg(++made_));
        auto c = test::createSystemDatabase(path);
        test::fillLibrary(*c);
        // Closed before the path is handed out, so the test starts with its own connection as the
        // one user of the database.
        c->close();
        return path;
    }

    // Makes up a name and creates nothing: with made_ at 4, "Jur.adm" becomes "5-Jur.adm" in the
    // test folder.
    QString newPath(const QString &name) { return dir_.filePath(QStringLiteral("%1-%2").arg(++made_).arg(name)); }

    // Environment for the child processes. The XDG folders point into dir_, so a launch file is
    // neither read from nor written to the settings of whoever runs the tests. The three folders
    // are the same for all calls, so files written there by one program are found by the next.
    QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.filePath(QStringLiteral("lab")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // Demo databases of the real today, their markers in the station's
    // regional formats; the journal's path.
    QString demoJournal()
    {
        // The real date, not Today: the programs started on this journal do not see the manual
        // clock of this process, and a marker of any other day would be stale to them.
        return demo::writeDemoDatabases(newPath(QStringLiteral("demo")), QDate::currentDate()).journal;
    }

    // Shared table for the _data slots. It stands outside the slots section, so Qt Test does not
    // run it as a test of its own.
    static void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << Sqlite;
        QTest::newRow("postgresql") << Postgres;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QFile::exists(adminProgram));
        // Set before any marker is made, because markers are written in the regional formats of
        // the locale and are later compared as text.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The clock must exist before the scope that installs it. Ten o'clock comes back in the
        // outbox test as the time at which a run was kept.
        clock_.emplace(QDateTime(Today, QTime(10, 0)));
        scopedClock_.emplace(*clock_);
    }

    void deadRunsMarkerIsListedReleasedAndTheExamineeAdmittedAgain_data() { backends(); }
    void deadRunsMarkerIsListedReleasedAndTheExamineeAdmittedAgain()
    {
        QFETCH(QString, backend);
        // Has to come before systemDatabase(), which for this backend turns to the server straight
        // away.
        if (backend == Postgres)
            ORBITA_REQUIRE_PG();
        auto c = db::Connection::open(systemDatabase(backend), db::OpenMode::ReadWrite);
        // Both namesakes in testing: the run of examinee 2 died on a
        // station, leaving its marker and its journal row.
        const QString marker = admission::markerFor(QStringLiteral("Физика"));
        QCOMPARE(admission::markInTesting(*c, 2, marker), admission::MarkOutcome::Marked);
        QCOMPARE(admission::markInTesting(*c, 1, admission::markerFor(QStringLiteral("Химия"))),
                 admission::MarkOutcome::Marked);
        // Written by SQL because markInTesting marks for the current day; this examinee needs the
        // marker of the day before to be listed as stale.
        c->execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=7"), {test::markerOn(-1)});
        // A marker of today shuts the examinee out even for another subject: the stored one is for
        // «Физика», the attempt for «Химия». The same call succeeds at the end of the test, once
        // the marker is released.
        QCOMPARE(admission::markInTesting(*c, 2, admission::markerFor(QStringLiteral("Химия"))),
                 admission::MarkOutcome::InTesting);

        const std::vector<MarkedExaminee> marked = markedExaminees(*c);
        // Examinees 1 and 2 with markers of today, and 7 with the one of yesterday.
        QCOMPARE(marked.size(), size_t(3));
        const MarkedExaminee *dead = find(marked, 2);
        QVERIFY(dead);
        QCOMPARE(dead->marker, marker);
        QVERIFY(dead->today);
        QCOMPARE(dead->groups, (QStringList{"Физмат", "1 курс", "ФМ-11"}));
        // As the person list shows them: the namesake listed second carries
        // his date of birth.
        const QStringList names{find(marked, 1)->name, dead->name};
        // Which of two equal names comes second is left open, so both outcomes pass: either
        // examinee 2 carries 02.11.2004 or examinee 1 carries 14.03.2005. Names that both carry a
        // date, or both lack one, fail.
        QVERIFY2(names == (QStringList{"Иванов Иван", "Иванов Иван(02.11.2004)"}) ||
                     names == (QStringList{"Иванов Иван(14.03.2005)", "Иванов Иван"}),
                 qPrintable(names.join(QLatin1Char('|'))));
        const MarkedExaminee *stale = find(marked, 7);
        QVERIFY(stale && !stale->today);
        QCOMPARE(stale->groups, (QStringList{"Гуманитарный", "1 курс", "ГФ-11"}));
        QVERIFY(markersText(marked).contains(QRegularExpression(QStringLiteral("\n7 +Морозова Ольга +Гуманитарный / 1 курс / ГФ-11 .* stale\n"))));
        const QJsonArray json = markersJson(QStringLiteral("СБД"), marked).value(QStringLiteral("markers")).toArray();
        QCOMPARE(json.size(), 3);
        QCOMPARE(json.at(1).toObject().value(QStringLiteral("day")).toString(), QStringLiteral("today"));

        // Release takes two steps: planRelease sorts the ids into marked and refused without
        // emptying anything, and releaseMarker then empties one planned marker.
        const ReleasePlan plan = planRelease(*c, {2});
        QVERIFY(plan.refused.empty());
        QCOMPARE(plan.marked.size(), size_t(1));
        // Must be announced before the call that logs it; Qt Test fails the test if the message
        // does not come. The marker is escaped because its text may hold characters that mean
        // something in a pattern. The line starts with who did it, as account@host.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^.+@.+ released the in-testing marker \"%1\" of examinee 2 ").arg(QRegularExpression::escape(marker))));
        QCOMPARE(releaseMarker(*c, plan.marked.front()).outcome, ReleaseOutcome::Released);
        QCOMPARE(markerOf(*c, 2), QString());
        QVERIFY(!find(markedExaminees(*c), 2));
        QVERIFY(find(markedExaminees(*c), 1));
        // The full circle: the attempt refused above as InTesting now marks the examinee.
        QCOMPARE(admission::markInTesting(*c, 2, admission::markerFor(QStringLiteral("Химия"))),
                 admission::MarkOutcome::Marked);
    }

    // What is not marked, not there, or marked anew since it was shown is
    // refused and stays as it is.
    void releaseRefusesWhatItMustNotEmpty_data() { backends(); }
    void releaseRefusesWhatItMustNotEmpty()
    {
        QFETCH(QString, backend);
        if (backend == Postgres)
            ORBITA_REQUIRE_PG();
        auto c = db::Connection::open(systemDatabase(backend), db::OpenMode::ReadWrite);
        c->execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {test::markerOn(-1)});
        // Four ids, three cases: 1 exists but has no marker, 99 does not exist, and 3 is marked
        // but given twice. The refused come back in the order asked, and the double id yields a
        // single entry in `marked`.
        const ReleasePlan plan = planRelease(*c, {1, 99, 3, 3});
        QCOMPARE(plan.refused.size(), size_t(2));
        QCOMPARE(plan.refused[0].idst, 1);
        QCOMPARE(plan.refused[0].outcome, ReleaseOutcome::NotMarked);
        QVERIFY(refusalText(plan.refused[0]).contains(QStringLiteral("не отмечен")));
        QCOMPARE(plan.refused[1].outcome, ReleaseOutcome::Gone);
        QVERIFY(refusalText(plan.refused[1]).contains(QStringLiteral("99")));
        QCOMPARE(plan.marked.size(), size_t(1));

        // Meanwhile a station admits examinee 3 today: his new marker stays.
        QCOMPARE(admission::markInTesting(*c, 3, admission::markerFor(QStringLiteral("Химия"))),
                 admission::MarkOutcome::Marked);
        // The plan still holds yesterday's marker while the database now holds today's. The
        // release must compare the two and leave the new one alone; emptying by id would let an
        // examinee who is sitting a test be admitted a second time.
        const Release r = releaseMarker(*c, plan.marked.front());
        QCOMPARE(r.outcome, ReleaseOutcome::Changed);
        // The result carries the marker found in the database, not the one that was planned.
        QCOMPARE(r.marker, admission::markerFor(QStringLiteral("Химия")));
        QCOMPARE(markerOf(*c, 3), admission::markerFor(QStringLiteral("Химия")));
        QCOMPARE(markerOf(*c, 1), QString());
    }

    // A run kept after a lock is listed with its attempts and why; one that
    // lost items is listed as set aside; a run that never ended, too. The
    // kept run is registered once, its marker emptied.
    void outboxListsAKeptRunAndSendRegistersItOnce_data() { backends(); }
    void outboxListsAKeptRunAndSendRegistersItOnce()
    {
        QFETCH(QString, backend);
        if (backend == Postgres)
            ORBITA_REQUIRE_PG();
        auto c = db::Connection::open(systemDatabase(backend), db::OpenMode::ReadWrite);
        const QString marker = admission::markerFor(QStringLiteral("Физика"));
        QCOMPARE(admission::markInTesting(*c, 3, marker), admission::MarkOutcome::Marked);
        // The outbox is a file on the station for both backends; only the system database changes
        // with the row.
        admission::Outbox outbox(newPath(QStringLiteral("outbox.sqlite")));
        // The entry id returned here is what ties the later steps together: the failure is noted
        // under it and the listing must show it. The source stored with the run says which
        // database it is to be registered in.
        const QString kept = outbox.keep(c->source(), physicsRun(3), marker);
        outbox.noteFailure(kept, db::DbError(db::err::Locked, QStringLiteral("locked by another station")));
        const QString damaged = outbox.keep(c->source(), physicsRun(6), QString(), false);
        // Makes the entry claim 5 items while physicsRun stored 2. The mismatch is what has it set
        // aside, so that an incomplete run is not registered as a whole one.
        db::Connection::open(outbox.path(), db::OpenMode::ReadWrite)
            ->execute(QStringLiteral("UPDATE runs SET itemCount=5 WHERE entry=?"), {damaged});
        admission::RunInProgress dead;
        dead.systemDatabase = c->source();
        dead.idNTZ = 1;
        dead.idTest = 12;
        dead.idST = 7;
        dead.examinee = QStringLiteral("Морозова Ольга");
        dead.testName = QStringLiteral("Физика");
        // Begun and never ended, as when a station dies in the middle of a test; it has no results
        // to send and is listed under `unfinished`.
        outbox.begin(dead);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("kept run .* is set aside")));
        const OutboxListing listing = listOutbox(outbox);
        QCOMPARE(listing.pending.size(), size_t(1));
        QCOMPARE(listing.pending[0].id, kept);
        QCOMPARE(listing.pending[0].attempts, 1);
        QVERIFY(listing.pending[0].lastError.contains(QStringLiteral("locked by another station")));
        // The manual clock does not move, so the time of keeping can be compared exactly.
        QCOMPARE(listing.pending[0].keptAt, QDateTime(Today, QTime(10, 0)));
        QCOMPARE(listing.setAside.size(), size_t(1));
        QCOMPARE(listing.setAside[0].run.idST, 6);
        QVERIFY(listing.setAside[0].setAsideReason.contains(QStringLiteral("2 of its 5 items")));
        QCOMPARE(listing.unfinished.size(), size_t(1));
        QCOMPARE(listing.unfinished[0].examinee, QStringLiteral("Морозова Ольга"));
        const QString text = outboxText(listing);
        // The text names the test as bank/test, here 1/12, and puts the number of db::err::Locked
        // before the message given to noteFailure.
        QVERIFY2(text.contains(QStringLiteral("waiting to be registered: 1")) && text.contains(QStringLiteral("1/12")) &&
                     text.contains(QStringLiteral("error 3356: locked by another station")),
                 qPrintable(text));
        const QJsonObject json = outboxJson(listing);
        QCOMPARE(json.value(QStringLiteral("pending")).toArray().at(0).toObject().value(QStringLiteral("entry")).toString(), kept);
        QCOMPARE(json.value(QStringLiteral("setAside")).toArray().size(), 1);
        // The second argument limits the listing to runs of one system database; none was kept for
        // this path.
        QCOMPARE(listOutbox(outbox, QStringLiteral("/elsewhere/sys.db")).pending.size(), size_t(0));

        // sendOutbox gets its connections through this function, called with the source stored in
        // the kept run, so the test decides how a database is opened.
        const auto open = [](const QString &source) { return db::Connection::open(source, db::OpenMode::ReadWrite); };
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("kept run .* registered in")));
        const std::vector<SentRun> sent = sendOutbox(outbox, open);
        // Of the three entries in the outbox just the pending one is sent; the damaged and the
        // unfinished run are not tried.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].outcome, SendOutcome::Registered);
        QVERIFY(sentText(sent).contains(QStringLiteral("registered 1 of 1")));
        QCOMPARE(sentJson(sent).value(QStringLiteral("registered")).toInt(), 1);
        // One row for the run and one for each of its two items, and the marker that was kept with
        // the run is emptied.
        QCOMPARE(rowCount(*c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(rowCount(*c, QStringLiteral("RTsecond")), 2);
        QCOMPARE(markerOf(*c, 3), QString());
        // A second sending finds nothing to do, and RTfirst still has one row: a result must not
        // be counted twice when the command is repeated.
        QVERIFY(sendOutbox(outbox, open).empty());
        QCOMPARE(rowCount(*c, QStringLiteral("RTfirst")), 1);
        QVERIFY(listOutbox(outbox).pending.empty());
    }

    // A system database no station has told anything, then this station
    // and a second one that still holds two runs.
    void roomShowsEveryStationThatReported_data() { backends(); }
    void roomShowsEveryStationThatReported()
    {
        QFETCH(QString, backend);
        if (backend == Postgres)
            ORBITA_REQUIRE_PG();
        auto c = db::Connection::open(systemDatabase(backend), db::OpenMode::ReadWrite);
        // Asked before anything has reported: the listing says so through `reported` instead of
        // failing or showing an empty table.
        const RoomListing none = listRoom(*c);
        QVERIFY(!none.reported);
        QCOMPARE(roomText(none), QStringLiteral("no station has reported yet\n"));

        // This station reports no kept runs, so it counts as a station but not as one that holds
        // something.
        admission::ReportStation(*c, 0, true);
        // Plays another machine: a station that still had 2 runs when it last reported at 09:30.
        c->execute(QStringLiteral("INSERT INTO ORBstations (station, host, account, keptRuns, lastDrained) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {QStringLiteral("pc-12/student"), QStringLiteral("pc-12"), QStringLiteral("student"), 2,
                    QDateTime(Today, QTime(9, 30))});
        const RoomListing room = listRoom(*c);
        QVERIFY(room.reported);
        QCOMPARE(room.stations.size(), size_t(2));
        // Counts stations, not runs: pc-12 holds two runs and counts once.
        QCOMPARE(room.holding(), 1);
        // Searched by host, because the name of the first station depends on the machine the test
        // runs on and so the order is not fixed.
        const auto second = std::find_if(room.stations.begin(), room.stations.end(),
                                         [](const StationRow &s) { return s.host == QLatin1String("pc-12"); });
        QVERIFY(second != room.stations.end());
        QCOMPARE(second->keptRuns, 2);
        QCOMPARE(second->lastDrained, QDateTime(Today, QTime(9, 30)));
        const QString text = roomText(room);
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("pc-12/student +pc-12 +student +2 +2006-03-05 09:30:00"))) &&
                     text.contains(QStringLiteral("stations still holding runs: 1 of 2")),
                 qPrintable(text));
        QCOMPARE(roomJson(QStringLiteral("СБД"), room).value(QStringLiteral("holding")).toInt(), 1);
    }

    // Three runs of the day (one registered in the afternoon), one of the
    // day before: the day's CSV, names quoted and never formulas.
    void resultsOfADayAsCsv_data() { backends(); }
    void resultsOfADayAsCsv()
    {
        QFETCH(QString, backend);
        if (backend == Postgres)
            ORBITA_REQUIRE_PG();
        auto c = db::Connection::open(systemDatabase(backend), db::OpenMode::ReadWrite);
        // The name looks like a spreadsheet formula; the CSV has to defuse it.
        test::person(*c, 8, "=СУММ(1)", QDate(2005, 2, 2), QVariant(), QVariant(), 4);
        test::insertRow(*c, QStringLiteral("bibliotest"), {1, 1, 12, "Физика, часть 1"});
        test::insertRow(*c, QStringLiteral("bibliotest"), {2, 1, 13, "Химия \"базовая\""});
        const QDateTime day(Today, QTime(0, 0));
        // The four calls give runs 1 to 4 in this order. Run 2 lies on the day before, and run 3
        // has a time of day, so the day has to be taken as a span: comparing with midnight would
        // lose run 3.
        result(*c, 1, 12, 3, day, "00:12:34", true, 4.0, "4", "70", "хорошо");
        result(*c, 1, 12, 7, day.addDays(-1), "00:10:00", true, 5.0, "5", "90", "отлично");
        result(*c, 1, 13, 6, QDateTime(Today, QTime(14, 5)), "00:20:00", false, QVariant(), "незачёт", "30",
               "неудовлетворительно");
        result(*c, 1, 12, 8, day, "00:09:59", true, 4.5, "4,5", "80", "хорошо");
        // The station kept run 3's focus losses beside it.
        c->execute(QStringLiteral("CREATE TABLE ORBfocus (ns INTEGER PRIMARY KEY, losses INTEGER, lostMs INTEGER)"));
        // 4500 ms are written as 4.5 seconds. Runs 1 and 4 have no row here and come out as 0
        // losses and 0.0 seconds.
        c->execute(QStringLiteral("INSERT INTO ORBfocus (ns, losses, lostMs) VALUES (?, ?, ?)"), {3, 2, 4500});

        const std::vector<ResultRow> rows = dayResults(*c, Today, std::nullopt);
        QCOMPARE(rows.size(), size_t(3));
        // The bytes as a spreadsheet needs them: a UTF-8 byte order mark, lines ended by CR LF,
        // and fields with a comma or a quote put in quotes, inner quotes doubled. The apostrophe
        // before =СУММ(1) keeps the name from being evaluated. A date at midnight is written
        // without its time. The grade has a decimal point, while the mark «4,5» is text and is
        // quoted for its comma.
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "run,bank,test,test name,examinee,name,groups,date,duration,passed,grade,mark,rating,grade name,"
            "focus losses,focus lost s\r\n"
            "1,1,12,\"Физика, часть 1\",3,Петрова Анна,Физмат / 1 курс / ФМ-11,2006-03-05,00:12:34,Зачет,4,4,70,хорошо,"
            "0,0.0\r\n"
            "3,1,13,\"Химия \"\"базовая\"\"\",6,Кузнецова Мария,Физмат / 1 курс / ФМ-12,2006-03-05 14:05:00,00:20:00,"
            "Незачет,,незачёт,30,неудовлетворительно,2,4.5\r\n"
            "4,1,12,\"Физика, часть 1\",8,'=СУММ(1),Гуманитарный / 1 курс / ГФ-11,2006-03-05,00:09:59,Зачет,4.5,"
            "\"4,5\",80,хорошо,0,0.0\r\n";
        QCOMPARE(resultsCsv(rows), expected);
        // The table for the terminal shows names as they are, with no doubled quotes.
        QVERIFY(resultsText(rows).contains(QRegularExpression(QStringLiteral("\n3 +1/13 +Химия \"базовая\" +6 +Кузнецова Мария "))));

        // Run numbers of the day for a filter as typed: "12" is a test in any bank, "1/13" a test
        // in one bank.
        const auto runsOf = [&](const QString &filter) {
            QList<qint64> runs;
            for (const ResultRow &r : dayResults(*c, Today, parseTestFilter(filter)))
                runs << r.run;
            return runs;
        };
        // Run 2 is of test 12 as well but belongs to the day before, so the filter works within
        // the day.
        QCOMPARE(runsOf(QStringLiteral("12")), (QList<qint64>{1, 4}));
        QCOMPARE(runsOf(QStringLiteral("1/13")), (QList<qint64>{3}));
        QCOMPARE(runsOf(QStringLiteral("2/12")), QList<qint64>{});
        QCOMPARE(dayResults(*c, Today.addDays(-1), std::nullopt).size(), size_t(1));
        // A day without runs still gives the byte order mark and the header line, so the file
        // opens with its columns.
        QCOMPARE(resultsCsv({}), QByteArray("\xEF\xBB\xBF" "run,bank,test,test name,examinee,name,groups,date,"
                                            "duration,passed,grade,mark,rating,grade name,focus losses,"
                                            "focus lost s\r\n"));
        // A filter that cannot be read gives no value, and to dayResults no value means no filter.
        // A caller must therefore stop here, or a mistyped filter would list all tests of the day.
        QVERIFY(!parseTestFilter(QStringLiteral("Физика")));
        QVERIFY(!parseTestFilter(QStringLiteral("1/")));
    }

    // An entry added with a password hash is one the station's login opens
    // with that password (typed with blanks around it, as the login trims
    // them) and no other; the journal stays in rollback mode, readable from
    // a read-only folder. A name twice, a name not there and an Access
    // journal are refused, the journal unchanged.
    void journalEntriesAddedAndRemoved()
    {
        const QString journal = newPath(QStringLiteral("Jur.adm"));
        {
            // The inner block closes this connection before addJournalEntry opens the file. The
            // journal is put into rollback mode explicitly, so the check further down shows what
            // the added entry did to it.
            auto c = test::createDatabase(journal, demo::DbKind::Journal);
            test::insertRow(*c, QStringLiteral("Spisok"), {1, "/srv/sys.db", "Кабинет 11", "plain"});
            c->query(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("added the entry \"Кабинет 12\"")));
        // The function stores the password as it is handed over, so the hash is made by the
        // caller.
        addJournalEntry(journal, QStringLiteral("Кабинет 12"), QStringLiteral("/srv/sys12.db"),
                        startup::makePasswordHash(QStringLiteral("секрет 12"), 1000));
        const startup::JournalList list = startup::readJournal(journal);
        QCOMPARE(list.entries.size(), size_t(2));
        const startup::JournalEntry &added = list.entries[1];
        QCOMPARE(added.name, QStringLiteral("Кабинет 12"));
        QCOMPARE(added.path, QStringLiteral("/srv/sys12.db"));
        QVERIFY(startup::isPasswordHash(added.password));
        QVERIFY(startup::passwordMatches(QStringLiteral("  секрет 12 "), added.password));
        // The beginning of the right password is not enough.
        QVERIFY(!startup::passwordMatches(QStringLiteral("секрет"), added.password));
        // SQLite keeps write-ahead logging as a property of the file, so a change would show in a
        // later connection. In that mode readers need files beside the database, which a read-only
        // folder does not let them create.
        auto mode = db::Connection::open(journal, db::OpenMode::ReadOnly)->query(QStringLiteral("PRAGMA journal_mode"));
        QCOMPARE(mode->value(0).toString(), QStringLiteral("delete"));
        QVERIFY(!QFileInfo::exists(journal + QStringLiteral("-wal")));
        const QString text = journalText(listJournal(journal));
        // The listing says what kind of password an entry has; the text of the hash must not
        // appear in it.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Кабинет 11 +/srv/sys.db +plain\n"))) &&
                     text.contains(QRegularExpression(QStringLiteral("Кабинет 12 +/srv/sys12.db +hash\n"))) &&
                     !text.contains(QStringLiteral("pbkdf2")),
                 qPrintable(text));

        // Taken after the successful addition and before the two refusals, which must leave these
        // very bytes.
        const QByteArray before = digestOf(journal);
        QVERIFY(journalHasEntry(journal, QStringLiteral("Кабинет 12")));
        QVERIFY_THROWS_EXCEPTION(AdminError, addJournalEntry(journal, QStringLiteral("Кабинет 12"), QStringLiteral("/x"),
                                                             QStringLiteral("y")));
        QVERIFY_THROWS_EXCEPTION(AdminError, removeJournalEntries(journal, QStringLiteral("Кабинет 99")));
        QCOMPARE(digestOf(journal), before);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("removed 1 entries \"Кабинет 11\"")));
        QCOMPARE(removeJournalEntries(journal, QStringLiteral("Кабинет 11")), 1);
        QCOMPARE(startup::readJournal(journal).entries.size(), size_t(1));

        // A copy is used, so that a failing test cannot damage the fixture the other tests read.
        const QString access = newPath(QStringLiteral("Old.adm"));
        QVERIFY(QFile::copy(QStringLiteral(ORBITA_FIXTURES "/access/DateTestDatabase.mdb"), access));
        const QByteArray accessBefore = digestOf(access);
        // Caught by hand because more than the type is checked: the message has to name the
        // orbita-import command with this file, and the exit code has to be the one for a failure,
        // not for a wrong command line.
        try {
            addJournalEntry(access, QStringLiteral("A"), QStringLiteral("/a.db"), QStringLiteral("b"));
            QFAIL("an Access journal was written");
        } catch (const AdminError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("orbita-import %1 ").arg(access)), qPrintable(e.text()));
            QCOMPARE(e.exitCode(), int(app::ExitFailure));
        }
        QCOMPARE(digestOf(access), accessBefore);

        // Windows paths and PostgreSQL URIs are stored as typed. A plain relative path is made
        // absolute, since the station that reads the journal may run in another folder.
        QCOMPARE(storedSystemPath(QStringLiteral("C:\\Tests\\Sys.mdb")), QStringLiteral("C:\\Tests\\Sys.mdb"));
        QCOMPARE(storedSystemPath(QStringLiteral("postgresql://u@h/db")), QStringLiteral("postgresql://u@h/db"));
        QCOMPARE(storedSystemPath(QStringLiteral("sys.db")), QDir::current().absoluteFilePath(QStringLiteral("sys.db")));
    }

    // The launch file written into the user's and the lab's folders is the
    // station's format, read-only, replaced whole; a journal that lists
    // nothing is not written into it.
    void launchFileWritten()
    {
        // A journal that really opens and has entries is needed, since the last check shows that
        // one which cannot be opened is refused.
        const QString journal = demoJournal();
        QTemporaryDir user, lab;
        // Redirects the settings folders of this process for the length of the test. It is
        // declared after the two temporary folders, so the redirection ends before they are
        // deleted.
        const test::ScopedSettings settings(db::SettingsFolders{
            user.filePath(QStringLiteral("orbita")), {lab.filePath(QStringLiteral("orbita")), QStringLiteral("/etc/xdg/orbita")}, {}});

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("wrote the launch file")));
        const LaunchFileWritten written = writeStationLaunchFile(LaunchFolder::User, journal);
        QCOMPARE(written.file, user.filePath(QStringLiteral("orbita/orbita.inf")));
        QCOMPARE(startup::readLaunchFile(written.file).journalPath, journal);
        // Root may write whatever the mode says, so this check is waived for it; the next one
        // looks at the permission bits themselves and holds for root too.
        QVERIFY(!QFileInfo(written.file).isWritable() || geteuid() == 0);
        QCOMPARE(QFileInfo(written.file).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Written again over the read-only file, for another journal.
        const QString other = demoJournal();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("wrote the launch file")));
        writeStationLaunchFile(LaunchFolder::User, other);
        QCOMPARE(startup::readLaunchFile(written.file).journalPath, other);
        // Hidden files are listed as well, so a temporary file left over from replacing the launch
        // file would be noticed.
        QCOMPARE(QDir(user.filePath(QStringLiteral("orbita"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("orbita.inf")});

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("wrote the launch file")));
        // Of the two system folders the first one in the list, the lab's, is written, not
        // /etc/xdg.
        QCOMPARE(writeStationLaunchFile(LaunchFolder::System, journal).file, lab.filePath(QStringLiteral("orbita/orbita.inf")));
        QCOMPARE(startup::readLaunchFile(lab.filePath(QStringLiteral("orbita/orbita.inf"))).journalPath, journal);

        // The journal is tried before the launch file is touched: the one written earlier keeps
        // its bytes, and the station keeps a journal that works.
        const QByteArray before = digestOf(written.file);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the journal cannot be opened")));
        QVERIFY_THROWS_EXCEPTION(AdminError, writeStationLaunchFile(LaunchFolder::User, dir_.filePath(QStringLiteral("none.adm"))));
        QCOMPARE(digestOf(written.file), before);
    }

    // The program: exit 2 for a wrong command line, 1 for a failure it
    // names, 0 when done; stderr says what.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");  // a piece of stdout (exit 0) or stderr
        // Stand for paths that do not exist yet when the table is built; exitCodes puts the real
        // ones in.
        const QString demo = QStringLiteral("@demo");
        const QString access = QStringLiteral("@access");
        const QString one = QStringLiteral("Демонстрационная СБД");
        QTest::newRow("no command") << QStringList{} << 2 << "a command is needed";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command \"frobnicate\"";
        QTest::newRow("option of another command") << QStringList{"markers", "--csv"} << 2 << "--csv is no option of markers";
        // The input is not a terminal, so nobody can confirm the release. The program has to ask
        // for --yes and must not take the line it is fed as an answer.
        QTest::newRow("release without a terminal")
            << QStringList{"release", "6", "--journal", demo, "--system", one} << 2 << "--yes";
        // No journal is named in this row, so the id must be rejected before one is looked for.
        QTest::newRow("release of no id") << QStringList{"release", "abc", "--yes"} << 2 << "\"abc\" is no examinee id";
        // The demo journal lists two system databases. The program does not pick one but names
        // both, so the user can choose.
        QTest::newRow("several systems, none named")
            << QStringList{"markers", "--journal", demo} << 2 << "«Демонстрационная СБД», «Демонстрационная СБД (без пароля)»";
        QTest::newRow("a system not in the journal")
            << QStringList{"results", "--journal", demo, "--system", "Кабинет 5"} << 2 << "нет системной базы данных «Кабинет 5»";
        QTest::newRow("bad date") << QStringList{"results", "--date", "2026-13-01"} << 2 << "is no date";
        QTest::newRow("journal add on Access")
            << QStringList{"journal", "add", "A", "/a.db", "--journal", access} << 1 << "orbita-import";
        QTest::newRow("journal that is not there")
            << QStringList{"journal", "list", "--journal", "/nonexistent/Jur.adm"} << 1 << "Журнал /nonexistent/Jur.adm не читается";
        // Exit 1, because the command line is right and the state of the database is what refuses
        // it.
        QTest::newRow("release of one not marked")
            << QStringList{"release", "1", "--yes", "--journal", demo, "--system", one} << 1 << "Тестируемый 1 не отмечен";
        // Needs the settings folders from environment() to hold no launch file yet.
        QTest::newRow("no launch file") << QStringList{"markers"} << 1 << "--journal";
        QTest::newRow("results of the demo day")
            << QStringList{"results", "--journal", demo, "--system", one} << 0 << "Кузнецова Мария Павловна";
        QTest::newRow("an empty room") << QStringList{"outbox", "--room", "--journal", demo, "--system", one} << 0
                                       << "no station has reported yet";
    }
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // New databases for each row, so a row cannot depend on what another one changed.
        const QString demo = demoJournal();
        const QString access = newPath(QStringLiteral("Old.adm"));
        QVERIFY(QFile::copy(QStringLiteral(ORBITA_FIXTURES "/access/DateTestDatabase.mdb"), access));
        // Anchored at both ends, so an argument is replaced when it is the placeholder as a whole
        // and not when it merely contains it.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^@demo$")), demo);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^@access$")), access);
        const QByteArray accessBefore = digestOf(access);
        // The line on standard input serves as the password for the row that adds a journal entry;
        // the other rows get it too.
        const Run r = runProgram(adminProgram, args, environment(), "x\n");
        QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
        QVERIFY2((exitCode == 0 ? r.out : r.err).contains(output), qPrintable(r.out + r.err));
        // Checked for all rows, including those that do not name the Access file.
        QCOMPARE(digestOf(access), accessBefore);
    }

    // The demo's examinee in testing today released by the program, and
    // refused the second time; the journal entry the program adds opens
    // with its password.
    void releaseAndJournalAddThroughTheProgram()
    {
        const QString journal = demoJournal();
        // The options that lead to one database of the demo; they are appended to the commands
        // below.
        const QStringList on{QStringLiteral("--journal"), journal, QStringLiteral("--system"),
                             QStringLiteral("Демонстрационная СБД")};
        const Run listed = runProgram(adminProgram, QStringList{"markers", "--json"} + on, environment());
        QCOMPARE(listed.exitCode, 0);
        const QJsonArray marked =
            QJsonDocument::fromJson(listed.out.toUtf8()).object().value(QStringLiteral("markers")).toArray();
        // Gives "today" or "stale", or an empty string for an examinee who is not in the list.
        const auto dayOf = [&](const QJsonArray &list, int id) {
            for (const QJsonValue &m : list)
                if (m.toObject().value(QStringLiteral("id")).toInt() == id)
                    return m.toObject().value(QStringLiteral("day")).toString();
            return QString();
        };
        QCOMPARE(dayOf(marked, 6), QStringLiteral("today"));
        QCOMPARE(dayOf(marked, 4), QStringLiteral("stale"));

        const Run released = runProgram(adminProgram, QStringList{"release", "6", "--yes"} + on, environment());
        QVERIFY2(released.exitCode == 0, qPrintable(released.err));
        QVERIFY2(released.out.startsWith(QStringLiteral("released 6 Смирнов Алексей Викторович")), qPrintable(released.out));
        // The record of who released what goes to standard error, so standard output holds the
        // result alone.
        QVERIFY2(released.err.contains(QRegularExpression(QStringLiteral("orbita.admin: .+@.+ released the in-testing marker"))),
                 qPrintable(released.err));
        // The first run emptied the marker, so the same command now fails with exit 1 instead of
        // reporting a release that did not happen.
        const Run again = runProgram(adminProgram, QStringList{"release", "6", "--yes"} + on, environment());
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Тестируемый 6 не отмечен")), qPrintable(again.err));

        // The password comes from standard input. The line break after it must not end up in the
        // hash, or the check below with the bare password would fail.
        const Run added = runProgram(adminProgram, {"journal", "add", "Кабинет 12", QFileInfo(journal).absolutePath() + "/DemoSDB.mdb",
                                                    "--journal", journal},
                                     environment(), "пароль 12\n");
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        const startup::JournalList list = startup::readJournal(journal);
        // The demo's two entries and the new one, which stands last.
        QCOMPARE(list.entries.size(), size_t(3));
        QVERIFY(startup::passwordMatches(QStringLiteral("пароль 12"), list.entries[2].password));
        // Nothing is given on standard input here, and still the message has to be about the name
        // that is already taken.
        const Run twice = runProgram(adminProgram, {"journal", "add", "Кабинет 12", "/x.db", "--journal", journal},
                                     environment(), "");
        QCOMPARE(twice.exitCode, 1);
        QVERIFY2(twice.err.contains(QStringLiteral("уже есть запись «Кабинет 12»")), qPrintable(twice.err));
    }

    // launch-file --write, then the station finds the journal: `orbita
    // --check` walks it. Both programs run from a folder of their own, as
    // installed, with no launch file beside them.
    void theStationFindsTheLaunchFileWritten()
    {
        const QString bin = newPath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        for (const QString &name : {QStringLiteral("orbita"), QStringLiteral("orbita-admin")}) {
            const QString from = QStringLiteral(ORBITA_BIN_DIR "/") + name;
            const QString to = bin + QLatin1Char('/') + name;
            // A hard link saves copying the program, and the copy steps in where linking fails, as
            // between two file systems. A symbolic link would not do: Qt resolves it, and the
            // program would take the build folder for its own.
            if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                QVERIFY(QFile::copy(from, to));
        }
        const QString journal = demoJournal();
        const QProcessEnvironment env = environment();
        const Run wrote = runProgram(bin + QStringLiteral("/orbita-admin"), {"launch-file", "--write", journal}, env);
        QVERIFY2(wrote.exitCode == 0, qPrintable(wrote.err));
        QVERIFY2(!wrote.err.contains(QStringLiteral("hides")), qPrintable(wrote.err));
        // The user's folder, since XDG_CONFIG_HOME in environment() is dir_/config.
        const QString launchFile = dir_.filePath(QStringLiteral("config/orbita/orbita.inf"));
        QVERIFY(wrote.out.contains(launchFile));

        // The same environment as for the writing, which is what lets orbita find the file without
        // being told the journal.
        const Run check = runProgram(bin + QStringLiteral("/orbita"), {"--check"}, env);
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        QVERIFY2(check.out.contains(QStringLiteral("%1: names the journal %2").arg(launchFile, journal)), qPrintable(check.out));

        const Run shown = runProgram(bin + QStringLiteral("/orbita-admin"), {"launch-file"}, env);
        // Compared whole: with nothing to write, the command prints these two lines and no more.
        QCOMPARE(shown.out, QStringLiteral("launch file %1\njournal %2\n").arg(launchFile, journal));
        // Now without --journal: the launch file's journal, as the station finds it.
        const Run markers = runProgram(bin + QStringLiteral("/orbita-admin"),
                                       {"markers", "--system", "Демонстрационная СБД"}, env);
        QVERIFY2(markers.exitCode == 0 && markers.out.contains(QStringLiteral("Сидоров Пётр Николаевич")),
                 qPrintable(markers.out + markers.err));
    }
};

// A QCoreApplication is enough, as nothing in this process draws a window, so the tests run
// without a display.
QTEST_GUILESS_MAIN(TestOrbitaAdmin)
#include "tst_orbita_admin.moc"
