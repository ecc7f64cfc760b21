#pragma once
// Copying the user tables of one SQLite database into a new SQLite file.

#include <QString>

namespace orbita::db {

// Copies every user table of the SQLite database `sourcePath` (read-only),
// in creation order, into the SQLite file `targetPath`, which must be new or
// empty: each table is created by its own CREATE statement (so names, column
// order and declared types stay as they are) and filled in row id order;
// indexes, views, triggers and the AUTOINCREMENT counters follow. Throws
// DbError naming the file: err::NotADatabase when the source cannot be read,
// err::General when the copy cannot be written.
void copySqliteTables(const QString &sourcePath, const QString &targetPath);

}  // namespace orbita::db
