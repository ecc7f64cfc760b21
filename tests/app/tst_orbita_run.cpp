// The station's executable end to end, offscreen: a script of user actions
// logs in with the demo password, chooses a test and logs out; a journal
// given on the command line leaves the launch file alone; a script that
// cannot be played ends the program with a message.
#include "demo/generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Plays scripts of user actions through the orbita program as a child process and judges it from
// outside, by exit code, standard error, snapshot files and a digest of the launch file.
// initTestCase() has to come first, as QtTest arranges, because it writes the demo databases whose
// journal the runs are given. script() turns a text into a file in the shared temporary folder,
// and runOrbita() plays it and returns a Run.
const QString orbitaProgram = QStringLiteral(ORBITA_BIN_DIR "/orbita");

// An unreadable file gives "missing", which no 32-byte SHA-256 digest can equal. A launch file
// absent before and after a run therefore compares equal, while one created or deleted in between
// does not.
QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Run {
    int exitCode = -1;
    QString errors;
};

// Negative codes are set here: -2 for a run killed after 60 seconds, -3 for a crash. The tests
// expect 0, 2 or 3, so neither can pass for an expected end.
Run runOrbita(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(orbitaProgram, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        p.waitForFinished();
        return {-2, QStringLiteral("orbita did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3, QString::fromLocal8Bit(p.readAllStandardError())};
}

}  // namespace

class TestOrbitaRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    orbita::demo::DemoFiles demo_;

    // Writing truncates, so the rows that reuse "bad.script" each get their own text. The file is
    // closed when f goes out of scope, before orbita is started on it. A failure ends in qFatal
    // because QVERIFY returns no value and cannot be used here.
    QString script(const QString &name, const QString &text)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(text.toUtf8());
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QFile::exists(orbitaProgram));
        demo_ = orbita::demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")));
    }

    void loginAndBack()
    {
        const QString launchFile = QStringLiteral(ORBITA_BIN_DIR "/orbita.inf");
        const QByteArray before = digestOf(launchFile);
        // Nothing in the test creates this folder, so the program has to.
        const QString shots = dir_.filePath(QStringLiteral("shots"));
        // The wrong password comes first: the login window must stay open after it, or the second
        // "type txtPassword" finds no field and the run fails.
        const QString s = script(QStringLiteral("login.script"),
                                 QStringLiteral("snap login\n"
                                                "type txtPassword \"wrong\"\n"
                                                "click cmdOK\n"
                                                "type txtPassword \"demo\"\n"
                                                "click cmdOK\n"
                                                "snap main\n"
                                                "click MnuTest(4)\n"
                                                "snap back\n"
                                                "click cmdCancel\n"));
        const Run r = runOrbita({QStringLiteral("--journal"), demo_.journal, QStringLiteral("--script"), s,
                                 QStringLiteral("--snapshots"), shots});
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        for (const char *name : {"login.png", "main.png", "back.png"})
            QVERIFY2(QFile::exists(QDir(shots).filePath(QString::fromLatin1(name))), name);
        QCOMPARE(digestOf(launchFile), before);
    }

    void scriptThatCannotBePlayed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // A line that can be read but names no control ends with 3, while a line refused on
        // reading ends with 2 and its number.
        QTest::newRow("unknown control") << "click cmdNone\n" << 3 << "cmdNone";
        QTest::newRow("unreadable line") << "frobnicate now\n" << 2 << "line 1";
        QTest::newRow("snap into a folder") << "snap a/b\n" << 2 << "line 1";
    }
    void scriptThatCannotBePlayed()
    {
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString s = script(QStringLiteral("bad.script"), text);
        const Run r = runOrbita({QStringLiteral("--journal"), demo_.journal, QStringLiteral("--script"), s});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.errors.contains(message), qPrintable(r.errors));
    }
};

// The windows belong to the child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestOrbitaRun)
#include "tst_orbita_run.moc"
