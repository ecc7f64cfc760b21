#pragma once
// A SQLite file read straight through the sqlite3 C API, without the
// database layer: what a file written by orbita-import holds.

#include "fixture_tables.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

struct sqlite3;

namespace orbita::test {

class SqliteFile {
public:
    explicit SqliteFile(const QString &path);  // read-only; fails the test when it cannot be opened
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Rows of a statement: NULL as a null QVariant, integers as qint64, reals
    // as double, texts as QString, blobs as QByteArray.
    QList<QVariantList> rows(const QString &sql) const;
    // User tables in creation order.
    QStringList tables() const;
    // A table as stored: its columns with the kinds their declared types
    // stand for, its rows in row id order.
    TableData table(const QString &name) const;

private:
    sqlite3 *db_ = nullptr;
};

QString quoteSqlName(const QString &name);

}  // namespace orbita::test
