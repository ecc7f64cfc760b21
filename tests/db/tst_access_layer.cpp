// Access files read through the database layer, held against what mdbtools'
// own mdb-export prints for the same tables, and written to in vain.

#include "db/access_reader.h"
#include "db/database.h"
#include "fixture_tables.h"
#include "mdb_tools.h"

#include <QTest>

#include <cmath>
#include <map>
#include <memory>

using namespace orbita;
using namespace orbita::db;
using namespace orbita::test;

// Connections are opened read-only on first use and shared by the cases that need one, so a case
// must leave them as it found them. Whole tables go through read into TableData and on to
// compareWithMdbExport; the later cases check single values whose right answer is known in
// advance. The two date cases call the formatter directly and open no file.
class TestAccessLayer : public QObject {
    Q_OBJECT

private:
    Connection &open(const QString &fixture)
    {
        // The lookup inserts a null entry for a new fixture, and the reference lets the opened
        // connection be stored straight into it. If opening throws, the entry stays null and the
        // next call tries again.
        auto &conn = connections_[fixture];
        if (!conn)
            conn = Connection::open(accessFixture(fixture), OpenMode::ReadOnly);
        return *conn;
    }

    // The columns come from the connection and the values from a recordset on the same table, so
    // the result joins two separate readings of one table. An empty table gives columns and no
    // rows.
    static TableData read(Connection &conn, const QString &table)
    {
        TableData data;
        data.columns = conn.columns(table);
        // The brackets let names with spaces, such as Order Details, pass as one name.
        auto rs = conn.query(QStringLiteral("[%1]").arg(table));
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << rs->value(i);
            data.rows << row;
        }
        return data;
    }

    // Owns the connections for the life of the test object. A std::map does not move its entries,
    // so references handed out by open stay valid while more fixtures are added.
    std::map<QString, std::unique_ptr<Connection>> connections_;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the whole program, including the cases that do not use mdb-export.
        if (mdbToolsFolder().isEmpty())
            QSKIP("mdbtools' mdb-export is not installed");
    }

    void tablesInCatalogueOrder_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &f : accessFixtureNames())
            QTest::newRow(f.toUtf8()) << f;
    }
    void tablesInCatalogueOrder()
    {
        QFETCH(QString, fixture);
        // Lists compare element by element, so a right set of names in another order fails too.
        QCOMPARE(open(fixture).tableNames(), mdbTables(accessFixture(fixture)));
    }

    void tableMatchesMdbExport_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("table");
        // One row for each table of each fixture, so that a failure names the table and the others
        // still run.
        for (const QString &f : accessFixtureNames())
            for (const QString &t : mdbTables(accessFixture(f)))
                QTest::newRow(QStringLiteral("%1 %2").arg(f, t).toUtf8()) << f << t;
    }
    void tableMatchesMdbExport()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, table);
        compareWithMdbExport(accessFixture(fixture), table, read(open(fixture), table));
    }

    // mdb-export shows these as "1900-01-00"; the rows name the years.
    void farDatesAreRight()
    {
        auto rs = open(QStringLiteral("DateTestDatabase.mdb")).query(QStringLiteral("DateTest"));
        // Counts the matches: without it the case would pass if no text equalled one of the known
        // rows and nothing was compared.
        int seen = 0;
        for (; !rs->eof(); rs->moveNext()) {
            const QByteArray text = rs->value(QStringLiteral("LongTextCol")).toString().toUtf8();
            for (const FarDateRow &row : kFarDateRows) {
                if (text != row.text)
                    continue;
                ++seen;
                // Walks row.dates in step with the column names below, so both must keep the same
                // order.
                int i = 0;
                for (const char *column : {"DateTimeCol", "DateCol", "TimeCol"}) {
                    const QVariant v = rs->value(QLatin1String(column));
                    // The kind is checked before the value because toDateTime would also convert a
                    // date held as text.
                    QCOMPARE(v.typeId(), int(QMetaType::QDateTime));
                    QCOMPARE(v.toDateTime(), QDateTime::fromString(QLatin1String(row.dates[i++]),
                                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                }
            }
        }
        QCOMPARE(seen, 3);
    }

    // CR LF, backslashes and a lone LF stay as stored.
    void textsKeptByteForByte_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("shortText");
        // The doubled backslashes put a real backslash and letter into the text, eight characters
        // in place of two line breaks and the like; the next row has the actual control
        // characters.
        QTest::newRow("escapes as text") << 5 << QStringLiteral("Escaped new line \\r\\n in field")
                                         << QStringLiteral("Escaped new line \\r\\n in field");
        QTest::newRow("CR LF") << 6 << QStringLiteral("New line\r\nin field") << QStringLiteral("No new line");
    }
    void textsKeptByteForByte()
    {
        QFETCH(int, id);
        QFETCH(QString, longText);
        QFETCH(QString, shortText);
        auto rs = open(QStringLiteral("DateTestDatabase.mdb"))
                      .query(QStringLiteral("SELECT LongTextCol, ShortTextCol FROM DateTest WHERE IDCol = ?"), {id});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(0).toString(), longText);
        QCOMPARE(rs->value(1).toString(), shortText);
        // The long column must not be reported as short text even when its value would fit in one.
        QVERIFY(!rs->column(0).isShortText());
        QVERIFY(rs->column(1).isShortText());
    }

    // Jet 3 stores texts in the database's code page.
    void jet3TextsDecoded()
    {
        Connection &conn = open(QStringLiteral("nwind.mdb"));
        // A table name and a row value are both checked, since either could be decoded wrongly
        // without the other.
        QVERIFY(conn.tableNames().contains(QStringLiteral("Umsätze")));
        auto rs = conn.query(QStringLiteral("SELECT ShipName FROM Orders WHERE OrderID = ?"), {10332});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(0).toString(), QStringLiteral("Mère Paillarde"));
    }

    // A Single keeps its stored value; it is not rounded to its shortest text.
    void singleKeepsStoredValue()
    {
        auto rs = open(QStringLiteral("nwind.mdb"))
                      .query(QStringLiteral("SELECT Discount FROM [Order Details] WHERE OrderID = ? AND ProductID = ?"),
                             {10250, 51});
        QVERIFY(!rs->eof());
        // 0.15f widened to double is about 0.150000006. That differs from 0.15 by some 4 parts in
        // 100 million, far more than the tolerance QCOMPARE allows for doubles, so a rounded value
        // fails.
        QCOMPARE(rs->value(0).toDouble(), double(0.15f));
    }

    // Currency to the ten-thousandth, as stored.
    void currencyExact()
    {
        auto rs = open(QStringLiteral("nwind.mdb")).query(QStringLiteral("[Order Details]"), {}, Cursor::Static);
        // Without rows the loop below would check nothing and still pass.
        QVERIFY(rs->recordCount() > 0);
        for (; !rs->eof(); rs->moveNext()) {
            const double price = rs->value(QStringLiteral("UnitPrice")).toDouble();
            const double scaled = price * 10000.0;
            // Most ten-thousandths have no exact double, hence the small tolerance. It is still
            // tight enough: a price read as the Single 0.15 would scale to about 1500.00006 and
            // miss by 6e-5.
            QVERIFY2(std::fabs(scaled - std::round(scaled)) < 1e-6, QByteArray::number(price, 'g', 17));
        }
        // The loop has left the recordset at its end; the column descriptions do not need a
        // current row.
        QCOMPARE(rs->column(rs->indexOf(QStringLiteral("UnitPrice"))).type, FieldType::Currency);
    }

    // Rows come in the table's own order, which need not be the key's.
    void rowsInTableOrder()
    {
        auto rs = open(QStringLiteral("nwind.mdb")).query(QStringLiteral("Orders"));
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(QStringLiteral("OrderID")).toInt(), 10330);
        // The smallest key is 10248, so the 10330 found first above shows that the unsorted rows
        // were not put in key order.
        auto sorted = open(QStringLiteral("nwind.mdb")).query(QStringLiteral("SELECT OrderID FROM Orders ORDER BY OrderID"));
        QCOMPARE(sorted->value(0).toInt(), 10248);
    }

    // OLE objects come whole, as bytes: Access's OLE header first.
    void oleObjectsAreBytes()
    {
        auto rs = open(QStringLiteral("nwind.mdb")).query(QStringLiteral("SELECT Photo FROM Employees WHERE EmployeeID = ?"), {1});
        QVERIFY(!rs->eof());
        const QVariant photo = rs->value(0);
        QCOMPARE(photo.typeId(), int(QMetaType::QByteArray));
        const QByteArray bytes = photo.toByteArray();
        // A value cut short on the way would still have the right first bytes, so its length is
        // checked as well.
        QVERIFY(bytes.size() > 20000);
        QCOMPARE(bytes.left(2), QByteArray("\x15\x1c"));
        QVERIFY(bytes.contains("BM"));
    }

    void writesFailReadOnly_data()
    {
        QTest::addColumn<QString>("operation");
        // The first four go through execute as SQL, the last three through a recordset's own
        // editing methods.
        for (const char *op : {"insert", "update", "delete", "create", "edit", "addNew", "deleteCurrent"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void writesFailReadOnly()
    {
        QFETCH(QString, operation);
        Connection &conn = open(QStringLiteral("DateTestDatabase.mdb"));
        QVERIFY(conn.isReadOnly());
        QCOMPARE(conn.source(), accessFixture(QStringLiteral("DateTestDatabase.mdb")));
        try {
            if (operation == QLatin1String("insert")) {
                conn.execute(QStringLiteral("INSERT INTO DateTest (IDCol, ShortTextCol) VALUES (?, ?)"), {7, "x"});
            } else if (operation == QLatin1String("update")) {
                conn.execute(QStringLiteral("UPDATE DateTest SET ShortTextCol = ? WHERE IDCol = ?"), {"x", 1});
            } else if (operation == QLatin1String("delete")) {
                conn.execute(QStringLiteral("DELETE FROM DateTest WHERE IDCol = ?"), {1});
            } else if (operation == QLatin1String("create")) {
                conn.execute(QStringLiteral("CREATE TABLE Extra (a INTEGER)"));
            } else {
                auto rs = conn.query(QStringLiteral("DateTest"), {}, Cursor::Static);
                if (operation == QLatin1String("edit"))
                    rs->edit();
                else if (operation == QLatin1String("addNew"))
                    rs->addNew();
                else
                    rs->deleteCurrent();
            }
            // QFAIL returns from the function and throws nothing, so the handler below does not
            // swallow it.
            QFAIL("the write went through");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), err::ReadOnly);
            // Each refusal except that of the create case has to name the file.
            QVERIFY2(e.description().contains(QStringLiteral("DateTestDatabase.mdb")) ||
                         operation == QLatin1String("create"),
                     e.description().toUtf8());
        }
        // Read again through the connection that refused the write: it must still work, row 1 must
        // keep its text, and six rows rule out an insert or delete that took effect before the
        // error.
        auto rs = conn.query(QStringLiteral("SELECT ShortTextCol FROM DateTest WHERE IDCol = ?"), {1});
        QCOMPARE(rs->value(0).toString(), QStringLiteral("Hello"));
        QCOMPARE(conn.query(QStringLiteral("DateTest"), {}, Cursor::Static)->recordCount(), 6);
    }

    // Access dates: days since 1899-12-30, the fraction the time of day even
    // before that day. Day numbers worked out independently of this code.
    void accessDateTimes_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << 0.0 << "1899-12-30 00:00:00";
        QTest::newRow("noon of the epoch") << 0.5 << "1899-12-30 12:00:00";
        QTest::newRow("negative noon of the epoch") << -0.5 << "1899-12-30 12:00:00";
        // The whole part counts back to 29 December and the fraction is added forwards: a quarter
        // day gives 06:00. Plain addition to the epoch would give 18:00 on the 28th.
        QTest::newRow("day before, 06:00") << -1.25 << "1899-12-29 06:00:00";
        QTest::newRow("1900-02-28") << 60.0 << "1900-02-28 00:00:00";
        QTest::newRow("1900-03-01, no 29 February") << 61.0 << "1900-03-01 00:00:00";
        QTest::newRow("2000-02-29") << 36585.0 << "2000-02-29 00:00:00";
        QTest::newRow("1600-02-29") << -109512.0 << "1600-02-29 00:00:00";
        // This day and the next row's are 11 apart, as in a Gregorian calendar carried backwards
        // without the historical gap.
        QTest::newRow("Gregorian 1582-10-15") << -115858.0 << "1582-10-15 00:00:00";
        QTest::newRow("proleptic 1582-10-04") << -115869.0 << "1582-10-04 00:00:00";
        QTest::newRow("first day of year 100") << -657434.0 << "0100-01-01 00:00:00";
        QTest::newRow("year 100, 18:00") << -657434.75 << "0100-01-01 18:00:00";
        QTest::newRow("year 632") << -463126.0 << "0632-01-01 00:00:00";
        QTest::newRow("last second") << 2958465.0 + 86399.0 / 86400.0 << "9999-12-31 23:59:59";
        // The value is under 0.01 seconds short of midnight. Rounding would reach year 10000, so
        // the result stays at the last second, while the next row does roll over to 1 March.
        QTest::newRow("rounded up to the last day's end") << 2958465.9999999 << "9999-12-31 23:59:59";
        QTest::newRow("rounded to the next day") << 36585.99999999 << "2000-03-01 00:00:00";
        // Day -1 with a fraction just under one rounds up to midnight, which is day 0.
        QTest::newRow("negative rounded to the next day") << -1.99999999 << "1899-12-30 00:00:00";
        QTest::newRow("seconds") << 44532.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0 << "2021-12-02 13:14:15";
    }
    void accessDateTimes()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        // Nineteen characters of text and the terminating zero.
        char out[20] = {};
        QVERIFY(access::formatAccessDateTime(days, out));
        QCOMPARE(QString::fromLatin1(out), text);
    }

    void accessDateTimesOutOfRange_data()
    {
        QTest::addColumn<double>("days");
        // One day below the lowest accepted day, -657434; the next row is one day above the
        // highest, 2958465.
        QTest::newRow("year 99") << -657435.0;
        QTest::newRow("year 10000") << 2958466.0;
        QTest::newRow("huge") << 1e300;
        // Comparisons of order with NaN are false, so a test of the form "below the minimum or
        // above the maximum" alone would let it through.
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinite") << HUGE_VAL;
    }
    void accessDateTimesOutOfRange()
    {
        QFETCH(double, days);
        // Filled beforehand to show that a refused value leaves the caller's buffer untouched.
        char out[20] = "unchanged";
        QVERIFY(!access::formatAccessDateTime(days, out));
        QCOMPARE(QString::fromLatin1(out), QStringLiteral("unchanged"));
    }
};

QTEST_GUILESS_MAIN(TestAccessLayer)
#include "tst_access_layer.moc"
