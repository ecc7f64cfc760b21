#pragma once
// The conversions of stored and typed values the station has always applied,
// in the manner of Basic: `Val` and the stricter leading-number reader for
// texts, `CDbl`, `CSng`, `CInt`, `CLng`, `CByte` and `CBool` for values that
// may be Null. Whole numbers round to the nearest, halves to even.

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace orbita::common {

// Why a conversion failed, numbered as the runtime numbers these errors.
enum class ConversionError {
    None = 0,
    Overflow = 6,
    TypeMismatch = 13,
    InvalidUseOfNull = 94,
};

// The result of a conversion: the value, or why there is none.
template <class T>
struct Converted {
    T value{};
    ConversionError error = ConversionError::None;

    bool ok() const { return error == ConversionError::None; }
    // The value, or `fallback` when the conversion failed.
    T valueOr(T fallback) const { return ok() ? value : fallback; }
};

// A variant holding no value: Null or never set.
inline bool isNull(const QVariant &v) { return v.isNull() || !v.isValid(); }
// A variant holding a number of any width (a boolean is none).
bool isNumber(const QVariant &v);

// Basic's Val: blanks, tabs and line ends are ignored wherever they stand;
// then the longest prefix of the form [sign] digits [. digits]
// [E|D [sign] digits] is read, "." being the decimal point. A text without
// such a prefix gives 0 ("0,65" gives 0, " 0. 7 " gives 0.7).
double Val(QStringView text);

// The number at the start of a text as keys and the launch file are read:
// leading blanks (only the blank character) are skipped, an optional sign and
// digits with an optional decimal point and fraction are read, and reading
// stops at the first character that cannot continue the number, a blank
// included. A text without digits there gives 0.
double LeadingNumber(QStringView text);

// LeadingNumber rounded to a whole number (halves to even). False when the
// number does not fit in 32 bits.
bool LeadingWholeNumber(QStringView text, int *result);

// A text read as a number: trimmed, with "." as the decimal point, else in
// the regional format, else with "," as the decimal point ("4,5" is 4.5
// whatever the region). Nothing for any other text.
std::optional<double> TextNumber(const QString &text);

// A value as a number: numbers as they are, booleans as -1 and 0, texts by
// TextNumber. Null raises InvalidUseOfNull, anything else TypeMismatch.
Converted<double> CDbl(const QVariant &v);
// The same in single precision; beyond its range raises Overflow.
Converted<float> CSng(const QVariant &v);
// The same rounded to a whole number of the width asked (halves to even);
// beyond its range raises Overflow.
template <class Int>
Converted<Int> CWhole(const QVariant &v);
inline Converted<std::int16_t> CInt(const QVariant &v) { return CWhole<std::int16_t>(v); }
inline Converted<std::int32_t> CLng(const QVariant &v) { return CWhole<std::int32_t>(v); }
inline Converted<std::uint8_t> CByte(const QVariant &v) { return CWhole<std::uint8_t>(v); }
// A value as a boolean: booleans as they are, the texts "True"/"False" and
// "Истина"/"Ложь" (any case), numbers and numeric texts true unless 0.
Converted<bool> CBool(const QVariant &v);

extern template Converted<std::int16_t> CWhole<std::int16_t>(const QVariant &);
extern template Converted<std::int32_t> CWhole<std::int32_t>(const QVariant &);
extern template Converted<std::uint8_t> CWhole<std::uint8_t>(const QVariant &);

}  // namespace orbita::common
