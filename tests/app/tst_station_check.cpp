// What staff see when a deployment is wrong: each failure to open the launch
// file, the journal, a system database or a bank logs one line naming the
// stored path, the local path and the path map, with the error number and
// text; `orbita --check` walks the same chain and reports the failing step.
#include "app/station_check.h"

#include "../forms/window_harness.h"
#include "../library/library_fixtures.h"
#include "../scoped_settings.h"
#include "db/file_access.h"
#include "db/open_failure.h"
#include "db/path_map.h"
#include "demo/generator.h"
#include "library/bank_connection.h"
#include "startup/based_window.h"
#include "startup/journal.h"
#include "startup/launch_file.h"
#include "startup/station_state.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/mount.h>
#include <unistd.h>

using namespace orbita;

namespace {

const QDate demoDay(2026, 3, 5);

QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    logLines() << QStringLiteral("%1: %2").arg(QLatin1String(context.category), message);
}

// The one line of the log that holds all the given pieces, or "".
QString lineWith(const QStringList &pieces)
{
    for (const QString &line : logLines())
        if (std::all_of(pieces.begin(), pieces.end(), [&](const QString &p) { return line.contains(p); }))
            return line;
    return QString();
}

const app::CheckRow *rowOf(const app::CheckReport &report, const QString &what)
{
    for (const app::CheckRow &row : report.rows)
        if (row.what.trimmed().startsWith(what))
            return &row;
    return nullptr;
}

}  // namespace

class TestStationCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QTemporaryDir config_;
    std::optional<test::ScopedSettings> settings_;
    QString pathmap_;
    int cases_ = 0;

    // Fresh demo databases in a folder of their own.
    demo::DemoFiles demo(QString *folder)
    {
        *folder = dir_.filePath(QString::number(++cases_));
        return demo::writeDemoDatabases(*folder, demoDay);
    }

    static void setJournalEntry(const QString &journal, const QString &systemDatabase)
    {
        auto c = db::Connection::open(journal, db::OpenMode::ReadWrite);
        c->execute(QStringLiteral("UPDATE Spisok SET pathSDB=?"), {systemDatabase});
        c->close();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid() && config_.isValid());
        settings_.emplace(config_.filePath(QStringLiteral("orbita")));
        // A path map that maps a drive the cases do not use, so that the log
        // names the map file all the same.
        QDir().mkpath(config_.filePath(QStringLiteral("orbita")));
        pathmap_ = config_.filePath(QStringLiteral("orbita/pathmap"));
        QFile map(pathmap_);
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write("D:\\Elsewhere = /nonexistent/elsewhere\n");
        map.close();
        settings_->restart();
        db::PathMap::setCurrent(db::PathMap::fromSettings());
        QCOMPARE(db::PathMap::current().sourceFile(), pathmap_);
        qInstallMessageHandler(captureLog);
    }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }
    void init()
    {
        logLines().clear();
        startup::station().reset();
    }

    void demoIsAllWell()
    {
        QString folder;
        const demo::DemoFiles files = demo(&folder);
        app::CheckOptions options;
        options.journal = files.journal;
        options.today = demoDay;
        const app::CheckReport report = app::checkStation(options);
        QVERIFY2(report.allWell(), qPrintable(report.table()));
        const app::CheckRow *plain = rowOf(report, QStringLiteral("bank «Демонстрационный банк заданий»"));
        QVERIFY(plain);
        QCOMPARE(plain->status, app::CheckStatus::Ok);
        QVERIFY(report.table().contains(QStringLiteral("all well")));
        // No password of the journal appears.
        QVERIFY(!report.table().contains(QStringLiteral("demo\n")));
    }

    // Each case breaks one step; the station logs it (where the station
    // opens something) and the check reports it as failed.
    void failureIsLoggedAndChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failingRow");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("logged");  // pieces of the station's log line; empty: nothing opened
        QTest::newRow("missing launch file") << "no launch file" << "launch file" << "error 53"
                                             << QStringList{QStringLiteral("orbita.startup"),
                                                            QStringLiteral("launch file"), QStringLiteral("error 53")};
        QTest::newRow("journal gone") << "no journal" << "journal" << "does not exist"
                                      << QStringList{QStringLiteral("orbita.startup"),
                                                     QStringLiteral("journal cannot be opened"),
                                                     QStringLiteral("error 52")};
        QTest::newRow("system database path not mapped")
            << "unmapped" << "system database" << "error 52"
            << QStringList{QStringLiteral("orbita.startup"), QStringLiteral("system database cannot be opened"),
                           QStringLiteral("stored \"C:\\Orbita\\Sys.mdb\""), QStringLiteral("local \"C:/Orbita/Sys.mdb\""),
                           QStringLiteral("error 52")};
        QTest::newRow("bank missing") << "no bank" << "bank «Демонстрационный банк заданий»" << "error 52"
                                      << QStringList{QStringLiteral("orbita.library"),
                                                     QStringLiteral("item bank cannot be opened"),
                                                     QStringLiteral("DemoPlain.mdb"), QStringLiteral("error 52")};
        QTest::newRow("table missing") << "no grafik" << "table grafik" << "missing" << QStringList{};
        QTest::newRow("read-only system database") << "access system database" << "results writable"
                                                   << "read-only" << QStringList{};
    }
    void failureIsLoggedAndChecked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failingRow);
        QFETCH(QString, detail);
        QFETCH(QStringList, logged);
        QString folder;
        const demo::DemoFiles files = demo(&folder);
        app::CheckOptions options;
        options.journal = files.journal;
        options.today = demoDay;

        if (kind == QLatin1String("no launch file")) {
            options.journal.reset();
            options.launchFile = folder + QStringLiteral("/missing.inf");
            forms::Script s;
            QString text, caption;
            test::expectMessage(s, &text, &caption);
            s.press(forms::keys::Return);
            test::WindowHarness h(s);
            startup::BasedWindow::Options o;
            o.launchFile = options.launchFile;
            startup::BasedWindow w({}, o);
            h.show(w);
            QVERIFY2(h.driver->finished(), qPrintable(h.played()));
            logged << options.launchFile;
        } else if (kind == QLatin1String("no journal")) {
            QFile::remove(files.journal);
            startup::readJournal(files.journal);
            logged << QStringLiteral("stored \"%1\"").arg(files.journal) << pathmap_;
        } else if (kind == QLatin1String("unmapped")) {
            setJournalEntry(files.journal, QStringLiteral("C:\\Orbita\\Sys.mdb"));
            forms::Script s;
            QString text, caption;
            test::expectMessage(s, &text, &caption);
            s.press(forms::keys::Return);
            test::WindowHarness h(s);
            startup::BasedWindow w;
            w.OpenSDB(QStringLiteral("C:\\Orbita\\Sys.mdb"));
            QVERIFY2(h.driver->finished(), qPrintable(h.played()));
            QVERIFY2(text.contains(QStringLiteral("не найден")) && text.contains(QStringLiteral("C:/Orbita/Sys.mdb")),
                     qPrintable(text));
            logged << pathmap_;
        } else if (kind == QLatin1String("no bank")) {
            QVERIFY(QFile::remove(files.plainBank));
            QCOMPARE(library::OpenAdoConNTZ(startup::station(), files.plainBank, {}), QString());
            logged << QStringLiteral("local \"%1\"").arg(files.plainBank);
        } else if (kind == QLatin1String("no grafik")) {
            auto c = db::Connection::open(files.systemDatabase, db::OpenMode::ReadWrite);
            c->execute(QStringLiteral("DROP TABLE grafik"));
            c->close();
        } else if (kind == QLatin1String("access system database")) {
            setJournalEntry(files.journal, QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb"));
        }

        if (!logged.isEmpty()) {
            const QString line = lineWith(logged);
            QVERIFY2(!line.isEmpty(), qPrintable(logLines().join(QLatin1Char('\n'))));
            QVERIFY(!line.contains(QLatin1Char('\n')));
            QVERIFY(!line.contains(QStringLiteral("demo\"")));  // the journal's password
        }

        const app::CheckReport report = app::checkStation(options);
        QVERIFY2(!report.allWell(), qPrintable(report.table()));
        const app::CheckRow *row = rowOf(report, failingRow);
        QVERIFY2(row, qPrintable(report.table()));
        QCOMPARE(row->status, app::CheckStatus::Failed);
        QVERIFY2(row->detail.contains(detail), qPrintable(row->detail));
        QVERIFY(report.table().contains(QStringLiteral("NOT all well")));
    }

    // A password never reaches the log or the check's table, in whatever
    // form the journal gives it.
    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("masked");
        QTest::newRow("user part") << "postgresql://orbita:s3cret@db.school/orbita"
                                   << "postgresql://orbita:***@db.school/orbita";
        QTest::newRow("last URI parameter") << "postgresql://orbita@db.school/orbita?sslmode=require&password=s3cret"
                                            << "postgresql://orbita@db.school/orbita?sslmode=require&password=***";
        QTest::newRow("first URI parameter") << "postgresql://orbita@db.school/orbita?PASSWORD=s3cret&sslmode=require"
                                             << "postgresql://orbita@db.school/orbita?PASSWORD=***&sslmode=require";
        QTest::newRow("both") << "postgresql://orbita:s3cret@db.school/orbita?sslpassword=s3cret"
                              << "postgresql://orbita:***@db.school/orbita?sslpassword=***";
        QTest::newRow("key/value") << "host=db.school user=orbita password=s3cret dbname=orbita"
                                   << "host=db.school user=orbita password=*** dbname=orbita";
        QTest::newRow("quoted key/value") << "password = 's3 \\'cret' host=db.school"
                                          << "password=*** host=db.school";
        QTest::newRow("a file path") << "/srv/orbita/passwords/Sys.mdb" << "/srv/orbita/passwords/Sys.mdb";
    }
    void passwordsAreMasked()
    {
        QFETCH(QString, uri);
        QFETCH(QString, masked);
        QCOMPARE(db::withoutPassword(uri), masked);
        const QString line =
            db::describeOpenFailure(uri, db::DbError(3000, QStringLiteral("cannot connect to \"%1\"").arg(uri)));
        QVERIFY2(!line.contains(QStringLiteral("s3")) || !uri.contains(QStringLiteral("s3")), qPrintable(line));
        QVERIFY2(line.contains(masked), qPrintable(line));
    }

    // The check's table of a journal whose system database is a server
    // that refuses, named with a password as a URI parameter.
    void passwordsStayOutOfTheCheck()
    {
        QString folder;
        const demo::DemoFiles files = demo(&folder);
        setJournalEntry(files.journal, QStringLiteral("postgresql://orbita@127.0.0.1:1/orbita?password=s3cret"));
        app::CheckOptions options;
        options.journal = files.journal;
        options.today = demoDay;
        // The station's login: its message and its log line.
        forms::Script s;
        QString message, caption;
        test::expectMessage(s, &message, &caption);
        s.press(forms::keys::Return);
        test::WindowHarness h(s);
        startup::BasedWindow w;
        w.OpenSDB(QStringLiteral("postgresql://orbita@127.0.0.1:1/orbita?password=s3cret"));
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        const QString table = app::checkStation(options).table();
        QVERIFY2(table.contains(QStringLiteral("?password=***")), qPrintable(table));
        const QString log = logLines().join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QStringLiteral("orbita.startup")), qPrintable(log));
        for (const QString &text : {table, log, message})
            QVERIFY2(!text.contains(QStringLiteral("s3cret")), qPrintable(text));
    }

    // The executable: --check prints the table and exits 0 or 1.
    void commandLine_data()
    {
        QTest::addColumn<bool>("breakIt");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all well") << false << 0;
        QTest::newRow("a bank of today missing") << true << 1;
    }
    void commandLine()
    {
        QFETCH(bool, breakIt);
        QFETCH(int, exitCode);
        const QString folder = dir_.filePath(QString::number(++cases_));
        const demo::DemoFiles files = demo::writeDemoDatabases(folder, QDate::currentDate());
        if (breakIt)
            QVERIFY(QFile::remove(files.codedBank));
        QProcess p;
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita"),
                {QStringLiteral("--check"), QStringLiteral("--journal"), files.journal});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(out.contains(QStringLiteral("bank «Кодированный банк заданий»")), qPrintable(out));
        QVERIFY(out.contains(breakIt ? QStringLiteral("NOT all well") : QStringLiteral("all well")));
    }

    // A station started without a terminal (here standard error is a pipe)
    // writes its log lines into $XDG_STATE_HOME/orbita/orbita.log as well,
    // each with its time, program, process id, level and category.
    void logFileWithoutTerminal()
    {
        QTemporaryDir state;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        env.remove(QStringLiteral("JOURNAL_STREAM"));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita"),
                {QStringLiteral("--check"), QStringLiteral("--journal"), QStringLiteral("/nonexistent/Jur.adm")});
        QVERIFY(p.waitForStarted(10000));
        const qint64 pid = p.processId();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QFile log(state.filePath(QStringLiteral("orbita/orbita.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        const QRegularExpression line(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} orbita\[%1\] warning orbita\.startup: .*/nonexistent/Jur\.adm)")
                .arg(pid),
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(logged).hasMatch(), qPrintable(logged));
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(logged.trimmed()), qPrintable(logged));
    }

    // A launch file written by hand (a plain path) is reported as not in the
    // launch file's format, with the format and the way to write one; a
    // decoded path with control characters is shown escaped and the table
    // goes on to its end.
    void launchFileNotInItsFormat_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("detail");
        QTest::newRow("a plain path") << QByteArray("/srv/orbita/Jur.adm\r\n")
                                      << "does not hold a journal path in the launch file's format";
        QTest::newRow("a NUL decoded") << QByteArray(" 47. 0. 74.\r\n") << "names the journal /\\x00J";
    }
    void launchFileNotInItsFormat()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, detail);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("orbita.inf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line);
        f.close();
        app::CheckOptions options;
        options.launchFile = file;
        options.today = demoDay;
        const app::CheckReport report = app::checkStation(options);
        const QString table = report.table();
        QVERIFY2(table.contains(detail), qPrintable(table));
        QVERIFY(!table.contains(QChar(0)));
        QVERIFY2(table.endsWith(QStringLiteral("NOT all well\n")), qPrintable(table));
        if (line.startsWith('/')) {
            QVERIFY2(table.contains(QStringLiteral("orbita-admin launch-file")), qPrintable(table));
            QVERIFY(!lineWith({QStringLiteral("orbita.startup"), file, QStringLiteral("format")}).isEmpty());
        }
    }

    // A folder the user may not enter is "permission denied", naming the
    // folder and the user, not a missing file; the check runs as a user
    // other than root (nobody) where the test runs as root.
    void folderWithoutPermission()
    {
        QTemporaryDir root;
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::Permissions(0x7755)));
        const QString folder = root.filePath(QStringLiteral("demo"));
        const demo::DemoFiles files = demo::writeDemoDatabases(folder, QDate::currentDate());
        const QString locked = root.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked + QStringLiteral("/inner")));
        const QString sys = locked + QStringLiteral("/inner/Sys.mdb");
        QVERIFY(QFile::copy(files.systemDatabase, sys));
        setJournalEntry(files.journal, sys);
        // The journal, in WAL mode since it was written, needs its folder
        // writable to be read.
        for (const QString &f : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(QDir(folder).filePath(f), QFileDevice::Permissions(0x6666));
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));

        QStringList command{QStringLiteral(ORBITA_BIN_DIR "/orbita"), QStringLiteral("--check"),
                            QStringLiteral("--journal"), files.journal};
        if (::geteuid() == 0) {
            QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions(0x7700)));
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                  QStringLiteral("--")} + command;
        } else {
            QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        }
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, QFileDevice::Permissions(0x7700)); });
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.path());
        p.setProcessEnvironment(env);
        p.start(command.takeFirst(), command);
        if (!p.waitForStarted(10000))
            QSKIP("setpriv is not installed: the check cannot run as another user");
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (!out.contains(QStringLiteral("journal ")))
            QSKIP(qPrintable(QStringLiteral("the check did not run as another user: ") + err));
        const QString user = ::geteuid() == 0 ? QStringLiteral("nobody") : db::currentUserName();
        QVERIFY2(out.contains(QStringLiteral("error 3051: Permission denied: the user %1 may not enter the folder %2, "
                                             "so the database file %3 cannot be reached")
                                  .arg(user, locked, sys)),
                 qPrintable(out + err));
        QVERIFY2(!out.contains(QStringLiteral("does not exist")), qPrintable(out));
    }

    // A SQLite system database in a read-only folder: the check names the
    // folder, in place of SQLite's words and the statement.
    void readOnlyFolder()
    {
        QString folder;
        const demo::DemoFiles files = demo(&folder);
        const QString shelf = folder + QStringLiteral("/shelf");
        QVERIFY(QDir().mkpath(shelf));
        const QString sys = shelf + QStringLiteral("/Sys.mdb");
        QVERIFY(QFile::copy(files.systemDatabase, sys));
        setJournalEntry(files.journal, sys);
        QString expected;
        bool mounted = false;
        if (::geteuid() == 0) {
            const QByteArray path = QFile::encodeName(shelf);
            mounted = ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
            if (!mounted || ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                if (mounted)
                    ::umount2(path.constData(), MNT_DETACH);
                QSKIP("no read-only bind mount can be made here");
            }
            expected = QStringLiteral("the folder %1 is on a read-only file system").arg(shelf);
        } else {
            QVERIFY(QFile::setPermissions(shelf, QFileDevice::Permissions(0x5500)));
            expected = QStringLiteral("the user %1 may not write into the folder %2").arg(db::currentUserName(), shelf);
        }
        const auto undo = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(shelf).constData(), MNT_DETACH);
            QFile::setPermissions(shelf, QFileDevice::Permissions(0x7700));
        });
        app::CheckOptions options;
        options.journal = files.journal;
        options.today = demoDay;
        const app::CheckReport report = app::checkStation(options);
        const app::CheckRow *row = rowOf(report, QStringLiteral("system database «Демонстрационная СБД»"));
        QVERIFY2(row, qPrintable(report.table()));
        QCOMPARE(row->status, app::CheckStatus::Failed);
        QVERIFY2(row->detail.contains(QStringLiteral("error 3027: The database %1 cannot be opened for writing: %2")
                                          .arg(sys, expected)),
                 qPrintable(row->detail));
        QVERIFY2(!row->detail.contains(QStringLiteral("PRAGMA")), qPrintable(row->detail));

        // The station's login tells it in Russian, naming the folder.
        forms::Script s;
        QString message, caption;
        test::expectMessage(s, &message, &caption);
        s.press(forms::keys::Return);
        test::WindowHarness h(s);
        startup::BasedWindow w;
        w.OpenSDB(sys);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY2(message.contains(QStringLiteral("открыта только для чтения: в её папку %1").arg(shelf)),
                 qPrintable(message));
    }

    // A station installed into PREFIX/bin reads its settings from
    // $XDG_CONFIG_HOME/orbita, then from each $XDG_CONFIG_DIRS folder in
    // order, and never from PREFIX/bin: glibc's program `locale` there is no
    // locale setting, and a launch file or path map there is not read.
    void installedStationReadsNothingBesideItself()
    {
        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("usr/bin"));
        const QString user = root.filePath(QStringLiteral("home/.config"));
        const QString lab = root.filePath(QStringLiteral("etc/xdg"));
        const QString vendor = root.filePath(QStringLiteral("usr/share/xdg"));
        for (const QString &folder : {bin, user + QStringLiteral("/orbita"), lab + QStringLiteral("/orbita"),
                                      vendor + QStringLiteral("/orbita")})
            QVERIFY(QDir().mkpath(folder));
        // The program itself, as a package installs it.
        const QString program = bin + QStringLiteral("/orbita");
        if (::link(ORBITA_BIN_DIR "/orbita", QFile::encodeName(program).constData()) != 0)
            QVERIFY(QFile::copy(QStringLiteral(ORBITA_BIN_DIR "/orbita"), program));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const QString folder = dir_.filePath(QString::number(++cases_));
        const demo::DemoFiles files = demo::writeDemoDatabases(folder, QDate::currentDate());
        QVERIFY(write(bin + QStringLiteral("/locale"), QByteArray("\x7f" "ELF\x02\x01\x01\0\0", 10)));
        QVERIFY(write(bin + QStringLiteral("/pathmap"), "C:\\ = /beside/the/program\n"));
        QVERIFY(startup::writeLaunchFile(bin + QStringLiteral("/orbita.inf"), QStringLiteral("/beside/Jur.adm")));
        QVERIFY(write(user + QStringLiteral("/orbita/locale"), "de_DE\n"));
        QVERIFY(startup::writeLaunchFile(lab + QStringLiteral("/orbita/orbita.inf"), files.journal));
        QVERIFY(write(lab + QStringLiteral("/orbita/locale"), "uk_UA\n"));
        QVERIFY(write(vendor + QStringLiteral("/orbita/pathmap"), "D:\\Elsewhere = /nonexistent\n"));

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), user);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), lab + QLatin1Char(':') + vendor);
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--check")});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + err));
        const auto rowOfOutput = [&out](const QString &what) {
            for (const QString &line : out.split(QLatin1Char('\n')))
                if (line.startsWith(what))
                    return line;
            return QString();
        };
        QVERIFY2(rowOfOutput(QStringLiteral("setting locale ")).contains(user + QStringLiteral("/orbita/locale: regional formats de_DE")), qPrintable(out));
        QVERIFY2(rowOfOutput(QStringLiteral("setting pathmap ")).contains(vendor + QStringLiteral("/orbita/pathmap")), qPrintable(out));
        QVERIFY2(rowOfOutput(QStringLiteral("launch file ")).contains(lab + QStringLiteral("/orbita/orbita.inf")), qPrintable(out));
        QVERIFY2(!out.contains(bin + QLatin1Char('/')), qPrintable(out));
        QVERIFY2(!err.contains(QStringLiteral("locale")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestStationCheck)
#include "tst_station_check.moc"
