// Results registration on a real SQLite system database: what lands in
// RTfirst and RTsecond by position, the retry rule (pauses from the
// generator on the script's clock, at most 250 tries, the whole run or
// nothing), the outbox for what cannot be registered and its registration
// once the database can be written, and each kind of bad input with a clear
// outcome.
#include "admission/outbox.h"
#include "common/random.h"
#include "engine/testing_session.h"
#include "registration_fixtures.h"

#include <QStandardPaths>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using admission::RegistrationOutcome;

using test::count;
using test::Played;
using test::registerRun;
using test::rows;
using test::setRun;

class TestRegistration : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir data_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
    }
    void cleanup()
    {
        QFile::remove(admission::Outbox::defaultPath());
        session = engine::TestingSession{};
    }

    // A 10-item run: one RTfirst row and ten RTsecond rows, numbered 1 to
    // 10, by position; the never judged item as "S", the wrong ones with
    // their last WrongAnswers entry, the right ones without; the marker
    // emptied, the other persons untouched.
    void writesTheRunByPosition()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        const QStringList before = rows(c, QStringLiteral("BSTLevel4"));
        setRun(session.run, QStringLiteral("VVNVS-VVNV"));
        const Played p = registerRun(session.run);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QVERIFY(p.pauses.isEmpty());

        const QStringList first = rows(c, QStringLiteral("RTfirst"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0], QStringLiteral("1|1|12|3|2006-03-05T00:00:00.000|00:12:34|true|4|4|70|хорошо"));
        QStringList second = rows(c, QStringLiteral("RTsecond"));
        QCOMPARE(second.size(), 10);
        QCOMPARE(second[0], QStringLiteral("1|1|1|101|V|Null|Null|Null"));
        QCOMPARE(second[2], QStringLiteral("3|1|3|103|N|1031#1032#|1039#|x103#"));
        QCOMPARE(second[4], QStringLiteral("5|1|5|105|S|Null|Null|Null"));
        QCOMPARE(second[5], QStringLiteral("6|1|6|106|S|Null|Null|Null"));
        QCOMPARE(second[8], QStringLiteral("9|1|9|109|N|1091#1092#|1099#|x109#"));
        QCOMPARE(second[9].section(QLatin1Char('|'), 1, 2), QStringLiteral("1|10"));

        QCOMPARE(test::markerOf(c, 3).toString(), QString());
        QStringList after = rows(c, QStringLiteral("BSTLevel4"));
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            if (i != 2)
                QCOMPARE(after[i], before[i]);
    }

    // The pass word and the grade mark as stored: passed only for a
    // five-letter word, the mark's number in the regional or plain form,
    // Null for a mark that is no number.
    void passedAndGradeNumber_data()
    {
        QTest::addColumn<QString>("passWord");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("passed");
        QTest::addColumn<QString>("number");
        QTest::newRow("Зачет, 5") << "Зачет" << "5" << "true" << "5";
        QTest::newRow("Незачет, 2") << "Незачет" << "2" << "false" << "2";
        QTest::newRow("Зачет with blanks") << "  Зачет " << "3" << "true" << "3";
        QTest::newRow("regional decimal") << "Зачет" << "4,5" << "true" << "4.5";
        QTest::newRow("plain decimal") << "Зачет" << "4.5" << "true" << "4.5";
        QTest::newRow("no number") << "Зачет" << "зачтено" << "true" << "Null";
        QTest::newRow("empty scale") << "Незачет" << "" << "false" << "Null";
    }
    void passedAndGradeNumber()
    {
        QFETCH(QString, passWord);
        QFETCH(QString, mark);
        QFETCH(QString, passed);
        QFETCH(QString, number);
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("V"), passWord, mark);
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        const QStringList first = rows(c, QStringLiteral("RTfirst"));
        QCOMPARE(first[0].section(QLatin1Char('|'), 6, 6), passed);
        QCOMPARE(first[0].section(QLatin1Char('|'), 7, 7), number);
        QCOMPARE(first[0].section(QLatin1Char('|'), 8, 8), mark);
    }

    // Run numbers above 16 bits are kept whole, and RTsecond rows left
    // under the new number by an earlier, deleted run are replaced.
    void largeRunNumbersAndLeftovers()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        test::insertRow(c, QStringLiteral("RTfirst"), {70000, 1, 12, 9, QVariant(), "", false, 0, "", "", ""});
        c.execute(QStringLiteral("DELETE FROM RTfirst"));
        test::insertRow(c, QStringLiteral("RTfirst"), {69999, 1, 12, 9, QVariant(), "", false, 0, "", "", ""});
        for (int i = 1; i <= 3; ++i)
            test::insertRow(c, QStringLiteral("RTsecond"), {QVariant(), 70000, i, 900 + i, "V", QVariant(), QVariant(), QVariant()});
        setRun(session.run, QStringLiteral("VN"));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        auto rs = c.query(QStringLiteral("select * from RTsecond where ns=? order by nomer"), {70000});
        QStringList items;
        for (; !rs->eof(); rs->moveNext())
            items << rs->value(3).toString();
        QCOMPARE(items, (QStringList{"101", "102"}));
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 2);
    }

    // A write lock held by another connection: the first attempt fails,
    // the pause drawn from the generator passes on the clock (1 + the
    // draw's integer part of 6), and the retry registers the run whole.
    void lockRetriedAfterAPause()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("VVN"));
        auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->beginTransaction();
        common::FixedRandom draws({0.5});
        common::ScopedRandom useDraws(draws);
        const QDateTime start = station.clock().now();
        const Played p = registerRun(session.run, 0, [&](int, int) { other->commit(); });
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QCOMPARE(p.pauses, (QList<QPair<int, int>>{{1, 4}}));
        QCOMPARE(start.secsTo(station.clock().now()), 4);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 3);
    }

    // A lock that never clears: the run is in the outbox before the first
    // attempt; attempts are rolled back whole and end after two minutes of
    // pauses (21 attempts 6 s apart), the examinee is told; once the lock
    // is gone the station's next drain registers the run once and marks the
    // entry registered.
    void retriesCappedInTimeThenKept()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        c.query(QStringLiteral("PRAGMA busy_timeout=1"));
        auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->beginTransaction();
        other->execute(QStringLiteral("UPDATE RTfirst SET idST=idST"));
        setRun(session.run, QStringLiteral("VNV"));
        common::FixedRandom draws(QList<double>(admission::MaxAttempts, 0.99));
        common::ScopedRandom useDraws(draws);
        size_t keptAtFirstPause = 0;
        const Played p = registerRun(session.run, 1, [&](int attempt, int) {
            if (attempt == 1)
                keptAtFirstPause = admission::Outbox().entries().size();
        });
        QVERIFY(p.finished);
        QCOMPARE(keptAtFirstPause, size_t(1));
        QCOMPARE(p.outcome, RegistrationOutcome::Kept);
        QCOMPARE(p.pauses.size(), admission::RetryWindowSeconds / 6);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].prompt, admission::text::registrationKept());
        QCOMPARE(p.messages[0].icon, msgbox::Exclamation);
        other->rollback();
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 0);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 0);
        QVERIFY(admission::markerIsToday(test::markerOf(c, 3)));

        admission::Outbox outbox;
        const auto kept = outbox.entries();
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].systemDatabase, station.path());
        QCOMPARE(kept[0].run, admission::CollectRun(session.run, QStringLiteral("00:12:34")));

        QCOMPARE(admission::RegisterKeptRuns(c), 1);
        QCOMPARE(admission::RegisterKeptRuns(c), 0);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 3);
        QCOMPARE(test::markerOf(c, 3).toString(), QString());
        QVERIFY(outbox.entries().empty());
    }

    // Bad input that no retry mends: one try, no pause (the generator has
    // no draw to give), the message, the run kept, nothing written.
    void failuresThatAreNotRetried_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no RTfirst") << "DROP TABLE RTfirst";
        QTest::newRow("no RTsecond") << "DROP TABLE RTsecond";
        QTest::newRow("RTfirst with five columns")
            << "DROP TABLE RTfirst; CREATE TABLE RTfirst (ns INTEGER PRIMARY KEY, idNTZ INTEGER, idTest INTEGER, "
               "idST INTEGER, dataTest DATETIME)";
        QTest::newRow("RTsecond with seven columns")
            << "DROP TABLE RTsecond; CREATE TABLE RTsecond (idRT INTEGER PRIMARY KEY, ns INTEGER, nomer INTEGER, "
               "idtz INTEGER, rez VARCHAR(1), order1 VARCHAR(255), order2 VARCHAR(255))";
        QTest::newRow("a trigger refuses the rows")
            << "CREATE TRIGGER refuse BEFORE INSERT ON RTsecond BEGIN SELECT RAISE(ABORT, 'refused');END";
        QTest::newRow("RTsecond a view")
            << "ALTER TABLE RTsecond RENAME TO RTsecond0; CREATE VIEW RTsecond AS SELECT * FROM RTsecond0";
        QTest::newRow("the file deleted") << "deleted";
        QTest::newRow("the file replaced") << "replaced";
    }
    void failuresThatAreNotRetried()
    {
        QFETCH(QString, setup);
        test::Station station;
        db::Connection *c = &station.create();
        test::admitExaminee(*c);
        std::unique_ptr<db::Connection> look;
        if (setup == QLatin1String("deleted") || setup == QLatin1String("replaced")) {
            // The station's connection stays on the file it opened, which
            // no path names any more.
            const QString copy = station.path() + QStringLiteral(".copy");
            c->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            QVERIFY(QFile::copy(station.path(), copy));
            QVERIFY(QFile::remove(station.path()));
            if (setup == QLatin1String("replaced"))
                QVERIFY(QFile::rename(copy, station.path()));
            look = db::Connection::open(setup == QLatin1String("replaced") ? station.path() : copy,
                                        db::OpenMode::ReadWrite);
            c = look.get();
        } else {
            for (const QString &statement : setup.split(QStringLiteral("; ")))
                c->execute(statement);
        }
        setRun(session.run, QStringLiteral("VN"));
        common::FixedRandom noDraws({});
        common::ScopedRandom useDraws(noDraws);
        const Played p = registerRun(session.run, 1);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Kept);
        QVERIFY(p.pauses.isEmpty());
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(admission::Outbox().entries().size(), size_t(1));
        const QStringList tables = c->tableNames();
        if (tables.contains(QStringLiteral("RTfirst")))
            QCOMPARE(count(*c, QStringLiteral("RTfirst")), 0);
        if (tables.contains(QStringLiteral("RTsecond")))
            QCOMPARE(count(*c, QStringLiteral("RTsecond")), 0);
        QVERIFY(admission::markerIsToday(test::markerOf(*c, 3)));
    }

    // A connection that could not write when it was opened (the file was
    // read-only then) is opened again for the attempt: the database, which
    // can be written now, gets the run at once.
    void readOnlyConnectionOpenedAgain()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        c.close();
        startup::station().SysDb = db::Connection::open(station.path(), db::OpenMode::ReadOnly);
        setRun(session.run, QStringLiteral("VN"));
        const Played p = registerRun(session.run);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QVERIFY(p.messages.isEmpty());
        db::Connection &again = station.open();
        QCOMPARE(count(again, QStringLiteral("RTsecond")), 2);
        QCOMPARE(test::markerOf(again, 3).toString(), QString());
        QVERIFY(admission::Outbox().entries().empty());
    }

    // The journal of a hard-control run follows its verdicts and is left
    // behind by a station that stops during the run; keeping the run at its
    // end removes it in the same transaction.
    void journalOfTheRunInProgress()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        admission::RunInProgress begun;
        begun.systemDatabase = station.path();
        begun.idST = 3;
        begun.examinee = QStringLiteral("Петрова Анна");
        begun.marker = admission::markerFor(QStringLiteral("Физика"));
        admission::admittedRun() = {3, true, begun.marker, admission::Outbox().begin(begun)};
        setRun(session.run, QStringLiteral("VN-"));
        admission::RecordRunProgress(session.run);
        const auto unfinished = admission::Outbox().unfinishedRuns();
        QCOMPARE(unfinished.size(), size_t(1));
        QCOMPARE(unfinished[0].examinee, begun.examinee);
        QCOMPARE(unfinished[0].marker, begun.marker);
        QCOMPARE(unfinished[0].answers, QStringLiteral("101:V#102:N#"));

        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        QVERIFY(admission::Outbox().unfinishedRuns().empty());
        QCOMPARE(admission::admittedRun().journalRow, 0);
    }

    // A drain tells the system database how many runs this station still
    // keeps for it (ORBstations), and the outbox notes why each stays.
    void stationTellsWhatItKeeps()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("VN"));
        admission::Outbox outbox;
        const QString id = outbox.keep(station.path(), admission::CollectRun(session.run, QStringLiteral("00:01:00")),
                                       admission::markerFor(QStringLiteral("Физика")));
        c.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON RTsecond BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QCOMPARE(admission::RegisterKeptRuns(c, outbox), 0);
        const auto kept = [&] {
            auto rs = c.query(QStringLiteral("select keptRuns from ORBstations where station=?"),
                              {admission::StationName()});
            return rs->eof() ? -1 : rs->value(0).toInt();
        };
        QCOMPARE(kept(), 1);
        auto raw = db::Connection::open(outbox.path(), db::OpenMode::ReadOnly);
        auto noted = raw->query(QStringLiteral("select attempts, lastError from runs where entry=?"), {id});
        QCOMPARE(noted->value(0).toInt(), 1);
        QVERIFY(noted->value(1).toString().contains(QStringLiteral("refused")));

        c.execute(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(admission::RegisterKeptRuns(c, outbox), 1);
        QCOMPARE(kept(), 0);
        QCOMPARE(count(c, QStringLiteral("ORBstations")), 1);
    }

    // The marker step cannot stop the results: an examinee whose row is
    // gone and a library without BSTLevel4 are registered all the same.
    void markerStepFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("examinee row gone") << "DELETE FROM BSTLevel4 WHERE idst=3";
        QTest::newRow("no BSTLevel4") << "DROP TABLE BSTLevel4";
        QTest::newRow("BSTLevel4 without the marker column")
            << "DROP TABLE BSTLevel4; CREATE TABLE BSTLevel4 (idst INTEGER PRIMARY KEY, fio VARCHAR(100))";
    }
    void markerStepFailures()
    {
        QFETCH(QString, setup);
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        for (const QString &statement : setup.split(QStringLiteral("; ")))
            c.execute(statement);
        setRun(session.run, QStringLiteral("VV"));
        const Played p = registerRun(session.run);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 2);
    }

    // Registered, then the station stops before the outbox entry is
    // removed: the next opening recognises the entry and writes nothing
    // twice. Entries of another system database stay.
    void keptRunRegisteredOnce()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("VNV"));
        const admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:01:00"));
        admission::Outbox outbox;
        const QString id = outbox.keep(station.path(), run, admission::markerFor(QStringLiteral("Физика")));
        outbox.keep(QStringLiteral("/elsewhere/other.mdb"), run, QString());
        const qint64 ns = admission::WriteRun(c, run, {}, id);
        QCOMPARE(admission::WriteRun(c, run, {}, id), ns);
        QCOMPARE(admission::RegisterKeptRuns(c, outbox), 1);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 3);
        const auto left = outbox.entries();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].systemDatabase, QStringLiteral("/elsewhere/other.mdb"));
    }

    // The focus losses of a run go with it: into the outbox and out again,
    // into ORBfocus under its run number in the registration's transaction
    // and into the registration's log line. A run without losses makes no
    // table; a row an earlier run of the same number left there goes.
    void focusLossesKeptWithTheRun()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("VNV"));
        QVERIFY(!c.tableNames().contains(QStringLiteral("ORBfocus")));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        QVERIFY2(!c.tableNames().contains(QStringLiteral("ORBfocus")), "a run without losses made ORBfocus");

        session.run.FocusLosses = 2;
        session.run.FocusLostMs = 4200;
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^run of examinee 3 kept in the outbox")));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "^run 2 of examinee 3 registered in .*; focus losses of the run: 2, 4.2 s in all$")));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")), QStringList{QStringLiteral("2|2|4200")});

        // Kept, then registered from the outbox.
        const admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:01:00"));
        QCOMPARE(run.focusLosses, 2);
        QCOMPARE(run.focusLostMs, 4200);
        admission::Outbox outbox;
        outbox.keep(station.path(), run, QString(), false);
        const auto kept = outbox.entriesFor(station.path());
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].run, run);
        QCOMPARE(admission::RegisterKeptRuns(c, outbox), 1);
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")),
                 (QStringList{QStringLiteral("2|2|4200"), QStringLiteral("3|2|4200")}));

        // The last run deleted, its number given again to a run without losses.
        c.execute(QStringLiteral("DELETE FROM RTsecond WHERE ns=3"));
        c.execute(QStringLiteral("DELETE FROM RTfirst WHERE ns=3"));
        admission::RunRecord calm = run;
        calm.focusLosses = 0;
        calm.focusLostMs = 0;
        QCOMPARE(admission::WriteRun(c, calm, admission::MarkerStep::leave()), qint64(3));
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")), QStringList{QStringLiteral("2|2|4200")});
    }

    // A kept run empties the marker only while it still holds the marker
    // of that run; one the examinee got since (another test) stays.
    void keptRunLeavesANewerMarker()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        setRun(session.run, QStringLiteral("V"));
        admission::Outbox outbox;
        outbox.keep(station.path(), admission::CollectRun(session.run, QStringLiteral("00:01:00")),
                    admission::markerFor(QStringLiteral("Физика")));
        const QString newer = admission::markerFor(QStringLiteral("Химия"));
        c.execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {newer});
        QCOMPARE(admission::RegisterKeptRuns(c, outbox), 1);
        QCOMPARE(test::markerOf(c, 3).toString(), newer);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
    }

    // An Access system database is read, never written: the examinee is
    // told and the run kept; once a writable (SQLite) database stands at
    // the same path, opening it registers the run, once.
    void accessSystemDatabaseThenWritable()
    {
        const QString nwind = QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb");
        if (!QFile::exists(nwind))
            QSKIP("the Access fixtures are not there");
        test::Station station;
        QVERIFY(QFile::copy(nwind, station.path()));
        startup::station().SysDb = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        startup::station().CurrentIdST = 3;
        setRun(session.run, QStringLiteral("VNS"));
        common::FixedRandom noDraws({});
        common::ScopedRandom useDraws(noDraws);
        const Played p = registerRun(session.run, 1);
        QCOMPARE(p.outcome, RegistrationOutcome::Kept);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].prompt, admission::text::registrationKept());
        startup::station().SysDb.reset();

        QVERIFY(QFile::remove(station.path()));
        db::Connection &c = station.create();
        test::fillLibrary(c);
        QCOMPARE(admission::RegisterKeptRuns(c), 1);
        c.close();
        db::Connection &again = station.open();
        QCOMPARE(admission::RegisterKeptRuns(again), 0);
        QCOMPARE(count(again, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(again, QStringLiteral("RTsecond")), 3);
    }

    // Neither the system database nor the outbox can take the run: the
    // examinee is told to keep the result on the screen.
    void outboxUnwritableToo()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::admitExaminee(c);
        c.execute(QStringLiteral("DROP TABLE RTsecond"));
        QFile blocker(data_.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
        setRun(session.run, QStringLiteral("V"));
        const Played p = registerRun(session.run, 1);
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::NotRegistered);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].prompt, admission::text::registrationLost());
        QCOMPARE(p.messages[0].icon, msgbox::Critical);
    }

    // Nothing to register: no examinee identified; no message.
    void nobodyIdentified()
    {
        test::Station station;
        db::Connection &c = station.create();
        test::fillLibrary(c);
        startup::station().CurrentIdST = 0;
        setRun(session.run, QStringLiteral("V"));
        const Played p = registerRun(session.run);
        QCOMPARE(p.outcome, RegistrationOutcome::NotRegistered);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
