/*
 * Checks ids of the examinee library and builds the text each person gets in a list.
 * PersonListTexts remembers the previous name between calls, so one object serves one list, fed in
 * order.
 */
#include "admission/person_list.h"

#include "common/basic_conversions.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace orbita::admission {

std::optional<std::int16_t> libraryId(const QVariant &value, int low)
{
    const common::Converted<double> number = common::CDbl(value);
    const double d = number.value;
    // NaN fails the floor test; the range is tested before the cast.
    if (!number.ok() || d != std::floor(d) || d < low || d > 32767)
        return std::nullopt;
    return std::int16_t(d);
}

QString birthDateText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat);
    if (value.metaType().id() == QMetaType::QDate)
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    return value.toString();
}

QString PersonListTexts::next(const QString &name, const QVariant &dateOfBirth)
{
    const QString text =
        !first_ && name == previous_ ? name + QLatin1Char('(') + birthDateText(dateOfBirth) + QLatin1Char(')') : name;
    // The bare name is kept, so a third namesake in a row still matches.
    previous_ = name;
    first_ = false;
    return text;
}

}  // namespace orbita::admission
