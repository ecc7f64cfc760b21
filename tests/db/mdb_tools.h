#pragma once
// What mdbtools' own programs (mdb-tables, mdb-schema, mdb-export) say about
// an Access file: the reference the tests hold the database layer and
// orbita-import against.

#include "db/database.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbita::test {

// The folder of mdbtools' programs, or empty when mdb-export is missing.
QString mdbToolsFolder();

// User tables in catalogue order (mdb-tables -1).
QStringList mdbTables(const QString &file);

// A column as mdb-schema's "access" backend declares it.
struct MdbColumn {
    QString name;
    QString accessType;  // "Text", "Memo/Hyperlink", "Long Integer", "Single", "OLE", ...
    db::FieldType kind = db::FieldType::Other;
    int size = 0;  // declared length of Text columns
};
QList<MdbColumn> mdbColumns(const QString &file, const QString &table);

// An index or primary key as mdb-schema --indexes declares it (its "mysql"
// backend keeps the names' case).
struct MdbIndex {
    QString table;
    QStringList columns;  // in key order
    bool unique = false;
    bool primaryKey = false;
};
QList<MdbIndex> mdbIndexes(const QString &file);

// A table as mdb-export prints it: -b hex for binary data, dates as
// "yyyy-MM-dd HH:mm:ss". A cell is nullopt where mdb-export printed nothing
// unquoted (Null).
struct MdbRows {
    QStringList header;
    QList<QList<std::optional<QByteArray>>> rows;
};
MdbRows mdbExport(const QString &file, const QString &table);

// The text mdb-export prints for a value the layer returns for a column of
// the given Access type, or nullopt for Null. Currency with four decimals,
// Single with eight significant digits, dates as above, binary as upper-case
// hex, booleans as 0 and 1.
std::optional<QByteArray> renderLikeMdbExport(const MdbColumn &column, const QVariant &value);

}  // namespace orbita::test
