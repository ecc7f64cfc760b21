#pragma once
// How column kinds and values are stored in the SQLite files that the station
// and its tools write (demo databases, imports of Access files):
//
//   short text   VARCHAR(n)          TEXT affinity; n = declared length (255 when unknown)
//   memo         LONGTEXT            TEXT affinity, so "123" stays text
//   integer      INTEGER             byte, integer, long integer; an autonumber is
//                                    INTEGER PRIMARY KEY (the row id)
//   floating     DOUBLE              single and double
//   currency     CURRENCY            stored as REAL with at most four decimals
//   date/time    DATETIME            text "yyyy-MM-dd HH:mm:ss", years 0100..9999
//   boolean      BOOLEAN             0 or 1
//   binary, OLE  LONGBINARY          BLOB
//
// Null is stored as SQL NULL in every kind.

#include "db/database.h"

#include <QDateTime>

namespace orbita::db {

// The declared SQLite type for a column.
QString declaredType(const Column &column);
// The column kind a declared SQLite type stands for; sets *size for VARCHAR(n).
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);

// The stored text form of a date and time, and back (invalid when malformed).
QString formatStoredDateTime(const QDateTime &value);
QDateTime parseStoredDateTime(const QString &text);
// Bounds of a day's stored texts, with or without a time of day: the day
// alone ("yyyy-mm-dd") sorts first of them; the next day alone sorts after
// them all (after 9999-12-31, where four digits end, the day followed by
// "~", which sorts after a blank or "T" and a time).
QString formatStoredDate(const QDate &day);
QString storedDayEnd(const QDate &day);

}  // namespace orbita::db
