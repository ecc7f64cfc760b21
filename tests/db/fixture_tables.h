#pragma once
// The Access files written by Microsoft Access that the tests read, and the
// values where mdbtools' mdb-export 1.0 is known to be wrong.

#include "mdb_tools.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>

#include <optional>
#include <vector>

namespace orbita::test {

inline QString accessFixture(const QString &name)
{
    return QStringLiteral(ORBITA_FIXTURES "/access/") + name;
}

inline QStringList accessFixtureNames()
{
    return {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb"), QStringLiteral("ASampleDatabase.accdb")};
}

// mdb-export 1.0 prints dates before 1900 and after about 2700 as
// "1900-01-00 00:00:00". The rows of DateTestDatabase.mdb name the years
// their three date columns hold; these are the right values.
struct FarDateRow {
    const char *text;  // LongTextCol
    const char *dates[3];  // DateTimeCol, DateCol, TimeCol
};
inline const FarDateRow kFarDateRows[] = {
    {"Year 9999", {"9999-01-01 00:00:00", "9999-01-01 00:00:00", "9999-01-01 00:00:00"}},
    {"Pre-1900 years", {"1898-01-01 00:00:00", "1899-01-01 00:00:00", "1900-01-01 00:00:00"}},
    {"Pre-1000 years", {"0632-01-01 00:00:00", "0633-01-01 00:00:00", "0634-01-01 00:00:00"}},
};

// The value a cell must have: mdb-export's, or the right one where mdb-export
// is wrong. `rowText` is the row's LongTextCol in DateTest, else empty.
inline std::optional<QByteArray> expectedCell(const QString &table, const QString &column, const QByteArray &rowText,
                                              const std::optional<QByteArray> &exported)
{
    if (table == QLatin1String("DateTest")) {
        static const char *const dateColumns[] = {"DateTimeCol", "DateCol", "TimeCol"};
        for (const FarDateRow &row : kFarDateRows) {
            if (rowText != row.text)
                continue;
            for (int i = 0; i < 3; ++i)
                if (column == QLatin1String(dateColumns[i]))
                    return QByteArray(row.dates[i]);
        }
    }
    return exported;
}

// One table as read from the station's side (through the layer, or straight
// from a SQLite file).
struct TableData {
    std::vector<db::Column> columns;
    QList<QVariantList> rows;
};

// Compares a table, column by column and row by row, with what mdbtools say
// about the same table of `file`. Fails the running test on the first
// difference.
inline void compareWithMdbExport(const QString &file, const QString &table, const TableData &data)
{
    const QList<MdbColumn> expectedColumns = mdbColumns(file, table);
    const MdbRows exported = mdbExport(file, table);
    QCOMPARE(int(data.columns.size()), int(expectedColumns.size()));
    QCOMPARE(exported.header.size(), expectedColumns.size());
    for (int c = 0; c < expectedColumns.size(); ++c) {
        const db::Column &got = data.columns[static_cast<size_t>(c)];
        const MdbColumn &want = expectedColumns[c];
        const QByteArray where = QStringLiteral("%1.%2").arg(table, want.name).toUtf8();
        QVERIFY2(got.name == want.name, where + " is named " + got.name.toUtf8());
        QVERIFY2(exported.header[c] == want.name, where);
        QVERIFY2(got.type == want.kind,
                 where + ": kind " + QByteArray::number(int(got.type)) + ", want " + QByteArray::number(int(want.kind)) +
                     " (" + want.accessType.toUtf8() + ")");
        if (want.kind == db::FieldType::ShortText)
            QVERIFY2(got.size == want.size,
                     where + ": length " + QByteArray::number(got.size) + ", want " + QByteArray::number(want.size));
    }

    QCOMPARE(data.rows.size(), exported.rows.size());
    const int textColumn = exported.header.indexOf(QStringLiteral("LongTextCol"));
    for (int r = 0; r < data.rows.size(); ++r) {
        const QVariantList &row = data.rows[r];
        const auto &want = exported.rows[r];
        QVERIFY2(row.size() == expectedColumns.size() && want.size() == expectedColumns.size(),
                 QByteArray("row ") + QByteArray::number(r) + " of " + table.toUtf8() + " has the wrong width");
        const QByteArray rowText = textColumn >= 0 ? want[textColumn].value_or(QByteArray()) : QByteArray();
        for (int c = 0; c < expectedColumns.size(); ++c) {
            const std::optional<QByteArray> expected = expectedCell(table, expectedColumns[c].name, rowText, want[c]);
            const std::optional<QByteArray> got = renderLikeMdbExport(expectedColumns[c], row[c]);
            if (got == expected)
                continue;
            const auto show = [](const std::optional<QByteArray> &v) {
                return v ? "\"" + v->left(120) + "\"" : QByteArray("Null");
            };
            QFAIL(QStringLiteral("%1 row %2 column %3: got %4, want %5")
                      .arg(table)
                      .arg(r)
                      .arg(expectedColumns[c].name, QString::fromUtf8(show(got)), QString::fromUtf8(show(expected)))
                      .toUtf8()
                      .constData());
        }
    }
}

}  // namespace orbita::test
