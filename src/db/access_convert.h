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
// its values rise in table order, else INTEGER declared as COUNTER (an
// autonumber that is not the row id); the Access indexes become SQLite
// indexes, named "<table>_<index>".
//
// libmdb runs in a child process, so that a damaged file that makes it crash,
// hang or allocate without end costs only that process: the child's memory is
// limited, and a child that reports no progress for 15 seconds (or as many
// milliseconds as the environment variable ORBITA_ACCESS_STALL_MS says) is
// killed. A caller that blocks SIGINT, SIGTERM, SIGHUP or SIGQUIT has the
// conversion cut short when one of them is pending.
//
// Texts keep every character (Jet 3 files in the code page their header
// names, or in MDB_JET3_CHARSET when that is set); dates become the text
// "yyyy-MM-dd HH:mm:ss" for the years 100 to 9999; Single values keep their
// stored binary value; Currency keeps its four decimals.
//
// Throws DbError naming the file: err::FileNotFound when it is missing,
// err::NoPermission when it may not be read, err::NotADatabase when it is not
// an Access database or cannot be read, err::General when the SQLite file
// cannot be written. On failure `sqlitePath` is left as it was: nothing
// half-written is left behind.
//
// The copy is on disk before it takes its name unless `flushToDisk` is
// false (a private copy that is read at once and removed after).
void convertAccessToSqlite(const QString &accessPath, const QString &sqlitePath, bool flushToDisk = true);

}  // namespace orbita::db
