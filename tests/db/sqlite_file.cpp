/*
 * Opens a SQLite file read-only through the C API and returns query results as Qt values. Failures
 * to open or prepare are reported with QTest::qFail, which marks the running test as failed but
 * lets the code go on, so callers then get empty lists. The table list and table contents are both
 * built on the general query method.
 */
#include "sqlite_file.h"

#include "db/column_types.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace orbita::test {

QString quoteSqlName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

SqliteFile::SqliteFile(const QString &path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        QTest::qFail(qPrintable(QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db_)))),
                     __FILE__, __LINE__);
        // SQLite usually hands out a handle even when opening fails, so it has to be closed, after
        // its message was read. Setting it to null keeps the destructor from closing it twice.
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

SqliteFile::~SqliteFile()
{
    if (db_)
        sqlite3_close(db_);
}

QList<QVariantList> SqliteFile::rows(const QString &sql) const
{
    QList<QVariantList> result;
    if (!db_)
        return result;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(db_)))), __FILE__,
                     __LINE__);
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // SQLite types each value and not the column, so the type is asked for in every cell.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL: row << QVariant(); break;
            case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT:
                // Passing the byte count keeps text with embedded NUL characters whole.
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                                  sqlite3_column_bytes(stmt, i)));
                break;
            default:
                row << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                           sqlite3_column_bytes(stmt, i)));
                break;
            }
        }
        result << row;
    }
    sqlite3_finalize(stmt);
    return result;
}

QStringList SqliteFile::tables() const
{
    QStringList names;
    // The underscore is a wildcard in LIKE, so it is escaped: sqlite_sequence is left out, but a
    // table named sqliteX stays.
    for (const QVariantList &row :
         rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                             "ESCAPE '\\' ORDER BY rowid")))
        names << row[0].toString();
    return names;
}

TableData SqliteFile::table(const QString &name) const
{
    TableData data;
    // In table_info's result, field 1 is the column name and field 2 its declared type.
    for (const QVariantList &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(quoteSqlName(name)))) {
        db::Column c;
        c.name = row[1].toString();
        c.type = db::fieldTypeFromDeclared(row[2].toString(), &c.size);
        data.columns.push_back(c);
    }
    // compareWithMdbExport pairs rows by position, so the order must be fixed.
    data.rows = rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoteSqlName(name)));
    return data;
}

}  // namespace orbita::test
