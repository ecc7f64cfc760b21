/*
 * Turns text and QVariant values into numbers and booleans. Val and LeadingNumber read as much of
 * a text as looks like a number and give 0 when nothing does, while the C... functions take the
 * whole value or return a ConversionError. CDbl is the base of that second group: the others call
 * it for whatever they do not handle themselves and pass its error on.
 */
#include "common/basic_conversions.h"

#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <limits>

namespace orbita::common {
namespace {

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isValBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

template <class T>
Converted<T> failed(ConversionError error)
{
    // The value is a mere T{}, so callers must look at the error before using it.
    return Converted<T>{T{}, error};
}

}  // namespace

// Bool is not counted as a number, which lets CDbl give it its own values.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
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
        return true;
    default:
        return false;
    }
}

// Blanks are dropped wherever they stand, so "1 2 3" reads as 123. i is the reading position and
// end marks the longest prefix known to be a number.
double Val(QStringView text)
{
    QString s;
    for (QChar c : text)
        if (!isValBlank(c))
            s.append(c);
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    qsizetype i = 0, end = 0;
    const auto digit = [&](qsizetype k) { return k < s.size() && isAsciiDigit(s[k]); };
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // One digit on either side of the point is enough: ".5" and "5." are numbers, "." alone gives
    // 0.
    bool any = false;
    while (digit(i)) {
        ++i;
        any = true;
    }
    if (any)
        end = i;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            any = true;
        }
        if (any)
            end = i;
    }
    if (!any)
        return 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        qsizetype k = i + 1;
        if (k < s.size() && (s[k] == u'+' || s[k] == u'-'))
            ++k;
        // The exponent counts only if a digit follows: "1d3" gives 1000, but "12e+" keeps end
        // after the 2 and gives 12.
        if (digit(k)) {
            while (digit(k))
                ++k;
            end = k;
        }
    }
    QString number = s.left(end);
    number.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double d = number.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

double LeadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    while (i < n && isAsciiDigit(text[i])) {
        value = value * 10 + (text[i].unicode() - '0');
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (i < n && isAsciiDigit(text[i])) {
            value += (text[i].unicode() - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    return negative ? -value : value;
}

bool LeadingWholeNumber(QStringView text, int *result)
{
    const double whole = std::nearbyint(LeadingNumber(text));  // the default mode rounds halves to even
    // Written as a negated range test so that NaN would be refused too. On refusal *result is left
    // untouched; a text without a number succeeds with 0.
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
        return false;
    *result = static_cast<int>(whole);
    return true;
}

std::optional<double> TextNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QLocale plain = QLocale::c();
    // Otherwise "1,234" would pass here as 1234 before the regional format, where the comma may be
    // the decimal sign, had its turn.
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double d = plain.toDouble(t, &ok);
    if (!ok)
        d = QLocale().toDouble(t, &ok);
    if (!ok)  // a decimal comma where the regional format has none
        d = plain.toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    // Texts such as "inf" or "nan" can parse successfully and are turned away here.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

Converted<double> CDbl(const QVariant &v)
{
    // Null is tested first so that it gets its own error and not a type mismatch.
    if (isNull(v))
        return failed<double>(ConversionError::InvalidUseOfNull);
    if (isNumber(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) ? Converted<double>{d} : failed<double>(ConversionError::Overflow);
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True is -1, not 1, and the functions built on CDbl inherit that.
        return {v.toBool() ? -1.0 : 0.0};
    case QMetaType::QString:
        if (const auto d = TextNumber(v.toString()))
            return {*d};
        return failed<double>(ConversionError::TypeMismatch);
    default:
        return failed<double>(ConversionError::TypeMismatch);
    }
}

Converted<float> CSng(const QVariant &v)
{
    const Converted<double> d = CDbl(v);
    if (!d.ok())
        return failed<float>(d.error);
    // Checked before the cast, because converting a double outside float's range is undefined.
    if (std::fabs(d.value) > double(std::numeric_limits<float>::max()))
        return failed<float>(ConversionError::Overflow);
    return {float(d.value)};
}

namespace {

// A value as a double first, then rounded to a whole number.
template <class Int>
Converted<Int> wholeOfDouble(const QVariant &v)
{
    const Converted<double> d = CDbl(v);
    if (!d.ok())
        return failed<Int>(d.error);
    const double r = std::nearbyint(d.value);  // to the nearest, halves to even
    // The range is tested after rounding: for an unsigned byte 255.4 becomes 255 and fits, 255.5
    // becomes 256 and overflows.
    if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
        return failed<Int>(ConversionError::Overflow);
    return {Int(r)};
}

}  // namespace

template <class Int>
Converted<Int> CWhole(const QVariant &v)
{
    // The whole numbers a database gives back need no detour through a double.
    qint64 whole = 0;
    // Reading through constData() is valid only because the stored type has just been compared
    // exactly.
    if (v.metaType() == QMetaType::fromType<int>())
        whole = *static_cast<const int *>(v.constData());
    else if (v.metaType() == QMetaType::fromType<qlonglong>())
        whole = *static_cast<const qlonglong *>(v.constData());
    else
        return wholeOfDouble<Int>(v);
    if (whole < qint64(std::numeric_limits<Int>::min()) || whole > qint64(std::numeric_limits<Int>::max()))
        return failed<Int>(ConversionError::Overflow);
    return {Int(whole)};
}

// The template's body is in this file only, so other files can link just these three types; a new
// one needs its line here.
template Converted<std::int16_t> CWhole<std::int16_t>(const QVariant &);
template Converted<std::int32_t> CWhole<std::int32_t>(const QVariant &);
template Converted<std::uint8_t> CWhole<std::uint8_t>(const QVariant &);

Converted<bool> CBool(const QVariant &v)
{
    if (isNull(v))
        return failed<bool>(ConversionError::InvalidUseOfNull);
    if (v.typeId() == QMetaType::Bool)
        return {v.toBool()};
    // Names in either language are tried before numbers. Text that is none of them goes on to
    // CDbl: "0" is false, "2" is true, and "abc" is a type mismatch.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        for (const char16_t *name : {u"True", u"Истина"})
            if (t.compare(QStringView(name), Qt::CaseInsensitive) == 0)
                return {true};
        for (const char16_t *name : {u"False", u"Ложь"})
            if (t.compare(QStringView(name), Qt::CaseInsensitive) == 0)
                return {false};
    }
    const Converted<double> d = CDbl(v);
    if (!d.ok())
        return failed<bool>(d.error);
    return {d.value != 0.0};
}

}  // namespace orbita::common
