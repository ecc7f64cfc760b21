#pragma once
// Copying the user tables of one SQLite database into a new SQLite file.

#include <QString>
#include <QStringList>

namespace orbita::db {

// Copies every user table of the SQLite database `sourcePath`, in creation
// order, into the SQLite file `targetPath`, which must be new or empty, and
// fills each in row id order; the AUTOINCREMENT counters follow.
//
// No text stored in the source is ever run: each table's definition is
// rebuilt from what SQLite reports of it (column names, declared types, NOT
// NULL, defaults that are plain values, collations, the primary key with
// AUTOINCREMENT, UNIQUE constraints, foreign keys, WITHOUT ROWID, STRICT) and
// so are its indexes. The source is opened read-only, with no database
// attachable and every write refused. What cannot be rebuilt that way (views,
// triggers, virtual tables, partial and expression indexes, CHECK
// constraints, defaults that are expressions) is left out; the returned notes
// say what, one sentence each.
//
// Throws DbError naming the file: err::NotADatabase when the source cannot be
// read, err::General when the copy cannot be written.
QStringList copySqliteTables(const QString &sourcePath, const QString &targetPath);

}  // namespace orbita::db
