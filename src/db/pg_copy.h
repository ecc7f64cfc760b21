#pragma once
// Copying the user tables of a SQLite or Access database into an empty
// PostgreSQL database (orbita-import SRC postgresql://...).

#include <QString>
#include <QStringList>

namespace orbita::db {

struct PgImport {
    QStringList notes;  // for the user: what could not be kept as it was
    qint64 tables = 0;
    qint64 rows = 0;
};

// Copies every user table of the SQLite database `sourcePath`, in creation
// order, into the PostgreSQL database `targetUri`, in one transaction: the
// target must have no tables. Kept: table and column names (created folded
// to lower case, the names as written kept as comments, see pg_connection.h),
// column order and kinds, Null, binary data, row order, unique and plain
// indexes; an autonumber (INTEGER PRIMARY KEY) goes on after the highest
// value imported or ever handed out by the source. A table without one gets
// the hidden row identity "_rowid_". Text columns sort with the Russian ICU
// collation where the server has it.
//
// Rows stream from the source into the server (COPY, one table at a time),
// so memory does not grow with them. Column kinds come from the declared
// types; a short text column gets its declared length, or, where the source
// holds a longer text (SQLite does not hold texts to it), its longest text.
// Views, triggers, partial indexes and indexes on expressions are not
// copied (their stored text is not run), nor is an index the server will
// not build; the notes say so. Returns what was copied. Throws DbError:
// err::NotADatabase when the source cannot be read, err::General when the
// target is not empty or cannot be written, err::ServerUnavailable when the
// server cannot be reached; the target then keeps nothing of the import.
PgImport copySqliteToPostgres(const QString &sourcePath, const QString &targetUri);

// The same for an Access file: libmdb reads it in a guarded child process
// (the memory limit, stall time and checks of convertAccessToSqlite(),
// db/access_convert.h) whose rows stream into the server as they are read,
// with no file in between. Kinds and lengths are those of the SQLite copy
// (column_types.h); an autonumber that rises in table order is the key.
// Throws DbError as convertAccessToSqlite() does for the file, and as above
// for the server; nothing is left in the target.
PgImport copyAccessToPostgres(const QString &accessPath, const QString &targetUri);

}  // namespace orbita::db
