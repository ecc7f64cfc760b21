#pragma once
// What the login tells when its system database cannot be opened, or fails
// the main window that works on it: a Russian text that names the database
// (the server "host:port/dbname" or the file) and what staff can do about
// it. The password never appears; the backend's own words go to the log.

#include "db/database.h"

#include <QString>

namespace orbita::startup {

enum class LoginStep {
    Opening,  // the system database is being opened
    Working,  // it is open, and the main window failed on it (its library tables at load)
};

// The text of the message box for a failure of the system database the
// journal stores as `stored` (a path or a URI).
QString loginFailureMessage(const QString &stored, const db::DbError &error, LoginStep step);

}  // namespace orbita::startup
