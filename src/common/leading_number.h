#pragma once
// Reading a number at the start of a text the way the station always has:
// the launch file's character codes ("·67.") and the test id at the start of
// a tree key ("17key3").

#include <QStringView>

namespace orbita::common {

// The decimal number at the start of a text: leading blanks are skipped, an
// optional sign and digits with an optional decimal point and fraction are
// read, and reading stops at the first character that cannot continue the
// number. A text without digits there gives 0.
double leadingNumber(QStringView text);

// leadingNumber rounded to a whole number (to the nearest, halves to even).
// Returns false when the number does not fit in 32 bits.
bool leadingWholeNumber(QStringView text, int *result);

}  // namespace orbita::common
