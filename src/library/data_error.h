#pragma once
// The text of a data-access message (ShowDataError of ORB_Common): a Russian
// explanation picked by the Jet error number. The window beeps and shows it
// in a message box with the exclamation icon and the program's title.

#include <QString>

namespace orbita::db {
class DbError;
}

namespace orbita::library {

// The message for an error number. `subject` names the database, file or
// bank concerned (empty when the bank opening reports); `description` is the
// description of the failure being reported.
QString dataErrorText(int number, const QString &subject, const QString &description);

// The description a user reads of a database failure, in Russian: what went
// wrong, naming the table and the database file where the failure tells
// them. The backend's own text and the statement stay out of it: they go to
// the log (logDataError).
QString dataErrorDescription(const db::DbError &e);

// Writes a database failure whole to the log (category orbita.db): number,
// database, the backend's text and the statement.
void logDataError(const db::DbError &e);

}  // namespace orbita::library
