#pragma once
// The log of the database layer and of its users: failures with the
// backend's own text and the statement, for staff (never a password).

#include <QLoggingCategory>

namespace orbita::db {

Q_DECLARE_LOGGING_CATEGORY(lcDb)

}  // namespace orbita::db
