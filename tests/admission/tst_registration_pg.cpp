// Results registration into a system database on a PostgreSQL server: the
// run by position, as on SQLite; a lock another station holds fails the
// attempt after the short lock time-out and goes to the retry rule; a
// connection dropped in the middle of the registration leaves nothing
// behind and the next attempt registers the whole run once; a server that
// refuses every connection sends the run to the outbox, which registers it
// once the server takes connections again; a registration is one round
// trip to the server.
#include "../../bench/loopback_proxy.h"
#include "admission/outbox.h"
#include "common/random.h"
#include "engine/testing_session.h"
#include "registration_fixtures.h"

#include "../pg_test_server.h"

#include <QStandardPaths>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using admission::RegistrationOutcome;
using orbita::test::PgTestServer;

using test::count;
using test::Played;
using test::registerRun;
using test::rows;
using test::setRun;

namespace {

// A system database of the schema on the server, with the standard
// library, open as SysDb; examinee 3 identified and marked.
db::Connection &admitOnServer(test::Station &station)
{
    const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("reg"));
    test::createSystemDatabase(uri)->close();
    db::Connection &c = station.moveTo(uri);
    test::admitExaminee(c);
    return c;
}

db::PgConnection admin() { return db::PgConnection(PgTestServer::instance().uri(QStringLiteral("postgres")), db::OpenMode::ReadWrite); }

QString databaseOf(const QString &uri) { return uri.section(QLatin1Char('/'), -1); }

// The URI of a database through a proxy on `port`, with the password (no
// pgpass line names the proxy's port).
QString throughProxy(const QString &uri, unsigned short port)
{
    const PgTestServer &server = PgTestServer::instance();
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(server.user(), server.password())
        .arg(port)
        .arg(databaseOf(uri));
}

}  // namespace

class TestRegistrationPg : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir data_;

private Q_SLOTS:
    void initTestCase()
    {
        ORBITA_REQUIRE_PG();
        QVERIFY(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
    }
    void cleanup()
    {
        QFile::remove(admission::Outbox::defaultPath());
        session = engine::TestingSession{};
    }

    // A hard-control run of 10 items: the rows by position just as on
    // SQLite, the marker emptied, the retake check finding the run, its
    // focus losses in ORBfocus.
    void hardControlRunRegistered()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("VVNVS-VVNV"));
        session.run.FocusLosses = 3;
        session.run.FocusLostMs = 61500;
        const Played p = registerRun(session.run);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QVERIFY(p.attempts().isEmpty());
        const QStringList first = rows(c, QStringLiteral("RTfirst"));
        QCOMPARE(first, QStringList{"1|1|12|3|2006-03-05T00:00:00.000|00:12:34|true|4|4|70|хорошо"});
        const QStringList second = rows(c, QStringLiteral("RTsecond"));
        QCOMPARE(second.size(), 10);
        QCOMPARE(second[0], QStringLiteral("1|1|1|101|V|Null|Null|Null"));
        QCOMPARE(second[2], QStringLiteral("3|1|3|103|N|1031#1032#|1039#|x103#"));
        QCOMPARE(second[5], QStringLiteral("6|1|6|106|S|Null|Null|Null"));
        QCOMPARE(test::markerOf(c, 3).toString(), QString());
        QVERIFY(admission::hasResultToday(c, 1, 12, 3));
        QVERIFY(!admission::hasResultToday(c, 2, 12, 3));
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")), QStringList{QStringLiteral("1|3|61500")});
    }

    // The tables of ours made beforehand by an administrator, as the
    // README gives them: the station finds and uses them.
    void tablesOfOursMadeInAdvance()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        db::PgConnection &pg = dynamic_cast<db::PgConnection &>(c);
        pg.executeNative(QStringLiteral("CREATE TABLE orboutbox (entry varchar(40) PRIMARY KEY, ns integer, "
                                        "registered timestamp(0))"));
        pg.executeNative(QStringLiteral("CREATE TABLE orbstations (station varchar(255) PRIMARY KEY, host varchar(255), "
                                        "account varchar(255), keptruns integer, lastdrained timestamp(0))"));
        setRun(session.run, QStringLiteral("VN"));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        QCOMPARE(count(c, QStringLiteral("ORBoutbox")), 1);
        admission::ReportStation(c, 0, true);
        QCOMPARE(count(c, QStringLiteral("ORBstations")), 1);
    }

    // Round trips to the server, counted by a proxy in front of it: a
    // registration on a connection that has not read the tables' layout
    // takes two (one catalogue look-up for all of them, then the run), the
    // next ones one each, also when the run is there already (registered
    // once, its run number given back); RegisterResults sends nothing else.
    void registrationIsOneRoundTrip()
    {
        test::Station station;
        admitOnServer(station);
        setRun(session.run, QStringLiteral("VVNVS-VVNV"));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);  // makes the tables of ours

        const auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        db::Connection &direct = *other;
        bench::LoopbackProxy proxy(PgTestServer::instance().port().toUShort(), 0);
        db::Connection &c = station.moveTo(throughProxy(station.path(), proxy.port()));
        const admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:12:34"));
        proxy.resetFlights();
        const qint64 ns = admission::WriteRun(c, run, {}, QStringLiteral("entry-a"));
        QCOMPARE(proxy.flights(), 2L);
        proxy.resetFlights();
        QCOMPARE(admission::WriteRun(c, run, {}, QStringLiteral("entry-b")), ns + 1);
        QCOMPARE(proxy.flights(), 1L);
        proxy.resetFlights();
        QCOMPARE(admission::WriteRun(c, run, {}, QStringLiteral("entry-a")), ns);
        QCOMPARE(proxy.flights(), 1L);
        QCOMPARE(count(direct, QStringLiteral("RTfirst")), 3);
        QCOMPARE(count(direct, QStringLiteral("RTsecond")), 30);

        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);  // tells ORBstations of this station once
        direct.execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {admission::markerFor(QStringLiteral("Физика"))});
        proxy.resetFlights();
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);
        QCOMPARE(proxy.flights(), 1L);
        QCOMPARE(count(direct, QStringLiteral("RTfirst")), 5);
        QCOMPARE(test::markerOf(direct, 3).toString(), QString());
    }

    // The layouts a system database on the server may have, changed by an
    // administrator while the station runs (its connection knew them
    // before): a marker that cannot be emptied does not stop the results;
    // tables missing or too narrow, or rows a trigger refuses, keep the run
    // with one try, nothing written and the marker left.
    void layoutsChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("registered");
        QTest::newRow("examinee row gone") << "DELETE FROM bstlevel4 WHERE idst=3" << true;
        QTest::newRow("no BSTLevel4") << "DROP TABLE bstlevel4" << true;
        QTest::newRow("BSTLevel4 without the marker column")
            << "DROP TABLE bstlevel4\nCREATE TABLE bstlevel4 (idst integer PRIMARY KEY, fio varchar(100))" << true;
        QTest::newRow("RTsecond made again") << "DROP TABLE rtsecond\nCREATE TABLE rtsecond (idrt bigint GENERATED "
                                                "BY DEFAULT AS IDENTITY PRIMARY KEY, ns integer, nomer integer, idtz "
                                                "integer, rez varchar(1), order1 varchar(255), order2 varchar(255), "
                                                "otvet text)"
                                             << true;
        QTest::newRow("no RTfirst") << "DROP TABLE rtfirst" << false;
        QTest::newRow("no RTsecond") << "DROP TABLE rtsecond" << false;
        QTest::newRow("RTfirst with five columns")
            << "DROP TABLE rtfirst\nCREATE TABLE rtfirst (ns bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
               "idntz integer, idtest integer, idst integer, datatest timestamp)"
            << false;
        QTest::newRow("an answer too long for its column") << "DELETE FROM rtsecond\nALTER TABLE rtsecond ALTER order1 TYPE varchar(3)" << false;
        QTest::newRow("a trigger refuses the rows")
            << "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$\n"
               "CREATE TRIGGER refuse BEFORE INSERT ON rtsecond FOR EACH ROW EXECUTE FUNCTION refuse()"
            << false;
    }
    void layoutsChangedMeanwhile()
    {
        QFETCH(QString, setup);
        QFETCH(bool, registered);
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("VN"));
        QCOMPARE(registerRun(session.run).outcome, RegistrationOutcome::Registered);  // the layout known to the connection
        c.execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {admission::markerFor(QStringLiteral("Физика"))});
        auto &pg = dynamic_cast<db::PgConnection &>(c);
        for (const QString &statement : setup.split(QLatin1Char('\n')))
            pg.executeNative(statement);
        common::FixedRandom noDraws({});
        common::ScopedRandom useDraws(noDraws);
        const Played p = registerRun(session.run, registered ? 0 : 1);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, registered ? RegistrationOutcome::Registered : RegistrationOutcome::Kept);
        QVERIFY(p.pauses.isEmpty());
        const auto look = db::Connection::open(station.path(), db::OpenMode::ReadOnly);
        const QStringList tables = look->tableNames();
        // One run before, the second one now; none in a table made again.
        if (tables.contains(QStringLiteral("rtfirst"), Qt::CaseInsensitive))
            QCOMPARE(count(*look, QStringLiteral("RTfirst")), registered ? 2 : setup.contains(QLatin1String("TABLE rtfirst")) ? 0 : 1);
        if (registered)
            QCOMPARE(rows(*look, QStringLiteral("RTsecond")).last().section(QLatin1Char('|'), 1), QStringLiteral("2|2|102|N|1021#1022#|1029#|x102#"));
        if (!registered && !setup.startsWith(QLatin1String("DROP TABLE bstlevel4")))
            QVERIFY(admission::markerIsToday(test::markerOf(*look, 3)));
        QCOMPARE(admission::Outbox().entries().size(), size_t(registered ? 0 : 1));
    }

    // What an examinee typed goes into RTsecond as typed, whatever it holds
    // (the item rows go as arrays of text): quotes, backslashes, braces,
    // commas, the word NULL, an empty answer apart from none, long text
    // (the answer column is long text, the two orders short).
    void answersStoredAsTyped()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("V"));
        admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:01:00"));
        const QStringList typed{QStringLiteral("\"quoted\" and \\back\\slash"), QStringLiteral("{1,2},{3}"),
                                QStringLiteral("NULL"), QString(""), QStringLiteral("Ответ, ещё \"один\"\t\n"),
                                QString(5000, QChar(0x0436))};
        run.items.clear();
        for (int i = 0; i < typed.size(); ++i)
            run.items.push_back({200 + i, QStringLiteral("N"), true, typed[i].left(200),
                                 QStringLiteral("'") + typed[i].left(200), typed[i]});
        run.items.push_back({300, QStringLiteral("V"), false, {}, {}, {}});
        const qint64 ns = admission::WriteRun(c, run, admission::MarkerStep::leave());
        auto rs = c.query(QStringLiteral("select * from RTsecond where ns=? order by nomer"), {ns});
        for (int i = 0; i < typed.size(); ++i, rs->moveNext()) {
            QVERIFY(!rs->eof());
            QCOMPARE(rs->value(3).toInt(), 200 + i);
            QCOMPARE(rs->value(5).toString(), typed[i].left(200));
            QVERIFY(!rs->isNull(5));
            QCOMPARE(rs->value(6).toString(), QStringLiteral("'") + typed[i].left(200));
            QCOMPARE(rs->value(7).toString(), typed[i]);
        }
        QCOMPARE(rs->value(3).toInt(), 300);
        QVERIFY(rs->isNull(5) && rs->isNull(6) && rs->isNull(7));
    }

    // A run registered on the server with the marker it set: emptied while
    // it still holds that marker, left when the examinee has another one
    // since; RTsecond rows an earlier, deleted run left under the new run
    // number go; ORBfocus made by another station after this one looked
    // loses the row of an earlier run of the same number.
    void markerLeftoversAndFocusOnTheServer()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        auto &pg = dynamic_cast<db::PgConnection &>(c);
        setRun(session.run, QStringLiteral("VN"));
        const admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:01:00"));
        const QString mine = admission::markerFor(QStringLiteral("Физика"));
        QCOMPARE(admission::WriteRun(c, run, admission::MarkerStep{mine}), qint64(1));
        QCOMPARE(test::markerOf(c, 3).toString(), QString());
        const QString newer = admission::markerFor(QStringLiteral("Химия"));
        c.execute(QStringLiteral("UPDATE BSTLevel4 SET intest=? WHERE idst=3"), {newer});
        QCOMPARE(admission::WriteRun(c, run, admission::MarkerStep{mine}), qint64(2));
        QCOMPARE(test::markerOf(c, 3).toString(), newer);

        // Run 3 deleted, its rows left behind, the number given again.
        QCOMPARE(admission::WriteRun(c, run, admission::MarkerStep::leave()), qint64(3));
        pg.executeNative(QStringLiteral("DELETE FROM rtfirst WHERE ns = 3"));
        pg.executeNative(QStringLiteral("SELECT setval(pg_get_serial_sequence('rtfirst', 'ns'), 2)"));
        // Another station makes ORBfocus and leaves a row under number 3.
        const auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->execute(QStringLiteral("CREATE TABLE ORBfocus (ns INTEGER PRIMARY KEY, losses INTEGER, lostMs INTEGER)"));
        other->execute(QStringLiteral("INSERT INTO ORBfocus (ns, losses, lostMs) VALUES (3, 5, 9000)"));
        admission::RunRecord other3 = run;
        other3.items.resize(1);
        QCOMPARE(admission::WriteRun(c, other3, admission::MarkerStep::leave()), qint64(3));
        auto rs = c.query(QStringLiteral("select idtz from RTsecond where ns=? order by nomer"), {3}, db::Cursor::Static);
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->value(0).toInt(), 101);
        QCOMPARE(count(c, QStringLiteral("ORBfocus")), 0);
        // The next run with losses writes the table in its own statement.
        other3.focusLosses = 1;
        other3.focusLostMs = 700;
        QCOMPARE(admission::WriteRun(c, other3, admission::MarkerStep::leave()), qint64(4));
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")), QStringList{QStringLiteral("4|1|700")});
    }

    // A run registered already, sent again after ORBfocus came (another
    // station made it, with this run's row): nothing is written, and the
    // run's row stays.
    void repeatLeavesTheFocusRow()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("VN"));
        const admission::RunRecord run = admission::CollectRun(session.run, QStringLiteral("00:01:00"));
        QCOMPARE(admission::WriteRun(c, run, admission::MarkerStep::leave(), QStringLiteral("entry")), qint64(1));
        const auto other = db::Connection::open(station.path(), db::OpenMode::ReadWrite);
        other->execute(QStringLiteral("CREATE TABLE ORBfocus (ns INTEGER PRIMARY KEY, losses INTEGER, lostMs INTEGER)"));
        other->execute(QStringLiteral("INSERT INTO ORBfocus (ns, losses, lostMs) VALUES (1, 2, 300)"));
        QCOMPARE(admission::WriteRun(c, run, admission::MarkerStep::leave(), QStringLiteral("entry")), qint64(1));
        QCOMPARE(rows(c, QStringLiteral("ORBfocus")), QStringList{QStringLiteral("1|2|300")});
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
    }

    // Another station holds the examinee's row or the whole RTfirst table:
    // the attempt fails after the lock time-out into the retry rule, and
    // the next one, the lock gone, registers the run.
    void lockGoesToTheRetryRule_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::newRow("the examinee's row") << "SELECT * FROM bstlevel4 WHERE idst=3 FOR UPDATE";
        QTest::newRow("the RTfirst table") << "LOCK TABLE rtfirst IN EXCLUSIVE MODE";
    }
    void lockGoesToTheRetryRule()
    {
        QFETCH(QString, hold);
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("VVN"));
        db::PgConnection other(station.path(), db::OpenMode::ReadWrite);
        other.beginTransaction();
        other.executeNative(hold);
        common::FixedRandom draws({0.0});
        common::ScopedRandom useDraws(draws);
        const Played p = registerRun(session.run, 0, [&](int, int) { other.commit(); });
        QCOMPARE(p.outcome, RegistrationOutcome::Registered);
        QCOMPARE(p.attempts(), QList<int>{1});
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 3);
    }

    // The server drops the station's connection while the fifth item row
    // is written: nothing of that attempt stays, the station connects again
    // and the next attempt registers the whole run once.
    void connectionDroppedMidRegistration()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        auto &p = dynamic_cast<db::PgConnection &>(c);
        p.executeNative(QStringLiteral("CREATE SEQUENCE item_rows"));
        p.executeNative(QStringLiteral(
            "CREATE FUNCTION drop_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('item_rows') = 5 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
            "RETURN NEW; END $$"));
        p.executeNative(QStringLiteral("CREATE TRIGGER drop_once BEFORE INSERT ON rtsecond FOR EACH ROW EXECUTE FUNCTION drop_once()"));
        setRun(session.run, QStringLiteral("VVNVVVNV"));
        common::FixedRandom draws({0.0});
        common::ScopedRandom useDraws(draws);
        const Played played = registerRun(session.run);
        QCOMPARE(played.outcome, RegistrationOutcome::Registered);
        QCOMPARE(played.attempts(), QList<int>{1});
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 8);
        QCOMPARE(test::markerOf(c, 3).toString(), QString());
    }

    // The server refuses every connection (the database closed to them):
    // attempts 1 s apart for two minutes, then the examinee told with the
    // run safe in the outbox; once the server takes connections again the
    // kept run is registered once.
    void serverRefusingKeepsTheRun()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(session.run, QStringLiteral("VNV"));
        const QString name = databaseOf(station.path());
        db::PgConnection server = admin();
        const int pid = c.query(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        server.executeNative(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS false").arg(name));
        server.executeNative(QStringLiteral("SELECT pg_terminate_backend($1)"), {pid});
        common::FixedRandom draws(QList<double>(admission::MaxAttempts, 0.0));
        common::ScopedRandom useDraws(draws);
        const Played p = registerRun(session.run, 1);
        QVERIFY(p.finished);
        QCOMPARE(p.outcome, RegistrationOutcome::Kept);
        QCOMPARE(p.attempts().size(), admission::RetryWindowSeconds);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].prompt, admission::text::registrationKept());
        admission::Outbox outbox;
        QCOMPARE(outbox.entries().size(), size_t(1));
        QCOMPARE(outbox.entries()[0].systemDatabase, station.path());

        server.executeNative(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS true").arg(name));
        QCOMPARE(admission::RegisterKeptRuns(c), 1);
        QCOMPARE(count(c, QStringLiteral("RTfirst")), 1);
        QCOMPARE(count(c, QStringLiteral("RTsecond")), 3);
        QCOMPARE(test::markerOf(c, 3).toString(), QString());
        QVERIFY(outbox.entries().empty());
    }
};

QTEST_GUILESS_MAIN(TestRegistrationPg)
#include "tst_registration_pg.moc"
