// The database layer on SQLite files: the Jet-dialect statements the station
// runs, recordsets, edits, errors and the path map.
#include "db/column_types.h"
#include "db/database.h"
#include "db/jet_sql.h"
#include "db/path_map.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita::db;

namespace {

// Builds the fixture most of the tests share and returns the connection still open. The table is
// created without IF NOT EXISTS, so a path must not already hold Items: a test that runs once per
// data row has to remove its file before the next call.
std::unique_ptr<Connection> makeSample(const QString &path)
{
    auto db = Connection::open(path, OpenMode::Create);
    // The last column is SQLite's alias for the row id. Inserting NULL there numbers the rows 1 to
    // 4, which is why a row added later gets 5.
    db->execute(QStringLiteral("CREATE TABLE Items (idtz INTEGER, name VARCHAR(50), notes LONGTEXT, mera1 DOUBLE, "
                               "price CURRENCY, born DATETIME, ok BOOLEAN, pic LONGBINARY, counter INTEGER PRIMARY KEY)"));
    // The two indexes give SQLite a way to walk the rows in name or id order. That makes the
    // table-order checks meaningful, and the unique one also provides the duplicate key error.
    db->execute(QStringLiteral("CREATE INDEX ItemsByName ON Items(name)"));
    db->execute(QStringLiteral("CREATE UNIQUE INDEX ItemsById ON Items(idtz)"));
    // Ids go in as 7, 3, 5, 9, so table order differs from id order and from name order. The rows
    // also set close neighbours apart: "" against NULL in name and notes, 0.0 against NULL in
    // price, an empty byte array against NULL in pic. The byte array with a zero in it needs its
    // explicit length, or it would end at that zero.
    const QVariantList rows[] = {
        {7, "Яблоко", "memo\r\nline", 0.5, 1.25, QDate(2026, 12, 22), true, QByteArray("\x00\x01\xff", 3)},
        {3, "", QVariant(), 0.65, 0.0, QDateTime(QDate(100, 1, 1), QTime(6, 30, 5)), false, QByteArray()},
        {5, QVariant(), "", 0.8, QVariant(), QDate(9999, 12, 31), QVariant(), QVariant()},
        {9, "Арбуз", "123", 1.0, 3.5, QDate(1899, 12, 30), true, QByteArray("x")},
    };
    for (const auto &row : rows)
        db->execute(QStringLiteral("INSERT INTO Items VALUES (?,?,?,?,?,?,?,?,NULL)"), row);
    return db;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name, which then runs once per row. The database
// tests work on real files in one temporary folder that lives as long as this object, so a file
// left by one run is still there for the next. Tests therefore use file names of their own, and
// those that run repeatedly either empty their table first or delete the file afterwards.
class TestSqliteLayer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Only composes the name and creates nothing, so the same call serves to make a file, reopen
    // it or name one that is missing.
    QString path(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Each row holds the statement as written, the exact SQL expected and the table reported. The
    // table is empty for joins, for a sub-select after FROM and for updates, and those statements
    // get no row order added either.
    void translation_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::newRow("bare table") << "Spisok" << "SELECT * FROM Spisok ORDER BY _rowid_" << "Spisok";
        QTest::newRow("bracketed bare table") << "[Test Zad]" << "SELECT * FROM [Test Zad] ORDER BY _rowid_" << "Test Zad";
        // A literal reads month first, so #3/5/2006# is 5 March. Equality becomes a half-open
        // range from that day up to the next, which also catches values stored with a time of day.
        QTest::newRow("date literal: the day")
            << "SELECT * FROM grafik Where field01=#3/5/2006#"
            << "SELECT * FROM grafik Where (field01 >= '2006-03-05' AND field01 < '2006-03-06') ORDER BY _rowid_"
            << "grafik";
        // The limit depends on the operator. "After the day" has to start at the next day, so >
        // becomes >= '2006-03-06', and <= becomes < '2006-03-06' to take in the whole day. Only >=
        // and < can use the day itself.
        QTest::newRow("day literals by operator")
            << "select * from T where a<>#3/5/2006# and b>#3/5/2006# and c<=#3/5/2006# and d>=#3/5/2006# and e<#3/5/2006#"
            << "select * from T where NOT (a >= '2006-03-05' AND a < '2006-03-06') and b >= '2006-03-06' and "
               "c < '2006-03-06' and d >= '2006-03-05' and e < '2006-03-05' ORDER BY _rowid_"
            << "T";
        // With a time in the literal the comparison stays a plain equality, with no range.
        QTest::newRow("date and time") << "select * from RTfirst where d=#12/22/2026 9:05:07#"
                                       << "select * from RTfirst where d='2026-12-22 09:05:07' ORDER BY _rowid_"
                                       << "RTfirst";
        QTest::newRow("hash inside a string stays") << "select * from T where s='#1/2/2003#'"
                                                    << "select * from T where s='#1/2/2003#' ORDER BY _rowid_" << "T";
        // There is no month 13, so the text passes through untouched and is not turned into some
        // other date.
        QTest::newRow("not a date") << "select * from T where s=#13/40/2003#"
                                    << "select * from T where s=#13/40/2003# ORDER BY _rowid_" << "T";
        QTest::newRow("own order kept") << "select * from BSTLevel1 order by shifr"
                                        << "select * from BSTLevel1 order by shifr" << "BSTLevel1";
        QTest::newRow("between with points")
            << "SELECT * FROM TestZad  WHERE mera3 BETWEEN 0.8 and 1"
            << "SELECT * FROM TestZad  WHERE mera3 BETWEEN 0.8 and 1 ORDER BY _rowid_" << "TestZad";
        QTest::newRow("join is left alone") << "select a.x from A a join B b on a.i=b.i"
                                            << "select a.x from A a join B b on a.i=b.i" << "";
        // The order goes after the closing bracket, and the table reported is the outer one, not
        // the grafik named inside. The ? stays as it is, because no value is known at this stage.
        QTest::newRow("sub-select in WHERE, table order")
            << "SELECT * FROM bibliotest WHERE \"counter\" IN (SELECT \"field02\" FROM grafik WHERE field01=?)"
            << "SELECT * FROM bibliotest WHERE \"counter\" IN (SELECT \"field02\" FROM grafik WHERE field01=?) "
               "ORDER BY _rowid_"
            << "bibliotest";
        // An ORDER BY inside brackets must not count as the statement's own, or the outer rows
        // would lose their table order.
        QTest::newRow("order of a sub-select is its own")
            << "select * from A where i in (select j from B order by j)"
            << "select * from A where i in (select j from B order by j) ORDER BY _rowid_" << "A";
        // The first FROM in the text belongs to the sub-select. Taking it would report B, so
        // brackets have to be skipped to find A.
        QTest::newRow("sub-select among the columns, table order")
            << "select (select max(j) from B) from A" << "select (select max(j) from B) from A ORDER BY _rowid_"
            << "A";
        QTest::newRow("sub-select after FROM is left alone")
            << "select * from (select * from B)" << "select * from (select * from B)" << "";
        // After SET a literal is a value to store, so it becomes one timestamp at midnight and not
        // a range.
        QTest::newRow("update") << "UPDATE T SET d=#1/2/2003#" << "UPDATE T SET d='2003-01-02 00:00:00'" << "";
        // The same kind of literal is handled in two ways within one statement: a full timestamp
        // in SET, a bare day as the limit in WHERE.
        QTest::newRow("update of a day")
            << "UPDATE T SET d=#1/2/2003# WHERE d<#1/1/2003#"
            << "UPDATE T SET d='2003-01-02 00:00:00' WHERE d < '2003-01-01'" << "";
    }
    void translation()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sql);
        QFETCH(QString, table);
        // The comparison is exact, so the translator has to keep the caller's letter case and
        // spacing, such as the double space before WHERE in the BETWEEN row.
        const TranslatedStatement t = translateJetStatement(jet, false);
        QCOMPARE(t.sql, sql);
        QCOMPARE(t.table, table);
    }

    // ORDER BY terms naming a text column take the text collation; other
    // terms, other clauses and statements without a test stay as written.
    void textOrderTranslation_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sql");
        QTest::newRow("text column") << "select * from BSTLevel4 where id3=? order by fio"
                                     << "select * from BSTLevel4 where id3=? order by fio COLLATE RUSSIAN";
        QTest::newRow("number column") << "select * from TestZad order by mera1" << "select * from TestZad order by mera1";
        // COLLATE has to stand before DESC or ASC in SQLite's grammar, so it is inserted inside
        // the term and not added at its end. The number column between the two text columns stays
        // bare.
        QTest::newRow("several terms") << "select * from T order by [Имя] DESC, idtz, note asc"
                                       << "select * from T order by [Имя] COLLATE RUSSIAN DESC, idtz, note COLLATE RUSSIAN asc";
        // Although fio is a text column, neither a column position nor a call that contains it
        // counts as naming it.
        QTest::newRow("position and expression") << "select * from T order by 2, lower(fio)"
                                                 << "select * from T order by 2, lower(fio)";
        QTest::newRow("order by inside a string") << "select * from T where s='order by fio' order by fio"
                                                  << "select * from T where s='order by fio' order by fio COLLATE RUSSIAN";
    }
    void textOrderTranslation()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sql);
        const QStringList textColumns{"fio", "имя", "note"};
        // Ignores the table and looks the column up in lower case. [Имя] is found as "имя", so the
        // translator has to hand over the name without its brackets.
        const TextColumnTest isText = [&](const QString &, const QString &column) {
            return textColumns.contains(column.toLower());
        };
        QCOMPARE(translateJetStatement(jet, false, isText).sql, sql);
    }

    // Text sorts as a Russian reader expects, whatever the case, Ё with Е,
    // with both kinds of recordset; numbers keep their order.
    void textSortsAlphabetically_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("names");
        // Plain code point order would fail here: it puts Zimmer ahead of the Cyrillic names and
        // Ёлкин ahead of Абрамов. "ёж" precedes "Ежов" because, with ё read as е and case ignored,
        // it is a prefix of it. Елкин and Ёлкин differ in that letter alone and still have a fixed
        // order, which the descending row reverses.
        const QStringList alphabetical{"123",   "Абрамов", "борисов", "Борисова", "ёж",
                                       "Ежов",  "Елкин",   "Ёлкин",   "Яковлев",  "Zimmer"};
        QStringList reversed = alphabetical;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("short text") << "select * from Names order by fio" << alphabetical;
        QTest::newRow("descending") << "select * from Names order by fio desc" << reversed;
        QTest::newRow("bracketed, then a number") << "select * from Names order by [fio], id" << alphabetical;
        // A column declared with no type at all has to sort as text too.
        QTest::newRow("column without a type") << "select * from Names order by plain" << alphabetical;
        QTest::newRow("memo") << "select * from Names order by notes" << alphabetical;
        QTest::newRow("number") << "select * from Names where id < 4 order by id"
                                << QStringList{"Абрамов", "Ёлкин", "Яковлев"};
    }
    void textSortsAlphabetically()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, names);
        // This slot runs once per data row on the same file, so the table is made only if absent
        // and then emptied.
        auto db = Connection::open(path("names.db"), OpenMode::Create);
        db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS Names (id INTEGER, fio VARCHAR(60), plain, notes LONGTEXT)"));
        db->execute(QStringLiteral("DELETE FROM Names"));
        // The name goes into all three text columns of a row, so one expected list fits whichever
        // column the statement sorts by, and the check can read column 1 throughout.
        const QStringList stored{"Ёлкин", "Абрамов", "Яковлев", "борисов", "Zimmer",
                                 "Ежов",  "Елкин",   "ёж",      "Борисова", "123"};
        // Paired with the names by position. Ёлкин has id 2 and Елкин id 7, so in the row sorting
        // by fio and then id, a collation that called them equal would put Ёлкин first and fail.
        const QList<int> ids{2, 1, 3, 10, 9, 6, 7, 5, 11, 4};
        for (int i = 0; i < stored.size(); ++i)
            db->execute(QStringLiteral("INSERT INTO Names VALUES (?,?,?,?)"),
                        {ids[i], stored[i], stored[i], stored[i]});
        for (const Cursor cursor : {Cursor::ForwardOnly, Cursor::Keyset}) {
            QStringList got;
            for (auto rs = db->query(statement, {}, cursor); !rs->eof(); rs->moveNext())
                got << rs->value(1).toString();
            QCOMPARE(got, names);
        }
    }

    // Walks the four sample rows in table order and checks that each value comes back with the
    // kind its column was declared with. The calls to moveNext tie the checks to the ids 7, 3, 5
    // and 9 in turn.
    void valuesKeepTheirKinds()
    {
        auto db = makeSample(path("kinds.db"));
        // A static cursor is asked for because a forward-only one reports -1 as its count.
        auto rs = db->query(QStringLiteral("Items"), {}, Cursor::Static);
        QCOMPARE(rs->recordCount(), 4);
        QCOMPARE(rs->fieldCount(), 9);
        QVERIFY(rs->column(1).isShortText());
        QCOMPARE(rs->column(1).size, 50);
        QCOMPARE(adoTypeCode(rs->column(1).type), 202);
        QCOMPARE(rs->column(2).type, FieldType::Memo);
        QCOMPARE(adoTypeCode(rs->column(2).type), 203);

        // Table order, not the order of the name index or of the ids.
        QCOMPARE(rs->value(0).toInt(), 7);
        // Field names are found whatever their case: the column was created as "name".
        QCOMPARE(rs->value(QStringLiteral("NAME")).toString(), QStringLiteral("Яблоко"));
        QCOMPARE(rs->value(2).toString(), QStringLiteral("memo\r\nline"));
        // The row was written with a bare QDate; it reads back as a date and time at midnight.
        QCOMPARE(rs->value(5).toDateTime(), QDateTime(QDate(2026, 12, 22), QTime(0, 0)));
        // SQLite has no boolean storage of its own, so this kind has to come from the declared
        // column type.
        QCOMPARE(rs->value(6).metaType().id(), QMetaType::Bool);
        QCOMPARE(rs->value(7).toByteArray(), QByteArray("\x00\x01\xff", 3));

        rs->moveNext();  // "" and 0 are not Null
        QCOMPARE(rs->value(0).toInt(), 3);
        // The Null test is needed next to the text comparison, since QCOMPARE treats a null
        // QString and an empty one as equal.
        QVERIFY(!rs->isNull(1));
        QCOMPARE(rs->value(1).toString(), QString());
        QVERIFY(rs->isNull(2));
        QVERIFY(!rs->isNull(4));
        QCOMPARE(rs->value(4).toDouble(), 0.0);
        QCOMPARE(rs->value(5).toDateTime(), QDateTime(QDate(100, 1, 1), QTime(6, 30, 5)));
        // The row was written with a default-constructed QByteArray, which has to arrive as an
        // empty value and not as Null.
        QVERIFY(!rs->value(7).isNull());
        QCOMPARE(rs->value(7).toByteArray().size(), 0);

        rs->moveNext();
        // The reverse of the previous row: here the name is Null and the memo is "".
        QVERIFY(rs->isNull(1));
        QVERIFY(!rs->isNull(2));
        QCOMPARE(rs->value(5).toDateTime().date(), QDate(9999, 12, 31));
        rs->moveNext();
        QCOMPARE(rs->value(2).toString(), QStringLiteral("123"));  // memo text stays text
        rs->moveNext();
        QVERIFY(rs->eof());
        // Past the last row there is no current value, so reading throws instead of returning an
        // empty variant.
        QVERIFY_THROWS_EXCEPTION(DbError, rs->value(0));
    }

    // A day compared with a date column matches what is stored on that day,
    // with or without a time of day, bound or written as a literal, in
    // every comparison; a day written into a row is stored as before.
    void daysMatchWithOrWithoutATime_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QList<int>>("ids");
        // The rows stored by the test have ids 1 to 7: 1 is the last second of the 23rd, 2 to 5
        // fall on the 24th in four spellings, 6 is the 25th and 7 is at noon on the last day of
        // 9999.
        const QVariantList today{QDate(2026, 12, 24)};
        QTest::newRow("=, bound") << "select * from Days where d=?" << today << QList<int>{2, 3, 4, 5};
        QTest::newRow("=, literal") << "select * from Days where d=#12/24/2026#" << QVariantList{}
                                    << QList<int>{2, 3, 4, 5};
        QTest::newRow("<>") << "select * from Days where d<>?" << today << QList<int>{1, 6, 7};
        QTest::newRow("<") << "select * from Days where d<?" << today << QList<int>{1};
        QTest::newRow("<=") << "select * from Days where d<=?" << today << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow(">") << "select * from Days where d>?" << today << QList<int>{6, 7};
        QTest::newRow(">=") << "select * from Days where d>=?" << today << QList<int>{2, 3, 4, 5, 6, 7};
        // The two days follow a plain number among the parameters, so each value has to stay with
        // its own comparison, and the 1 must not be treated as a day.
        QTest::newRow("a day's range") << "select * from Days where id>? and d>=? and d<?"
                                       << QVariantList{1, QDate(2026, 12, 24), QDate(2026, 12, 25)}
                                       << QList<int>{2, 3, 4, 5};
        QTest::newRow("in a sub-select") << "select * from Days where id in (select id from Days where d=?)" << today
                                         << QList<int>{2, 3, 4, 5};
        // A bound QDateTime names a moment, so only the 10:30 row matches and not the whole day.
        QTest::newRow("a time stays exact") << "select * from Days where d=?"
                                            << QVariantList{QDateTime(QDate(2026, 12, 24), QTime(10, 30))}
                                            << QList<int>{4};
        // The following day would fall in the year 10000, and as text "10000" sorts before "9999".
        // A range ending at that text would match nothing, so this day needs its own handling.
        QTest::newRow("last day there is") << "select * from Days where d=?" << QVariantList{QDate(9999, 12, 31)}
                                           << QList<int>{7};
    }
    void daysMatchWithOrWithoutATime()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        QFETCH(QList<int>, ids);
        auto db = Connection::open(path("days.db"), OpenMode::Create);
        db->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS Days (id INTEGER, d DATETIME)"));
        db->execute(QStringLiteral("DELETE FROM Days"));
        // As a hand-made database holds them: a date alone, with a time, with "T".
        const QStringList stored{"2026-12-23 23:59:59", "2026-12-24", "2026-12-24 00:00:00",
                                 "2026-12-24 10:30:00", "2026-12-24T23:59:59", "2026-12-25", "9999-12-31 12:00:00"};
        for (int i = 0; i < stored.size(); ++i)
            db->execute(QStringLiteral("INSERT INTO Days VALUES (?,?)"), {i + 1, stored[i]});
        for (const Cursor cursor : {Cursor::ForwardOnly, Cursor::Keyset}) {
            QList<int> got;
            for (auto rs = db->query(statement, params, cursor); !rs->eof(); rs->moveNext())
                got << rs->value(0).toInt();
            QCOMPARE(got, ids);
        }
        // Writing a day and deleting by the day.
        db->execute(QStringLiteral("UPDATE Days SET d=? WHERE id=?"), {QDate(2026, 1, 2), 1});
        auto written = db->query(QStringLiteral("select d from Days where id=1"));
        QCOMPARE(written->value(0).toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        // execute returns the number of rows affected: ids 2 to 5, whichever way their day was
        // spelled.
        QCOMPARE(db->execute(QStringLiteral("DELETE FROM Days WHERE d=?"), {QDate(2026, 12, 24)}), 4);
    }

    void jetFilters_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("equality joined by AND") << "select * from Items where idtz=9 and name='Арбуз'" << QVariantList{}
                                                << QList<int>{9};
        QTest::newRow("bound values") << "select * from Items where idtz=? and ok=?" << QVariantList{7, true}
                                      << QList<int>{7};
        // The upper limit is included: 0.65, 0.8 and 1.0 match, 0.5 does not. The ids come in
        // table order.
        QTest::newRow("between, table order") << "SELECT * FROM Items WHERE mera1 BETWEEN 0.6 and 1"
                                              << QVariantList{} << QList<int>{3, 5, 9};
        QTest::newRow("unique index does not reorder") << "select * from Items where idtz > 0" << QVariantList{}
                                                       << QList<int>{7, 3, 5, 9};
        QTest::newRow("date literal") << "select * from Items where born=#12/22/2026#" << QVariantList{}
                                      << QList<int>{7};
        QTest::newRow("bound date") << "select * from Items where born=?" << QVariantList{QDate(9999, 12, 31)}
                                    << QList<int>{5};
        // The statement's own order wins over table order: 1.0, 0.8, 0.65, 0.5 belong to ids 9, 5,
        // 3, 7.
        QTest::newRow("order by") << "select * from Items order by mera1 desc" << QVariantList{}
                                  << QList<int>{9, 5, 3, 7};
        // Id 3 has an empty name and id 5 a Null one, so neither is greater than ''. Walking the
        // name index would give Арбуз, id 9, before Яблоко, id 7.
        QTest::newRow("index does not reorder") << "select * from Items where name > ''" << QVariantList{}
                                                << QList<int>{7, 9};
        QTest::newRow("lower-case table name") << "Select * from items where idtz=3" << QVariantList{}
                                               << QList<int>{3};
        // The quotes in the bound text are part of the value compared. Pasted into the statement
        // they would make the condition true for every row; here no name equals the text, so no
        // row is found.
        QTest::newRow("text from outside stays a value")
            << "select * from Items where name=?" << QVariantList{"x' OR '1'='1"} << QList<int>{};
    }
    void jetFilters()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        QFETCH(QList<int>, ids);
        auto db = makeSample(path("filters.db"));
        QList<int> got;
        for (auto rs = db->query(statement, params); !rs->eof(); rs->moveNext())
            got << rs->value(0).toInt();
        QCOMPARE(got, ids);
        // The connection is closed and the file removed so that makeSample can create its table
        // again for the next data row.
        db->close();
        QFile::remove(path("filters.db"));
    }

    void recordsetWalksAndCounts()
    {
        auto db = makeSample(path("walk.db"));
        auto forward = db->query(QStringLiteral("Items"));
        // The default cursor reads forward only and does not know how many rows will come, which
        // it reports as -1.
        QCOMPARE(forward->recordCount(), -1);
        // Ids 7, 5 and 9 match in table order, so the last row is 9 and the count 3.
        auto rs = db->query(QStringLiteral("select * from Items where idtz > 4"), {}, Cursor::Static);
        rs->moveLast();
        QCOMPARE(rs->value(0).toInt(), 9);
        QCOMPARE(rs->recordCount(), 3);
        rs->moveFirst();
        QCOMPARE(rs->value(0).toInt(), 7);
        auto empty = db->query(QStringLiteral("select * from Items where idtz=0"), {}, Cursor::Static);
        QVERIFY(empty->eof());
        QCOMPARE(empty->recordCount(), 0);
        // Moving to the last row of an empty result is allowed and leaves it at its end.
        empty->moveLast();
        QVERIFY(empty->eof());
    }

    // A stream reads the rows and values a recordset of the same statement
    // holds, in its order; whole() and text() answer as the values would.
    void streamReadsWhatARecordsetHolds_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("bare table, without its row id") << "Items" << QVariantList();
        QTest::newRow("filter with a value") << "select * from Items where idtz > ?" << QVariantList{4};
        QTest::newRow("by a day") << "select name, born from Items where born=?" << QVariantList{QDate(2026, 12, 22)};
        // Computed columns have no declared type, so the kind must come from the value. 4000000000
        // does not fit a 32-bit int, and name || '!' is Null for the row whose name is Null.
        QTest::newRow("expressions, no table")
            << "select 4000000000, -1, 2.5, 'x', NULL, idtz * 2, name || '!' from Items" << QVariantList();
        QTest::newRow("no rows") << "select * from Items where idtz=0" << QVariantList();
    }
    void streamReadsWhatARecordsetHolds()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        auto db = makeSample(path("stream.db"));
        // The recordset serves as the reference; it is static so that its count can be compared
        // with the number of rows streamed.
        auto rs = db->query(statement, params, Cursor::Static);
        auto rows = db->stream(statement, params);
        QCOMPARE(rows->fieldCount(), rs->fieldCount());
        for (int i = 0; i < rs->fieldCount(); ++i) {
            QCOMPARE(rows->columns()[size_t(i)].name, rs->column(i).name);
            QCOMPARE(rows->columns()[size_t(i)].type, rs->column(i).type);
            // Finding the column by its upper-case name shows that the stream's lookup ignores
            // case too.
            QCOMPARE(rows->indexOf(rs->column(i).name.toUpper()), i);
        }
        int read = 0;
        // The two start differently: a recordset already stands on its first row, while a stream
        // needs next() before its first row can be read. Hence next() is the loop condition and
        // moveNext() the step.
        for (; rows->next(); rs->moveNext(), ++read) {
            QVERIFY(!rs->eof());
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const QVariant expected = rs->value(i);
                QCOMPARE(rows->value(i), expected);
                // Checked separately because QVariant can call an int and a qlonglong of the same
                // number equal.
                QCOMPARE(rows->value(i).metaType(), expected.metaType());
                QCOMPARE(rows->text(i), expected.toString());
                // whole() answers for int and qlonglong values only; for Null, text, doubles,
                // dates and booleans it has to come back empty.
                const bool isWhole = expected.metaType() == QMetaType::fromType<int>()
                                     || expected.metaType() == QMetaType::fromType<qlonglong>();
                QCOMPARE(rows->whole(i).has_value(), isWhole);
                if (isWhole)
                    QCOMPARE(*rows->whole(i), expected.toLongLong());
            }
        }
        QVERIFY(rs->eof());
        QCOMPARE(read, rs->recordCount());
        QVERIFY(!rows->next());  // and stays at the end
        // Columns count from 0, so fieldCount() is the first index out of range.
        QVERIFY_THROWS_EXCEPTION(DbError, rows->value(rows->fieldCount()));
        db->close();
        QFile::remove(path("stream.db"));
    }

    // The same statement run while a stream of it is read leaves the stream
    // where it was; a closed connection ends the stream with an error, and a
    // statement that cannot run fails when the stream is asked for.
    void streamKeepsItsPlace()
    {
        auto db = makeSample(path("stream-place.db"));
        const QString statement = QStringLiteral("select idtz from Items where idtz > ?");
        // With 4 bound the stream should give 7, 5, 9 in table order.
        auto rows = db->stream(statement, {4});
        QVERIFY(rows->next());
        QCOMPARE(rows->whole(0), std::optional<qint64>(7));
        // Runs the same text with another value while the stream is open. If both shared one
        // prepared statement, binding 8 would disturb the stream, and the next row read below
        // would not be 5.
        QCOMPARE(db->query(statement, {8})->value(0).toInt(), 9);
        QVERIFY(rows->next());
        QCOMPARE(rows->whole(0), std::optional<qint64>(5));
        db->close();
        QVERIFY_THROWS_EXCEPTION(DbError, rows->next());
        QVERIFY_THROWS_EXCEPTION(DbError, rows->value(0));

        auto again = Connection::open(path("stream-place.db"), OpenMode::ReadOnly);
        // Written out by hand because the message is checked as well: it has to name the column
        // that was not found.
        try {
            again->stream(QStringLiteral("select nothing from Items"));
            QFAIL("a statement naming no column was run");
        } catch (const DbError &e) {
            QVERIFY2(e.description().contains(QLatin1String("nothing")), qPrintable(e.description()));
        }
        // The statement has one ? and no value is given, which has to be refused when the stream
        // is asked for and not at the first next().
        QVERIFY_THROWS_EXCEPTION(DbError, again->stream(QStringLiteral("select * from Items where idtz=?")));
        auto rest = again->stream(QStringLiteral("Items"));
        int count = 0;
        while (rest->next())
            ++count;
        QCOMPARE(count, 4);  // the connection still reads after the failures
    }

    // Changes, adds and deletes rows through recordsets. The blocks build on each other: the final
    // list depends on the edit, the new row and the deletions before it.
    void recordsetEditsRows()
    {
        auto db = makeSample(path("edit.db"));
        {
            auto rs = db->query(QStringLiteral("Select * from items where idtz=5"));
            // An edit goes edit(), setValue(), update(). The recordset shows the new value
            // straight afterwards, and a separate query below confirms that it reached the table.
            rs->edit();
            rs->setValue(1, QStringLiteral("22.12.2026-Тест"));
            rs->update();
            QCOMPARE(rs->value(1).toString(), QStringLiteral("22.12.2026-Тест"));
        }
        QCOMPARE(db->query(QStringLiteral("select name from Items where idtz=5"))->value(0).toString(),
                 QStringLiteral("22.12.2026-Тест"));
        {
            // A query that finds no rows still knows its table and columns, so it can be used to
            // add one.
            auto rs = db->query(QStringLiteral("select * from Items where idtz=0"));
            rs->addNew();
            rs->setValue(QStringLiteral("name"), QStringLiteral("new"));
            rs->update();
            QCOMPARE(rs->value(QStringLiteral("counter")).toInt(), 5);  // the automatic number
            // Fields not set before update() are stored as Null, here the id.
            QVERIFY(rs->isNull(0));
            QCOMPARE(db->lastInsertId(), 5);
        }
        {
            auto rs = db->query(QStringLiteral("select * from Items where mera1 < 0.7"));
            // There is no moveNext() here: deleting the current row has to bring the recordset to
            // the next one, or the loop would not end. The condition takes ids 7 and 3 (0.5 and
            // 0.65); the new row has a Null mera1, which is not less than 0.7.
            while (!rs->eof())
                rs->deleteCurrent();
        }
        QList<int> left;
        for (auto rs = db->query(QStringLiteral("Items")); !rs->eof(); rs->moveNext())
            left << rs->value(0).toInt();
        // The 0 is the added row, whose Null id turns into 0 through toInt().
        QCOMPARE(left, (QList<int>{5, 9, 0}));
    }

    void transactionsRollBack()
    {
        auto db = makeSample(path("tx.db"));
        db->beginTransaction();
        db->execute(QStringLiteral("DELETE FROM Items"));
        db->rollback();
        QCOMPARE(db->query(QStringLiteral("Items"), {}, Cursor::Static)->recordCount(), 4);
    }

    void errorsCarryJetNumbers()
    {
        auto db = makeSample(path("errors.db"));
        // Runs the action and checks both the error number and a word its description must
        // contain. The test macros return only from this lambda, so one failed expectation is
        // recorded and the later ones still run.
        auto expectError = [](int number, const QString &mentions, const std::function<void()> &action) {
            try {
                action();
            } catch (const DbError &e) {
                QCOMPARE(e.number(), number);
                QVERIFY2(e.description().contains(mentions), qPrintable(e.description()));
                return;
            }
            QFAIL("no error");
        };
        // Id 7 is already taken in the unique index. The description has to name the database
        // file, not just the key.
        expectError(err::DuplicateKey, "errors.db",
                    [&] { db->execute(QStringLiteral("INSERT INTO Items (idtz) VALUES (7)")); });
        expectError(err::NoSuchTable, "Nowhere", [&] { db->query(QStringLiteral("Nowhere")); });
        expectError(err::SyntaxError, "errors.db", [&] { db->query(QStringLiteral("select * from Items where")); });
        // A missing parameter value is reported under the syntax error number, with a message of
        // its own.
        expectError(err::SyntaxError, "values", [&] { db->query(QStringLiteral("select * from Items where idtz=?")); });
        // The query itself succeeds here; the error comes from asking the recordset for a field it
        // does not have.
        expectError(err::UnknownField, "nope", [&] { db->query(QStringLiteral("Items"))->value(QStringLiteral("nope")); });
        // Opening for reading and writing must not create a missing file; that is left to
        // OpenMode::Create.
        expectError(err::FileNotFound, "missing.db",
                    [&] { Connection::open(path("missing.db"), OpenMode::ReadWrite); });
        // The message gives the path as the caller wrote it, with its backslashes.
        expectError(err::FileNotFound, "C:\\Tests\\Jur.adm",
                    [&] { Connection::open(QStringLiteral("C:\\Tests\\Jur.adm"), OpenMode::ReadOnly); });
        // A folder exists but is not a database file, so it counts as not found.
        expectError(err::FileNotFound, dir.path(), [&] { Connection::open(dir.path(), OpenMode::ReadOnly); });

        auto ro = Connection::open(path("errors.db"), OpenMode::ReadOnly);
        expectError(err::ReadOnly, "read-only", [&] { ro->execute(QStringLiteral("DELETE FROM Items")); });
        // On a read-only connection the query works and edit() already fails, before any value is
        // set.
        expectError(err::ReadOnly, "read-only", [&] {
            auto rs = ro->query(QStringLiteral("Items"));
            rs->edit();
        });
        QCOMPARE(ro->query(QStringLiteral("Items"), {}, Cursor::Static)->recordCount(), 4);
    }

    void badFilesNameTheFile()
    {
        // Closed before its bytes are copied, so that the copy is taken from a finished database
        // file.
        makeSample(path("good.db"))->close();
        QFile good(path("good.db"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        QVERIFY(bytes.size() > 4096);

        // None of these four may open and read without an error. The empty one needs care, because
        // SQLite itself accepts a file of no bytes as a new, empty database.
        QList<QPair<QString, QByteArray>> files = {
            {"empty.db", QByteArray()},
            {"foreign.db", QByteArray("PK\x03\x04 this is a zip, not a database")},
            {"header-only.db", bytes.left(100)},
            {"truncated.db", bytes.left(bytes.size() / 2 + 17)},
        };
        // A fixed seed gives the same damaged files on every run, so a failure can be repeated.
        QRandomGenerator random(20261222);
        for (int seed = 0; seed < 20; ++seed) {
            QByteArray flipped = bytes;
            for (int n = 0; n < 40; ++n)
                flipped[random.bounded(flipped.size())] ^= char(1 << random.bounded(8));
            files.append({QStringLiteral("flipped-%1.db").arg(seed), flipped});
        }
        for (const auto &[name, content] : files) {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            try {
                auto db = Connection::open(path(name), OpenMode::ReadOnly);
                // Some flips leave the file readable; reading it must then fail cleanly or work.
                for (const QString &table : db->tableNames())
                    for (auto rs = db->query(table); !rs->eof(); rs->moveNext()) {
                    }
                // Getting this far means nothing failed, which is acceptable only for the flipped
                // files, where the changed bits may have hit bytes that do not matter.
                QVERIFY2(name.startsWith(QLatin1String("flipped")), qPrintable(name));
            } catch (const DbError &e) {
                QVERIFY2(e.description().contains(name), qPrintable(e.description()));
            }
        }
        // The good file is untouched by all this.
        QCOMPARE(Connection::open(path("good.db"), OpenMode::ReadOnly)
                     ->query(QStringLiteral("Items"), {}, Cursor::Static)
                     ->recordCount(),
                 4);
    }

    void lockedWriteFailsForRetry()
    {
        makeSample(path("shared.db"))->close();
        auto first = Connection::open(path("shared.db"), OpenMode::ReadWrite);
        auto second = Connection::open(path("shared.db"), OpenMode::ReadWrite);
        first->beginTransaction();
        // The update takes SQLite's write lock, which stays held until the commit because a
        // transaction is open.
        first->execute(QStringLiteral("UPDATE Items SET name='held' WHERE idtz=7"));
        try {
            second->execute(QStringLiteral("UPDATE Items SET name='other' WHERE idtz=9"));
            QFAIL("the second write went through a held lock");
        } catch (const DbError &e) {
            // The second writer gets an error number of its own, so a caller can tell a busy file
            // from a broken statement and try again.
            QCOMPARE(e.number(), err::Locked);
        }
        // Readers still see the last committed state while the lock is held (WAL).
        QCOMPARE(second->query(QStringLiteral("select name from Items where idtz=7"))->value(0).toString(),
                 QStringLiteral("Яблоко"));
        first->commit();
        // The same statement that was refused goes through once the lock is released, and changes
        // one row.
        QCOMPARE(second->execute(QStringLiteral("UPDATE Items SET name='other' WHERE idtz=9")), 1);
        QCOMPARE(second->query(QStringLiteral("select name from Items where idtz=7"))->value(0).toString(),
                 QStringLiteral("held"));
    }

    void pathMapResolvesWindowsPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("local");  // relative to the temporary folder; empty = unchanged
        QTest::newRow("prefix and exact case") << "C:\\Tests\\Banks\\Bank.db" << "Tests/Banks/Bank.db";
        // The rule's prefix is matched whatever its case, and the rest of the path takes the
        // spelling found on disk. That matters on file systems that tell cases apart.
        QTest::newRow("other case everywhere") << "c:\\TESTS\\banks\\BANK.DB" << "Tests/Banks/Bank.db";
        QTest::newRow("UNC share") << "\\\\server\\share\\Jur.adm" << "Share/Jur.adm";
        // Both C:\Tests and C:\Tests\Special fit. The shorter rule would give Tests/Special/x.db,
        // so the more specific one must win even though it comes later in the rules.
        QTest::newRow("longest prefix wins") << "C:\\Tests\\Special\\x.db" << "Elsewhere/x.db";
        QTest::newRow("no rule") << "D:\\Other\\x.db" << "";
        // With no such file on disk the rule is still applied, so an error raised later can name
        // the place that was searched.
        QTest::newRow("missing file keeps the mapped path") << "C:\\Tests\\Banks\\None.db" << "Tests/Banks/None.db";
    }
    void pathMapResolvesWindowsPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, local);
        // A fresh folder for each data row, separate from the one the databases use.
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("Tests/Banks"));
        QDir(root.path()).mkpath(QStringLiteral("Share"));
        QDir(root.path()).mkpath(QStringLiteral("Elsewhere"));
        // Opening for writing is enough to create the empty files; resolving a path needs their
        // names, not their content.
        for (const char *f : {"Tests/Banks/Bank.db", "Share/Jur.adm", "Elsewhere/x.db"}) {
            QFile file(root.filePath(QString::fromLatin1(f)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The rules text also covers what the parser must accept: a # comment, spaces around the
        // equals sign or none, a prefix ending in a backslash, and a line without an equals sign,
        // which must not spoil the other rules.
        const PathMap map = PathMap::fromText(QStringLiteral("# rules\nC:\\Tests = %1/Tests\n\\\\server\\share=%1/Share\n"
                                                             "C:\\Tests\\Special\\ = %1/Elsewhere\nmalformed line\n")
                                                  .arg(root.path()));
        const QString expected = local.isEmpty() ? stored.replace(QLatin1Char('\\'), QLatin1Char('/')) : root.filePath(local);
        QCOMPARE(map.resolve(stored), expected);
    }

    void openGoesThroughThePathMap()
    {
        makeSample(path("Mapped.db"))->close();
        // The current map is shared by the whole process, and Connection::open consults it. Here
        // the share stands for the temporary folder.
        PathMap::setCurrent(PathMap::fromText(QStringLiteral("\\\\srv\\tests=") + dir.path()));
        // Both the share and the file name differ in case from the rule and from Mapped.db on
        // disk.
        auto db = Connection::open(QStringLiteral("\\\\SRV\\Tests\\mapped.DB"), OpenMode::ReadOnly);
        // source() keeps the path the caller asked for, not the local one it was resolved to.
        QCOMPARE(db->source(), QStringLiteral("\\\\SRV\\Tests\\mapped.DB"));
        QCOMPARE(db->query(QStringLiteral("Items"), {}, Cursor::Static)->recordCount(), 4);
        // Puts an empty map back, so that paths opened afterwards are not redirected.
        PathMap::setCurrent(PathMap());
    }
};

QTEST_GUILESS_MAIN(TestSqliteLayer)
#include "tst_sqlite_layer.moc"
