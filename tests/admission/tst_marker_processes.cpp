// Two or more stations on one system database, each a process of its own
// (this test program started again in its station mode): each sees the
// others' in-testing markers at once, and of stations admitting the same
// examinee at the same moment exactly one marks him. Built twice: on a SQLite
// file, and (ORBITA_MARKER_ON_PG) on a PostgreSQL copy of it.
#include "admission/in_testing.h"
#include "admission/st_forst.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "engine/testing_session.h"
#include "message_log.h"

#ifdef ORBITA_MARKER_ON_PG
#include "db/pg_copy.h"

#include "../pg_test_server.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace orbita;
using namespace orbita::forms;

namespace {

const char StationMode[] = "--station";

// Waits for the file that starts every station at the same moment.
void waitFor(const QString &goFile)
{
    while (!QFile::exists(goFile))
        QThread::usleep(200);
}

QString outcomeName(admission::MarkOutcome o)
{
    switch (o) {
    case admission::MarkOutcome::Marked: return QStringLiteral("Marked");
    case admission::MarkOutcome::InTesting: return QStringLiteral("InTesting");
    case admission::MarkOutcome::Gone: return QStringLiteral("Gone");
    }
    return {};
}

// The station mode: one action on the system database, its result on stdout.
//   mark DB IDST MARKER GOFILE     markInTesting once GOFILE exists
//   clear DB IDST SEEN GOFILE      clearStaleMarker once GOFILE exists
//   read DB IDST                   the stored marker
//   identify DB NAME GOFILE        IdentifyExaminee through the window (struct 1):
//                                  the person chosen, "Далее" once GOFILE exists ("-": at once)
int station(const QStringList &args)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    common::ManualClock clock(QDateTime(test::Today, QTime(10, 0)));
    common::ScopedClock scopedClock(clock);
    QTextStream out(stdout);
    const QString command = args.value(0);
    try {
        auto db = db::Connection::open(args.value(1), db::OpenMode::ReadWrite);
        if (command == QLatin1String("mark")) {
            waitFor(args.value(4));
            out << outcomeName(admission::markInTesting(*db, args.value(2).toInt(), args.value(3))) << Qt::endl;
        } else if (command == QLatin1String("clear")) {
            waitFor(args.value(4));
            out << (admission::clearStaleMarker(*db, args.value(2).toInt(), args.value(3)) ? "Cleared" : "Kept") << Qt::endl;
        } else if (command == QLatin1String("read")) {
            out << admission::readMarker(*db, args.value(2).toInt()).toString() << Qt::endl;
        } else if (command == QLatin1String("identify")) {
            auto &st = startup::station();
            st.SysDb = std::move(db);
            st.IdNTZ = 1;
            st.IdTest = 12;
            st.TestName = args.value(4);
            QList<test::ShownMessage> shown;
            const QString goFile = args.value(3);
            Script script;
            script.choose("Combo(4)", args.value(2));
            if (goFile != QLatin1String("-"))
                script.call([goFile](Form &) { waitFor(goFile); }, QStringLiteral("wait for the start"));
            script.click("Cmd(0)").append(test::answer(shown));
            ScriptDriver driver(script);
            HeadlessModalShower shower(driver);
            ScopedModalShower scoped(shower);
            engine::TestingSession session;
            const bool admitted = admission::IdentifyExaminee(session.run);
            out << "admitted=" << int(admitted) << " id=" << st.CurrentIdST << Qt::endl;
            for (const test::ShownMessage &m : shown)
                out << "message=" << QString(m.prompt).replace(QLatin1Char('\r'), QLatin1Char('|')) << Qt::endl;
            st.reset();
        } else {
            out << "unknown command " << command << Qt::endl;
            return 2;
        }
    } catch (const std::exception &e) {
        out << "Error " << e.what() << Qt::endl;
        return 1;
    }
    return 0;
}

// A station process of this program.
class StationProcess {
public:
    explicit StationProcess(const QStringList &args)
    {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments(QStringList{QString::fromLatin1(StationMode)} + args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    bool started() { return process_.waitForStarted(10000); }
    // Its output, once it has ended.
    QStringList result()
    {
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished();
            return {QStringLiteral("timed out")};
        }
        QStringList lines = QString::fromUtf8(process_.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (process_.exitCode() != 0)
            lines << QStringLiteral("exit %1").arg(process_.exitCode());
        return lines;
    }

private:
    QProcess process_;
};

// The refusal of Морозова Ольга, found in testing.
QString refusal()
{
    return QStringLiteral("message=Фамилия Морозова Ольга|в настоящее время проходит тестирование.");
}

}  // namespace

class TestMarkerProcesses : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    // A system database of struct 1 with the standard persons.
    QString prepare(test::Station &station)
    {
        test::fillLibrary(station.create(), 1);
#ifdef ORBITA_MARKER_ON_PG
        const QString uri = test::PgTestServer::instance().createDatabase(QStringLiteral("marker"));
        db::copySqliteToPostgres(station.path(), uri);
        station.moveTo(uri);
#endif
        return station.path();
    }

private Q_SLOTS:
#ifdef ORBITA_MARKER_ON_PG
    void initTestCase() { ORBITA_REQUIRE_PG(); }
#endif
    void cleanup() { admission::ST_frm06::release(); }

    // This station marks; another one, started next, sees the marker and
    // its window refuses the examinee.
    void otherStationSeesMyMarker()
    {
        test::Station station;
        const QString path = prepare(station);
        QCOMPARE(admission::markInTesting(station.db(), 7, test::markerOn(0, "Физика")), admission::MarkOutcome::Marked);
        StationProcess reader({"read", path, "7"});
        QCOMPARE(reader.result(), QStringList{test::markerOn(0, "Физика")});
        StationProcess other({"identify", path, "Морозова Ольга", "-", "Химия"});
        QCOMPARE(other.result(), (QStringList{"admitted=0 id=0", refusal()}));
    }

    // Another station admits the examinee through its window; this one
    // sees the marker at once, and its window, opened before, refuses him
    // when "Далее" is pressed.
    void iSeeOtherStationsMarker()
    {
        test::Station station;
        const QString path = prepare(station);
        QStringList childResult;
        QList<test::ShownMessage> shown;
        Script script;
        script.choose("Combo(4)", "Морозова Ольга");
        script.call([&](Form &) {
            StationProcess other({"identify", path, "Морозова Ольга", "-", "Химия"});
            childResult = other.result();
        }, QStringLiteral("the other station admits her"));
        script.click("Cmd(0)").append(test::answer(shown));
        bool admitted = true;
        bool finished = false;
        test::play(script, [&] { admitted = admission::IdentifyExaminee(session.run); }, &finished);
        QVERIFY(finished);
        QCOMPARE(childResult, QStringList{"admitted=1 id=7"});
        QCOMPARE(test::markerOf(station.db(), 7).toString(), test::markerOn(0, "Химия"));
        QVERIFY(!admitted);
        QCOMPARE(int(startup::station().CurrentIdST), 0);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(QStringLiteral("message=") + QString(shown[0].prompt).replace(QLatin1Char('\r'), QLatin1Char('|')), refusal());
    }

    // Several stations write the marker of one examinee at the same
    // moment: exactly one marks him, the others find him in testing, and
    // the stored marker is the winner's.
    void simultaneousMarksAdmitOne_data()
    {
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("round");
        for (int round = 1; round <= 4; ++round)
            QTest::addRow("4 stations, round %d", round) << 4 << round;
        QTest::newRow("2 stations") << 2 << 5;
    }
    void simultaneousMarksAdmitOne()
    {
        QFETCH(int, stations);
        QFETCH(int, round);
        test::Station station;
        const QString path = prepare(station);
        // A stale marker of yesterday does not stop anyone.
        station.db().execute("update BSTLevel4 set intest=? where idst=7", {test::markerOn(-1)});
        const QString go = station.folder() + QStringLiteral("/go%1").arg(round);
        std::vector<std::unique_ptr<StationProcess>> procs;
        for (int i = 0; i < stations; ++i) {
            procs.push_back(std::make_unique<StationProcess>(QStringList{"mark", path, "7", test::markerOn(0, QStringLiteral("Станция %1").arg(i)), go}));
            QVERIFY(procs.back()->started());
        }
        QThread::msleep(300);
        QFile(go).open(QIODevice::WriteOnly);
        QStringList winners;
        int refused = 0;
        for (int i = 0; i < stations; ++i) {
            const QStringList r = procs[size_t(i)]->result();
            if (r == QStringList{"Marked"})
                winners << QString::number(i);
            else if (r == QStringList{"InTesting"})
                ++refused;
            else
                QFAIL(qPrintable(QStringLiteral("station %1: %2").arg(i).arg(r.join(QLatin1Char(' ')))));
        }
        QCOMPARE(winners.size(), 1);
        QCOMPARE(refused, stations - 1);
        QCOMPARE(test::markerOf(station.db(), 7).toString(), test::markerOn(0, QStringLiteral("Станция ") + winners[0]));
    }

    // Two stations run the whole window for the same examinee, both with
    // the list shown before either marked him, and press "Далее" together:
    // one is admitted, the other refused.
    void simultaneousWindowsAdmitOne()
    {
        test::Station station;
        const QString path = prepare(station);
        const QString go = station.folder() + QStringLiteral("/go");
        StationProcess a({"identify", path, "Морозова Ольга", go, "Физика"});
        StationProcess b({"identify", path, "Морозова Ольга", go, "Химия"});
        QVERIFY(a.started());
        QVERIFY(b.started());
        QThread::msleep(500);
        QFile(go).open(QIODevice::WriteOnly);
        const QStringList ra = a.result();
        const QStringList rb = b.result();
        const QStringList admitted{"admitted=1 id=7"};
        const QStringList refused{"admitted=0 id=0", refusal()};
        QVERIFY2((ra == admitted && rb == refused) || (ra == refused && rb == admitted),
                 qPrintable(ra.join(" / ") + " ; " + rb.join(" / ")));
        QCOMPARE(test::markerOf(station.db(), 7).toString(), test::markerOn(0, ra == admitted ? "Физика" : "Химия"));
    }

    // This station is writing the marker (its transaction still open) when
    // another station marks the examinee or empties his stale marker: the
    // other waits for the write and then sees it, so it neither marks him
    // too nor wipes the new marker.
    void writesWaitForEachOther_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mark") << "mark" << "InTesting";
        QTest::newRow("empty the stale marker") << "clear" << "Kept";
    }
    void writesWaitForEachOther()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        test::Station station;
        const QString path = prepare(station);
        const QString stale = test::markerOn(-1);
        station.db().execute("update BSTLevel4 set intest=? where idst=7", {stale});
        const QString go = station.folder() + QStringLiteral("/go");
        QFile(go).open(QIODevice::WriteOnly);

        auto &db = station.db();
        db.beginTransaction();
        db.execute("update BSTLevel4 set intest=? where idst=7", {test::markerOn(0, "Физика")});
        StationProcess other({command, path, "7", command == QLatin1String("mark") ? test::markerOn(0, "Химия") : stale, go});
        QVERIFY(other.started());
        QThread::msleep(700);  // the other station is now waiting for the lock
        db.commit();
        QCOMPARE(other.result(), QStringList{expected});
        QCOMPARE(test::markerOf(db, 7).toString(), test::markerOn(0, "Физика"));
    }

    // One station empties a stale marker while another admits the
    // examinee: whichever comes first, today's marker stays.
    void staleClearNeverWipesANewMarker_data()
    {
        QTest::addColumn<int>("round");
        for (int round = 1; round <= 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void staleClearNeverWipesANewMarker()
    {
        QFETCH(int, round);
        test::Station station;
        const QString path = prepare(station);
        const QString stale = test::markerOn(-1);
        station.db().execute("update BSTLevel4 set intest=? where idst=7", {stale});
        const QString go = station.folder() + QStringLiteral("/go%1").arg(round);
        StationProcess clearer({"clear", path, "7", stale, go});
        StationProcess marker({"mark", path, "7", test::markerOn(0), go});
        QVERIFY(clearer.started());
        QVERIFY(marker.started());
        QThread::msleep(300);
        QFile(go).open(QIODevice::WriteOnly);
        const QStringList rc = clearer.result();
        QCOMPARE(marker.result(), QStringList{"Marked"});
        QVERIFY2(rc == QStringList{"Cleared"} || rc == QStringList{"Kept"}, qPrintable(rc.join(' ')));
        QCOMPARE(test::markerOf(station.db(), 7).toString(), test::markerOn(0));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String(StationMode))
        return station(args.mid(2));
    TestMarkerProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_marker_processes.moc"
