// Results registration into a system database on a PostgreSQL server: the
// run by position, as on SQLite; a lock another station holds fails the
// attempt after the short lock time-out and goes to the retry rule; a
// connection dropped in the middle of the registration leaves nothing
// behind and the next attempt registers the whole run once; a server that
// refuses every connection sends the run to the outbox, which registers it
// once the server takes connections again.
#include "admission/outbox.h"
#include "common/random.h"
#include "registration_fixtures.h"
#include "../station_reset.h"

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

}  // namespace

class TestRegistrationPg : public QObject {
    Q_OBJECT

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
        test::resetStation();
    }

    // A hard-control run of 10 items: the rows by position just as on
    // SQLite, the marker emptied, the retake check finding the run, its
    // focus losses in ORBfocus.
    void hardControlRunRegistered()
    {
        test::Station station;
        db::Connection &c = admitOnServer(station);
        setRun(QStringLiteral("VVNVS-VVNV"));
        engine::testingRun().FocusLosses = 3;
        engine::testingRun().FocusLostMs = 61500;
        const Played p = registerRun();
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
        setRun(QStringLiteral("VN"));
        QCOMPARE(registerRun().outcome, RegistrationOutcome::Registered);
        QCOMPARE(count(c, QStringLiteral("ORBoutbox")), 1);
        admission::ReportStation(c, 0, true);
        QCOMPARE(count(c, QStringLiteral("ORBstations")), 1);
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
        setRun(QStringLiteral("VVN"));
        db::PgConnection other(station.path(), db::OpenMode::ReadWrite);
        other.beginTransaction();
        other.executeNative(hold);
        common::FixedRandom draws({0.0});
        common::ScopedRandom useDraws(draws);
        const Played p = registerRun(0, [&](int, int) { other.commit(); });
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
        setRun(QStringLiteral("VVNVVVNV"));
        common::FixedRandom draws({0.0});
        common::ScopedRandom useDraws(draws);
        const Played played = registerRun();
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
        setRun(QStringLiteral("VNV"));
        const QString name = databaseOf(station.path());
        db::PgConnection server = admin();
        const int pid = c.query(QStringLiteral("SELECT pg_backend_pid()"))->value(0).toInt();
        server.executeNative(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS false").arg(name));
        server.executeNative(QStringLiteral("SELECT pg_terminate_backend($1)"), {pid});
        common::FixedRandom draws(QList<double>(admission::MaxAttempts, 0.0));
        common::ScopedRandom useDraws(draws);
        const Played p = registerRun(1);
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
