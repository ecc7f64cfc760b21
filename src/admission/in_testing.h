#pragma once
// The in-testing marker of an examinee (BSTLevel4, position 4) and the
// retake check, on the system database that every station shares.
//
// A marker is today's date in the short date format of the regional
// settings, "-" and the name of the test being taken. It is written when an
// examinee is admitted to testing and emptied when his results are
// registered; a marker of another day is stale and is emptied when a person
// list shows it. Every change is one transaction that looks at the marker
// again under the database's write lock, so that two stations never both
// admit the same examinee and never wipe a marker another station has just
// written.

#include "db/database.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace orbita::admission {

// Begins a write transaction: BEGIN IMMEDIATE waits for another station's
// lock up to the layer's busy time-out; a lock that stays is tried up to
// `attempts` times in all before the DbError goes to the caller.
inline constexpr int BeginAttempts = 3;
void beginWrite(db::Connection &c, int attempts = BeginAttempts);

// Rolls back the transaction of a write that failed; a rollback that fails
// too is logged (the first failure is the one the caller throws on).
void rollBackFailedWrite(db::Connection &c);

// Runs body inside a write transaction and returns what it returns; any
// failure rolls everything back and is thrown on.
template <class F>
auto inWriteTransaction(db::Connection &c, F &&body, int attempts = BeginAttempts)
{
    beginWrite(c, attempts);
    try {
        auto result = body();
        c.commit();
        return result;
    } catch (...) {
        rollBackFailedWrite(c);
        throw;
    }
}

// Position of the marker in BSTLevel4.
inline constexpr int MarkerColumn = 4;

// Throws DbError unless the rows have a text column at the marker's
// position: a table laid out otherwise would have another column taken
// for the marker, read and overwritten.
void requireMarkerColumn(const db::Recordset &persons, const QString &source);
// The same for BSTLevel4's columns as the catalogue gives them: count,
// and the name and type of the column at the marker's position.
void requireMarkerColumn(int columnCount, const QString &markerName, db::FieldType markerType, const QString &source);

// Today's date as markers carry it (the regional short date format).
QString todayDateText();
// The marker for a test taken today: today's date text, "-", the test's name.
QString markerFor(const QString &testName);
// Whether a stored marker is set at all (not Null, not blank).
bool markerIsSet(const QVariant &marker);
// Whether a stored marker says "in testing today": set and beginning with
// today's date text. A value that is no text of a date is not.
bool markerIsToday(const QVariant &marker);

enum class MarkOutcome {
    Marked,     // the marker now holds the new value
    InTesting,  // another station marked the examinee today first; nothing written
    Gone,       // there is no BSTLevel4 row with that id; nothing written
};

// Writes the marker of examinee idst, unless his row holds a marker of
// today already. One transaction; throws DbError (nothing written) when the
// table or column is missing, the database is read-only, or its lock does
// not clear after a few attempts.
MarkOutcome markInTesting(db::Connection &sysDb, int idst, const QString &marker);

// Empties a stale marker of examinee idst, provided the row still holds
// exactly `seen` (so that a marker another station wrote meanwhile stays).
// Returns whether the marker was emptied. Throws DbError like markInTesting.
bool clearStaleMarker(db::Connection &sysDb, int idst, const QVariant &seen);

enum class MarkerCleared {
    Cleared,  // the marker is empty now
    Gone,     // there is no BSTLevel4 row with that id
    Changed,  // the marker no longer holds the text asked for; left as it is
};

// Empties the marker of examinee idst inside the caller's transaction;
// with onlyIf, only while the marker still holds exactly that text. Throws
// DbError when the table or column is missing or the write fails.
MarkerCleared clearMarkerIn(db::Connection &sysDb, int idst, const std::optional<QString> &onlyIf = std::nullopt);

// The current marker of examinee idst (a null QVariant also when the row is
// gone). Throws DbError when the table or column is missing.
QVariant readMarker(db::Connection &sysDb, int idst);

// Whether RTfirst holds a result of today for this bank, test and examinee
// (whatever the time of day stored with the date). Throws DbError.
bool hasResultToday(db::Connection &sysDb, int idNTZ, int idTest, int idST);

}  // namespace orbita::admission
