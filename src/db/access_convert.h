#pragma once
// Reading Access files (Jet 3 and Jet 4 .mdb/.adm, ACE .accdb): libmdb reads
// the file whole and its user tables are written into a SQLite file laid out
// as column_types.h describes. The station then reads that SQLite file.

#include <QString>

namespace orbita::db {

// Converts every user table of the Access file `accessPath`, in catalogue
// order, into a new SQLite file `sqlitePath` (replacing a file of that name):
// the same table and column names and order, the column kinds of
// column_types.h, Null kept as NULL, rows in the table's own order (rowid
// order is table order). An autonumber column becomes INTEGER PRIMARY KEY when
// its values rise in table order; the Access indexes become SQLite indexes.
//
// libmdb runs in a child process, so that a damaged file that makes it crash
// or hang costs only that process; a child that stops making progress is
// killed.
//
// Throws DbError naming the file: err::FileNotFound when it is missing,
// err::NoPermission when it may not be read, err::NotADatabase when it is not
// an Access database or cannot be read, err::General when the SQLite file
// cannot be written. On failure `sqlitePath` is left as it was: nothing
// half-written is left behind.
void convertAccessToSqlite(const QString &accessPath, const QString &sqlitePath);

}  // namespace orbita::db
