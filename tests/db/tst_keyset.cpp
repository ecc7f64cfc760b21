// Keyset recordsets: the row ids are read when the statement runs and each
// row's values when the recordset is positioned on it. They must show what a
// static recordset of the same statement shows, and fail cleanly where a row
// went away underneath them. Value tables (readValues) hold what a static
// recordset holds, kept by the connection while the database is unchanged.
#include "db/database.h"
#include "error_of.h"
#include "fixture_tables.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using namespace orbita::db;

namespace {

// Items with Null values, Cyrillic and empty texts, binary data, dates and
// booleans; `ok` and `mera1` repeat values so that an order on them has ties.
std::unique_ptr<Connection> makeSample(const QString &path)
{
    // The caller owns the connection, and destroying it closes the file; OpenMode::Create means
    // the path should be new, so tests that write use a file name of their own.
    auto db = Connection::open(path, OpenMode::Create);
    // The counter column is SQLite's own row id under a name, so the NULL inserted for it below
    // makes the database number the rows 1 to 6 in insertion order.
    db->execute(QStringLiteral("CREATE TABLE Items (idtz INTEGER, name VARCHAR(50), notes LONGTEXT, mera1 DOUBLE, "
                               "born DATETIME, ok BOOLEAN, pic LONGBINARY, counter INTEGER PRIMARY KEY)"));
    db->execute(QStringLiteral("CREATE VIEW GoodItems AS SELECT idtz, name FROM Items WHERE ok"));
    // Without an INTEGER PRIMARY KEY here, a keyset on Plain has only the implicit row id to go
    // by.
    db->execute(QStringLiteral("CREATE TABLE Plain (a INTEGER, b VARCHAR(10))"));
    // Tests rely on this order: unsorted results come back as idtz 7, 5, 9, 1, 4 once idtz 3 is
    // deleted. The explicit length 3 keeps the zero byte at the start of the first picture from
    // ending it.
    const QVariantList rows[] = {
        {7, "Яблоко", "memo\r\nline", 0.5, QDate(2026, 12, 22), true, QByteArray("\x00\x01\xff", 3)},
        {3, "", QVariant(), 0.65, QDateTime(QDate(1999, 1, 1), QTime(6, 30, 5)), false, QByteArray()},
        {5, QVariant(), "", 0.5, QVariant(), QVariant(), QVariant()},
        {9, "Арбуз", "123", 1.0, QDate(1899, 12, 30), true, QByteArray("x")},
        {1, "Груша", QVariant(), 0.65, QDate(2001, 5, 6), false, QByteArray("\xfe", 1)},
        {4, "Слива", "n", QVariant(), QDate(2010, 2, 3), true, QVariant()},
    };
    for (const auto &row : rows)
        db->execute(QStringLiteral("INSERT INTO Items VALUES (?,?,?,?,?,?,?,NULL)"), row);
    // Row ids with gaps, as a table has after deletions.
    db->execute(QStringLiteral("DELETE FROM Items WHERE idtz=3"));
    // Gives the rows (0, p0), (1, p1) and (2, p2), so that idtz % 3 in the join test finds exactly
    // one partner for any idtz in Items.
    for (int i = 0; i < 3; ++i)
        db->execute(QStringLiteral("INSERT INTO Plain VALUES (?, ?)"), {i, QStringLiteral("p%1").arg(i)});
    return db;
}

// A value with its kind, so that 1, 1.0, "1" and Null stay apart.
QString shown(const QVariant &v)
{
    // Null is tested first because toString() would turn it into an empty text, which could not be
    // told from a real empty value.
    if (v.isNull())
        return QStringLiteral("Null");
    // Bytes are written in hex, since converting them to text would lose values such as 0xff; the
    // first picture becomes bytes:0001ff.
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("bytes:") + QString::fromLatin1(v.toByteArray().toHex());
    // The type name goes in front, so the integer 1 gives int:1 while the text 1 gives QString:1.
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

// Describes the columns by name, type number and size, so that one comparison of string lists
// covers the whole layout and a mismatch prints readably.
QStringList header(const Recordset &rs)
{
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << QStringLiteral("%1 %2 %3").arg(rs.column(i).name).arg(int(rs.column(i).type)).arg(rs.column(i).size);
    return names;
}

// Reads the row the recordset stands on without moving it; at the end, or on a deleted row,
// value() throws and the error reaches the caller.
QStringList current(const Recordset &rs)
{
    QStringList row;
    for (int i = 0; i < rs.fieldCount(); ++i)
        row << shown(rs.value(i));
    return row;
}

// The rows walked from the first with moveNext.
QList<QStringList> walked(Recordset &rs)
{
    QList<QStringList> rows;
    // Starting with moveFirst makes the result independent of where the recordset stood;
    // afterwards it is left at the end, so callers must move before reading again.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        rows << current(rs);
    return rows;
}

// The rows of a value table, as walked() shows a recordset's.
QList<QStringList> tabled(const ValueTable &table)
{
    QList<QStringList> rows;
    // Rows are counted with size_t and columns with int, as ValueTable does; a table without rows
    // gives an empty list, as walked() does for an empty recordset.
    for (size_t r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table.columnCount(); ++c)
            row << shown(table.value(r, c));
        rows << row;
    }
    return rows;
}

// The rows visited last to first with moveTo.
QList<QStringList> visitedBackwards(Recordset &rs)
{
    QList<QStringList> rows;
    // With no records the loop starts at -1 and does nothing, so moveTo is not called on an empty
    // recordset.
    for (int i = rs.recordCount() - 1; i >= 0; --i) {
        rs.moveTo(i);
        // Prepending undoes the backward order, so the result can be compared directly with that
        // of walked().
        rows.prepend(current(rs));
    }
    return rows;
}

using test::errorOf;

}  // namespace

// The tests that only read share the connection db and count on its five Items rows; those that
// change rows, close the connection or need a second one make their own file in dir. A new test
// that writes must do the same, or the counts in the others break.
class TestKeyset : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the directory that holds its file.
    std::unique_ptr<Connection> db;

private Q_SLOTS:
    // Qt Test runs this before the test functions; if a check here fails, they are not run.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        db = makeSample(dir.filePath(QStringLiteral("sample.db")));
    }

    // Each row is one run of the test function of the same name. The value table test uses these
    // rows too, so a statement added here must hold for both.
    void showsWhatStaticShows_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        const QVariantList none;
        QTest::newRow("bare table") << "Items" << none;
        QTest::newRow("bracketed bare table") << "[Items]" << none;
        QTest::newRow("whole table") << "SELECT * FROM Items" << none;
        // Only idtz 1 with 0.65 passes: 9 is excluded by name, 7 and 5 have 0.5, and the Null of
        // idtz 4 fails the comparison.
        QTest::newRow("filter with values") << "select * from Items where mera1 >= ? and idtz <> ?"
                                            << QVariantList{0.6, 9};
        QTest::newRow("filter on Null") << "SELECT * FROM Items WHERE notes IS NULL" << none;
        // Keeps idtz 7, 1 and 4; the 1899 date is too early and the Null date of idtz 5 does not
        // compare.
        QTest::newRow("date literal") << "SELECT * FROM Items WHERE born > #1/1/2000#" << none;
        // Three rows have ok true (idtz 7, 9 and 4), so the statement leaves their order open and
        // the keyset must still settle it as the static recordset does.
        QTest::newRow("own order with ties") << "SELECT * FROM Items ORDER BY ok" << none;
        // Idtz 7 and 5 tie on 0.5, so the second key decides between a name and a Null.
        QTest::newRow("own order, two keys") << "SELECT * FROM Items ORDER BY mera1 DESC, name" << none;
        QTest::newRow("some columns") << "SELECT pic, name, idtz FROM Items WHERE ok = ?" << QVariantList{true};
        QTest::newRow("bracketed names") << "select [name], [born] from [Items] order by [name]" << none;
        QTest::newRow("expression ordered by its alias")
            << "SELECT idtz * 2 AS twice, name FROM Items WHERE name <> '' ORDER BY twice DESC" << none;
        // Even the smallest idtz, 1, gives 4000000000, above the 32-bit limit of 2147483647, while
        // -idtz stays small and idtz * 0.5 is a floating-point number; the kinds must match as
        // well as the digits.
        QTest::newRow("numbers beyond 32 bits") << "SELECT idtz * 4000000000 AS big, -idtz, idtz * 0.5 FROM Items"
                                                << none;
        QTest::newRow("no rows") << "SELECT * FROM Items WHERE idtz = ?" << QVariantList{-1};
        QTest::newRow("table without a key column") << "SELECT * FROM Plain" << none;
        // These cannot be read row by row; they are opened static.
        QTest::newRow("aggregate") << "SELECT count(*), max(mera1) FROM Items" << none;
        QTest::newRow("parameter among the columns") << "SELECT ?, name FROM Items" << QVariantList{42};
        QTest::newRow("view") << "SELECT * FROM GoodItems" << none;
        QTest::newRow("join") << "SELECT i.name, p.b FROM Items i JOIN Plain p ON p.a = i.idtz % 3" << none;
        QTest::newRow("distinct") << "SELECT DISTINCT ok FROM Items" << none;
    }
    void showsWhatStaticShows()
    {
        // The same statement is opened with both cursors, and the static recordset serves as the
        // expected result, so no row needs its values written out here.
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        auto fixed = db->query(statement, params, Cursor::Static);
        auto keyset = db->query(statement, params, Cursor::Keyset);
        QCOMPARE(header(*keyset), header(*fixed));
        QCOMPARE(keyset->recordCount(), fixed->recordCount());  // known before any move
        QCOMPARE(keyset->eof(), fixed->eof());
        const auto expected = walked(*fixed);
        // The forward walk and the backward visit together show that a row's values depend on the
        // position alone and not on the row read before it.
        QCOMPARE(walked(*keyset), expected);
        QCOMPARE(visitedBackwards(*keyset), expected);
        // An empty result has no first or last row: last() on an empty list is invalid, and
        // reading the keyset would throw.
        if (!expected.isEmpty()) {
            keyset->moveLast();
            QCOMPARE(current(*keyset), expected.last());
            keyset->moveFirst();
            QCOMPARE(current(*keyset), expected.first());
            // Looking a column up by the name the recordset itself reports must lead to the same
            // value as its index.
            QCOMPARE(keyset->value(keyset->column(0).name), keyset->value(0));
        }
    }

    // The value table of a statement holds what its static recordset holds,
    // value for value and kind for kind.
    void valueTablesShowWhatStaticShows_data() { showsWhatStaticShows_data(); }
    // Runs over the same statements as the test above, but reads the table whole instead of moving
    // through a recordset.
    void valueTablesShowWhatStaticShows()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        auto fixed = db->query(statement, params, Cursor::Static);
        const auto table = db->readValues(statement, params);
        QCOMPARE(table->columnCount(), fixed->fieldCount());
        QCOMPARE(int(table->rowCount()), fixed->recordCount());
        QCOMPARE(tabled(*table), walked(*fixed));
        // The column must be checked before the row: for the statement without rows, row 0 is
        // missing as well, yet the error expected is the unknown field.
        QCOMPARE(errorOf([&] { table->value(0, table->columnCount()); }).number(), err::UnknownField);
        QCOMPARE(errorOf([&] { table->value(0, -1); }).number(), err::UnknownField);
        // The row count is one past the last row, so this also covers the empty table, where row 0
        // is already out of range.
        QCOMPARE(errorOf([&] { table->value(table->rowCount(), 0); }).number(), err::NoCurrentRecord);
    }

    void movesAndCountsLikeStatic()
    {
        // The filter leaves idtz 7, 5, 9 and 4 at positions 0 to 3; the positions and values below
        // follow from that.
        auto rs = db->query(QStringLiteral("SELECT * FROM Items WHERE idtz > ?"), {2}, Cursor::Keyset);
        QCOMPARE(rs->recordCount(), 4);
        QVERIFY(!rs->bof());
        rs->moveTo(2);
        QCOMPARE(rs->value(0).toInt(), 9);
        QCOMPARE(rs->value(0).toInt(), 9);  // read again from the same position
        rs->moveNext();
        QCOMPARE(rs->value(0).toInt(), 4);
        rs->moveNext();
        // Stepping past the last row is allowed once and reaches the end; only a further moveNext
        // from there is an error.
        QVERIFY(rs->eof());
        QCOMPARE(errorOf([&] { rs->value(0); }).number(), err::NoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->moveNext(); }).number(), err::NoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->moveTo(-1); }).number(), err::NoCurrentRecord);
        // Position 4 is the record count, one past the last valid position.
        QCOMPARE(errorOf([&] { rs->moveTo(4); }).number(), err::NoCurrentRecord);
        // Items has eight columns, so the valid indexes are 0 to 7.
        QCOMPARE(errorOf([&] { rs->value(8); }).number(), err::UnknownField);
        QCOMPARE(errorOf([&] { rs->value(QStringLiteral("nosuch")); }).number(), err::UnknownField);
        // The failed moves above must leave the recordset usable: moveLast brings it back from the
        // end. The lookup that follows also shows that column names ignore case.
        rs->moveLast();
        QCOMPARE(rs->value(QStringLiteral("IDTZ")).toInt(), 4);

        auto empty = db->query(QStringLiteral("SELECT * FROM Items WHERE idtz = 0"), {}, Cursor::Keyset);
        QVERIFY(empty->eof());
        QVERIFY(empty->bof());
        QCOMPARE(empty->recordCount(), 0);
        // On an empty recordset moveLast does nothing and raises no error, unlike moveTo(0) below,
        // which names a row that does not exist.
        empty->moveLast();
        QVERIFY(empty->eof());
        QCOMPARE(errorOf([&] { empty->value(0); }).number(), err::NoCurrentRecord);
        QCOMPARE(errorOf([&] { empty->moveTo(0); }).number(), err::NoCurrentRecord);

        // After close the recordset answers as if it stood at the end, so a late read gets an
        // ordinary database error.
        rs->close();
        QVERIFY(rs->eof());
        QCOMPARE(errorOf([&] { rs->value(0); }).number(), err::NoCurrentRecord);
    }

    // A bad statement fails exactly as it fails static.
    void badStatementsFailAsStatic_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("no such table") << "SELECT * FROM Missing" << QVariantList{};
        QTest::newRow("no such column") << "SELECT nosuch FROM Items" << QVariantList{};
        QTest::newRow("no such column in the filter") << "SELECT * FROM Items WHERE nosuch = 1" << QVariantList{};
        QTest::newRow("no such column in the order") << "SELECT * FROM Items ORDER BY nosuch" << QVariantList{};
        QTest::newRow("syntax") << "SELECT * FROM Items WHERE idtz = = 1" << QVariantList{};
        // A wrong number of values must be reported in the same words for the three ways of
        // reading, not just refused.
        QTest::newRow("too few values") << "SELECT * FROM Items WHERE idtz = ? AND name = ?" << QVariantList{1};
        QTest::newRow("too many values") << "SELECT * FROM Items" << QVariantList{1};
    }
    void badStatementsFailAsStatic()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        const DbError fixed = errorOf([&] { db->query(statement, params, Cursor::Static); });
        const DbError keyset = errorOf([&] { db->query(statement, params, Cursor::Keyset); });
        const DbError values = errorOf([&] { db->readValues(statement, params); });
        // A number of 0 counts as no error, so this keeps the comparisons below from passing when
        // nothing failed at all.
        QVERIFY2(fixed.number() != 0, qPrintable(statement));
        QCOMPARE(keyset.number(), fixed.number());
        QCOMPARE(keyset.description(), fixed.description());
        QCOMPARE(values.number(), fixed.number());
        QCOMPARE(values.description(), fixed.description());
        // The connection is still fine afterwards.
        QCOMPARE(db->query(QStringLiteral("Items"), {}, Cursor::Keyset)->recordCount(), 5);
    }

    // Rows deleted or changed by another connection after the ids were read.
    void otherConnectionsChangeRows()
    {
        const QString file = dir.filePath(QStringLiteral("shared.db"));
        // The connection returned is dropped at once, which closes the file before the reader and
        // the writer open it.
        makeSample(file);
        auto reader = Connection::open(file, OpenMode::ReadOnly);
        auto writer = Connection::open(file, OpenMode::ReadWrite);
        // The ids read stand for idtz 7, 5, 9, 1 and 4. No value is read before the writer's
        // changes, so the rows fetched below come from the changed database.
        auto rs = reader->query(QStringLiteral("SELECT idtz, name FROM Items"), {}, Cursor::Keyset);
        QCOMPARE(rs->recordCount(), 5);
        writer->execute(QStringLiteral("DELETE FROM Items WHERE idtz = 9"));
        writer->execute(QStringLiteral("UPDATE Items SET name = ? WHERE idtz = 1"), {QStringLiteral("Айва")});

        rs->moveTo(2);  // idtz 9, gone
        const DbError gone = errorOf([&] { rs->value(0); });
        QCOMPARE(gone.number(), err::NoCurrentRecord);
        QVERIFY2(gone.description().contains(QStringLiteral("deleted")), qPrintable(gone.description()));
        // The message names the database file, so that a user with several open can tell which one
        // lost the row.
        QVERIFY2(gone.description().contains(file), qPrintable(gone.description()));
        QCOMPARE(errorOf([&] { rs->value(1); }).number(), err::NoCurrentRecord);  // no stale values on retry
        QCOMPARE(rs->recordCount(), 5);  // the ids read stay
        // Moving on from a deleted row works as usual: position 3 is still idtz 1, because the
        // deleted id keeps its place.
        rs->moveNext();
        QCOMPARE(rs->value(1).toString(), QStringLiteral("Айва"));  // the row as it is now
        rs->moveTo(0);
        QCOMPARE(rs->value(0).toInt(), 7);
    }

    // The row ids of a statement are kept by the connection for its next
    // run with the same values, as long as nobody changed the database.
    void keysKeptUntilTheDatabaseChanges()
    {
        const QString file = dir.filePath(QStringLiteral("kept.db"));
        auto writer = makeSample(file);
        auto reader = Connection::open(file, OpenMode::ReadOnly);
        const QString byMera = QStringLiteral("SELECT idtz FROM Items WHERE mera1 = ?");
        // A new recordset already stands on its first row, so the loop needs no moveFirst; a fresh
        // query per call is what puts the kept ids to the test.
        const auto ids = [](Connection &c, const QString &statement, const QVariant &value) {
            QStringList found;
            auto rs = c.query(statement, {value}, Cursor::Keyset);
            for (; !rs->eof(); rs->moveNext())
                found << rs->value(0).toString();
            return found;
        };
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"7", "5"}));
        QCOMPARE(ids(*reader, byMera, 0.65), (QStringList{"1"}));  // other values, other rows
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"7", "5"}));

        // Another connection's commit: the next run reads the ids again.
        writer->execute(QStringLiteral("INSERT INTO Items (idtz, mera1) VALUES (12, 0.5)"));
        // The new row gets the next row id and so comes last, after 7 and 5.
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"7", "5", "12"}));
        // The commit touched no row with 0.65, yet this result must still be right after the ids
        // are read again.
        QCOMPARE(ids(*reader, byMera, 0.65), (QStringList{"1"}));

        // A write through the connection itself, inside its transaction too.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"7", "5", "12"}));
        writer->beginTransaction();
        writer->execute(QStringLiteral("DELETE FROM Items WHERE idtz = 7"));
        // The uncommitted delete is visible to the connection that made it, so ids kept from
        // before the delete may not be used here.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"5", "12"}));
        writer->rollback();
        // Ids read inside the transaction must not outlive its rollback, or row 7 would stay
        // missing.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"7", "5", "12"}));

        // Two recordsets on the same kept ids: a row one of them deletes
        // leaves the other's ids as they were read.
        auto first = writer->query(byMera, {0.5}, Cursor::Keyset);
        auto second = writer->query(byMera, {0.5}, Cursor::Keyset);
        // Both recordsets start with idtz 7, 5 and 12. The first deletes 7 and then stands on 5
        // with two rows left; the second keeps three ids, and its position 0 now points to a
        // missing row.
        first->deleteCurrent();
        QCOMPARE(first->recordCount(), 2);
        QCOMPARE(first->value(0).toInt(), 5);
        QCOMPARE(second->recordCount(), 3);
        QCOMPARE(errorOf([&] { second->value(0); }).number(), err::NoCurrentRecord);
        second->moveTo(2);
        QCOMPARE(second->value(0).toInt(), 12);
        // A new run must not pick up the ids the second recordset still holds, deleted row
        // included.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"5", "12"}));
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"5", "12"}));
    }

    // The value table of a statement is kept by the connection for its next
    // run with the same values, as long as nobody changed the database; a
    // table once answered never changes.
    void valuesKeptUntilTheDatabaseChanges()
    {
        const QString file = dir.filePath(QStringLiteral("kept-values.db"));
        auto writer = makeSample(file);
        auto reader = Connection::open(file, OpenMode::ReadOnly);
        const QString byMera = QStringLiteral("SELECT idtz, name FROM Items WHERE mera1 = ?");
        const auto ids = [](Connection &c, const QString &statement, const QVariant &value) {
            QStringList found;
            const auto table = c.readValues(statement, {value});
            for (size_t r = 0; r < table->rowCount(); ++r)
                found << table->value(r, 0).toString();
            return found;
        };
        const auto first = reader->readValues(byMera, {0.5});
        // Checks the content once in full, the Null name of idtz 5 included; the comparisons with
        // first that follow only need to show that the same table comes back.
        QCOMPARE(tabled(*first), (QList<QStringList>{{"int:7", "QString:Яблоко"}, {"int:5", "Null"}}));
        // This compares the pointers returned, not the contents, so a table read again with equal
        // values would fail the test.
        QCOMPARE(reader->readValues(byMera, {0.5}), first);  // kept
        QCOMPARE(ids(*reader, byMera, 0.65), (QStringList{"1"}));  // other values, other rows
        // The run with 0.65 in between must not push out the table kept for 0.5.
        QCOMPARE(reader->readValues(byMera, {0.5}), first);

        // Another connection's commit: the next run reads the rows again.
        writer->execute(QStringLiteral("INSERT INTO Items (idtz, mera1) VALUES (12, 0.5)"));
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"7", "5", "12"}));
        QCOMPARE(ids(*reader, byMera, 0.65), (QStringList{"1"}));
        // The new run found three rows, but the table handed out earlier still has its two: a
        // change leads to a new table, and the old one is not altered.
        QCOMPARE(first->rowCount(), size_t(2));

        // A write through the connection itself, inside its transaction too.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"7", "5", "12"}));
        // This write is outside a transaction and changes the filtered column, so idtz 5 moves
        // from the 0.5 result to the 0.65 one.
        writer->execute(QStringLiteral("UPDATE Items SET mera1 = 0.65 WHERE idtz = 5"));
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"7", "12"}));
        writer->beginTransaction();
        writer->execute(QStringLiteral("DELETE FROM Items WHERE idtz = 7"));
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"12"}));
        writer->rollback();
        // As with the ids, a table read inside the transaction must be given up on rollback, so
        // idtz 7 is back.
        QCOMPARE(ids(*writer, byMera, 0.5), (QStringList{"7", "12"}));
        QCOMPARE(ids(*reader, byMera, 0.5), (QStringList{"7", "12"}));

        // A statement that fails keeps nothing and leaves the kept tables.
        const auto kept = reader->readValues(byMera, {0.5});
        QCOMPARE(errorOf([&] { reader->readValues(QStringLiteral("SELECT nosuch FROM Items")); }).number(),
                 err::UnknownField);
        // The table must be the very one from before the failed statement, so an error may not
        // clear what is kept.
        QCOMPARE(reader->readValues(byMera, {0.5}), kept);
    }

    void editsRows()
    {
        const QString file = dir.filePath(QStringLiteral("edit.db"));
        auto conn = makeSample(file);
        {
            auto rs = conn->query(QStringLiteral("SELECT * FROM Items WHERE idtz = 5"), {}, Cursor::Keyset);
            rs->edit();
            rs->setValue(QStringLiteral("name"), QStringLiteral("Вишня"));
            rs->update();
            // The edited row is shown with its new name without running the statement again.
            QCOMPARE(rs->value(1).toString(), QStringLiteral("Вишня"));
            rs->addNew();
            rs->setValue(0, 11);
            rs->update();
            // The new row has idtz 11 and does not match the filter idtz = 5, but it joins the
            // open recordset at the end, which then stands on it.
            QCOMPARE(rs->recordCount(), 2);
            QCOMPARE(rs->value(0).toInt(), 11);
            // The highest number given so far was 6, so the next one is 7.
            QCOMPARE(rs->value(QStringLiteral("counter")).toInt(), 7);  // the automatic number
            QVERIFY(rs->isNull(1));
            // Going back to the first row checks that adding a row did not disturb the edited one.
            rs->moveFirst();
            QCOMPARE(rs->value(1).toString(), QStringLiteral("Вишня"));
        }
        {
            // Matches idtz 7, 5 and 1; the row added above has a Null mera1 and stays out.
            // Deleting position 1 therefore brings idtz 1 into its place.
            auto rs = conn->query(QStringLiteral("SELECT * FROM Items WHERE mera1 < 0.7"), {}, Cursor::Keyset);
            rs->moveTo(1);
            QCOMPARE(rs->value(0).toInt(), 5);
            rs->deleteCurrent();  // the next row moves up
            QCOMPARE(rs->recordCount(), 2);
            QCOMPARE(rs->value(0).toInt(), 1);
        }
        QStringList left;
        // Reads the table through a new recordset, to show that the edits reached the database and
        // not just the recordset that made them. The added row ends in a blank because its Null
        // name turns into an empty text.
        for (auto rs = conn->query(QStringLiteral("Items")); !rs->eof(); rs->moveNext())
            left << rs->value(0).toString() + QLatin1Char(' ') + rs->value(1).toString();
        QCOMPARE(left, (QStringList{"7 Яблоко", "9 Арбуз", "1 Груша", "4 Слива", "11 "}));

        auto readOnly = Connection::open(file, OpenMode::ReadOnly);
        auto rs = readOnly->query(QStringLiteral("Items"), {}, Cursor::Keyset);
        // Both calls must be refused before anything is changed; the count afterwards shows that
        // the failed delete did not drop the row from the recordset either.
        QCOMPARE(errorOf([&] { rs->edit(); }).number(), err::ReadOnly);
        QCOMPARE(errorOf([&] { rs->deleteCurrent(); }).number(), err::ReadOnly);
        QCOMPARE(rs->recordCount(), 5);  // nothing lost
    }

    void closedConnectionFailsCleanly()
    {
        auto conn = makeSample(dir.filePath(QStringLiteral("closing.db")));
        auto rs = conn->query(QStringLiteral("Items"), {}, Cursor::Keyset);
        QCOMPARE(rs->value(0).toInt(), 7);
        conn->close();
        // Moving needs only the ids already read, so it must still work on a closed connection;
        // the error comes when the row's values are asked for.
        rs->moveNext();
        const DbError closed = errorOf([&] { rs->value(0); });
        QCOMPARE(closed.number(), err::General);
        QVERIFY2(closed.description().contains(QStringLiteral("closed")), qPrintable(closed.description()));
        // Here the connection object itself is gone while the recordset lives on, so the recordset
        // must notice this rather than reach through a dead pointer.
        conn.reset();
        rs->moveTo(2);
        QCOMPARE(errorOf([&] { rs->value(0); }).number(), err::General);
    }

    // An Access file is read through its SQLite copy, keyset included.
    void accessFilesToo_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("order details") << "[Order Details]";
        // The photos bring in binary columns from a real file; shown() compares them in hex.
        QTest::newRow("photos") << "SELECT EmployeeID, LastName, Photo FROM Employees WHERE EmployeeID > 2";
        QTest::newRow("own order") << "SELECT * FROM Orders ORDER BY CustomerID";
    }
    void accessFilesToo()
    {
        QFETCH(QString, statement);
        const QString file = test::accessFixture(QStringLiteral("nwind.mdb"));
        QVERIFY2(QFile::exists(file), "the nwind.mdb fixture is missing");
        // Static, so the file is opened once and serves the three data rows; the connection lives
        // until the program ends.
        static std::unique_ptr<Connection> access;
        if (!access)
            access = Connection::open(file, OpenMode::ReadOnly);
        auto fixed = access->query(statement, {}, Cursor::Static);
        auto keyset = access->query(statement, {}, Cursor::Keyset);
        QCOMPARE(header(*keyset), header(*fixed));
        QCOMPARE(keyset->recordCount(), fixed->recordCount());
        // Without this, two empty recordsets would agree and the comparisons below would prove
        // nothing.
        QVERIFY(fixed->recordCount() > 0);
        const auto expected = walked(*fixed);
        QCOMPARE(visitedBackwards(*keyset), expected);
        QCOMPARE(tabled(*access->readValues(statement)), expected);
    }

    // Closes the shared database while its directory still exists.
    void cleanupTestCase() { db.reset(); }
};

// Provides a main function with an event loop but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestKeyset)
#include "tst_keyset.moc"
