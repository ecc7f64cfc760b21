// orbita-import SRC DST: Access and SQLite sources copied into new SQLite
// files, and the ways it refuses to.

#include "fixture_tables.h"
#include "mdb_tools.h"
#include "sqlite_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace orbita;
using namespace orbita::test;

namespace {

// The outcome of one run of the program. The exit code keeps its -1 when the program timed out or
// crashed, so neither a test for 0 nor one for a positive code can take such a run for a normal
// end.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs orbita-import to its end, waiting up to two minutes, and returns its exit code and both
// output streams. It checks nothing itself, so each test decides what counts as success.
Run runImport(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), args);
    Run r;
    // The wait also returns false when the program could not be started, so a missing binary ends
    // up here too, with exit code -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The killed process must be waited for, or the QProcess would be destroyed while its
        // child still runs.
        p.waitForFinished();
        r.err = QStringLiteral("orbita-import did not finish");
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit. A crash becomes -1, which
    // the refusal tests tell apart from a deliberate non-zero exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Runs a whole SQL script on a file, creating the file if it does not exist. A failed check
// returns from this function only: the test is marked as failed, but its caller goes on.
void execSql(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    QVERIFY(sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK);
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    // The message belongs to SQLite and is null on success, so it is copied into a QString before
    // it is freed.
    const QString error = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    // Closing comes before the check on the result, because a failing QVERIFY2 returns at once and
    // would leave the file open.
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));
}

// A SQLite database with what a copy must keep: odd names, every kind with
// Null, "" and binary zeros, CR LF, row id order unlike key order, gaps, an
// AUTOINCREMENT counter, a WITHOUT ROWID table, an index and a view.
const char *const kSqliteSource = R"sql(
CREATE TABLE "Zeta ""quoted"" table" (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20), memo LONGTEXT,
    picture LONGBINARY, price CURRENCY, taken DATETIME, ok BOOLEAN, ratio DOUBLE);
INSERT INTO "Zeta ""quoted"" table" VALUES (1, 'Ёлка', '123', x'00FF00', 12.5, '0632-01-01 00:00:00', 1, 0.1);
INSERT INTO "Zeta ""quoted"" table" VALUES (2, 'gone', NULL, NULL, NULL, NULL, 0, NULL);
INSERT INTO "Zeta ""quoted"" table" VALUES (3, '', 'a' || char(13, 10) || 'b', x'', 0, '9999-12-31 23:59:59', 0, -1e300);
INSERT INTO "Zeta ""quoted"" table" VALUES (7, NULL, '', NULL, 1.2345, NULL, NULL, NULL);
DELETE FROM "Zeta ""quoted"" table" WHERE id IN (2, 7);
CREATE TABLE Alpha (code VARCHAR(5), n INTEGER);
INSERT INTO Alpha VALUES ('c', 3), ('a', 1), ('b', 2);
DELETE FROM Alpha WHERE code = 'a';
INSERT INTO Alpha VALUES ('d', 4);
CREATE TABLE Keyed (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;
INSERT INTO Keyed VALUES ('y', 1), ('x', 2);
CREATE UNIQUE INDEX Alpha_code ON Alpha (code);
CREATE INDEX Alpha_partial ON Alpha (n) WHERE n > 1;
CREATE TABLE Parts (a INTEGER NOT NULL, b TEXT COLLATE NOCASE DEFAULT 'x''y', c REAL DEFAULT (-0.5),
    code INTEGER REFERENCES Alpha (n) ON DELETE CASCADE, d TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    e BLOB DEFAULT (x'00ff'), UNIQUE (b, c DESC), PRIMARY KEY (b, a));
INSERT INTO Parts (a, b, c, code) VALUES (1, 'q', 1.5, 3), (2, 'Q ', NULL, NULL);
CREATE INDEX Parts_code ON Parts (code DESC, c COLLATE NOCASE);
CREATE TABLE Expressions (f INT DEFAULT (abs(-1)));
CREATE VIEW AlphaView AS SELECT code FROM Alpha;
CREATE TRIGGER AlphaStamp AFTER INSERT ON Alpha BEGIN SELECT 1; END;
)sql";

// What SQLite reports of a table's definition: its columns, keys, indexes
// with their columns, and foreign keys.
QList<QVariantList> structure(const SqliteFile &file, const QString &table)
{
    const QString t = quoteSqlName(table);
    const QString literal = QLatin1Char('\'') + QString(table).replace(QLatin1Char('\''), QLatin1String("''")) +
                            QLatin1Char('\'');
    QList<QVariantList> all = file.rows(QStringLiteral("PRAGMA table_xinfo(%1)").arg(t));
    all += file.rows(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(t));
    // The AUTOINCREMENT counter is part of what must survive. SQLite creates sqlite_sequence only
    // in a database that has had an AUTOINCREMENT table, which holds for the databases compared
    // here.
    all += file.rows(QStringLiteral("SELECT * FROM sqlite_sequence WHERE name = %1").arg(literal));
    // Partial indexes are left out because the import does not rebuild them. Sorting by name makes
    // the result independent of the order in which the indexes were created.
    for (const QVariantList &index : file.rows(QStringLiteral("SELECT name, \"unique\", origin, partial FROM "
                                                              "pragma_index_list(%1) WHERE partial = 0 ORDER BY name")
                                                   .arg(literal))) {
        all << index;
        // Unlike index_info, index_xinfo also reports the direction and collation of each column,
        // so losing the DESC or NOCASE of Parts_code would show up as a difference.
        all += file.rows(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteSqlName(index[0].toString())));
    }
    return all;
}

// Every value of a table with its storage class, in row order.
QList<QVariantList> quotedRows(const SqliteFile &file, const QString &table)
{
    // SQL's quote() turns each value into the text of a literal, which keeps the storage classes
    // apart: the number 3 gives 3, the text gives '3', Null gives NULL, and empty text '' differs
    // from the empty blob X''. Binary zeros come through as hex digits.
    QStringList columns;
    for (const QVariantList &row : file.rows(QStringLiteral("PRAGMA table_info(%1)").arg(quoteSqlName(table))))
        columns << QStringLiteral("quote(%1)").arg(quoteSqlName(row[1].toString()));
    // A WITHOUT ROWID table has no rowid to sort by, and naming it would be an SQL error. Such a
    // table is recognised by its stored CREATE statement and read without an ORDER BY.
    const bool withoutRowId = file.rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1' AND sql LIKE "
                                                       "'%WITHOUT ROWID%'")
                                            .arg(QString(table).replace(QLatin1Char('\''), QLatin1String("''"))))
                                  .size() == 1;
    // All three parts go into a single arg() call, which fills the markers in one pass, so a
    // column or table name that itself contains %2 is not expanded.
    return file.rows(QStringLiteral("SELECT %1 FROM %2%3")
                         .arg(columns.join(QLatin1String(", ")), quoteSqlName(table),
                              withoutRowId ? QString() : QStringLiteral(" ORDER BY rowid")));
}

// The names of everything in a folder, sorted. Hidden entries must be included because the
// import's temporary files begin with a dot, and a leftover one would otherwise go unnoticed.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Each private slot is a test, run once for every row of its _data slot if it has one. They start
// the real program and then inspect the files, exit code and output it leaves. Tests that write
// files each use a temporary folder of their own, so none depends on another having run.
class TestOrbitaImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per Access fixture, so a failure names the file it came from. accessIndexes uses the
    // same rows.
    void accessSource_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &f : accessFixtureNames())
            QTest::newRow(f.toUtf8()) << f;
    }
    // The copy holds the same tables, columns (names, order, kinds) and
    // values as mdbtools read from the Access file.
    void accessSource()
    {
        // mdbtools supplies the expected values, so without it there is nothing to compare with
        // and the row is skipped rather than passed.
        if (mdbToolsFolder().isEmpty())
            QSKIP("mdbtools' mdb-export is not installed");
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("copy.db"));
        const Run r = runImport({accessFixture(fixture), out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        // The folder may hold nothing but the copy: a temporary file or an SQLite journal left
        // behind fails here.
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("copy.db")});

        SqliteFile file(out);
        const QStringList tables = mdbTables(accessFixture(fixture));
        QCOMPARE(file.tables(), tables);
        // The summary counts what the copy holds.
        qint64 rows = 0;
        for (const QString &table : tables)
            rows += file.rows(QStringLiteral("SELECT count(*) FROM ") + quoteSqlName(table))[0][0].toLongLong();
        QCOMPARE(r.out, QStringLiteral("orbita-import: copied into \"%1\": tables %2, rows %3\n")
                            .arg(out)
                            .arg(tables.size())
                            .arg(rows));
        for (const QString &table : tables) {
            compareWithMdbExport(accessFixture(fixture), table, file.table(table));
            // Checks that fail inside the helper return only from the helper. Asking here stops at
            // the first table that differs instead of reporting the later ones as well.
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Every index and primary key the Access file declares is in the copy,
    // on the same columns in the same order and as unique: a primary key on
    // a rising autonumber as the row id, any other as a unique index.
    void accessIndexes_data() { accessSource_data(); }
    // Looks in one direction only: each declared index must be found in the copy, while further
    // indexes in the copy are not an error. Names are not compared, only columns, their order and
    // uniqueness.
    void accessIndexes()
    {
        if (mdbToolsFolder().isEmpty())
            QSKIP("mdbtools' mdb-schema is not installed");
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("copy.db"));
        const Run r = runImport({accessFixture(fixture), out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        SqliteFile file(out);
        const QList<MdbIndex> declared = mdbIndexes(accessFixture(fixture));
        for (const MdbIndex &index : declared) {
            const QString table = quoteSqlName(index.table);
            const QString what = index.table + QStringLiteral(" (") + index.columns.join(QStringLiteral(", ")) + ')';
            // A single-column key may have become the table's row id, which has no entry in the
            // index list. Products.ProductID reports pk 1 and is done here; Orders.OrderID reports
            // pk 0 and must be found as a unique index below. When the query gives no row,
            // value(0) yields an invalid QVariant, which is not equal to 1, so the search goes on.
            if (index.primaryKey && index.columns.size() == 1 &&
                file.rows(QStringLiteral("SELECT pk FROM pragma_table_info(%1) WHERE name = %2")
                              .arg(table, quoteSqlName(index.columns[0])))
                        .value(0)
                        .value(0) == QVariant(qint64(1)))
                continue;  // the row id
            bool found = false;
            for (const QVariantList &copy : file.rows(
                     QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(%1)").arg(table))) {
                // The columns are read in seqno order and compared as a list, so an index on (a,
                // b) does not satisfy a declared one on (b, a).
                QStringList columns;
                for (const QVariantList &c : file.rows(QStringLiteral("SELECT name FROM pragma_index_info(%1) ORDER BY seqno")
                                                           .arg(quoteSqlName(copy[0].toString()))))
                    columns << c[0].toString();
                found = found || (columns == index.columns && copy[1].toLongLong() == (index.unique ? 1 : 0));
            }
            QVERIFY2(found, qPrintable(what + " is not in the copy"));
        }
        // Guards the loop above: if mdbIndexes returned nothing or too little, the loop would pass
        // with little or nothing checked.
        if (fixture == QLatin1String("nwind.mdb"))
            QCOMPARE(declared.size(), 33);
    }

    // The forms of column_types.h: dates as text, booleans 0/1, binary as
    // BLOB; row id order is table order; a rising autonumber is the row id;
    // the Access indexes come along.
    void storedForms()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("nwind.db"));
        const Run r = runImport({accessFixture(QStringLiteral("nwind.mdb")), out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        SqliteFile file(out);

        static const QRegularExpression dateText(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        int dates = 0;
        // SQL's typeof() gives the storage class of the value itself, not the declared type of the
        // column. A Null date would report "null" and fail.
        for (const QVariantList &row : file.rows(QStringLiteral("SELECT typeof(OrderDate), OrderDate FROM Orders"))) {
            QCOMPARE(row[0].toString(), QStringLiteral("text"));
            QVERIFY2(dateText.match(row[1].toString()).hasMatch(), qPrintable(row[1].toString()));
            ++dates;
        }
        // The loop would also pass on an empty table, so the number of dates seen is fixed too.
        QCOMPARE(dates, 830);
        // DISTINCT leaves one row per pair of class and value. A single true stored as -1, or as
        // text, would add a third row and break the comparison.
        QCOMPARE(file.rows(QStringLiteral("SELECT DISTINCT typeof(Discontinued), Discontinued FROM Products ORDER BY 2")),
                 (QList<QVariantList>{{QStringLiteral("integer"), qint64(0)}, {QStringLiteral("integer"), qint64(1)}}));
        QCOMPARE(file.rows(QStringLiteral("SELECT DISTINCT typeof(Photo) FROM Employees")),
                 (QList<QVariantList>{{QStringLiteral("blob")}}));

        // Products' autonumber rises in table order: it is the row id.
        QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM Products WHERE rowid <> ProductID")),
                 (QList<QVariantList>{{qint64(0)}}));
        QCOMPARE(file.rows(QStringLiteral("SELECT pk FROM pragma_table_info('Products') WHERE name = 'ProductID'")),
                 (QList<QVariantList>{{qint64(1)}}));
        // Orders' does not; table order wins, the column says it is an
        // autonumber, and its primary key stays unique.
        QCOMPARE(file.rows(QStringLiteral("SELECT OrderID FROM Orders ORDER BY rowid LIMIT 2")),
                 (QList<QVariantList>{{qint64(10330)}, {qint64(10331)}}));
        // With pk 0 the column is no alias of the row id, so the rows can keep table order,
        // starting at 10330, while OrderID holds its own values.
        QCOMPARE(file.rows(QStringLiteral("SELECT type, pk FROM pragma_table_info('Orders') WHERE name = 'OrderID'")),
                 (QList<QVariantList>{{QStringLiteral("COUNTER"), qint64(0)}}));
        QCOMPARE(file.rows(QStringLiteral("SELECT \"unique\" FROM pragma_index_list('Orders') WHERE name = "
                                          "'Orders_PrimaryKey'")),
                 (QList<QVariantList>{{qint64(1)}}));
        QCOMPARE(file.rows(QStringLiteral("SELECT count(*) FROM pragma_index_list('Order Details')")),
                 (QList<QVariantList>{{qint64(3)}}));
    }

    // A SQLite source is copied with its tables rebuilt from what SQLite
    // reports: columns, keys, indexes, foreign keys, values with their
    // storage classes, row order and counters.
    void sqliteSource()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("source.sqlite"));
        execSql(src, kSqliteSource);
        const QString out = dir.filePath(QStringLiteral("copy.db"));
        const Run r = runImport({src, out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The rows add up as 2 in the Zeta table (four inserted, two deleted), 3 in Alpha, 2 in
        // Keyed, 2 in Parts and none in Expressions: 9. The view is not counted as a table.
        QCOMPARE(r.out, QStringLiteral("orbita-import: copied into \"%1\": tables 5, rows 9\n").arg(out));

        SqliteFile a(src);
        SqliteFile b(out);
        // Tables are expected in the order they were created, not by name: Zeta comes first.
        QCOMPARE(b.tables(), (QStringList{QStringLiteral("Zeta \"quoted\" table"), QStringLiteral("Alpha"),
                                          QStringLiteral("Keyed"), QStringLiteral("Parts"),
                                          QStringLiteral("Expressions")}));
        for (const QString &table : a.tables()) {
            // Expressions loses its default abs(-1) in the copy, so its structure differs by
            // design and is checked separately below. Its rows are still compared.
            if (table != QLatin1String("Expressions"))
                QCOMPARE(structure(b, table), structure(a, table));
            QCOMPARE(quotedRows(b, table), quotedRows(a, table));
        }
        // Spelled out so that the check does not rest on two reads agreeing. The source inserts c,
        // a, b, deletes a and then adds d, so row id order is c, b, d, while key order would be b,
        // c, d.
        QCOMPARE(quotedRows(b, QStringLiteral("Alpha")),
                 (QList<QVariantList>{{"'c'", "3"}, {"'b'", "2"}, {"'d'", "4"}}));
        // The counter must be carried over, not derived from the rows: row 7 was inserted and
        // deleted, so it stands at 7 although the highest id left is 3.
        QCOMPARE(b.rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence")),
                 a.rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence")));
        QCOMPARE(b.rows(QStringLiteral("SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name LIKE 'Zeta%'")),
                 (QList<QVariantList>{{qint64(1)}}));
        QCOMPARE(b.rows(QStringLiteral("SELECT sql LIKE '%WITHOUT ROWID%' FROM sqlite_master WHERE name = 'Keyed'")),
                 (QList<QVariantList>{{qint64(1)}}));
        // A default that is an expression, the partial index, the view and
        // the trigger are not rebuilt, and the notes say so.
        QCOMPARE(b.rows(QStringLiteral("SELECT dflt_value FROM pragma_table_info('Expressions')")),
                 (QList<QVariantList>{{QVariant()}}));
        QCOMPARE(b.rows(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger') "
                                       "OR name = 'Alpha_partial'")),
                 QList<QVariantList>());
        // Everything left out must be named in the notes. "f" is the column of Expressions whose
        // default was dropped.
        for (const char *named : {"\"f\"", "\"Alpha_partial\"", "\"AlphaView\"", "\"AlphaStamp\""})
            QVERIFY2(r.err.contains(QLatin1String(named)), qPrintable(r.err));
        // Notes go to the error stream even though the run succeeds with exit code 0, so error
        // output alone does not mean failure.
        QVERIFY2(r.err.startsWith(QStringLiteral("orbita-import: note: ")), qPrintable(r.err));
    }

    // A source whose stored definitions carry further statements (attaching
    // another database, deleting its rows, creating a file) is copied from
    // what SQLite reports of it; none of those statements runs.
    void sqliteSourceRunsNoStoredText()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("system.db"));
        execSql(victim, "CREATE TABLE RTfirst (idST INTEGER, ball INTEGER); INSERT INTO RTfirst VALUES (1, 90), (2, 75);");
        // The test never creates this file. It can only appear if the second ATTACH in the stored
        // text is run, as SQLite then creates the database.
        const QString planted = dir.filePath(QStringLiteral("planted.db"));
        const QString src = dir.filePath(QStringLiteral("crafted.sqlite"));
        execSql(src, "CREATE TABLE Items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT 'нет');"
                     "INSERT INTO Items (name) VALUES ('a'), ('b');"
                     "CREATE INDEX Items_name ON Items (name);"
                     "CREATE VIEW Names AS SELECT name FROM Items;"
                     "CREATE TRIGGER Stamp AFTER INSERT ON Items BEGIN SELECT 1; END;");
        // The leading semicolon ends the CREATE statement that the text is appended to, so whoever
        // executes the stored definition as a script also executes what follows.
        const QString payload = QStringLiteral("; ATTACH DATABASE '%1' AS s; DELETE FROM s.RTfirst; "
                                               "ATTACH DATABASE '%2' AS p; CREATE TABLE p.x (a)")
                                    .arg(victim, planted);
        // With writable_schema on, SQLite accepts an UPDATE of sqlite_master. There is no WHERE,
        // so the table, index, view and trigger definitions all get the text. Its apostrophes are
        // doubled because it sits inside a string literal here.
        const QByteArray craft = "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || '" +
                                 QString(payload).replace(QLatin1Char('\''), QLatin1String("''")).toUtf8() + "';";
        execSql(src, craft.constData());
        SqliteFile crafted(src);
        // Proves that the changed definition was really stored. Without this the test would pass
        // even if there were nothing to run.
        QVERIFY(crafted.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Items'"))[0][0]
                    .toString()
                    .endsWith(QStringLiteral("CREATE TABLE p.x (a)")));

        const QString out = dir.filePath(QStringLiteral("copy.db"));
        const Run r = runImport({src, out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        SqliteFile system(victim);
        // Both rows are still there; the DELETE in the stored text would have left 0.
        QCOMPARE(system.rows(QStringLiteral("SELECT count(*) FROM RTfirst")), (QList<QVariantList>{{qint64(2)}}));
        QVERIFY(!QFile::exists(planted));
        SqliteFile copy(out);
        QCOMPARE(copy.tables(), QStringList{QStringLiteral("Items")});
        // The copy is compared with the altered source itself, so refusing to run the extra text
        // must not cost any columns, defaults, indexes or counters.
        QCOMPARE(structure(copy, QStringLiteral("Items")), structure(crafted, QStringLiteral("Items")));
        QCOMPARE(quotedRows(copy, QStringLiteral("Items")), quotedRows(crafted, QStringLiteral("Items")));
        QVERIFY2(r.err.contains(QLatin1String("\"Names\"")) && r.err.contains(QLatin1String("\"Stamp\"")),
                 qPrintable(r.err));
    }

    // An import of an import reads the same as mdbtools read the original.
    void sqliteCopyOfAnAccessCopy()
    {
        if (mdbToolsFolder().isEmpty())
            QSKIP("mdbtools' mdb-export is not installed");
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.db"));
        const QString second = dir.filePath(QStringLiteral("second.db"));
        const QString fixture = accessFixture(QStringLiteral("DateTestDatabase.mdb"));
        QCOMPARE(runImport({fixture, first}).exitCode, 0);
        // The second run sees only the SQLite copy, so the types declared there must be enough to
        // read the values back correctly.
        const Run r = runImport({first, second});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        SqliteFile file(second);
        // The comparison is with the Access file, not with first.db, so a loss in either of the
        // two steps shows.
        compareWithMdbExport(fixture, QStringLiteral("DateTest"), file.table(QStringLiteral("DateTest")));
    }

    // What a run killed outright left beside its destination (its temporary
    // copy and the Access reader's part file, named with the run's process
    // id) is removed by the next run in that folder; the files of an import
    // still running and any other file stay.
    void staleTemporaryFilesAreRemoved()
    {
        QTemporaryDir dir;
        // A process that has already ended supplies an id that belonged to a real process but no
        // longer does.
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"), {});
        QVERIFY(ended.waitForStarted());
        // The id has to be read now: QProcess reports 0 once the process has finished.
        const qint64 dead = ended.processId();
        QVERIFY(ended.waitForFinished());
        // A running orbita-import, as far as the process table tells.
        const QString running = dir.filePath(QStringLiteral("orbita-import"));
        // QFile::copy keeps the permissions, so the copy can be executed, and the process started
        // from it carries the program's name.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), running));
        QProcess live;
        live.start(running, {QStringLiteral("60")});
        QVERIFY(live.waitForStarted());
        const qint64 alive = live.processId();

        // In order: a temporary copy, a part file with its extra leading dot and suffix, and a
        // leftover of another destination. The run below writes new.db, so clean-up must go by
        // folder and process id, not by the destination's name.
        const QStringList stale{QStringLiteral(".copy.db.import-%1-a1B2c3").arg(dead),
                                QStringLiteral("..copy.db.import-%1-a1B2c3.Zz9yX8").arg(dead),
                                QStringLiteral(".other.db.import-%1-q1w2e3").arg(dead)};
        // These stay for different reasons: the process is alive, the id is not a number, the name
        // has another form, and the last is the running program itself.
        const QStringList kept{QStringLiteral(".copy.db.import-%1-zzzzzz").arg(alive),
                               QStringLiteral(".copy.db.import-notapid"), QStringLiteral("notes.txt"),
                               QStringLiteral("orbita-import")};
        // Only the first three kept names are written. The fourth is the executable copied above,
        // which opening for writing would damage.
        for (const QString &name : stale + kept.mid(0, 3)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("part of a copy");
        }
        const Run r = runImport({accessFixture(QStringLiteral("DateTestDatabase.mdb")), dir.filePath(QStringLiteral("new.db"))});
        live.kill();
        live.waitForFinished();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QStringList expected = kept;
        expected << QStringLiteral("new.db");
        // Sorted to match the order in which folderEntries returns names.
        expected.sort();
        QCOMPARE(folderEntries(dir.path()), expected);
        for (const QString &name : stale)
            QVERIFY2(r.err.contains(name), qPrintable(r.err));
    }

    // The last row has the right number of arguments, so only recognising "--fast" as an unknown
    // option can reject it.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("one argument") << QStringList{QStringLiteral("a.mdb")};
        QTest::newRow("three arguments") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("an option") << QStringList{QStringLiteral("--fast"), QStringLiteral("b")};
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QProcess p;
        // The arguments are relative names, so a file made by mistake would land in this folder,
        // where the last check looks. runImport has no way to set the folder, hence the separate
        // QProcess.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORBITA_BIN_DIR "/orbita-import"), args);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).startsWith(QStringLiteral("Usage: orbita-import [options] SRC DST")));
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }

    // Usage that was asked for goes to standard output with exit code 0, whereas a wrong call
    // prints it to the error stream with exit code 2.
    void help()
    {
        const Run r = runImport({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Usage: orbita-import [options] SRC DST")));
    }

    // Refusals: a clear message naming the file, a non-zero exit, no DST and
    // no temporary file left; an existing DST is left as it was.
    void refusals_data()
    {
        QTest::addColumn<QString>("source");  // in the temporary folder, made by the test
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("named");  // the file the message names
        QTest::newRow("missing source") << "missing.mdb"
                                        << "out.db"
                                        << "missing.mdb";
        QTest::newRow("source is a folder") << "folder"
                                            << "out.db"
                                            << "folder";
        QTest::newRow("empty source") << "empty.mdb"
                                      << "out.db"
                                      << "empty.mdb";
        QTest::newRow("foreign source") << "notes.mdb"
                                        << "out.db"
                                        << "notes.mdb";
        QTest::newRow("unreadable Access file") << "broken.mdb"
                                                << "out.db"
                                                << "broken.mdb";
        QTest::newRow("damaged SQLite file") << "broken.sqlite"
                                             << "out.db"
                                             << "broken.sqlite";
        // From here on the source is a good file, so only the destination can be the cause of the
        // refusal. "nwind" stands for the fixture's path, which the test fills in.
        QTest::newRow("destination exists") << "nwind"
                                            << "existing.db"
                                            << "existing.db";
        QTest::newRow("destination folder missing") << "nwind"
                                                    << "nowhere/out.db"
                                                    << "nowhere/out.db";
    }
    void refusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, named);
        QTemporaryDir dir;
        // Leaving the lambda closes the file, so its bytes are written out before the program
        // reads it.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        write(QStringLiteral("empty.mdb"), QByteArray());
        write(QStringLiteral("notes.mdb"), QByteArray("These are not the tables you are looking for.\n"));
        QFile nwind(accessFixture(QStringLiteral("nwind.mdb")));
        QVERIFY(nwind.open(QIODevice::ReadOnly));
        write(QStringLiteral("broken.mdb"), nwind.read(2048));  // the header, but no catalogue
        execSql(dir.filePath(QStringLiteral("whole.sqlite")), kSqliteSource);
        QFile whole(dir.filePath(QStringLiteral("whole.sqlite")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray damaged = whole.readAll();
        // As many bytes are put in as are taken out, so the file keeps its length. The first 100
        // bytes, the SQLite header, stay intact: the file is still recognised as SQLite and the
        // failure comes only when its content is read.
        damaged.replace(100, 400, QByteArray(400, '\xA5'));  // the schema page, past the file header
        write(QStringLiteral("broken.sqlite"), damaged);
        write(QStringLiteral("existing.db"), QByteArray("precious"));
        const QString sourcePath =
            source == QLatin1String("nwind") ? accessFixture(QStringLiteral("nwind.mdb")) : dir.filePath(source);
        // Taken after all the files are made, so that the later comparison shows just what the run
        // itself added or removed.
        const QStringList before = folderEntries(dir.path());

        const Run r = runImport({sourcePath, dir.filePath(destination)});
        // Greater than 0 rather than unequal to 0, because runImport returns -1 for a crash or a
        // timeout, and neither is a proper refusal.
        QVERIFY2(r.exitCode > 0, qPrintable(r.err));
        QVERIFY2(r.err.startsWith(QStringLiteral("orbita-import: ")), qPrintable(r.err));
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        // Exactly one line: the reason for the refusal, with no notes or further errors around it.
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QCOMPARE(folderEntries(dir.path()), before);
        // Checked for every row, although only one row names this file as its destination: a
        // refused run must leave its content alone in all cases.
        QFile existing(dir.filePath(QStringLiteral("existing.db")));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("precious"));
    }
};

// Supplies a main() with a QCoreApplication, so the tests need no display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestOrbitaImport)
#include "tst_orbita_import.moc"
