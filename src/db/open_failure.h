#pragma once
// The log line of a database that could not be opened, so that staff can
// tell a wrong stored path from a wrong path-map rule or a damaged file.

#include "db/database.h"

#include <QString>

namespace orbita::db {

// "stored PATH, local PATH, path map FILE|none: error N: TEXT", and
// " (SQLSTATE S)" where the backend gave its code. The local path is what
// the current path map makes of the stored one. A password in a URI or
// key/value string is masked (withoutPassword), also in the text.
QString describeOpenFailure(const QString &stored, const DbError &error);
QString describeOpenFailure(const QString &stored, int number, const QString &text);

// What kept a database from being opened or read, in the terms of what
// staff can do about it.
enum class FailureCause {
    ServerUnreachable,   // no server answers there, or the connection was lost
    LoginRefused,        // the server refused the user or his password
    TooManyConnections,  // the server, or the role's or database's limit, takes no more connections
    NoSuchDatabase,      // the server has no database of that name
    FileMissing,         // no such file, or a path that is not valid
    NotADatabase,        // the file is no database, or is damaged
    NoPermission,        // the file or a table may not be read
    ReadOnly,            // the database may be read but not written (a read-only folder or file)
    Locked,              // held by another station or program past the busy time-out
    TableMissing,        // a table or column the station reads is not there
    Other,
};

// A failure of a database the station names by `stored` (its path as the
// journal stores it, or its URI).
struct OpenFailure {
    FailureCause cause = FailureCause::Other;
    QString where;  // the server "host:port/dbname", or the stored path; never a password
    QString local;  // a file's local path, when the path map made another one of it
    QString folder; // a file's local folder
    QString user;   // the user a URI logs in as; empty for libpq's default
};
OpenFailure openFailure(const QString &stored, const DbError &error);

// A path, URI or libpq key/value string with every password replaced by
// "***": a URI's user part ("postgresql://user:***@host/db"), a password or
// sslpassword among a URI's parameters ("?sslmode=require&password=***") and
// in a key/value string ("host=db password=*** dbname=orbita"); also where
// such a text is quoted inside a longer one.
QString withoutPassword(const QString &pathOrUri);

}  // namespace orbita::db
