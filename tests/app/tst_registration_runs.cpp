// Whole runs of the demo registering their results in the demo's SQLite
// system database, played by orbita-sim's engine in this process: hard
// control at once, soft control only after "Регистрация", self-control
// never, a retake as a second run; a registration that meets another
// process's write lock waits with the result panel alive and completes;
// a run kept in the outbox is registered at the next login; a hard-control
// start that never shows the testing window (left at the level form, or
// its station killed there) leaves no in-testing marker behind.
#include "../log_capture.h"
#include "../scoped_settings.h"
#include "admission/in_testing.h"
#include "admission/outbox.h"
#include "admission/registration.h"
#include "app/sim_run.h"
#include "common/clock.h"
#include "db/database.h"
#include "demo/generator.h"
#include "engine/protocol_file.h"
#include "presentation/orb_test.h"
#include "startup/station_state.h"
#include "sim_fixtures.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace orbita;
using test::demoDay;
using test::identify;
using test::login;

namespace {

const QString leave = QStringLiteral("click CmdRezultTesting(0)\n");
constexpr int Volkov = 7;

// The lock holder: "--hold DB MS" takes the write lock of DB, says "held",
// keeps it MS milliseconds and lets it go.
int holdLock(const QStringList &args)
{
    auto c = db::Connection::open(args.value(0), db::OpenMode::ReadWrite);
    c->beginTransaction();
    c->execute(QStringLiteral("UPDATE BSTLevel0 SET nameLib=nameLib"));
    std::printf("held\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(args.value(1).toInt()));
    c->commit();
    return 0;
}

// Test 24 started in hard control (#1 of soft and hard) up to its
// knowledge-level form, for examinee 7.
const QString hardStartOf24 = QStringLiteral("test 24\nchoose Lst #1\nclick Cmd(0)\n") + identify;

// The station that dies: "--die JOURNAL MORE" logs in, starts test 24 up to
// the level form, plays the script lines MORE and is killed there, as by
// kill -9.
int dieDuringTheStart(const QStringList &args)
{
    std::vector<app::SimLine> lines = app::parseSimScript(login + hardStartOf24 + args.value(1));
    app::SimLine die;
    die.text = QStringLiteral("(kill -9)");
    die.action.type = forms::Action::Call;
    die.action.call = [](forms::Form &) { std::raise(SIGKILL); };
    lines.push_back(die);
    app::SimOptions options;
    options.journal = args.value(0);
    options.now = QDateTime(demoDay, QTime(10, 0));
    app::runSimulation(lines, options);
    return 1;  // not reached
}

QVariant markerOf(const QString &sysDb, int idst)
{
    auto c = db::Connection::open(sysDb, db::OpenMode::ReadOnly);
    auto rs = c->query(QStringLiteral("select * from BSTLevel4 where idst=?"), {idst});
    return rs->eof() ? QVariant(QStringLiteral("<none>")) : rs->value(4);
}

int rowCount(const QString &sysDb, const QString &table)
{
    auto c = db::Connection::open(sysDb, db::OpenMode::ReadOnly);
    auto rs = c->query(QStringLiteral("select count(*) from ") + table);
    return rs->value(0).toInt();
}

QString property(const QJsonObject &window, const QString &name, const QString &key)
{
    for (const QJsonValue &c : window.value(QStringLiteral("controls")).toArray())
        if (c.toObject().value(QStringLiteral("name")).toString() == name)
            return c.toObject().value(key).toString();
    return QStringLiteral("<not shown>");
}

QString caption(const QJsonObject &window, const QString &name)
{
    return property(window, name, QStringLiteral("caption"));
}

// The text of a text box.
QString text(const QJsonObject &window, const QString &name) { return property(window, name, QStringLiteral("text")); }

}  // namespace

class TestRegistrationRuns : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int runs_ = 0;
    demo::DemoFiles demo_;

    using Call = std::function<void(forms::Form &)>;

    // Plays the script pieces with code of this test run between them.
    app::SimOutcome play(const QString &script, const QList<std::pair<Call, QString>> &then = {})
    {
        std::vector<app::SimLine> lines = app::parseSimScript(script);
        for (const auto &[call, more] : then) {
            app::SimLine line;
            line.text = QStringLiteral("(test code)");
            line.action.type = forms::Action::Call;
            line.action.call = call;
            lines.push_back(line);
            for (const app::SimLine &l : app::parseSimScript(more))
                lines.push_back(l);
        }
        app::SimOptions options;
        options.journal = demo_.journal;
        options.now = QDateTime(demoDay, QTime(10, 0));
        return app::runSimulation(lines, options);
    }

    // A run of Volkov in test 12 of the demo, as the outbox keeps it: the
    // first item right, the others skipped.
    static admission::RunRecord keptRun(const QString &duration, int items)
    {
        admission::RunRecord run;
        run.idNTZ = 1;
        run.idTest = 12;
        run.idST = Volkov;
        run.date = demoDay;
        run.duration = duration;
        run.gradeMark = QStringLiteral("3");
        for (int i = 0; i < items; ++i)
            run.items.push_back({101 + i, i == 0 ? QStringLiteral("V") : QStringLiteral("S"), false, {}, {}, {}});
        return run;
    }

    static QJsonArray rowsOf(const app::SimOutcome &r, const char *table)
    {
        return r.report.value(QStringLiteral("rowsWritten")).toObject().value(QLatin1String(table)).toArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    }
    void init() { demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("run%1").arg(++runs_)), demoDay); }
    void cleanup() { QFile::remove(admission::Outbox::defaultPath()); }

    // Hard control: one RTfirst row for examinee 7 and one RTsecond row per
    // item, the marker empty, the panel saying so.
    void hardControlRegistersAtOnce()
    {
        const app::SimOutcome r = play(login + "test 12\n" + identify + "answer all wrong\nrecord\n" + leave);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QJsonArray first = rowsOf(r, "RTfirst");
        QCOMPARE(first.size(), 1);
        const QJsonObject run = first[0].toObject();
        QCOMPARE(run.value(QStringLiteral("idTest")).toInt(), 12);
        QCOMPARE(run.value(QStringLiteral("idST")).toInt(), Volkov);
        QCOMPARE(run.value(QStringLiteral("zachet")).toBool(true), false);
        QCOMPARE(run.value(QStringLiteral("ocenka")).toString(), QStringLiteral("2"));
        QCOMPARE(run.value(QStringLiteral("ball")).toDouble(), 2.0);
        const QJsonArray runList = r.report.value(QStringLiteral("RunList")).toArray();
        const QJsonArray second = rowsOf(r, "RTsecond");
        QCOMPARE(second.size(), runList.size());
        const QJsonArray wrong = r.report.value(QStringLiteral("WrongAnswers")).toArray();
        for (qsizetype i = 0; i < second.size(); ++i) {
            const QJsonObject row = second[i].toObject();
            QCOMPARE(row.value(QStringLiteral("ns")), run.value(QStringLiteral("ns")));
            QCOMPARE(row.value(QStringLiteral("nomer")).toInt(), int(i + 1));
            QCOMPARE(row.value(QStringLiteral("idtz")), runList[i].toObject().value(QStringLiteral("Id")));
            QCOMPARE(row.value(QStringLiteral("rez")).toString(), QStringLiteral("N"));
            QVERIFY(!row.value(QStringLiteral("otvet")).isNull());
        }
        QVERIFY(wrong.size() > 1);
        QCOMPARE(markerOf(demo_.systemDatabase, Volkov).toString(), QString());
        const QJsonArray windows = r.report.value(QStringLiteral("windows")).toArray();
        QCOMPARE(caption(windows.last().toObject(), QStringLiteral("LblRegistration")),
                 QStringLiteral("Результаты зарегистрированы."));
    }

    // Soft control registers only after "Регистрация" and identification;
    // a never shown item is stored as skipped.
    void softControlRegistersOnRequest()
    {
        const app::SimOutcome left = play(login + "test 13\nanswer all right\n" + leave);
        QVERIFY2(left.ok, qPrintable(left.error));
        QCOMPARE(rowsOf(left, "RTfirst").size(), 0);
        QCOMPARE(rowsOf(left, "RTsecond").size(), 0);

        const app::SimOutcome r = play(login + "test 13\nanswer all right\nclick CmdRezultTesting(2)\n" + identify);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rowsOf(r, "RTfirst").size(), 1);
        QCOMPARE(rowsOf(r, "RTfirst")[0].toObject().value(QStringLiteral("idST")).toInt(), Volkov);
        QString verdicts;
        for (const QJsonValue &row : rowsOf(r, "RTsecond"))
            verdicts += row.toObject().value(QStringLiteral("rez")).toString();
        QCOMPARE(verdicts, QStringLiteral("VVVVVS"));
        QCOMPARE(markerOf(demo_.systemDatabase, Volkov).toString(), QString());
    }

    // A hard-control start that ends before the testing window shows (the
    // level form of test 24 cancelled or left with no level chosen, too few
    // items at the level chosen) leaves the examinee as it found him: no
    // in-testing marker, no run in the journal of runs, and the next start
    // of the same test admits him to the testing window.
    void unstartedHardRunReleasesTheMarker_data()
    {
        QTest::addColumn<QString>("wayOut");
        QTest::addColumn<QString>("bankChange");  // on the coded bank first
        QTest::newRow("Отмена") << QStringLiteral("click Command1(0)\n") << QString();
        QTest::newRow("Далее with no level") << QStringLiteral("click Command1(1)\n") << QString();
        QTest::newRow("too few items at the level")
            << QStringLiteral("click Option1(2)\nclick Command1(1)\nclick ok\n")
            << QStringLiteral("UPDATE TestZad SET mera2=0.75 WHERE mera2 > 0.8");
    }
    void unstartedHardRunReleasesTheMarker()
    {
        QFETCH(QString, wayOut);
        QFETCH(QString, bankChange);
        if (!bankChange.isEmpty())
            db::Connection::open(demo_.codedBank, db::OpenMode::ReadWrite)->execute(bankChange);
        QVariant marker;
        std::size_t unfinished = 99;
        const Call look = [&](forms::Form &) {
            marker = markerOf(demo_.systemDatabase, Volkov);
            unfinished = admission::Outbox().unfinishedRuns().size();
        };
        const QString again = hardStartOf24 + "click Option1(0)\nclick Command1(1)\nrecord\n";
        const app::SimOutcome r = play(login + hardStartOf24 + wayOut, {{look, again}});
        QVERIFY2(!admission::markerIsSet(marker), qPrintable(marker.toString()));
        QCOMPARE(unfinished, std::size_t(0));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QJsonArray windows = r.report.value(QStringLiteral("windows")).toArray();
        QCOMPARE(windows.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ORB_Test"));
        QVERIFY(admission::markerIsSet(markerOf(demo_.systemDatabase, Volkov)));
    }

    // The marker of a start that did not begin cannot be emptied while
    // another connection holds the system database's write lock: staff are
    // told in orbita.registration, the run stays in the journal of runs
    // noted as not begun, and the next drain of the outbox (as when the
    // station waits in the library) empties the marker and ends the row.
    void unstartedRunWhoseMarkerCannotBeEmptiedNow()
    {
        std::unique_ptr<db::Connection> holder;
        QVariant markerLocked, markerAfter;
        std::vector<admission::RunInProgress> unfinished, unfinishedAfter;
        const Call lock = [&](forms::Form &) {
            holder = db::Connection::open(demo_.systemDatabase, db::OpenMode::ReadWrite);
            holder->beginTransaction();
            holder->execute(QStringLiteral("UPDATE BSTLevel0 SET nameLib=nameLib"));
        };
        // The lock goes; the drain the idle timer runs follows.
        const Call unlockAndDrain = [&](forms::Form &) {
            holder->rollback();
            markerLocked = markerOf(demo_.systemDatabase, Volkov);
            unfinished = admission::Outbox().unfinishedRuns();
            admission::RegisterKeptRuns(*startup::station().SysDb);
            markerAfter = markerOf(demo_.systemDatabase, Volkov);
            unfinishedAfter = admission::Outbox().unfinishedRuns();
        };
        test::LogCapture log;
        const app::SimOutcome r =
            play(login + hardStartOf24, {{lock, QStringLiteral("click Command1(0)\n")}, {unlockAndDrain, QString()}});
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(admission::markerIsSet(markerLocked));
        QCOMPARE(unfinished.size(), std::size_t(1));
        QCOMPARE(unfinished[0].idST, Volkov);
        QCOMPARE(unfinished[0].marker, markerLocked.toString());
        QVERIFY(unfinished[0].unstarted);
        const QStringList told = log.lines.filter(QStringLiteral("cannot be emptied now"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("orbita.registration: the run of examinee 7 did not begin")),
                 qPrintable(told[0]));
        QVERIFY2(told[0].contains(QStringLiteral("orbita-admin release")), qPrintable(told[0]));

        QVERIFY2(!admission::markerIsSet(markerAfter), qPrintable(markerAfter.toString()));
        QCOMPARE(unfinishedAfter.size(), std::size_t(0));
    }

    // A station killed during a hard-control start leaves its examinee
    // marked. Killed before the testing window showed (at the level form),
    // its next login (the drain of its outbox) empties the marker, and the
    // same test admits him again; killed with the window shown, the marker
    // stays for staff.
    void stationKilledDuringTheStart_data()
    {
        QTest::addColumn<QString>("before");  // played after the level form is shown
        QTest::addColumn<bool>("released");
        QTest::newRow("at the level form") << QString() << true;
        QTest::newRow("in the testing window") << QStringLiteral("click Option1(0)\nclick Command1(1)\n") << false;
    }
    void stationKilledDuringTheStart()
    {
        QFETCH(QString, before);
        QFETCH(bool, released);
        QProcess station;
        station.setProgram(QCoreApplication::applicationFilePath());
        station.setArguments({QStringLiteral("--die"), demo_.journal, before});
        station.start();
        QVERIFY(station.waitForFinished(60000));
        QCOMPARE(station.exitStatus(), QProcess::CrashExit);
        const QVariant marked = markerOf(demo_.systemDatabase, Volkov);
        QVERIFY(admission::markerIsSet(marked));
        const std::vector<admission::RunInProgress> left = admission::Outbox().unfinishedRuns();
        QCOMPARE(left.size(), std::size_t(1));
        QCOMPARE(left[0].unstarted, released);

        QVariant afterLogin;
        std::size_t leftAfterLogin = 99;
        const Call look = [&](forms::Form &) {
            afterLogin = markerOf(demo_.systemDatabase, Volkov);
            leftAfterLogin = admission::Outbox().unfinishedRuns().size();
        };
        // Released, he starts the same test again.
        const QString then = released ? hardStartOf24 + "click Option1(0)\nclick Command1(1)\nrecord\n" : QString();
        const app::SimOutcome r = play(login + "record\n", {{look, then}});
        QVERIFY2(r.ok, qPrintable(r.error));
        if (!released) {
            QCOMPARE(afterLogin, marked);
            QCOMPARE(leftAfterLogin, std::size_t(1));
            return;
        }
        QVERIFY2(!admission::markerIsSet(afterLogin), qPrintable(afterLogin.toString()));
        QCOMPARE(leftAfterLogin, std::size_t(0));
        const QJsonArray windows = r.report.value(QStringLiteral("windows")).toArray();
        QCOMPARE(windows.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ORB_Test"));
    }

    void selfControlWritesNothing()
    {
        const app::SimOutcome r =
            play(login + "test 11\nchoose Lst \"Само - контроль\"\nclick Cmd(0)\nanswer all right\n" + leave);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rowsOf(r, "RTfirst").size(), 0);
        QCOMPARE(rowsOf(r, "RTsecond").size(), 0);
    }

    // A retake the same day (the question answered Yes) registers a second
    // row with a new run number.
    void retakeRegistersASecondRun()
    {
        const app::SimOutcome r = play(login + "test 12\n" + identify + "answer all right\n" + leave + "test 12\n" +
                                       identify + "click cmdButton(0)\nanswer all wrong\n" + leave);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QJsonArray first = rowsOf(r, "RTfirst");
        QCOMPARE(first.size(), 2);
        QVERIFY(first[0].toObject().value(QStringLiteral("ns")).toInt() <
                first[1].toObject().value(QStringLiteral("ns")).toInt());
        QCOMPARE(first[0].toObject().value(QStringLiteral("zachet")).toBool(), true);
        QCOMPARE(first[1].toObject().value(QStringLiteral("zachet")).toBool(), false);
        QCOMPARE(rowsOf(r, "RTsecond").size(), 2 * 11);
    }

    // Another process holds the write lock when the run ends: the first try
    // fails after the busy wait, the result panel says that the
    // registration is retried while the pause passes (a timer on the
    // clock ticks meanwhile and reads it), and the retry registers the run
    // once the lock is gone.
    void lockOfAnotherProcessWaitedOut()
    {
        QProcess holder;
        QStringList seen;
        common::TimerId watch = 0;
        const Call holdAndWatch = [&](forms::Form &) {
            holder.setProgram(QCoreApplication::applicationFilePath());
            holder.setArguments({QStringLiteral("--hold"), demo_.systemDatabase, QStringLiteral("6000")});
            holder.start();
            QVERIFY(holder.waitForReadyRead(10000));
            watch = common::Clock::current().startTimer(250, [&] {
                if (auto *w = presentation::ORB_Test::current())
                    if (w->registrationLine().visible())
                        seen << w->registrationLine().caption();
            });
        };
        const Call stopWatch = [&](forms::Form &) { common::Clock::current().stopTimer(watch); };
        const app::SimOutcome r = play(login + "test 12\n" + identify + "answer right\n",
                                       {{holdAndWatch, QStringLiteral("answer all right\n")},
                                        {stopWatch, QStringLiteral("record\n") + leave}});
        QVERIFY(holder.waitForFinished(20000));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!seen.isEmpty());
        QVERIFY2(seen.first().contains(QStringLiteral("повторная попытка")), qPrintable(seen.first()));
        QCOMPARE(rowsOf(r, "RTfirst").size(), 1);
        QCOMPARE(rowsOf(r, "RTsecond").size(), 11);
        QCOMPARE(caption(r.report.value(QStringLiteral("windows")).toArray().last().toObject(),
                         QStringLiteral("LblRegistration")),
                 QStringLiteral("Результаты зарегистрированы."));
    }

    // "ImgBook" writes the protocol file once per window; the report names
    // it with its lines.
    void protocolFileReported()
    {
        const QString folder = dir_.filePath(QStringLiteral("protocols"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("config/orbita"))));
        QFile prn(dir_.filePath(QStringLiteral("config/orbita/")) + engine::protocolSettingsFileName());
        QVERIFY(prn.open(QIODevice::WriteOnly));
        prn.write(QFile::encodeName(folder) + "\r\n");
        prn.close();
        const test::ScopedSettings settings(dir_.filePath(QStringLiteral("config/orbita")));
        const app::SimOutcome r =
            play(login + "test 12\n" + identify +
                 "answer all right\nclick ImgBook\nrecord\nclose\nwait 2min\nclick ImgBook\nclose\n" + leave);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The note over the result panel shows the file's text.
        const QJsonArray windows = r.report.value(QStringLiteral("windows")).toArray();
        const auto note = std::find_if(windows.begin(), windows.end(), [](const QJsonValue &w) {
            return w.toObject().value(QStringLiteral("caption")).toString() == QStringLiteral("Просмотр рекомендаций");
        });
        QVERIFY(note != windows.end());
        QVERIFY(text(note->toObject(), QStringLiteral("RTBox")).contains(QStringLiteral("Тестируемый: Волков Дмитрий Андреевич")));
        const QJsonArray files = r.report.value(QStringLiteral("protocolFiles")).toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject file = files[0].toObject();
        QCOMPARE(file.value(QStringLiteral("name")).toString(),
                 folder + QStringLiteral("/Волков Дмитрий Андреевич5C100.txt"));
        QVERIFY(file.value(QStringLiteral("written")).toBool());
        QVERIFY(QFile::exists(file.value(QStringLiteral("name")).toString()));
        const QJsonArray lines = file.value(QStringLiteral("lines")).toArray();
        QCOMPARE(lines.size(), engine::ProtocolLineCount);
        QCOMPARE(lines[1].toString(), QStringLiteral("Тестируемый: Волков Дмитрий Андреевич"));
        QCOMPARE(lines[4].toString(), QStringLiteral("Результат:  5 [ отлично ]"));
        QVERIFY(prn.remove());
    }

    // A run kept in the outbox for the demo's system database is
    // registered when a login opens it, and only once.
    void keptRunRegisteredAtLogin()
    {
        const admission::RunRecord run = keptRun(QStringLiteral("00:05:00"), 2);
        admission::Outbox().keep(demo_.systemDatabase, run, QString());
        const int before = rowCount(demo_.systemDatabase, QStringLiteral("RTfirst"));
        const app::SimOutcome r = play(login + "record\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rowCount(demo_.systemDatabase, QStringLiteral("RTfirst")), before + 1);
        QCOMPARE(rowsOf(r, "RTfirst").size(), 1);
        QCOMPARE(rowsOf(r, "RTsecond").size(), 2);
        QVERIFY(admission::Outbox().entries().empty());
        QVERIFY(play(login + "record\n").ok);
        QCOMPARE(rowCount(demo_.systemDatabase, QStringLiteral("RTfirst")), before + 1);
    }

    // A run kept while the station is already logged in (the database was
    // away) is registered by the station itself within a minute while it
    // waits in the library, once.
    void keptRunRegisteredWhileIdle()
    {
        const admission::RunRecord run = keptRun(QStringLiteral("00:07:00"), 1);
        const int before = rowCount(demo_.systemDatabase, QStringLiteral("RTfirst"));
        int afterKeep = -1;
        const Call keepNow = [&](forms::Form &) {
            admission::Outbox().keep(demo_.systemDatabase, run, QString());
            afterKeep = rowCount(demo_.systemDatabase, QStringLiteral("RTfirst"));
        };
        const app::SimOutcome r = play(login, {{keepNow, QStringLiteral("wait 61s\nrecord\n")}});
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(afterKeep, before);
        QCOMPARE(rowCount(demo_.systemDatabase, QStringLiteral("RTfirst")), before + 1);
        QVERIFY(admission::Outbox().entries().empty());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(app.arguments().mid(2));
    }
    if (argc >= 2 && qstrcmp(argv[1], "--die") == 0) {
        QGuiApplication app(argc, argv);
        return dieDuringTheStart(app.arguments().mid(2));
    }
    QGuiApplication app(argc, argv);
    TestRegistrationRuns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration_runs.moc"
