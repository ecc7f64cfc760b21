#pragma once
// The text of a data-access message (ShowDataError of ORB_Common): a Russian
// explanation picked by the Jet error number. The window beeps and shows it
// in a message box with the exclamation icon and the program's title.

#include <QString>

namespace orbita::library {

// The message for an error number. `subject` names the database, file or
// bank concerned (empty when the bank opening reports); `description` is the
// description of the failure being reported.
QString dataErrorText(int number, const QString &subject, const QString &description);

}  // namespace orbita::library
