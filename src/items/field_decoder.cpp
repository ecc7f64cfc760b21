/*
 * Turns a stored bank field into plain text or passes it through; the recordset overload only
 * fetches the column and value and hands them to the first.
 */
#include "items/field_decoder.h"

#include "items/coder.h"

namespace orbita::items {

QVariant DecodeField(std::uint8_t coded, const db::Column &column, const QVariant &value)
{
    if (coded == 1 && column.isShortText()) {
        if (value.isNull())
            throw db::DbError(InvalidUseOfNull,
                              QStringLiteral("Invalid use of Null: the coded text column %1 is empty").arg(column.name));
        return DecodeText(value.toString());
    }
    // Null becomes an empty string, so callers get no null QVariant.
    if (value.isNull())
        return QString();
    return value;
}

QVariant DecodeField(std::uint8_t coded, const db::Recordset &rows, int index)
{
    return DecodeField(coded, rows.column(index), rows.value(index));
}

}  // namespace orbita::items
