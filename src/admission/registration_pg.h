#pragma once
// Registration into a system database on a PostgreSQL server in one round
// trip: the whole run (marker, RTfirst row, RTsecond rows, ORBfocus, the
// outbox entry's id in ORBoutbox) goes as one statement, which the server
// runs as one transaction of its own, so that the run lands whole or not
// at all and a lost answer leaves nothing open on the server. The tables'
// layout comes from the connection's catalogue, read once per connection
// (db::PgConnection::nativeTables); only tables of ours that are missing
// are made, once.

#include "admission/registration.h"
#include "db/pg_connection.h"

#include <QString>

namespace orbita::admission {

// What the statement found besides the run number.
struct ServerWrite {
    qint64 ns = 0;
    bool examineeGone = false;  // no BSTLevel4 row of the examinee: the marker was not there to empty
    QString markerUnusable;     // why the marker could not be emptied (no table, no text column), when so
};

// RTfirst's date and duration as a column of this kind stores them (a
// date and time, else text); registration.cpp, for every database.
QVariant DateValue(db::FieldType columnType, const QDate &date);
QVariant DurationValue(db::FieldType columnType, const QString &duration);

// WriteRun on a PostgreSQL connection, with the same rows, checks and
// failures. Throws DbError; nothing is written then.
ServerWrite WriteRunOnServer(db::PgConnection &c, const RunRecord &run, const MarkerStep &marker,
                             const QString &outboxEntry);

}  // namespace orbita::admission
