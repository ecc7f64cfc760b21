// Bad Access files: missing, empty, foreign, truncated and bit-flipped copies
// of the fixtures. Opening one through the layer either works or fails with a
// DbError that names the file, never with a crash or a hang (libmdb does both
// on some of these); orbita-import agrees and leaves nothing behind.

#include "db/access_convert.h"
#include "db/database.h"
#include "fixture_tables.h"
#include "sanitizer_reports.h"
#include "sqlite_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <unistd.h>

using namespace orbita;
using namespace orbita::db;
using namespace orbita::test;

namespace {

// A reader that stops making progress is given up after this long here.
constexpr int kStallMs = 3000;

QByteArray fixtureBytes(const QString &name)
{
    QFile f(accessFixture(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray flipped(QByteArray bytes, unsigned seed, int flips)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<qsizetype> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int i = 0; i < flips; ++i) {
        const qsizetype p = position(random);
        bytes[p] = char(bytes[p] ^ (1 << bit(random)));
    }
    return bytes;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

enum class Expect { Fails, FailsOrOpens };

struct ImportRun {
    int exitCode = -1;
    QString err;
};

ImportRun runImport(const QString &source, const QString &target)
{
    QProcess p;
    p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), {source, target});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("orbita-import did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Every table of a copy with all its values, in row order.
QMap<QString, QList<QVariantList>> contents(const QString &sqliteFile)
{
    SqliteFile file(sqliteFile);
    QMap<QString, QList<QVariantList>> all;
    for (const QString &table : file.tables())
        all.insert(table, file.rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoteSqlName(table))));
    return all;
}

}  // namespace

class TestAccessBadInput : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QMap<QString, QMap<QString, QList<QVariantList>>> wholeCopies_;
    QStringList reportsBefore_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("ORBITA_ACCESS_STALL_MS", QByteArray::number(kStallMs));
    }

    // A sanitizer report from any process of a case (the reader's child
    // above all) fails that case.
    void init() { reportsBefore_ = sanitizerReports(); }
    void cleanup()
    {
        const QString reports = newSanitizerReports(reportsBefore_);
        QVERIFY2(reports.isEmpty(), qPrintable(reports));
    }

    void badFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("number");  // the error number when it must fail, else 0
        QTest::addColumn<int>("expect");

        QTest::newRow("empty") << QByteArray() << err::NotADatabase << int(Expect::Fails);
        QTest::newRow("foreign text") << QByteArray("Standard text, not a database\n") << err::NotADatabase
                                      << int(Expect::Fails);
        QTest::newRow("foreign with an Access tag") << (QByteArray("\0\1\0\0Standard Jet DB\0", 20) + QByteArray(4000, 'x'))
                                                    << err::NotADatabase << int(Expect::Fails);
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("foreign binary") << png + QByteArray(3000, '\0') << err::NotADatabase << int(Expect::Fails);

        for (const QString &name : accessFixtureNames()) {
            const QByteArray whole = fixtureBytes(name);
            QVERIFY(!whole.isEmpty());
            const QByteArray tag = name.toUtf8();
            // Too short to hold the catalogue: these must fail.
            for (qsizetype n : {qsizetype(3), qsizetype(20), qsizetype(100), qsizetype(2048), qsizetype(4096 + 100)})
                QTest::newRow(tag + " cut to " + QByteArray::number(n))
                    << whole.left(n) << err::NotADatabase << int(Expect::Fails);
            // Longer cuts lose tables or rows, or only what the last page held.
            for (qsizetype n : {whole.size() / 4, whole.size() / 2, whole.size() - 4096, whole.size() - 1})
                QTest::newRow(tag + " cut to " + QByteArray::number(n)) << whole.left(n) << 0 << int(Expect::FailsOrOpens);
            for (unsigned seed = 1; seed <= 12; ++seed) {
                const int flips = seed <= 6 ? 10 : 300;
                QTest::newRow(tag + " " + QByteArray::number(flips) + " bits flipped, seed " + QByteArray::number(seed))
                    << flipped(whole, seed, flips) << 0 << int(Expect::FailsOrOpens);
            }
        }
    }

    void badFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, number);
        QFETCH(int, expect);
        const QString file = dir_.filePath(QStringLiteral("bad.mdb"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(contents);
        }

        // Through the layer.
        QElapsedTimer clock;
        clock.start();
        bool opened = false;
        try {
            auto conn = Connection::open(file, OpenMode::ReadOnly);
            for (const QString &table : conn->tableNames()) {
                auto rs = conn->query(QStringLiteral("[%1]").arg(table), {}, Cursor::Static);
                QVERIFY(rs->recordCount() >= 0);
            }
            opened = true;
        } catch (const DbError &e) {
            QVERIFY2(e.description().contains(file), qPrintable(e.description()));
            if (number)
                QCOMPARE(e.number(), number);
            else
                QVERIFY2(e.number() == err::NotADatabase, qPrintable(e.description()));
        }
        QVERIFY2(!(opened && expect == int(Expect::Fails)), "a bad file was opened");
        QVERIFY2(clock.elapsed() < kStallMs + 15000, "reading took far too long");

        // Through orbita-import. A file that makes libmdb allocate without end
        // may fail by the stall timer or by the memory limit, or come through
        // when libmdb copes with the failed allocation, so the two paths are
        // each held to a clean outcome rather than to the same one.
        const QString out = dir_.filePath(QStringLiteral("out.db"));
        QFile::remove(out);
        const QStringList before = folderEntries(dir_.path());
        QProcess p;
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), {file, out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (p.exitCode() == 0) {
            QVERIFY2(expect != int(Expect::Fails), "orbita-import copied a bad file");
            QVERIFY(err.isEmpty());
            auto copy = Connection::open(out, OpenMode::ReadOnly);
            for (const QString &table : copy->tableNames())
                QVERIFY(copy->query(QStringLiteral("[%1]").arg(table), {}, Cursor::Static)->recordCount() >= 0);
            copy.reset();
            QFile::remove(out);
        } else {
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.startsWith(QStringLiteral("orbita-import: ")) && err.contains(file), qPrintable(err));
            QVERIFY(!QFileInfo::exists(out));
        }
        QCOMPARE(folderEntries(dir_.path()), before);
    }

    // Truncated copies of each fixture: a cut either fails naming the file
    // (and the table it hit, when it hit one) or, when it dropped only unused
    // pages at the end, copies every table whole. Nothing passes as whole
    // that is not.
    void truncationSweep_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qsizetype>("length");
        constexpr int kCuts = 24;
        for (const QString &name : accessFixtureNames()) {
            const qsizetype size = QFileInfo(accessFixture(name)).size();
            const qsizetype pageSize = size % 4096 == 0 ? 4096 : 2048;  // Jet 3 pages are 2048 bytes
            const qsizetype pages = size / pageSize;
            for (int k = 1; k <= kCuts; ++k) {
                const qsizetype at = pages * k / (kCuts + 1) * pageSize;
                QTest::newRow(qPrintable(QStringLiteral("%1 cut to %2").arg(name).arg(at))) << name << at;
            }
            for (qsizetype at : {pageSize * 3 + 1, size / 2 + 100, size - 1})
                QTest::newRow(qPrintable(QStringLiteral("%1 cut to %2").arg(name).arg(at))) << name << at;
        }
    }
    void truncationSweep()
    {
        QFETCH(QString, fixture);
        QFETCH(qsizetype, length);
        QTemporaryDir folder;
        const QString whole = folder.filePath(QStringLiteral("whole.db"));
        if (!wholeCopies_.contains(fixture)) {
            const ImportRun r = runImport(accessFixture(fixture), whole);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            wholeCopies_.insert(fixture, contents(whole));
        }
        const auto &reference = wholeCopies_[fixture];
        const QString cut = folder.filePath(QStringLiteral("cut.mdb"));
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fixtureBytes(fixture).left(length));
        }
        const QString out = folder.filePath(QStringLiteral("out.db"));
        const ImportRun r = runImport(cut, out);
        if (r.exitCode == 0) {
            QCOMPARE(contents(out), reference);
            return;
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("orbita-import: ")) && r.err.contains(cut), qPrintable(r.err));
        const qsizetype named = r.err.indexOf(QStringLiteral("the table \""));
        if (named >= 0) {
            const qsizetype start = named + 11;
            const QString table = r.err.mid(start, r.err.indexOf(QLatin1Char('"'), start) - start);
            QVERIFY2(reference.contains(table) || table == QLatin1String("MSysObjects"), qPrintable(r.err));
        }
        QVERIFY(!QFileInfo::exists(out));

        // The station's own path reports it as an unreadable database.
        try {
            Connection::open(cut, OpenMode::ReadOnly);
            QFAIL("a cut file was opened");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), err::NotADatabase);
            QVERIFY2(e.description().contains(cut), qPrintable(e.description()));
        }
    }

    // nwind.mdb cut to its first 378 pages still reads as a database whose
    // table "Umsätze" holds no row: its definition counts 830, so the copy
    // fails naming the table, and so does the station's own reading.
    void cutFileWithATableEmptied()
    {
        const QString cut = dir_.filePath(QStringLiteral("cut378.mdb"));
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(fixtureBytes(QStringLiteral("nwind.mdb")).left(1548288));
        }
        const QString out = dir_.filePath(QStringLiteral("cut378.db"));
        const ImportRun r = runImport(cut, out);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("the table \"Umsätze\" cannot be read whole: it holds 830 rows, of "
                                               "which only 0 could be read")),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(cut, OpenMode::ReadOnly));
        QFile::remove(cut);
    }

    // The copying child runs under a memory limit that ORBITA_ACCESS_MEMORY_MB
    // sets: far too small a limit fails the copy at once, cleanly, naming
    // the file and the limit.
    void memoryLimit()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's own allocator reports and stalls under a limit this small");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("AddressSanitizer's own allocator reports and stalls under a limit this small");
#endif
#endif
        const QString out = dir_.filePath(QStringLiteral("limited.db"));
        const QStringList before = folderEntries(dir_.path());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORBITA_ACCESS_MEMORY_MB"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), {accessFixture(QStringLiteral("nwind.mdb")), out});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(clock.elapsed() < kStallMs, "the limited copy took as long as a stall");
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(accessFixture(QStringLiteral("nwind.mdb"))) &&
                     err.contains(QLatin1String("more memory than the limit of 1 MB")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(folderEntries(dir_.path()), before);
    }

    void missingFile()
    {
        const QString file = dir_.filePath(QStringLiteral("no such file.mdb"));
        try {
            Connection::open(file, OpenMode::ReadOnly);
            QFAIL("a missing file was opened");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), err::FileNotFound);
            QVERIFY2(e.description().contains(file), qPrintable(e.description()));
        }
        try {
            convertAccessToSqlite(file, dir_.filePath(QStringLiteral("out.db")));
            QFAIL("a missing file was converted");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), err::FileNotFound);
            QVERIFY2(e.description().contains(file), qPrintable(e.description()));
        }
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("out.db"))));
    }

    // A failed conversion leaves the target as it was and nothing beside it.
    void failedConversionKeepsTarget()
    {
        QTemporaryDir folder;
        const QString bad = folder.filePath(QStringLiteral("bad.mdb"));
        const QString target = folder.filePath(QStringLiteral("copy.db"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fixtureBytes(QStringLiteral("nwind.mdb")).left(4096 + 100));
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("earlier copy");
        }
        QVERIFY_THROWS_EXCEPTION(DbError, convertAccessToSqlite(bad, target));
        QCOMPARE(folderEntries(folder.path()), (QStringList{QStringLiteral("bad.mdb"), QStringLiteral("copy.db")}));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("earlier copy"));
    }

    void unreadableFile()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString file = dir_.filePath(QStringLiteral("locked.mdb"));
        QVERIFY(QFile::copy(accessFixture(QStringLiteral("DateTestDatabase.mdb")), file));
        QFile::setPermissions(file, QFileDevice::WriteOwner);
        try {
            Connection::open(file, OpenMode::ReadOnly);
            QFAIL("an unreadable file was opened");
        } catch (const DbError &e) {
            QVERIFY2(e.description().contains(file), qPrintable(e.description()));
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

QTEST_GUILESS_MAIN(TestAccessBadInput)
#include "tst_access_bad_input.moc"
