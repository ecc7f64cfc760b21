#pragma once
// The message boxes of admission, shown through the forms layer's message
// box (forms/message_box.h), so that they run headless and on screen alike.

#include "db/database.h"
#include "forms/message_box.h"

#include <QString>

namespace orbita::admission {

// A message with an OK button and an icon (forms::msgbox::Critical,
// Exclamation, ...), under exactly this title: an empty one stays empty.
void tell(const QString &text, int icon, const QString &title);

// The program's title, which most of the station's message boxes carry.
inline QString programTitle() { return forms::programTitle(); }

// The question before a repeated attempt on the same day: Yes and No, No the
// default, the critical icon, titled "Тестирование". True for Yes.
bool confirmRetake();

// What the examinee is told of a failure of the system database: a Russian
// reason by the error number (busy, read-only, missing, ...), never the
// backend's own English text or the statement; that goes to the log
// (orbita.db) together with `what` was being done.
QString reasonForExaminee(const db::DbError &error, const QString &what);

// The texts of the messages, for the tests as well.
namespace text {
QString retakeQuestion();
// The refusal of an examinee found in testing: the person level's caption,
// the person's name as the list shows it, and on the next line that he is
// being tested now.
QString inTestingRefusal(const QString &levelCaption, const QString &name);
}

// CR, the line break of the station's texts.
inline const QString CR = QStringLiteral("\r");

}  // namespace orbita::admission
