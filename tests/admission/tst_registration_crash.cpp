// A station killed while it registers: this program started again as a
// child registers 30-item runs one after another (straight into the system
// database, into the outbox, or from the outbox into the database) and is
// killed with SIGKILL at random moments, many times. After every kill each
// run is in the system database whole or not at all, or whole in the
// outbox, and no run is registered twice; at the end the outbox registers
// everything it kept, once. Built twice: on a SQLite system database, and
// (ORBITA_REGISTRATION_ON_PG) on one on the PostgreSQL server of the tests.
#include "admission/outbox.h"
#include "admission/registration.h"
#include "db/database.h"
#include "demo/schema.h"

#include "../library/library_fixtures.h"

#ifdef ORBITA_REGISTRATION_ON_PG
#include "../pg_test_server.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace orbita;

namespace {

constexpr int Items = 30;

admission::RunRecord runTagged(const QString &tag)
{
    admission::RunRecord run;
    run.idNTZ = 1;
    run.idTest = 12;
    run.idST = 1;
    run.date = QDate(2026, 3, 5);
    run.duration = QStringLiteral("00:10:00");
    run.gradeMark = QStringLiteral("4");
    run.gradeValue = 4.0;
    run.rating = tag;  // what tells the runs apart
    run.gradeName = QStringLiteral("хорошо");
    for (int i = 0; i < Items; ++i)
        run.items.push_back({1000 + i, i % 3 ? QStringLiteral("V") : QStringLiteral("N"), i % 3 == 0,
                             QStringLiteral("1#2#"), QString(), QStringLiteral("2#")});
    return run;
}

// The child: "--child MODE SYSDB OUTBOX" registers until it is killed
// (direct, keep) or until the outbox is empty (replay).
int child(const QStringList &args)
{
    const QString mode = args.value(0);
    const QString sysPath = args.value(1);
    admission::Outbox outbox(args.value(2));
    const QString prefix = QString::number(QCoreApplication::applicationPid());
    try {
        auto sys = db::Connection::open(sysPath, db::OpenMode::ReadWrite);
        for (int k = 1;; ++k) {
            const QString tag = prefix + QLatin1Char('-') + QString::number(k);
            if (mode == QLatin1String("direct")) {
                admission::WriteRun(*sys, runTagged(tag));
            } else if (mode == QLatin1String("keep")) {
                outbox.keep(sysPath, runTagged(tag), QString());
            } else {
                admission::RegisterKeptRuns(*sys, outbox);
                if (outbox.entriesFor(sysPath).empty())
                    return 0;
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 1;
    }
}

struct State {
    QStringList registered;  // the tags in RTfirst
    QStringList kept;        // the tags in the outbox
    QSet<QString> keptIds;
    QSet<QString> recordedIds;  // the outbox entries ORBoutbox names
    QString fault;
};

State look(const QString &sysPath, const QString &outboxPath)
{
    State s;
    auto sys = db::Connection::open(sysPath, db::OpenMode::ReadOnly);
    QHash<qint64, QString> tags;
    for (auto rs = sys->query(QStringLiteral("select ns, reiting from RTfirst")); !rs->eof(); rs->moveNext()) {
        tags.insert(rs->value(0).toLongLong(), rs->value(1).toString());
        s.registered << rs->value(1).toString();
    }
    auto items = sys->query(
        QStringLiteral("select ns, count(*), min(nomer), max(nomer) from RTsecond group by ns"));
    int runsWithItems = 0;
    for (; !items->eof(); items->moveNext()) {
        ++runsWithItems;
        const qint64 ns = items->value(0).toLongLong();
        if (!tags.contains(ns))
            s.fault += QStringLiteral("RTsecond rows of run %1 without its RTfirst row; ").arg(ns);
        if (items->value(1).toInt() != Items || items->value(2).toInt() != 1 || items->value(3).toInt() != Items)
            s.fault += QStringLiteral("run %1 has %2 items; ").arg(ns).arg(items->value(1).toInt());
    }
    if (runsWithItems != tags.size())
        s.fault += QStringLiteral("%1 runs, %2 with items; ").arg(tags.size()).arg(runsWithItems);
    if (sys->tableNames().contains(QStringLiteral("ORBoutbox")))
        for (auto rs = sys->query(QStringLiteral("select entry from ORBoutbox")); !rs->eof(); rs->moveNext())
            s.recordedIds.insert(rs->value(0).toString());
    sys->close();
    try {
        admission::Outbox outbox(outboxPath);
        for (const admission::Outbox::Entry &e : outbox.entries()) {
            if (int(e.run.items.size()) != Items)
                s.fault += QStringLiteral("outbox entry %1 has %2 items; ").arg(e.id).arg(e.run.items.size());
            s.kept << e.run.rating;
            s.keptIds.insert(e.id);
            // In both places only while its registration awaits the removal.
            if (s.registered.contains(e.run.rating) && !s.recordedIds.contains(e.id))
                s.fault += QStringLiteral("run %1 is registered and still kept; ").arg(e.run.rating);
        }
    } catch (const db::DbError &e) {
        s.fault += QStringLiteral("outbox: %1; ").arg(e.description());
    }
    const QSet<QString> unique(s.registered.begin(), s.registered.end());
    if (unique.size() != s.registered.size())
        s.fault += QStringLiteral("a run is registered twice; ");
    return s;
}

}  // namespace

class TestRegistrationCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtRandomMoments()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
#ifdef ORBITA_REGISTRATION_ON_PG
        ORBITA_REQUIRE_PG();
        const QString sysPath = test::PgTestServer::instance().createDatabase(QStringLiteral("crash"));
#else
        const QString sysPath = dir.filePath(QStringLiteral("sys.mdb"));
#endif
        const QString outboxPath = dir.filePath(QStringLiteral("outbox.sqlite"));
        {
            auto c = test::createDatabase(sysPath, demo::DbKind::System);
            test::insertRow(*c, QStringLiteral("BSTLevel4"), {1, "Иванов", QVariant(), QVariant(), "", 1});
            c->close();
        }
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator random(seed);
        const QStringList modes{QStringLiteral("direct"), QStringLiteral("keep"), QStringLiteral("replay")};
        // The children's log would fill the output.
        QProcessEnvironment quiet = QProcessEnvironment::systemEnvironment();
        quiet.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orbita.registration=false"));
        QSet<QString> everKept;
        QElapsedTimer budget;
        budget.start();
        int kills = 0;
        for (int round = 0; round < 45 && budget.elapsed() < 25000; ++round) {
            QProcess p;
            p.setProcessEnvironment(quiet);
            p.setProgram(QCoreApplication::applicationFilePath());
            p.setArguments({QStringLiteral("--child"), modes[round % 3], sysPath, outboxPath});
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start();
            QVERIFY(p.waitForStarted(10000));
            QThread::msleep(random.bounded(30, 160));
            if (p.state() == QProcess::Running) {
                p.kill();
                ++kills;
            }
            QVERIFY(p.waitForFinished(10000));
            const State s = look(sysPath, outboxPath);
            QVERIFY2(s.fault.isEmpty(), qPrintable(QStringLiteral("round %1 (%2): %3").arg(round).arg(modes[round % 3], s.fault)));
            for (const QString &tag : s.kept)
                everKept.insert(tag);
        }
        QVERIFY(kills > 10);

        // Left alone, the outbox registers what it keeps, each run once.
        QProcess p;
        p.setProcessEnvironment(quiet);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("replay"), sysPath, outboxPath});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const State end = look(sysPath, outboxPath);
        QVERIFY2(end.fault.isEmpty(), qPrintable(end.fault));
        QVERIFY(end.kept.isEmpty());
        for (const QString &tag : std::as_const(everKept))
            QVERIFY2(end.registered.contains(tag), qPrintable(tag));
        QVERIFY(!end.registered.isEmpty());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestRegistrationCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration_crash.moc"
