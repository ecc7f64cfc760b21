// The calculator service: starting the program from its path, ending the one
// started before (politely, then by force), refusing what cannot be started,
// and the headless stand-in that windows' tests use.
#include "forms/calculator.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

using namespace orbita::forms;

namespace {

// The scripts write their process id to "started.log" in their working
// directory, then become a long sleep (exec keeps the id).
const QByteArray Sleeper = "#!/bin/sh\necho $$ >> started.log\nexec sleep 60\n";
const QByteArray Quitter = "#!/bin/sh\necho $$ >> started.log\nexit 0\n";
// Ignores the polite request to quit (the ignored signal survives exec).
const QByteArray Stubborn = "#!/bin/sh\ntrap '' TERM\necho $$ >> started.log\nexec sleep 60\n";

QString writeScript(const QString &dir, const QString &name, const QByteArray &text, bool executable = true)
{
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(text);
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    f.setPermissions(p);
    return path;
}

// The process ids the scripts of a folder logged, in order.
QList<qint64> startedIn(const QString &dir)
{
    QFile f(dir + QStringLiteral("/started.log"));
    QList<qint64> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            out.append(line.trimmed().toLongLong());
    }
    return out;
}

// No process of that id exists any more (not even unreaped).
bool gone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

}  // namespace

class TestCalculator : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    // A fresh folder for one test function (or one data row).
    QString folder(const QString &name) const
    {
        QString row = QString::fromUtf8(QTest::currentDataTag());
        row.replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString dir = tmp_.path() + QLatin1Char('/') + name + (row.isEmpty() ? QString() : QLatin1Char('-') + row);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(tmp_.isValid()); }

    // The first start runs the program in its own folder; the second ends the
    // first process before it starts a new one.
    void secondStartEndsTheFirst()
    {
        const QString dir = folder(QStringLiteral("twice"));
        const QString calc = writeScript(dir, QStringLiteral("calc.sh"), Sleeper);
        ProcessCalculator calculator;

        QVERIFY(calculator.start(calc));
        QVERIFY(calculator.running());
        QTRY_COMPARE(startedIn(dir).size(), 1);  // logged in the program's folder
        const qint64 first = startedIn(dir).at(0);
        QCOMPARE(calculator.processId(), first);

        QVERIFY(calculator.start(calc));
        QVERIFY(gone(first));
        QTRY_COMPARE(startedIn(dir).size(), 2);
        const qint64 second = startedIn(dir).at(1);
        QVERIFY(second != first);
        QCOMPARE(calculator.processId(), second);
        QVERIFY(!gone(second));

        calculator.end();
        QVERIFY(!calculator.running());
        QCOMPARE(calculator.processId(), qint64(0));
        QVERIFY(gone(second));
        calculator.end();  // nothing left to end
    }

    // Whoever asked is told once when the calculator ends: by itself (the
    // examinee quit it), by end(), by the next start; a start that fails
    // tells nothing, and neither does an end with nothing running.
    void tellsWhenItEnds()
    {
        const QString dir = folder(QStringLiteral("told"));
        const QString quits = writeScript(dir, QStringLiteral("quits.sh"), Quitter);
        const QString sleeps = writeScript(dir, QStringLiteral("sleeps.sh"), Sleeper);
        ProcessCalculator calculator;
        int told = 0;
        const auto ask = [&] { calculator.whenEnded([&] { ++told; }); };

        QVERIFY(calculator.start(quits));
        ask();
        QTRY_COMPARE(told, 1);
        QTest::qWait(100);
        QCOMPARE(told, 1);

        QVERIFY(calculator.start(sleeps));
        ask();
        calculator.end();
        QCOMPARE(told, 2);
        calculator.end();
        QCOMPARE(told, 2);

        QVERIFY(calculator.start(sleeps));
        ask();
        QVERIFY(calculator.start(sleeps));  // ends the one before
        QCOMPARE(told, 3);
        ask();
        QVERIFY(!calculator.start(dir + QStringLiteral("/missing")));  // ends it too; starts nothing
        QCOMPARE(told, 4);
        calculator.end();
        QCOMPARE(told, 4);
    }

    // A calculator that ignores the request to quit is killed after the wait.
    void stubbornCalculatorIsKilled()
    {
        const QString dir = folder(QStringLiteral("stubborn"));
        const QString calc = writeScript(dir, QStringLiteral("calc.sh"), Stubborn);
        ProcessCalculator calculator;
        calculator.setTerminateWait(200);

        QVERIFY(calculator.start(calc));
        QTRY_COMPARE(startedIn(dir).size(), 1);
        const qint64 first = startedIn(dir).at(0);
        QVERIFY(calculator.start(calc));
        QVERIFY(gone(first));
        QTRY_COMPARE(startedIn(dir).size(), 2);
    }

    // A calculator the user closed meanwhile is no obstacle, whether or not
    // events ran to tell us it has gone.
    void previousExitedByItself_data()
    {
        QTest::addColumn<bool>("eventsRan");
        QTest::newRow("events ran") << true;
        QTest::newRow("no events ran") << false;
    }
    void previousExitedByItself()
    {
        QFETCH(bool, eventsRan);
        const QString dir = folder(QStringLiteral("quitter"));
        const QString quitter = writeScript(dir, QStringLiteral("quit.sh"), Quitter);
        const QString sleeper = writeScript(dir, QStringLiteral("calc.sh"), Sleeper);
        ProcessCalculator calculator;

        QVERIFY(calculator.start(quitter));
        if (eventsRan) {
            QTRY_VERIFY(!calculator.running());
        } else {
            QElapsedTimer waited;
            waited.start();
            while (startedIn(dir).isEmpty() && waited.elapsed() < 5000)
                QThread::msleep(10);
            QVERIFY(!startedIn(dir).isEmpty());
            QThread::msleep(100);
        }
        QVERIFY(calculator.start(sleeper));
        QVERIFY(calculator.running());
        QTRY_COMPARE(startedIn(dir).size(), 2);
        QCOMPARE(calculator.processId(), startedIn(dir).at(1));
    }

    // What cannot be started answers false and leaves nothing running; the
    // calculator started before has been ended all the same.
    void cannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("empty path") << QStringLiteral("empty");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("not executable") << QStringLiteral("not executable");
        QTest::newRow("no interpreter line") << QStringLiteral("no interpreter line");
        QTest::newRow("missing interpreter") << QStringLiteral("missing interpreter");
    }
    void cannotStart()
    {
        QFETCH(QString, kind);
        const QString dir = folder(QStringLiteral("bad"));
        QString path;
        if (kind == QLatin1String("missing"))
            path = dir + QStringLiteral("/nothing.sh");
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path = dir + QStringLiteral("/calc")));
        else if (kind == QLatin1String("not executable"))
            path = writeScript(dir, QStringLiteral("calc.sh"), Sleeper, false);
        else if (kind == QLatin1String("no interpreter line"))
            path = writeScript(dir, QStringLiteral("calc.sh"), QByteArray("\x7f" "ELF garbage\n"));
        else if (kind == QLatin1String("missing interpreter"))
            path = writeScript(dir, QStringLiteral("calc.sh"), "#!/nonexistent/sh\nexec sleep 60\n");

        const QString goodDir = dir + QStringLiteral("/good");
        const QString good = writeScript(goodDir, QStringLiteral("calc.sh"), Sleeper);
        ProcessCalculator calculator;
        QVERIFY(calculator.start(good));
        QTRY_COMPARE(startedIn(goodDir).size(), 1);
        const qint64 first = startedIn(goodDir).at(0);

        QVERIFY(!calculator.start(path));
        QVERIFY(!calculator.running());
        QCOMPARE(calculator.processId(), qint64(0));
        QVERIFY(gone(first));
        QVERIFY(startedIn(dir).isEmpty());

        // The service is usable again afterwards.
        QVERIFY(calculator.start(good));
        QTRY_COMPARE(startedIn(goodDir).size(), 2);
    }

    // The path is the program: blanks and shell characters in it are taken
    // literally, and a relative path names a file, not a program on PATH.
    void pathIsTakenLiterally()
    {
        const QString dir = folder(QStringLiteral("odd name; touch pwned"));
        const QString calc = writeScript(dir, QStringLiteral("calc $(touch pwned2) `touch pwned3`.sh"), Sleeper);
        ProcessCalculator calculator;
        QVERIFY(calculator.start(calc));
        QTRY_COMPARE(startedIn(dir).size(), 1);
        QCOMPARE(QDir(dir).entryList({QStringLiteral("pwned*")}, QDir::Files), QStringList());
        QCOMPARE(QDir(tmp_.path()).entryList({QStringLiteral("pwned*")}, QDir::Files), QStringList());
        QCOMPARE(QDir::current().entryList({QStringLiteral("pwned*")}, QDir::Files), QStringList());

        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir));
        const bool relative = calculator.start(QStringLiteral("calc $(touch pwned2) `touch pwned3`.sh"));
        QDir::setCurrent(here);
        QVERIFY(relative);
        QTRY_COMPARE(startedIn(dir).size(), 2);
    }

    // The calculator goes with the station.
    void endsWithTheService()
    {
        const QString dir = folder(QStringLiteral("lifetime"));
        const QString calc = writeScript(dir, QStringLiteral("calc.sh"), Sleeper);
        qint64 pid = 0;
        {
            ProcessCalculator calculator;
            ScopedService<CalculatorService> installed(calculator);
            QVERIFY(CalculatorService::current().start(calc));
            QTRY_COMPARE(startedIn(dir).size(), 1);
            pid = startedIn(dir).at(0);
        }
        QVERIFY(!CalculatorService::installed());
        QVERIFY(gone(pid));
    }

    // The headless calculator records each start, whether one of its own was
    // running and ended first, and answers from its queue.
    void headless()
    {
        HeadlessCalculator calculator;
        calculator.answer(true);
        calculator.answer(false);
        QVERIFY(calculator.start(QStringLiteral("/opt/calc")));
        QVERIFY(calculator.running());
        QVERIFY(!calculator.start(QStringLiteral("/opt/calc")));  // ends the first, fails
        QVERIFY(!calculator.running());
        QVERIFY(calculator.start(QStringLiteral("/opt/calc2")));  // empty queue: started
        calculator.end();
        calculator.end();
        const std::vector<HeadlessCalculator::Start> expected{
            {QStringLiteral("/opt/calc"), false, true},
            {QStringLiteral("/opt/calc"), true, false},
            {QStringLiteral("/opt/calc2"), false, true},
        };
        QVERIFY(calculator.starts() == expected);
        QCOMPARE(calculator.endedCount(), 2);
        QVERIFY(!calculator.running());
    }
};

QTEST_GUILESS_MAIN(TestCalculator)
#include "tst_calculator.moc"
