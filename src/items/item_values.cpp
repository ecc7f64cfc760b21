/*
 * Turns bank values into typed numbers, booleans and texts. The numeric and boolean readers hand
 * the value to the matching conversion in common and pass the outcome to required(), which returns
 * the converted value or throws a DbError naming it. toText makes its own checks, since it keeps
 * the text as stored. parseWholeNumber reports a bad text through its return value instead, so its
 * caller has to test that.
 */
#include "items/item_values.h"

#include "common/basic_conversions.h"
#include "items/field_decoder.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace orbita::items {
namespace {

[[noreturn]] void nullError(const QString &what)
{
    throw db::DbError(InvalidUseOfNull, QStringLiteral("Invalid use of Null: %1 is empty").arg(what));
}

[[noreturn]] void mismatch(const QString &what, const QVariant &v)
{
    throw db::DbError(TypeMismatch, QStringLiteral("Type mismatch: %1 holds \"%2\", which is not a number")
                                        .arg(what, v.toString()));
}

[[noreturn]] void overflow(const QString &what, const QVariant &v)
{
    throw db::DbError(Overflow, QStringLiteral("Overflow: %1 holds %2, which does not fit").arg(what, v.toString()));
}

// The value of a conversion, or the error it raised named after `what`.
template <class T>
T required(const common::Converted<T> &c, const QVariant &v, const QString &what)
{
    switch (c.error) {
    case common::ConversionError::None:
        return c.value;
    case common::ConversionError::InvalidUseOfNull:
        nullError(what);
    case common::ConversionError::Overflow:
        overflow(what, v);
    case common::ConversionError::TypeMismatch:
        break;
    }
    // Reached for a type mismatch and for an error value the switch does not name. The other two
    // helpers never return, so their cases need no break.
    mismatch(what, v);
}

}  // namespace

std::int16_t toInt16(const QVariant &v, const QString &what) { return required(common::CInt(v), v, what); }

std::int32_t toInt32(const QVariant &v, const QString &what) { return required(common::CLng(v), v, what); }

float toSingle(const QVariant &v, const QString &what) { return required(common::CSng(v), v, what); }

float toSingleOrZero(const QVariant &v, const QString &what)
{
    return v.isNull() ? 0.0f : toSingle(v, what);
}

bool toBoolean(const QVariant &v, const QString &what) { return required(common::CBool(v), v, what); }

QString toText(const QVariant &v, const QString &what)
{
    if (v.isNull())
        nullError(what);
    if (common::isNumber(v) || v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Bool)
        return v.toString();
    mismatch(what, v);
}

bool parseWholeNumber(const QString &text, std::int32_t *result)
{
    const std::optional<double> number = common::TextNumber(text);
    if (!number || *number != std::floor(*number))
        return false;
    // The range is tested while the number is still a double, because casting a double outside the
    // 32-bit range is undefined. 2147483648 stops here, and *result stays untouched.
    const double d = *number;
    if (d < double(std::numeric_limits<std::int32_t>::min()) || d > double(std::numeric_limits<std::int32_t>::max()))
        return false;
    *result = std::int32_t(d);
    return true;
}

QString trimBlanks(const QString &text)
{
    // For "  7 " b stops at 2 and e at 3, which gives "7". A text of blanks alone ends with b
    // equal to e and gives an empty text.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

}  // namespace orbita::items
