/*
 * Keeps a table of database values compactly. Each value has a kind and a cell at the same index;
 * the cell holds the number itself or, for the remaining types, an index into a list of QVariants.
 * The append methods take values in column order, row after row, and value() rebuilds a QVariant
 * from a position.
 */
#include "db/database.h"

#include <QByteArray>
#include <QString>

namespace orbita::db {

QVariant ValueTable::value(size_t row, int column) const
{
    if (column < 0 || column >= columns_)
        throw DbError(err::UnknownField, QStringLiteral("Item not found in this collection: field %1").arg(column));
    if (row >= rowCount())
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record: row %1 of %2").arg(row).arg(rowCount()));
    // Rows lie one after another: with 3 columns, row 2, column 1 is at 2 * 3 + 1 = 7.
    const size_t at = row * size_t(columns_) + size_t(column);
    const Cell cell = cells_[at];
    switch (kinds_[at]) {
    case Kind::Null: return QVariant();
    case Kind::Bool: return QVariant(cell.whole != 0);
    case Kind::Int: return QVariant(int(cell.whole));
    case Kind::LongLong: return QVariant(qlonglong(cell.whole));
    case Kind::Double: return QVariant(cell.number);
    case Kind::Other: break;
    }
    return others_[size_t(cell.whole)];
}

size_t ValueTable::bytes() const
{
    // Capacities count reserved memory too, so shrink() can lower the result.
    return sizeof(*this) + kinds_.capacity() * sizeof(Kind) + cells_.capacity() * sizeof(Cell)
           + others_.capacity() * sizeof(QVariant) + otherBytes_;
}

void ValueTable::appendNull() { push(Kind::Null, {0}); }

void ValueTable::appendBool(bool value) { push(Kind::Bool, {value ? 1 : 0}); }

void ValueTable::appendInteger(qint64 value)
{
    // 2147483647 is stored as Int, 2147483648 as LongLong; append() instead keeps the integer type
    // its QVariant came with.
    push(value >= INT32_MIN && value <= INT32_MAX ? Kind::Int : Kind::LongLong, {value});
}

void ValueTable::appendDouble(double value)
{
    Cell cell;
    cell.number = value;
    push(Kind::Double, cell);
}

void ValueTable::append(const QVariant &value)
{
    if (!value.isValid()) {
        appendNull();
        return;
    }
    // A typed Null (a QVariant of a type, with no value) is kept as it is.
    switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::Bool: appendBool(value.toBool()); return;
    case QMetaType::Int: push(Kind::Int, {value.toInt()}); return;
    case QMetaType::LongLong: push(Kind::LongLong, {value.toLongLong()}); return;
    case QMetaType::Double: appendDouble(value.toDouble()); return;
    default: break;
    }
    // A text or binary value's characters are held beside its QVariant.
    if (value.typeId() == QMetaType::QString)
        otherBytes_ += size_t(value.toString().size()) * sizeof(QChar);
    else if (value.typeId() == QMetaType::QByteArray)
        otherBytes_ += size_t(value.toByteArray().size());
    // The index is taken before the value is added, so it names the place the value is about to
    // get.
    push(Kind::Other, {qint64(others_.size())});
    others_.push_back(value);
}

void ValueTable::shrink()
{
    kinds_.shrink_to_fit();
    cells_.shrink_to_fit();
    others_.shrink_to_fit();
}

}  // namespace orbita::db
