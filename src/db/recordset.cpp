/*
 * Walks through the rows of a query and writes changes to them back through the connection that
 * made them. Rows are held in one of two ways: as one flat list of values, or as a list of row ids
 * whose rows a RowReader fetches when they are looked at. Edits go through a buffer: edit() or
 * addNew() fills it, setValue() changes it, and update() hands it to the owner and then brings the
 * held rows into line. After close() the owner is gone and editing is refused.
 */
#include "db/database.h"

#include <algorithm>

namespace orbita::db {

// Copy on write: the id list may be shared with the lists a connection keeps for later queries, so
// a change must first get a list that nobody else holds.
std::vector<qint64> &RowIdList::own()
{
    if (!ids_)
        ids_ = std::make_shared<std::vector<qint64>>();
    else if (ids_.use_count() > 1)
        ids_ = std::make_shared<std::vector<qint64>>(*ids_);
    return *ids_;
}

// The values lie row after row without gaps, so their number must be the row count times the
// column count.
Recordset::Recordset(Connection *owner, std::vector<Column> columns, std::vector<QVariant> values, QString table,
                     std::vector<qint64> rowIds, Cursor cursor)
    : owner_(owner), columns_(std::move(columns)), values_(std::move(values)), table_(std::move(table)),
      rowIds_(std::move(rowIds)), cursor_(cursor)
{
}

Recordset::Recordset(Connection *owner, std::vector<Column> columns, QString table, RowIdList rowIds,
                     std::shared_ptr<RowReader> reader)
    : owner_(owner), columns_(std::move(columns)), table_(std::move(table)), rowIds_(std::move(rowIds)),
      cursor_(Cursor::Keyset), reader_(std::move(reader))
{
}

void Recordset::moveFirst() { pos_ = 0; }

void Recordset::moveNext()
{
    if (eof())
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record: the end of the rows has been reached"));
    ++pos_;
}

void Recordset::moveTo(int index)
{
    // The position after the last row is refused here; it is reached through moveNext().
    if (index < 0 || index >= rowsHeld())
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record: row %1 of %2").arg(index).arg(rowsHeld()));
    pos_ = index;
}

void Recordset::moveLast() { pos_ = rowsHeld() == 0 ? 0 : rowsHeld() - 1; }

int Recordset::recordCount() const
{
    return cursor_ == Cursor::ForwardOnly ? -1 : static_cast<int>(rowsHeld());
}

const Column &Recordset::column(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DbError(err::UnknownField, QStringLiteral("Item not found in this collection: field %1").arg(index));
    return columns_[static_cast<size_t>(index)];
}

int Recordset::indexOf(const QString &name) const
{
    // The first match wins, so of two columns whose names differ in case alone, the later one is
    // reachable by index.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int Recordset::checkedIndex(const QString &name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw DbError(err::UnknownField, QStringLiteral("Item not found in this collection: field \"%1\"").arg(name));
    return index;
}

void Recordset::requireCurrent() const
{
    if (bof() || eof())
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record"));
}

const QVariant *Recordset::currentRow() const
{
    requireCurrent();
    // With 3 columns, row 2 starts at value 6.
    if (!reader_)
        return values_.data() + pos_ * static_cast<qsizetype>(columns_.size());
    if (readPos_ != pos_) {
        // The mark is cleared before reading: if read() throws or returns a row of the wrong
        // width, the old row must not pass for the current one.
        readPos_ = -1;
        readRow_ = reader_->read(rowIds_[static_cast<size_t>(pos_)]);
        if (readRow_.size() != fieldCount())
            throw DbError(err::General, QStringLiteral("A row was read with %1 values for %2 fields")
                                            .arg(readRow_.size())
                                            .arg(fieldCount()));
        readPos_ = pos_;
    }
    return readRow_.constData();
}

QVariant Recordset::value(int index) const
{
    // Called for its range check, as the indexing below has none of its own.
    column(index);
    // During an edit the caller sees its own unsaved values; after addNew() this works without a
    // current row.
    if (editMode_ != EditMode::None)
        return buffer_.at(index);
    return currentRow()[index];
}

QVariant Recordset::value(const QString &name) const { return value(checkedIndex(name)); }

void Recordset::requireEditable() const
{
    if (!owner_)
        throw DbError(err::General, QStringLiteral("The recordset is closed"));
    if (owner_->isReadOnly())
        throw DbError(err::ReadOnly,
                      QStringLiteral("Cannot update: the database %1 is open read-only").arg(owner_->source()));
    if (table_.isEmpty())
        throw DbError(err::ReadOnly, QStringLiteral("Cannot update: the rows do not come from one table"));
}

void Recordset::edit()
{
    requireEditable();
    requireCurrent();
    const QVariant *row = currentRow();
    buffer_ = QVariantList(row, row + fieldCount());
    // Marks the fields set since the edit began, so that the owner writes those and leaves the
    // others alone.
    changed_.assign(columns_.size(), false);
    editMode_ = EditMode::Edit;
}

void Recordset::addNew()
{
    requireEditable();
    buffer_ = QVariantList(fieldCount());
    changed_.assign(columns_.size(), false);
    editMode_ = EditMode::Add;
}

void Recordset::setValue(int index, const QVariant &value)
{
    column(index);
    if (editMode_ == EditMode::None)
        throw DbError(err::General, QStringLiteral("Update without AddNew or Edit"));
    buffer_[index] = value;
    changed_[static_cast<size_t>(index)] = true;
}

void Recordset::setValue(const QString &name, const QVariant &value) { setValue(checkedIndex(name), value); }

void Recordset::update()
{
    if (editMode_ == EditMode::None)
        throw DbError(err::General, QStringLiteral("Update without AddNew or Edit"));
    if (editMode_ == EditMode::Edit) {
        // The database is written first: if that throws, the held row is unchanged and the edit
        // stays open with its buffer.
        owner_->updateRow(table_, rowIds_[static_cast<size_t>(pos_)], columns_, buffer_, changed_);
        if (reader_) {
            readRow_ = buffer_;
            readPos_ = pos_;
        } else {
            std::copy(buffer_.cbegin(), buffer_.cend(), rowStart(pos_));
        }
    } else {
        // insertRow() may rewrite the buffer with the values as stored, so it is copied into the
        // held rows afterwards.
        const qint64 id = owner_->insertRow(table_, columns_, buffer_, changed_);
        if (reader_) {
            readRow_ = buffer_;
            // The new id is not yet in the list, so the size is the position it will get: 5 with
            // five rows held.
            readPos_ = static_cast<qsizetype>(rowIds_.size());
        } else {
            values_.insert(values_.end(), buffer_.cbegin(), buffer_.cend());
        }
        rowIds_.push_back(id);
        pos_ = rowsHeld() - 1;
    }
    editMode_ = EditMode::None;
}

void Recordset::cancelUpdate() { editMode_ = EditMode::None; }

void Recordset::deleteCurrent()
{
    requireEditable();
    requireCurrent();
    owner_->deleteRow(table_, rowIds_[static_cast<size_t>(pos_)]);
    if (!reader_)
        values_.erase(rowStart(pos_), rowStart(pos_ + 1));
    // The position stays, so the following row becomes current. The cached row belonged to the
    // deleted id and must be dropped even though the position is the same.
    rowIds_.erase(static_cast<size_t>(pos_));
    readPos_ = -1;
}

void Recordset::close()
{
    values_.clear();
    rowIds_.clear();
    reader_.reset();
    readPos_ = -1;
    readRow_.clear();
    editMode_ = EditMode::None;
    owner_ = nullptr;
}

}  // namespace orbita::db
