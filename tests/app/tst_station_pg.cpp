// The station on a system database that a PostgreSQL server holds: the
// demo system database imported with orbita-import, the journal pointing at
// it by URI, the local file gone. orbita-sim logs in, opens a test from the
// library tree, identifies the examinee (marking him), runs the test in hard
// control and registers it; a second run of the same examinee finds it in
// the retake check and asks, and while he is in testing another station
// refuses him. A system database that cannot be opened or read is told in
// a message box, and the station is back at its login window.
#include "db/database.h"
#include "db/pg_connection.h"
#include "demo/generator.h"
#include "sim_fixtures.h"

#include "../pg_test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using orbita::test::demoDay;
using orbita::test::demoNow;
using orbita::test::identify;
using orbita::test::login;
using orbita::test::PgTestServer;
using orbita::test::Sim;
using orbita::test::windowNames;

namespace {

const QString hardControlRun = login + QStringLiteral("test 12\n") + identify;
const QString toTheEnd = QStringLiteral("answer all right\nclick CmdRezultTesting(0)\n");

}  // namespace

class TestStationPg : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int runs_ = 0;

    // Demo databases whose system database is a new database on the
    // server, reached through the journal's URI; the journal's path.
    QString demoOnServer(const QString &uri)
    {
        const QString folder = dir_.filePath(QStringLiteral("demo%1").arg(++runs_));
        const orbita::demo::DemoFiles demo = orbita::demo::writeDemoDatabases(folder, demoDay);
        QProcess import;
        import.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), {demo.systemDatabase, uri});
        if (!import.waitForFinished(60000) || import.exitCode() != 0)
            qWarning("orbita-import: %s", import.readAllStandardError().constData());
        QFile::remove(demo.systemDatabase);
        auto journal = orbita::db::Connection::open(demo.journal, orbita::db::OpenMode::ReadWrite);
        journal->execute(QStringLiteral("UPDATE Spisok SET pathSDB=?"), {uri});
        journal->close();
        return demo.journal;
    }

    Sim sim(const QString &journal, const QString &script)
    {
        const QString path = dir_.filePath(QStringLiteral("run%1.script").arg(++runs_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(script.toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        return orbita::test::runOrbitaSim({QStringLiteral("--journal"), journal, QStringLiteral("--now"), demoNow, path}, {}, env);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ORBITA_REQUIRE_PG();
        QVERIFY(dir_.isValid());
    }

    // Login, the tree, identification with the marker, a hard-control run
    // registered; then the same examinee again: the retake question, Yes,
    // and a second run registered under the next run number.
    void hardControlRunsAndTheRetakeCheck()
    {
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("station"));
        const QString journal = demoOnServer(uri);
        const Sim first = sim(journal, hardControlRun + toTheEnd);
        QVERIFY2(first.exitCode == 0, qPrintable(first.errors + QJsonDocument(first.json).toJson()));
        QCOMPARE(windowNames(first.json), (QStringList{"BasedWindow", "St_FirstW", "ST_frm06", "ORB_Test"}));
        QCOMPARE(first.json.value(QStringLiteral("RunResult")).toArray().first().toString(), QStringLiteral("Зачет"));
        const QJsonObject rows = first.json.value(QStringLiteral("rowsWritten")).toObject();
        const QJsonArray runs = rows.value(QStringLiteral("RTfirst")).toArray();
        QCOMPARE(runs.size(), 1);
        const QJsonObject run = runs.first().toObject();
        QCOMPARE(run.value(QStringLiteral("idST")).toInt(), 7);
        QCOMPARE(run.value(QStringLiteral("idTest")).toInt(), 12);
        QCOMPARE(run.value(QStringLiteral("zachet")).toBool(), true);
        QCOMPARE(rows.value(QStringLiteral("RTsecond")).toArray().size(), 11);
        for (const QJsonValue &item : rows.value(QStringLiteral("RTsecond")).toArray())
            QCOMPARE(item.toObject().value(QStringLiteral("ns")), run.value(QStringLiteral("ns")));

        auto sys = orbita::db::Connection::open(uri, orbita::db::OpenMode::ReadOnly);
        QCOMPARE(sys->query(QStringLiteral("Select * from bstlevel4 where idst=?"), {7})->value(4).toString(), QString());

        // Again: the retake check finds the run and asks; on Yes the test
        // starts and he is marked. The station ends before registering.
        const Sim again = sim(journal, hardControlRun + QStringLiteral("click cmdButton(0)\n"));
        QCOMPARE(windowNames(again.json), (QStringList{"BasedWindow", "St_FirstW", "ST_frm06", "MessageBox", "ORB_Test"}));
        const QJsonObject question = again.json.value(QStringLiteral("windows")).toArray().at(3).toObject();
        QVERIFY2(question.value(QStringLiteral("prompt")).toString().startsWith(
                     QStringLiteral("Повторная попытка тестирования по данному предмету")),
                 qPrintable(question.value(QStringLiteral("prompt")).toString()));
        const QString marker = sys->query(QStringLiteral("Select * from bstlevel4 where idst=?"), {7})->value(4).toString();
        QVERIFY2(marker.endsWith(QStringLiteral("-Случайная выборка (жёсткий контроль)")), qPrintable(marker));

        // Another station now refuses him: he is in testing.
        const Sim refused = sim(journal, hardControlRun + QStringLiteral("click cmdButton(0)\n"));
        QVERIFY2(refused.exitCode == 0, qPrintable(refused.errors));
        QCOMPARE(windowNames(refused.json), (QStringList{"BasedWindow", "St_FirstW", "ST_frm06", "MessageBox"}));
        const QString refusal = refused.json.value(QStringLiteral("windows")).toArray().at(3).toObject()
                                    .value(QStringLiteral("prompt")).toString();
        QVERIFY2(refusal.contains(QStringLiteral("в настоящее время проходит тестирование")), qPrintable(refusal));
        QCOMPARE(sys->query(QStringLiteral("select count(*) from RTfirst where idST=7"))->value(0).toInt(),
                 sys->query(QStringLiteral("select count(*) from RTfirst where idST=7 and ns<?"),
                            {run.value(QStringLiteral("ns")).toInt()})->value(0).toInt() + 1);
    }

    // Maintenance holds the schedule past the lock time-out: the library
    // tells the schedule unreadable (never "Тесты недоступны") and the
    // station is back at its login window.
    void lockedScheduleIsTold()
    {
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("locked"));
        const QString journal = demoOnServer(uri);
        orbita::db::PgConnection maintenance(uri, orbita::db::OpenMode::ReadWrite);
        maintenance.beginTransaction();
        maintenance.executeNative(QStringLiteral("LOCK TABLE grafik IN ACCESS EXCLUSIVE MODE"));
        const Sim r = sim(journal, login + QStringLiteral("click cmdButton(0)\nrecord\n"));
        maintenance.rollback();
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        const QStringList names = windowNames(r.json);
        QCOMPARE(names.last(), QStringLiteral("BasedWindow"));
        const QJsonArray windows = r.json.value(QStringLiteral("windows")).toArray();
        const QString prompt = windows.at(names.indexOf(QStringLiteral("MessageBox"))).toObject()
                                   .value(QStringLiteral("prompt")).toString();
        QVERIFY2(prompt.startsWith(QStringLiteral("Не удалось прочитать расписание тестов на сегодня")) &&
                     prompt.contains(QStringLiteral("занята другим пользователем")) &&
                     !prompt.contains(QStringLiteral("Тесты недоступны")),
                 qPrintable(prompt));
        QVERIFY2(r.errors.contains(QStringLiteral("orbita.library: today's schedule cannot be read: error 3356")),
                 qPrintable(r.errors));
    }

    // Bad targets: a database without the tables, a server that is down, a
    // wrong password, a server that takes no more connections (the role's
    // only one taken by another station), a database the server lacks. A
    // message box names what is wrong, the login window comes back, and the
    // log has the detail; the password shows nowhere.
    void badSystemDatabases_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("logged");
        const QString server = QStringLiteral("127.0.0.1:%1").arg(PgTestServer::instance().port());
        QTest::newRow("no tables") << "empty"
                                   << QStringList{"В системной базе данных " + server + "/empty_", "нет таблицы bstlevel0",
                                                  "orbita --check"}
                                   << QStringList{"orbita.startup: the main window failed on the system database",
                                                  "error 3078", "SQLSTATE 42P01"};
        QTest::newRow("server down") << "postgresql://orbita:Top-Secret-2@127.0.0.1:1/sys"
                                     << QStringList{"Сервер базы данных 127.0.0.1:1/sys недоступен", "запущен"}
                                     << QStringList{"orbita.startup: the system database cannot be opened",
                                                    "127.0.0.1:1/sys", "error 3151"};
        QTest::newRow("wrong password") << "wrong password"
                                        << QStringList{"Сервер базы данных " + server + "/postgres не принял "
                                                       "пользователя «orbita» или его пароль", ".pgpass"}
                                        << QStringList{"orbita.startup: the system database cannot be opened",
                                                       "password authentication failed", "SQLSTATE 28P01"};
        QTest::newRow("too many connections")
            << "limit"
            << QStringList{"Сервер базы данных не принимает новых подключений (слишком много станций): " + server +
                               "/postgres.",
                           "max_connections"}
            << QStringList{"orbita.startup: the system database cannot be opened", "too many connections for role",
                           "SQLSTATE 53300"};
        QTest::newRow("no such database") << "postgresql://orbita@" + server + "/no_such_db"
                                          << QStringList{"На сервере базы данных " + server +
                                                         " нет базы данных «no_such_db»."}
                                          << QStringList{"orbita.startup: the system database cannot be opened",
                                                         "SQLSTATE 3D000"};
    }
    void badSystemDatabases()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, told);
        QFETCH(QStringList, logged);
        PgTestServer &pg = PgTestServer::instance();
        const QString folder = dir_.filePath(QStringLiteral("bad%1").arg(++runs_));
        const orbita::demo::DemoFiles demo = orbita::demo::writeDemoDatabases(folder, demoDay);
        QString uri = target;
        std::unique_ptr<orbita::db::Connection> held;
        const QString secret = QStringLiteral("Lim1t-Secret-%1").arg(runs_);
        if (target == QLatin1String("empty")) {
            uri = pg.createDatabase(QStringLiteral("empty"));
        } else if (target == QLatin1String("wrong password")) {
            uri = QStringLiteral("postgresql://orbita:%1@127.0.0.1:%2/postgres").arg(secret, pg.port());
        } else if (target == QLatin1String("limit")) {
            // Another station holds the one connection the role may have.
            const QString role = QStringLiteral("station_%1_%2").arg(QCoreApplication::applicationPid()).arg(runs_);
            orbita::db::PgConnection admin(pg.uri(QStringLiteral("postgres")), orbita::db::OpenMode::ReadWrite);
            admin.executeNative(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' CONNECTION LIMIT 1").arg(role, secret));
            uri = QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/postgres").arg(role, secret, pg.port());
            held = orbita::db::Connection::open(uri, orbita::db::OpenMode::ReadOnly);
        }
        {
            auto journal = orbita::db::Connection::open(demo.journal, orbita::db::OpenMode::ReadWrite);
            journal->execute(QStringLiteral("UPDATE Spisok SET pathSDB=?"), {uri});
        }
        const Sim r = sim(demo.journal, QStringLiteral("type txtPassword \"demo\"\nclick cmdOK\nclick cmdButton(0)\nrecord\n"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        QCOMPARE(windowNames(r.json), (QStringList{"BasedWindow", "MessageBox", "BasedWindow"}));
        const QJsonObject box = r.json.value(QStringLiteral("windows")).toArray().at(1).toObject();
        const QString prompt = box.value(QStringLiteral("prompt")).toString();
        for (const QString &piece : told)
            QVERIFY2(prompt.contains(piece), qPrintable(prompt + QStringLiteral("\nlacks: ") + piece));
        for (const QString &piece : logged)
            QVERIFY2(r.errors.contains(piece), qPrintable(r.errors + QStringLiteral("\nlacks: ") + piece));
        for (const QString &password : {QStringLiteral("Top-Secret-2"), secret, pg.password()})
            QVERIFY2(!r.errors.contains(password) && !prompt.contains(password), qPrintable(r.errors));
    }
};

QTEST_GUILESS_MAIN(TestStationPg)
#include "tst_station_pg.moc"
