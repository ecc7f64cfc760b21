#pragma once
// The log line of a database that could not be opened, so that staff can
// tell a wrong stored path from a wrong path-map rule or a damaged file.

#include "db/database.h"

#include <QString>

namespace orbita::db {

// "stored PATH, local PATH, path map FILE|none: error N: TEXT". The local
// path is what the current path map makes of the stored one. A password in
// a URI ("postgresql://user:secret@host/db") is masked, also in the text.
QString describeOpenFailure(const QString &stored, const DbError &error);
QString describeOpenFailure(const QString &stored, int number, const QString &text);

// A path or URI with the password of its user part replaced by "***".
QString withoutPassword(const QString &pathOrUri);

}  // namespace orbita::db
