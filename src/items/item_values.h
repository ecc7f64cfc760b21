#pragma once
// Reading bank values into the typed fields of the current item and the
// display options, with the conversions the station has always applied: a
// Null where a value is required, a text that is no number, or a number that
// does not fit raises a DbError with the number the item loaders report
// (94 invalid use of Null, 13 type mismatch, 6 overflow). The loaders turn
// any such error into a failed load.

#include "common/basic_conversions.h"
#include "db/database.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace orbita::items {

// Error numbers raised by the conversions below (94 is InvalidUseOfNull of
// field_decoder.h).
constexpr int TypeMismatch = int(common::ConversionError::TypeMismatch);
constexpr int Overflow = int(common::ConversionError::Overflow);

// `what` names the value in the error's description ("TestZad column 5").

// A 16-bit whole number: numbers are rounded to the nearest (halves to
// even), booleans are -1 and 0, texts are read as numbers.
std::int16_t toInt16(const QVariant &v, const QString &what);
// The same for 32 bits.
std::int32_t toInt32(const QVariant &v, const QString &what);
// A single-precision number.
float toSingle(const QVariant &v, const QString &what);
// The same, with Null read as 0.
float toSingleOrZero(const QVariant &v, const QString &what);
// A boolean: numbers and numeric texts are true unless 0; the texts "True",
// "False", "Истина" and "Ложь" (any case) are read as such.
bool toBoolean(const QVariant &v, const QString &what);
// A text as stored: numbers as their decimal text; Null raises.
QString toText(const QVariant &v, const QString &what);

// A whole number written in a text (blanks around it allowed), as a list
// entry of the testing run is read. False when the text is no whole number
// or does not fit in 32 bits.
bool parseWholeNumber(const QString &text, std::int32_t *result);

// Trims blanks (only the blank character) at both ends, as the station's
// list handling does.
QString trimBlanks(const QString &text);

}  // namespace orbita::items
