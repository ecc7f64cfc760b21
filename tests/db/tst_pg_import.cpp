// orbita-import SRC postgresql://...: an Access or SQLite system database
// copied into an empty PostgreSQL database gives the very rows, names and
// kinds a SQLite import gives; autonumbers go on after the highest value; a
// database with tables is refused and left as it was; failures name the
// server, never the password.
#include "db/database.h"
#include "db/pg_connection.h"

#include "../pg_test_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <random>

using namespace orbita;
using orbita::test::PgTestServer;

namespace {

struct Run {
    int exitCode = -1;
    QString errors;
};

Run runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORBITA_BIN_DIR "/") + tool, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString kindName(db::FieldType t) { return QString::number(db::adoTypeCode(t)); }

// Every table of a database: names, column names and kinds, rows in table order.
QStringList contents(db::Connection &c)
{
    QStringList out;
    for (const QString &table : c.tableNames()) {
        QStringList columns;
        for (const db::Column &col : c.columns(table))
            columns << col.name + QLatin1Char(':') + kindName(col.type);
        out << QStringLiteral("table %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
        auto rs = c.query(QLatin1Char('[') + table + QLatin1Char(']'));
        for (; !rs->eof(); rs->moveNext()) {
            QStringList values;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const QVariant v = rs->value(i);
                const QString kind = QString::fromLatin1(v.typeName() ? v.typeName() : "null");
                const QString text = v.metaType().id() == QMetaType::QByteArray
                                         ? QString::fromLatin1(v.toByteArray().toHex().left(64)) + QLatin1Char('/') +
                                               QString::number(v.toByteArray().size())
                                         : v.toString();
                values << (v.isNull() ? QStringLiteral("Null") : kind + QLatin1Char('=') + text);
            }
            out << values.join(QLatin1String(" | "));
        }
    }
    return out;
}

QString demoSystemDatabase(const QTemporaryDir &dir)
{
    const Run r = runTool(QStringLiteral("orbita-demo"), {dir.filePath(QStringLiteral("demo"))});
    if (r.exitCode != 0)
        qWarning("orbita-demo: %s", qPrintable(r.errors));
    return dir.filePath(QStringLiteral("demo/DemoSDB.mdb"));
}

// A SQLite file made by running `sql` on it.
bool writeSqlite(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    char *message = nullptr;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (message)
        qWarning("sqlite: %s", message);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

QStringList tablesOf(const QString &uri)
{
    return db::Connection::open(uri, db::OpenMode::ReadOnly)->tableNames();
}

}  // namespace

class TestPgImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameRowsAsTheSqliteImport_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("demo system database") << "demo";
        QTest::newRow("nwind.mdb") << ORBITA_FIXTURES "/access/nwind.mdb";
    }
    void sameRowsAsTheSqliteImport()
    {
        ORBITA_REQUIRE_PG();
        QFETCH(QString, source);
        QTemporaryDir dir;
        if (source == QLatin1String("demo"))
            source = demoSystemDatabase(dir);
        const QString file = dir.filePath(QStringLiteral("copy.db"));
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("import"));
        const Run toFile = runTool(QStringLiteral("orbita-import"), {source, file});
        QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.errors));
        const Run toServer = runTool(QStringLiteral("orbita-import"), {source, uri});
        QVERIFY2(toServer.exitCode == 0, qPrintable(toServer.errors));

        auto sqlite = db::Connection::open(file, db::OpenMode::ReadOnly);
        auto server = db::Connection::open(uri, db::OpenMode::ReadOnly);
        const QStringList expected = contents(*sqlite);
        const QStringList got = contents(*server);
        QVERIFY(expected.size() > 10);
        for (qsizetype i = 0; i < std::min(expected.size(), got.size()); ++i)
            QCOMPARE(got[i], expected[i]);
        QCOMPARE(got.size(), expected.size());
        // Short text keeps its declared length (the provider's type 202 check).
        for (const QString &table : sqlite->tableNames()) {
            const auto a = sqlite->columns(table);
            const auto b = server->columns(table);
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].isShortText())
                    QVERIFY2(b[i].size >= a[i].size, qPrintable(table + QLatin1Char('.') + a[i].name));
        }
    }

    // The run number and the item rows' key go on after the highest
    // imported value; the imported rows are editable as the station edits them.
    void autonumbersGoOn()
    {
        ORBITA_REQUIRE_PG();
        QTemporaryDir dir;
        const QString source = demoSystemDatabase(dir);
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("numbers"));
        const Run r = runTool(QStringLiteral("orbita-import"), {source, uri});
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        auto c = db::Connection::open(uri, db::OpenMode::ReadWrite);
        for (const auto &[table, key] : {std::pair{"RTfirst", "ns"}, std::pair{"RTsecond", "idRT"}}) {
            const qint64 high = c->query(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table))->value(0).toLongLong();
            auto rs = c->query(QStringLiteral("select * from %1 where %2=-1").arg(table, key), {}, db::Cursor::Static);
            rs->addNew();
            rs->setValue(1, 1);
            rs->update();
            QCOMPARE(rs->value(0).toLongLong(), high + 1);
            QCOMPARE(c->lastInsertId(), high + 1);
        }
        auto person = c->query(QStringLiteral("Select * from bstlevel4 where idst=?"), {1}, db::Cursor::Static);
        person->edit();
        person->setValue(4, QStringLiteral("05.03.2006-Физика"));
        person->update();
        QCOMPARE(c->query(QStringLiteral("Select * from bstlevel4 where idst=?"), {1})->value(4).toString(),
                 QStringLiteral("05.03.2006-Физика"));
    }

    // Values that COPY's text form must escape or that the declared types do
    // not hold come through as the station reads them from a SQLite import:
    // tabs, line ends, backslashes and COPY's own end mark in texts, empty
    // texts beside Null, bytes of every value, texts longer than declared
    // (blanks at the end too, which the server would cut off a varchar of
    // the declared length), bytes that are not UTF-8, booleans stored as -1.
    // A table without a key keeps its order; views and triggers are told of.
    void awkwardValuesKept()
    {
        ORBITA_REQUIRE_PG();
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("awkward.db"));
        QVERIFY(writeSqlite(source, R"(
            CREATE TABLE Awkward (id INTEGER PRIMARY KEY, short VARCHAR(5), memo LONGTEXT, flag BOOLEAN,
                                  amount DOUBLE, money CURRENCY, at DATETIME, data LONGBINARY);
            INSERT INTO Awkward VALUES (1, 'a' || char(9) || 'b', 'one' || char(10) || 'two' || char(13, 10) || 'end\N \x',
                                        1, 0.1, 12.3456, '2027-01-02 10:20:30', X'00FF5C0A095C2E');
            INSERT INTO Awkward VALUES (2, '', '', 0, 1e300, NULL, NULL, X'');
            INSERT INTO Awkward VALUES (3, 'Длиннее пяти букв', NULL, -1, -2.5e-300, -0.0001, NULL, NULL);
            INSERT INTO Awkward VALUES (4, 'abcde   ', '\.' || char(10) || '\.', NULL, 1.5, 0, NULL, X'5C');
            INSERT INTO Awkward VALUES (7, NULL, CAST(X'41FF42C3' AS TEXT), 1, NULL, NULL, NULL, NULL);
            CREATE TABLE Blanks (s VARCHAR(3));
            INSERT INTO Blanks VALUES ('ab'), ('abc      ');
            CREATE TABLE NoKey (name VARCHAR(10), n INTEGER);
            INSERT INTO NoKey VALUES ('b', 2), ('a', 1), ('c', 3);
            CREATE UNIQUE INDEX NoKey_n ON NoKey (n);
            CREATE UNIQUE INDEX NoKey_name ON NoKey (name) WHERE n > 1;
            CREATE VIEW Names AS SELECT name FROM NoKey;
            CREATE TRIGGER Never AFTER INSERT ON NoKey BEGIN DELETE FROM NoKey; END;
        )"));
        const QString file = dir.filePath(QStringLiteral("copy.db"));
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("awkward"));
        const Run toFile = runTool(QStringLiteral("orbita-import"), {source, file});
        QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.errors));
        const Run toServer = runTool(QStringLiteral("orbita-import"), {source, uri});
        QVERIFY2(toServer.exitCode == 0, qPrintable(toServer.errors));
        for (const char *leftOut : {"\"Names\"", "\"Never\"", "the partial index \"NoKey_name\""})
            QVERIFY2(toServer.errors.contains(QLatin1String(leftOut)), qPrintable(toServer.errors));

        auto sqlite = db::Connection::open(file, db::OpenMode::ReadOnly);
        auto server = db::Connection::open(uri, db::OpenMode::ReadOnly);
        QCOMPARE(contents(*server), contents(*sqlite));
        const std::vector<db::Column> columns = server->columns(QStringLiteral("Awkward"));
        QVERIFY(columns[1].isShortText());
        QCOMPARE(columns[1].size, 17);  // the longest text, in characters
        QCOMPARE(server->columns(QStringLiteral("Blanks"))[0].size, 9);
        // The unique index came along.
        db::PgConnection c(uri, db::OpenMode::ReadWrite);
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.executeNative(QStringLiteral("INSERT INTO nokey (name, n) VALUES ('d', 1)")));
    }

    // A value the server refuses, in the second table: the import fails
    // naming it and leaves no table behind, the first one neither.
    void refusedValueLeavesNothing()
    {
        ORBITA_REQUIRE_PG();
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("bad.db"));
        QVERIFY(writeSqlite(source, R"(
            CREATE TABLE Good (id INTEGER PRIMARY KEY, name VARCHAR(20));
            INSERT INTO Good VALUES (1, 'one'), (2, 'two');
            CREATE TABLE Bad (n INTEGER);
            INSERT INTO Bad VALUES (1), ('not a number'), (3);
        )"));
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("refused"));
        const Run r = runTool(QStringLiteral("orbita-import"), {source, uri});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(QLatin1String("not a number")) && r.errors.contains(QLatin1String("nothing was written")),
                 qPrintable(r.errors));
        QCOMPARE(tablesOf(uri), QStringList());
    }

    // An Access file cut short (nwind.mdb's first 378 pages) whose table
    // "Umsätze" lost every row the page map no longer reaches: the import
    // fails naming the table and its row count, and the server keeps no
    // table of it.
    void truncatedAccessFileFails()
    {
        ORBITA_REQUIRE_PG();
        QTemporaryDir dir;
        const QString cut = dir.filePath(QStringLiteral("cut.mdb"));
        {
            QFile whole(QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(whole.read(1548288));
        }
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("cut"));
        const Run r = runTool(QStringLiteral("orbita-import"), {cut, uri});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(QStringLiteral("\"Umsätze\"")) && r.errors.contains(QLatin1String("830 rows")),
                 qPrintable(r.errors));
        QCOMPARE(tablesOf(uri), QStringList());
    }

    // Damaged Access files (bits flipped, cut short): what reaches the server
    // is what a copy into a SQLite file holds, or nothing at all.
    void damagedAccessFile_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<unsigned>("seed");  // 0: cut in half instead
        for (const char *name : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
            QTest::addRow("%s cut in half", name) << QString::fromLatin1(name) << 0u;
            for (unsigned seed = 1; seed <= 4; ++seed)
                QTest::addRow("%s bits flipped, seed %u", name, seed) << QString::fromLatin1(name) << seed;
        }
    }
    void damagedAccessFile()
    {
        ORBITA_REQUIRE_PG();
        QFETCH(QString, fixture);
        QFETCH(unsigned, seed);
        QFile whole(QStringLiteral(ORBITA_FIXTURES "/access/") + fixture);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        if (seed == 0) {
            bytes.truncate(bytes.size() / 2);
        } else {
            std::mt19937 random(seed);
            std::uniform_int_distribution<qsizetype> position(0, bytes.size() - 1);
            for (int i = 0; i < 40; ++i)
                bytes[position(random)] ^= char(1 << (i % 8));
        }
        QTemporaryDir dir;
        const QString damaged = dir.filePath(QStringLiteral("damaged.mdb"));
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QString file = dir.filePath(QStringLiteral("copy.db"));
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("damaged"));
        const Run toServer = runTool(QStringLiteral("orbita-import"), {damaged, uri});
        const Run toFile = runTool(QStringLiteral("orbita-import"), {damaged, file});
        if (toServer.exitCode != 0) {
            QCOMPARE(toServer.exitCode, 1);
            QVERIFY2(toServer.errors.contains(damaged) || toServer.errors.contains(QLatin1String("127.0.0.1")),
                     qPrintable(toServer.errors));
            QCOMPARE(tablesOf(uri), QStringList());
            return;
        }
        QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.errors));
        auto sqlite = db::Connection::open(file, db::OpenMode::ReadOnly);
        auto server = db::Connection::open(uri, db::OpenMode::ReadOnly);
        QCOMPARE(contents(*server), contents(*sqlite));
    }

    // A database that already has tables is refused and keeps what it holds.
    void nonEmptyTargetRefused()
    {
        ORBITA_REQUIRE_PG();
        QTemporaryDir dir;
        const QString source = demoSystemDatabase(dir);
        const QString uri = PgTestServer::instance().createDatabase(QStringLiteral("full"));
        {
            db::PgConnection c(uri, db::OpenMode::ReadWrite);
            c.executeNative(QStringLiteral("CREATE TABLE keep (id integer PRIMARY KEY)"));
            c.executeNative(QStringLiteral("INSERT INTO keep VALUES (7)"));
        }
        const Run r = runTool(QStringLiteral("orbita-import"), {source, uri});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(QLatin1String("is not empty")), qPrintable(r.errors));
        auto c = db::Connection::open(uri, db::OpenMode::ReadOnly);
        QCOMPARE(c->tableNames(), QStringList{"keep"});
        QCOMPARE(c->query(QStringLiteral("keep"))->value(0).toInt(), 7);
    }

    // A server that cannot be reached, or refuses the password: a message
    // naming the server, without the password.
    void failuresNameTheServerNotThePassword_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("server");
        const auto &s = PgTestServer::instance();
        QTest::newRow("server down") << "postgresql://orbita:Top-Secret-1@127.0.0.1:1/sys" << "127.0.0.1:1/sys";
        QTest::newRow("wrong password")
            << QStringLiteral("postgresql://orbita:Top-Secret-1@127.0.0.1:%1/postgres").arg(s.port())
            << QStringLiteral("127.0.0.1:%1/postgres").arg(s.port());
    }
    void failuresNameTheServerNotThePassword()
    {
        ORBITA_REQUIRE_PG();
        QFETCH(QString, uri);
        QFETCH(QString, server);
        const Run r = runTool(QStringLiteral("orbita-import"), {ORBITA_FIXTURES "/access/nwind.mdb", uri});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(server), qPrintable(r.errors));
        QVERIFY2(!r.errors.contains(QLatin1String("Top-Secret-1")), qPrintable(r.errors));
    }
};

QTEST_GUILESS_MAIN(TestPgImport)
#include "tst_pg_import.moc"
