#pragma once
// Text helpers of admission.

#include <QString>

namespace orbita::admission {

// The text without the blanks (spaces) at either end; other white space stays.
QString trimBlanks(const QString &text);

}  // namespace orbita::admission
