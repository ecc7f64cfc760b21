#include "items/item_values.h"

#include "items/field_decoder.h"

#include <QLocale>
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

[[noreturn]] void overflow(const QString &what, double d)
{
    throw db::DbError(Overflow, QStringLiteral("Overflow: %1 holds %2, which does not fit").arg(what).arg(d));
}

// A text read as a number: the decimal point ".", or the regional one.
bool textNumber(const QString &text, double *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        d = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

double number(const QVariant &v, const QString &what)
{
    if (v.isNull())
        nullError(what);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString: {
        double d = 0;
        if (!textNumber(v.toString(), &d))
            mismatch(what, v);
        return d;
    }
    default:
        mismatch(what, v);
    }
}

template <class T>
T wholeNumber(const QVariant &v, const QString &what)
{
    const double d = number(v, what);
    if (!std::isfinite(d))
        overflow(what, d);
    const double r = std::nearbyint(d);  // to the nearest, halves to even
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        overflow(what, d);
    return T(r);
}

}  // namespace

std::int16_t toInt16(const QVariant &v, const QString &what)
{
    return wholeNumber<std::int16_t>(v, what);
}

std::int32_t toInt32(const QVariant &v, const QString &what)
{
    return wholeNumber<std::int32_t>(v, what);
}

float toSingle(const QVariant &v, const QString &what)
{
    const double d = number(v, what);
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        overflow(what, d);
    return float(d);
}

float toSingleOrZero(const QVariant &v, const QString &what)
{
    return v.isNull() ? 0.0f : toSingle(v, what);
}

bool toBoolean(const QVariant &v, const QString &what)
{
    if (v.isNull())
        nullError(what);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return number(v, what) != 0.0;
}

QString toText(const QVariant &v, const QString &what)
{
    if (v.isNull())
        nullError(what);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toString();
    default:
        mismatch(what, v);
    }
}

bool parseWholeNumber(const QString &text, std::int32_t *result)
{
    double d = 0;
    if (!textNumber(text, &d) || d != std::floor(d))
        return false;
    if (d < double(std::numeric_limits<std::int32_t>::min()) || d > double(std::numeric_limits<std::int32_t>::max()))
        return false;
    *result = std::int32_t(d);
    return true;
}

QString trimBlanks(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

}  // namespace orbita::items
