#pragma once
// The one interface through which the station reaches every database: the
// journal, system databases and item banks, whether they are SQLite files,
// Access files (read-only) or a PostgreSQL server (postgresql:// URIs).
//
// Statements are written in the Jet dialect the station has always used and
// take their values as bound parameters ("?"); the backends translate what
// they need (date literals, a bare table name, table order).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orbita::db {

// Error numbers of the Jet engine that callers tell apart.
namespace err {
constexpr int FileNotFound = 52;        // missing file or a path that is not valid
constexpr int DuplicateKey = 3022;      // a unique index would get a duplicate value
constexpr int ReadOnly = 3027;          // the database or object is read-only
constexpr int NoSuchTable = 3078;       // the table or query does not exist
constexpr int SyntaxError = 3075;       // the statement cannot be understood
constexpr int UnknownField = 3265;      // no column of that name or position
constexpr int NoCurrentRecord = 3021;   // at BOF/EOF, or the row was deleted
constexpr int Locked = 3356;            // opened exclusively elsewhere, or locked
constexpr int NoPermission = 3051;      // the file exists but may not be read
constexpr int NotADatabase = 3343;      // unrecognised database format
constexpr int ServerUnavailable = 3151; // a database server refused the connection or lost it
constexpr int General = 3000;           // anything else the backend reports
}  // namespace err

// A failure of the database layer: a Jet-style number and a description that
// names the file or statement concerned (the backend's own words, for the
// log). Where known, the database (its path or URI as opened, no password)
// and the table concerned come apart, for the message a user reads, and the
// backend's own code of the failure (PostgreSQL's SQLSTATE, "53300"), which
// tells apart what one Jet number covers (db/open_failure.h reads it).
class DbError : public std::runtime_error {
public:
    DbError(int number, const QString &description, QString database = {}, QString table = {}, QString state = {})
        : std::runtime_error(description.toStdString()), number_(number), description_(description),
          database_(std::move(database)), table_(std::move(table)), state_(std::move(state)) {}
    int number() const { return number_; }
    const QString &description() const { return description_; }
    const QString &database() const { return database_; }
    const QString &table() const { return table_; }
    const QString &state() const { return state_; }

private:
    int number_;
    QString description_;
    QString database_;
    QString table_;
    QString state_;
};

// The table a failure concerns: the one a backend's message names as
// missing, else the one the statement reads or writes; empty when neither
// tells.
QString tableOfFailure(const QString &backendMessage, const QString &statement);

// The kind of a column, as the station needs to tell them apart. ShortText is
// the provider's variable-length Unicode text (type code 202); Memo is long text.
enum class FieldType { ShortText, Memo, Integer, Double, Currency, DateTime, Boolean, Binary, Other };

// ADO's type code for a field type (202 short text, 203 memo, ...).
int adoTypeCode(FieldType type);

struct Column {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0;  // declared length of short text, 0 otherwise
    bool isShortText() const { return type == FieldType::ShortText; }
};

// ReadWrite opens an existing database; Create makes a new SQLite file when
// the path does not exist yet (and opens it read-write otherwise).
enum class OpenMode { ReadOnly, ReadWrite, Create };
// Static fetches every row when the statement runs. Keyset (as ADO's keyset
// cursor) fetches only the row ids of a single-table SELECT when it runs, so
// the record count is known at once, and reads a row's values when the
// recordset is positioned on it; a row deleted since then fails with
// err::NoCurrentRecord. A statement that is not a single-table SELECT of
// per-row columns is opened static instead.
enum class Cursor { ForwardOnly, Static, Keyset };

class Connection;

// The row ids of a recordset. A keyset recordset may share its list with the
// connection that keeps the keys of a statement it ran before; the list is
// copied the first time a shared one changes (a row added or deleted).
class RowIdList {
public:
    RowIdList() = default;
    RowIdList(std::vector<qint64> ids) : ids_(std::make_shared<std::vector<qint64>>(std::move(ids))) {}
    explicit RowIdList(std::shared_ptr<const std::vector<qint64>> shared)
        : ids_(std::const_pointer_cast<std::vector<qint64>>(std::move(shared)))
    {
    }
    size_t size() const { return ids_ ? ids_->size() : 0; }
    qint64 operator[](size_t i) const { return (*ids_)[i]; }
    void push_back(qint64 id) { own().push_back(id); }
    void erase(size_t i) { own().erase(own().begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() { ids_.reset(); }

private:
    std::vector<qint64> &own();
    // Never written while another list or the connection shares it.
    std::shared_ptr<std::vector<qint64>> ids_;
};

// Reads the rows of a keyset recordset one at a time, by row id. Throws
// DbError: err::NoCurrentRecord when the row no longer exists.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual QVariantList read(qint64 rowId) = 0;
};

// The rows of one statement. Rows are fetched when the statement runs (a
// keyset recordset fetches their ids then, and a row's values when it is
// positioned on the row and a value is asked for). Values come back as
// QVariant: a null QVariant is Null, kept apart from "" and 0. Dates are
// QDateTime (local, no time zone), booleans bool, binary QByteArray.
//
// A recordset of a single-table SELECT can be edited: edit() or addNew(),
// setValue(), update(); deleteCurrent() removes the current row.
class Recordset {
public:
    // A recordset of fetched rows: `values` holds them one after another,
    // fieldCount() values a row.
    Recordset(Connection *owner, std::vector<Column> columns, std::vector<QVariant> values,
              QString table, std::vector<qint64> rowIds, Cursor cursor);
    // A keyset recordset: the ids of its rows, whose values `reader` reads.
    Recordset(Connection *owner, std::vector<Column> columns, QString table, RowIdList rowIds,
              std::shared_ptr<RowReader> reader);

    bool eof() const { return pos_ >= rowsHeld(); }
    bool bof() const { return pos_ < 0 || rowsHeld() == 0; }
    void moveFirst();
    void moveNext();
    void moveLast();
    // Moves straight to row `index` (0 = the first row), as moving first and
    // then index times next would, without walking the rows between.
    // Throws DbError (no current record) outside 0 .. rows - 1.
    void moveTo(int index);
    // Number of rows; like ADO, a forward-only recordset answers -1.
    int recordCount() const;

    int fieldCount() const { return static_cast<int>(columns_.size()); }
    const Column &column(int index) const;
    int indexOf(const QString &name) const;  // case-insensitive; -1 when absent
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    bool isNull(int index) const { return value(index).isNull(); }

    void edit();
    void addNew();
    void setValue(int index, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);
    void update();
    void cancelUpdate();
    void deleteCurrent();

    void close();

private:
    enum class EditMode { None, Edit, Add };
    int checkedIndex(const QString &name) const;
    void requireCurrent() const;
    void requireEditable() const;
    qsizetype rowsHeld() const
    {
        if (reader_)
            return static_cast<qsizetype>(rowIds_.size());
        return columns_.empty() ? 0 : static_cast<qsizetype>(values_.size() / columns_.size());
    }
    // The values of the current row (fieldCount() of them); a keyset
    // recordset reads them once per position.
    const QVariant *currentRow() const;
    // Where row `row` of fetched rows starts in values_.
    std::vector<QVariant>::iterator rowStart(qsizetype row)
    {
        return values_.begin() + row * static_cast<qsizetype>(columns_.size());
    }

    Connection *owner_;
    std::vector<Column> columns_;
    // Fetched rows one after another: one array for all of them rather than
    // a list per row.
    std::vector<QVariant> values_;
    QString table_;
    RowIdList rowIds_;
    Cursor cursor_;
    qsizetype pos_ = 0;
    EditMode editMode_ = EditMode::None;
    QVariantList buffer_;
    std::vector<bool> changed_;
    std::shared_ptr<RowReader> reader_;
    mutable qsizetype readPos_ = -1;  // the position whose values readRow_ holds
    mutable QVariantList readRow_;
};

// The rows of a statement read once, in order, one at a time as they come:
// no row is kept, so a read of many rows costs no copy of them. The values
// are those a Recordset of the same statement gives; whole() and text() read
// the common kinds without making a QVariant. The connection must stay open
// until the stream is dropped.
class RowStream {
public:
    virtual ~RowStream() = default;

    // Moves to the next row (the first at the first call); false when there
    // is none left. Throws DbError when the rows cannot be read further.
    virtual bool next() = 0;

    int fieldCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<Column> &columns() const { return columns_; }
    int indexOf(const QString &name) const;  // case-insensitive; -1 when absent
    // The values of the current row; index is 0 .. fieldCount() - 1.
    virtual QVariant value(int index) const = 0;
    // The value when it is held as a whole number (value() gives an int or a
    // qlonglong); nothing otherwise, Null included.
    virtual std::optional<qint64> whole(int index) const;
    // value(index).toString().
    virtual QString text(int index) const;

protected:
    explicit RowStream(std::vector<Column> columns) : columns_(std::move(columns)) {}

private:
    std::vector<Column> columns_;
};

// The values of a statement's rows, read at once and kept by kind: a number,
// a truth value or Null in nine bytes, any other value (a text, a date,
// binary data) as a QVariant beside them. A million rows of four numbers
// take 36 MB here, against 128 MB as QVariants. value() answers what
// Recordset::value() answers for the same row and column.
class ValueTable {
public:
    explicit ValueTable(int columns) : columns_(columns < 0 ? 0 : columns) {}

    int columnCount() const { return columns_; }
    size_t rowCount() const { return columns_ == 0 ? 0 : kinds_.size() / size_t(columns_); }
    // Throws DbError: err::UnknownField for a column out of range,
    // err::NoCurrentRecord for a row out of range.
    QVariant value(size_t row, int column) const;
    // About how much memory the table holds, in bytes.
    size_t bytes() const;
    // Asks the processor to fetch row `row` (< rowCount()) ahead of reading
    // it: rows read in an order of their own (a draw's) wait for memory
    // otherwise.
    void prefetch(size_t row) const
    {
        const size_t at = row * size_t(columns_);
        __builtin_prefetch(kinds_.data() + at);
        __builtin_prefetch(cells_.data() + at);
    }
    // A row is added value by value, its columns in order.
    void appendNull();
    void appendBool(bool value);
    // An int when the value fits in 32 bits, else a qlonglong.
    void appendInteger(qint64 value);
    void appendDouble(double value);
    // Any value, kept with its own type.
    void append(const QVariant &value);
    // Gives back what the appending reserved beyond the rows.
    void shrink();

private:
    enum class Kind : std::uint8_t { Null, Bool, Int, LongLong, Double, Other };
    union Cell {
        qint64 whole;
        double number;
    };
    void push(Kind kind, Cell cell)
    {
        kinds_.push_back(kind);
        cells_.push_back(cell);
    }

    int columns_;
    // The values row after row, column after column: one kind and one cell
    // each; the cell of an Other is its place in others_.
    std::vector<Kind> kinds_;
    std::vector<Cell> cells_;
    std::vector<QVariant> others_;
    size_t otherBytes_ = 0;
};

// An open database. Use open() to get one for a path or URI.
class Connection {
public:
    virtual ~Connection() = default;

    // Opens a database: a path to a SQLite or Access file (.mdb, .adm, .accdb),
    // or a postgresql://user@host:port/dbname URI. Access files are always
    // read-only. Throws DbError naming the file or server (never a password).
    static std::unique_ptr<Connection> open(const QString &pathOrUri, OpenMode mode);

    // The path or URI the database was opened by; a URI without its password.
    const QString &source() const { return source_; }
    bool isReadOnly() const { return readOnly_; }

    // Runs a statement that returns rows; a bare table name returns the whole
    // table in its own order.
    virtual std::unique_ptr<Recordset> query(const QString &statement, const QVariantList &params = {},
                                             Cursor cursor = Cursor::ForwardOnly) = 0;
    // Runs a statement that returns rows, to read them once in order without
    // keeping them (as query() with a forward-only cursor would give them).
    // Throws DbError as query() does.
    virtual std::unique_ptr<RowStream> stream(const QString &statement, const QVariantList &params = {});
    // The values of every row a statement returns, in its order, as a
    // static recordset of it holds them. A connection may keep the table
    // and answer the same statement with the same values from it while the
    // database is unchanged, so that a draw of a whole bank of a million
    // items reads the bank once; the table is never changed once answered.
    virtual std::shared_ptr<const ValueTable> readValues(const QString &statement, const QVariantList &params = {});
    // Runs a statement that changes data; returns the number of rows changed.
    virtual int execute(const QString &statement, const QVariantList &params = {}) = 0;
    // The automatic number of the row added last on this connection.
    virtual qint64 lastInsertId() = 0;

    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // User tables in creation order, and the columns of one of them.
    virtual QStringList tableNames() = 0;
    virtual std::vector<Column> columns(const QString &table) = 0;

    virtual void close() = 0;

    // Row edits of a Recordset, addressed by the row's identity.
    virtual void updateRow(const QString &table, qint64 rowId, const std::vector<Column> &columns,
                           const QVariantList &values, const std::vector<bool> &changed) = 0;
    // Adds a row and fills `values` with what the row now holds (the
    // automatic number, defaults); returns the row's identity.
    virtual qint64 insertRow(const QString &table, const std::vector<Column> &columns, QVariantList &values,
                             const std::vector<bool> &changed) = 0;
    virtual void deleteRow(const QString &table, qint64 rowId) = 0;

protected:
    Connection(QString source, bool readOnly) : source_(std::move(source)), readOnly_(readOnly) {}
    void requireWritable() const;

private:
    QString source_;
    bool readOnly_;
};

}  // namespace orbita::db
