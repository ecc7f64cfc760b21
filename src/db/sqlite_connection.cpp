/*
 * Runs translated Jet statements on a SQLite file and returns their rows as recordsets, streams or
 * value tables. A statement passes through translated(), then prepare(), which binds the values
 * and may reuse a cached statement, and is stepped while a Statement guard holds it. Keyset
 * recordsets and streams own statements outside that cache, and the connection keeps weak
 * references to them so that close() can finalize them first. Key lists and value tables are kept
 * for repeated reads and dropped once the database's version shows a change. Writes made through a
 * recordset address their row by its row id.
 */
#include "db/sqlite_connection.h"

#include "common/text_order.h"
#include "db/column_types.h"
#include "db/file_access.h"
#include "db/jet_sql.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <functional>

#include <sqlite3.h>
#include <sys/stat.h>

namespace orbita::db {
namespace {

// Jet error numbers for SQLite's result codes.
int jetNumber(int rc, const QString &message)
{
    // The low byte is the primary code, the higher bits the extended one. SQLITE_CONSTRAINT_UNIQUE
    // is 2067, and 2067 & 0xff gives 19, SQLITE_CONSTRAINT; the full code is then needed to tell a
    // duplicate key from other broken constraints.
    switch (rc & 0xff) {
    case SQLITE_CANTOPEN: return err::FileNotFound;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return err::Locked;
    case SQLITE_READONLY: return err::ReadOnly;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return err::NotADatabase;
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return err::DuplicateKey;
        return err::General;
    default: break;
    }
    // SQLite reports these cases under its general error code, so the message text is all that
    // tells them apart.
    if (message.startsWith(QLatin1String("no such table")))
        return err::NoSuchTable;
    if (message.startsWith(QLatin1String("no such column")))
        return err::UnknownField;
    if (message.contains(QLatin1String("syntax error")))
        return err::SyntaxError;
    return err::General;
}

// Whether a SQLite file's header says write-ahead-log mode (its read and
// write versions, bytes 18 and 19, are 2).
bool inWriteAheadLogMode(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    // A file shorter than 20 bytes, such as a newly created empty one, does not count as being in
    // this mode.
    return head.size() == 20 && head[18] == 2 && head[19] == 2;
}

// A prepared statement in use. Statements from the connection's cache are
// reset for their next use; others are finalized.
class Statement {
public:
    Statement(sqlite3_stmt *stmt, bool cached) : stmt_(stmt), cached_(cached) {}
    ~Statement()
    {
        // Resetting a statement that stopped halfway ends its read of the database, and clearing
        // the bindings frees the values bound to it. The cache goes on owning the statement, so it
        // must not be finalized here.
        if (cached_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    // A copy would finalize or reset the same statement a second time.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return stmt_; }

private:
    sqlite3_stmt *stmt_;
    bool cached_;
};

// Binds one value by its QVariant type. SQLite counts parameters from 1. Types without a case of
// their own are bound as their text.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool: sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: sqlite3_bind_int64(stmt, index, value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(stmt, index, value.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local array is
        // gone before the statement is stepped.
        sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    // A date without a time is written as midnight of that day, in the same stored form as a date
    // with a time.
    case QMetaType::QDate:
        bindValue(stmt, index, formatStoredDateTime(QDateTime(value.toDate(), QTime(0, 0))));
        break;
    case QMetaType::QDateTime: bindValue(stmt, index, formatStoredDateTime(value.toDateTime())); break;
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        break;
    }
    }
}

QVariant readValue(sqlite3_stmt *stmt, int index, FieldType type)
{
    // SQLite stores a type with each value, which need not be that of the column. The stored type
    // therefore picks the branch, and the declared type then adjusts the result.
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, index);
        if (type == FieldType::Boolean)
            return QVariant(v != 0);
        // SQLite may store a whole number as an integer in such a column; a Currency value of 5
        // still has to come out as the double 5.0.
        if (type == FieldType::Double || type == FieldType::Currency)
            return QVariant(static_cast<double>(v));
        // Numbers that fit 32 bits come out as int, larger ones as qlonglong: 2147483647 is an
        // int, 2147483648 is not.
        if (v >= INT32_MIN && v <= INT32_MAX)
            return QVariant(static_cast<int>(v));
        return QVariant(static_cast<qlonglong>(v));
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, index);
        if (type == FieldType::Boolean)
            return QVariant(v != 0.0);
        return QVariant(v);
    }
    case SQLITE_BLOB: {
        // For an empty blob SQLite returns a null pointer and length 0, which gives an empty byte
        // array.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, index)));
    }
    default: {
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)),
                                               sqlite3_column_bytes(stmt, index));
        // Text that cannot be read as a date is passed on as text further down, so the caller
        // still sees what is stored.
        if (type == FieldType::DateTime) {
            const QDateTime dt = parseStoredDateTime(text);
            if (dt.isValid())
                return QVariant(dt);
        }
        if (type == FieldType::Binary)
            return QVariant(text.toUtf8());
        return QVariant(text);
    }
    }
}

// The columns of a prepared statement's rows from `offset` on.
std::vector<Column> columnsOf(sqlite3_stmt *stmt, int offset)
{
    // An offset of 1 leaves out the row id that a translated statement puts first.
    const int count = sqlite3_column_count(stmt) - offset;
    std::vector<Column> columns;
    columns.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(stmt, i + offset));
        // An expression has no declared type: SQLite returns null for it, and the type is derived
        // from an empty text.
        c.type = fieldTypeFromDeclared(QString::fromUtf8(sqlite3_column_decltype(stmt, i + offset)), &c.size);
        columns.push_back(c);
    }
    return columns;
}

// The text collation, on SQLite's UTF-8 as stored.
int compareTexts(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // SQLite passes lengths in bytes and does not end the texts with a zero, so the lengths must
    // go along.
    return orbita::common::compareUtf8Text(static_cast<const char *>(a), lengthA, static_cast<const char *>(b), lengthB);
}

// What a kept answer is found by: the statement, and its values with their
// types (1, "1" and Null may select other rows).
QString keptKey(const QString &sql, const QVariantList &params)
{
    QString key = sql;
    for (const QVariant &v : params) {
        // A null string is marked apart from an empty one, as their printed text would be the
        // same.
        const bool null = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull());
        // The type number goes before the value: the int 1 adds "2:1" and the string "1" adds
        // "10:1", each after a separator. Doubles are written with 17 significant digits, enough
        // to tell any two of them apart.
        key += QLatin1Char('\x1f') + QString::number(v.typeId()) + (null ? QLatin1Char('N') : QLatin1Char(':'))
               + (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString());
    }
    return key;
}

// Appends a value as readValue() reads it, without a QVariant for a number,
// a truth value or Null.
void appendValue(ValueTable &table, sqlite3_stmt *stmt, int index, FieldType type)
{
    // The conversions must stay in step with readValue(); otherwise the same field would differ
    // between a value table and a recordset.
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_NULL: table.appendNull(); return;
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, index);
        if (type == FieldType::Boolean)
            table.appendBool(v != 0);
        else if (type == FieldType::Double || type == FieldType::Currency)
            table.appendDouble(static_cast<double>(v));
        else
            table.appendInteger(v);
        return;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, index);
        if (type == FieldType::Boolean)
            table.appendBool(v != 0.0);
        else
            table.appendDouble(v);
        return;
    }
    default: table.append(readValue(stmt, index, type)); return;
    }
}

QString quoteIdentifier(const QString &name)
{
    // A quote inside the name is doubled: a"b becomes "a""b". Table and column names cannot be
    // bound as parameters, so they have to go into the statement text this way.
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

// The statement a RowStream reads, finalized when the stream is dropped or
// the connection closes.
class StreamStatement {
public:
    // Takes over the statement. The stream shares ownership of this object, while the connection
    // holds a weak reference to it.
    explicit StreamStatement(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~StreamStatement() { detach(); }
    StreamStatement(const StreamStatement &) = delete;
    StreamStatement &operator=(const StreamStatement &) = delete;
    sqlite3_stmt *get() const { return stmt_; }
    // May run twice, first from the connection's close() and later from the destructor; the null
    // pointer makes the second call do nothing.
    void detach()
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt *stmt_;
};

namespace {

// Steps through a statement of its own (not one of the cache, which another
// statement of the same text could reset while the stream is read).
class SqliteRowStream final : public RowStream {
public:
    SqliteRowStream(std::vector<Column> columns, std::shared_ptr<StreamStatement> stmt, int offset,
                    std::function<void(int)> fail)
        : RowStream(std::move(columns)), stmt_(std::move(stmt)), offset_(offset), fail_(std::move(fail))
    {
    }

    bool next() override
    {
        // Stepping a finished statement again would start it from the beginning, so the end is
        // remembered.
        if (done_)
            return false;
        sqlite3_stmt *stmt = open();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        // Set before fail_ throws, so a caller that goes on after an error gets false and not
        // another step.
        done_ = true;
        if (rc != SQLITE_DONE)
            fail_(rc);
        return false;
    }
    QVariant value(int index) const override
    {
        const int column = at(index);
        return readValue(open(), column, columns()[size_t(index)].type);
    }
    // As readValue() reads them, without the QVariant.
    std::optional<qint64> whole(int index) const override
    {
        const int column = at(index);
        sqlite3_stmt *stmt = open();
        const FieldType type = columns()[size_t(index)].type;
        // For these types readValue() gives a truth value or a double, so no whole number is
        // reported. Null and stored text end here as well.
        if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER || type == FieldType::Boolean
            || type == FieldType::Double || type == FieldType::Currency)
            return std::nullopt;
        return sqlite3_column_int64(stmt, column);
    }
    QString text(int index) const override
    {
        const int column = at(index);
        sqlite3_stmt *stmt = open();
        const FieldType type = columns()[size_t(index)].type;
        // Stored text can be returned directly unless readValue() would turn it into a date or
        // bytes; those cases, and values not stored as text, take the longer way through value().
        if (sqlite3_column_type(stmt, column) != SQLITE_TEXT || type == FieldType::DateTime
            || type == FieldType::Binary)
            return value(index).toString();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }

private:
    sqlite3_stmt *open() const
    {
        // The connection's close() has finalized the statement while this stream still existed;
        // using it further would touch freed memory.
        if (!stmt_->get())
            throw DbError(err::General, QStringLiteral("The database was closed while its rows were read"));
        return stmt_->get();
    }
    // The statement's column of a field: the row id may come first.
    int at(int index) const
    {
        // The range is checked on the field number, before the offset is added. With a row id in
        // front, field 0 is the statement's column 1.
        if (index < 0 || index >= fieldCount())
            throw DbError(err::UnknownField, QStringLiteral("Item not found in this collection: field %1").arg(index));
        return index + offset_;
    }

    std::shared_ptr<StreamStatement> stmt_;
    int offset_;
    // Reports a SQLite error through the connection. It is called from next() after open() has
    // found the statement alive, so the connection has not been closed by then.
    std::function<void(int)> fail_;
    bool done_ = false;
};

}  // namespace

// Reads one row of a keyset recordset by its id with a statement prepared
// once for the recordset.
class SqliteRowReader : public RowReader {
public:
    // Takes over the statement, whose columns must match `types` one for one and whose first
    // parameter is the row id.
    SqliteRowReader(sqlite3_stmt *stmt, std::vector<FieldType> types, QString table, QString source)
        : stmt_(stmt), types_(std::move(types)), table_(std::move(table)), source_(std::move(source))
    {
    }
    ~SqliteRowReader() override { detach(); }
    SqliteRowReader(const SqliteRowReader &) = delete;
    SqliteRowReader &operator=(const SqliteRowReader &) = delete;

    QVariantList read(qint64 rowId) override
    {
        if (!stmt_)
            throw DbError(err::General, QStringLiteral("The database %1 is closed").arg(source_));
        sqlite3_bind_int64(stmt_, 1, rowId);
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW) {
            // The message is fetched before the reset, because further calls on the connection can
            // replace it.
            const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
            sqlite3_reset(stmt_);
            // The statement ran to its end without a row: the id was in the key list but is no
            // longer in the table.
            if (rc == SQLITE_DONE)
                throw DbError(err::NoCurrentRecord, QStringLiteral("The row of %1 was deleted by another user (%2)")
                                                        .arg(table_, source_));
            throw DbError(jetNumber(rc, message), QStringLiteral("%1 (%2): reading a row of %3")
                                                      .arg(message, source_, table_), source_, table_);
        }
        QVariantList row;
        row.reserve(static_cast<qsizetype>(types_.size()));
        // The values are copied out before the reset below, which makes the statement's row
        // unavailable.
        for (size_t i = 0; i < types_.size(); ++i)
            row.append(readValue(stmt_, static_cast<int>(i), types_[i]));
        // Without this the statement would keep its read of the database open between two rows and
        // could go on seeing an old state of it.
        sqlite3_reset(stmt_);
        return row;
    }

    // Finalizes the statement: the connection is closing.
    void detach()
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt *stmt_;
    std::vector<FieldType> types_;
    QString table_;
    QString source_;
};

SqliteConnection::SqliteConnection(const QString &file, OpenMode mode, const QString &source)
    : Connection(source, mode == OpenMode::ReadOnly)
{
    // SQLite does no locking of its own for this connection, so two threads must not use it at the
    // same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // must still be closed. Closing a null handle does nothing.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(jetNumber(rc, message), QStringLiteral("Cannot open the database %1: %2").arg(source, message),
                      source);
    }
    // jetNumber() needs the extended codes to recognize a duplicate key among the broken
    // constraints.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    // Collations belong to a connection, not to the file. A statement that uses this one fails on
    // a connection where it is not registered.
    sqlite3_create_collation_v2(db_, TextCollation.toUtf8().constData(), SQLITE_UTF8, nullptr, compareTexts,
                                nullptr);
    try {
        // Reading the catalogue proves that this is a database at all.
        run(QStringLiteral("SELECT count(*) FROM sqlite_master"), {});
        // Up to 32 MiB of pages stay in memory (the default is 2 MiB): a large
        // library or bank read again comes from memory, not through the
        // file system page by page.
        run(QStringLiteral("PRAGMA cache_size=-32768"), {});
        // Foreign keys are not enforced unless the connection asks for it. The file's identity is
        // noted for writing connections; a read-only one has none, so requireSameFile() lets it
        // pass.
        if (mode != OpenMode::ReadOnly) {
            run(QStringLiteral("PRAGMA journal_mode=WAL"), {});
            run(QStringLiteral("PRAGMA foreign_keys=ON"), {});
            file_ = file;
            identity_ = identityOf(file);
        }
    } catch (const DbError &e) {
        // The destructor does not run when a constructor throws, so the handle and the statements
        // cached so far are released here. If throwFolderProblem() finds no better explanation it
        // returns, and the first error goes on.
        close();
        throwFolderProblem(e, file, mode);
        throw;
    } catch (...) {
        close();
        throw;
    }
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::throwFolderProblem(const DbError &e, const QString &file, OpenMode mode) const
{
    // Replaces an open error with one that names the folder or file at fault. It returns normally
    // when the error is of another kind or no such cause is found, so the caller must rethrow.
    if (e.number() != err::ReadOnly && e.number() != err::FileNotFound)
        return;
    const QString folder = folderWriteRefusal(file);
    if (mode != OpenMode::ReadOnly) {
        // A refusal by the folder takes precedence. The file itself is looked at when the folder
        // is fine and SQLite reported read-only; a missing file in a writable folder keeps its own
        // error.
        const QString refusal = folder.isEmpty() && e.number() == err::ReadOnly ? fileWriteRefusal(file) : folder;
        if (refusal.isEmpty())
            return;
        throw DbError(err::ReadOnly,
                      QStringLiteral("The database %1 cannot be opened for writing: %2 (SQLite writes the journal "
                                     "of a database it changes beside it)")
                          .arg(source(), refusal),
                      source());
    }
    // Reading a file in rollback-journal mode does not need a writable folder, so the folder is
    // blamed in write-ahead-log mode alone.
    if (!folder.isEmpty() && inWriteAheadLogMode(file))
        throw DbError(err::NoPermission,
                      QStringLiteral("The database %1 cannot be read: it is in write-ahead-log mode and %2 (SQLite "
                                     "keeps the log's index beside it): put it into rollback-journal mode "
                                     "(sqlite3 FILE 'PRAGMA journal_mode=DELETE') or make the folder writable")
                          .arg(source(), folder),
                      source());
}

// May be called more than once. Recordsets and streams can outlive the connection: their
// statements are finalized here, and a later read through them throws instead of using a dead
// handle.
void SqliteConnection::close()
{
    for (const auto &reader : readers_)
        if (const auto open = reader.lock())
            open->detach();
    readers_.clear();
    for (const auto &stream : streams_)
        if (const auto open = stream.lock())
            open->detach();
    streams_.clear();
    keys_.clear();
    valueTables_.clear();
    keptVersion_ = {};
    for (const auto &[sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_) {
        // All statements must be finalized by now: with any left, sqlite3_close_v2() would put off
        // the real closing of the file until they are gone.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqliteConnection::requireOpen() const
{
    if (!db_)
        throw DbError(err::General, QStringLiteral("The database %1 is closed").arg(source()));
}

void SqliteConnection::fail(int rc, const QString &what) const
{
    // Read before anything else runs on the connection, as the message describes its latest call.
    // This method does not return.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    throw DbError(jetNumber(rc, message), QStringLiteral("%1 (%2): %3").arg(message, source(), what), source(),
                  tableOfFailure(message, what));
}

// Returns a statement with its values bound. With `cached` null the statement is new and belongs
// to the caller; otherwise *cached says whether the cache owns it, which is what the Statement
// guard needs to know.
sqlite3_stmt *SqliteConnection::prepare(const QString &sql, const QVariantList &params, bool *cached)
{
    requireOpen();
    sqlite3_stmt *stmt = nullptr;
    bool inCache = false;
    if (const auto hit = cached ? statements_.find(sql) : statements_.end(); hit != statements_.end()) {
        stmt = hit->second;
        inCache = true;
    } else {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, sql);
        // A full cache takes no more statements and drops none, so a cached statement in use is
        // not finalized under its user. The extra statement goes to the caller.
        if (cached && statements_.size() < MaxCachedStatements) {
            statements_.emplace(sql, stmt);
            inCache = true;
        }
    }
    if (cached)
        *cached = inCache;
    // Checked before binding, since SQLite would treat a parameter without a value as Null. A
    // statement outside the cache has no other owner yet and is finalized here.
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        const int wanted = sqlite3_bind_parameter_count(stmt);
        if (!inCache)
            sqlite3_finalize(stmt);
        throw DbError(err::SyntaxError, QStringLiteral("The statement takes %1 values, %2 given (%3): %4")
                                            .arg(wanted)
                                            .arg(params.size())
                                            .arg(source(), sql));
    }
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
    return stmt;
}

const TranslatedStatement &SqliteConnection::translated(const QString &statement, bool withRowId,
                                                        const QVariantList &params)
{
    // A date alone among the values is compared by the day: the statement
    // is translated, and cached, for where the days are.
    std::vector<bool> days;
    QString key = statement;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].typeId() != QMetaType::QDate)
            continue;
        // For the values (5, a date) the flags become {false, true} and the key gets a separator
        // and "1". Without a date the list stays empty.
        days.resize(size_t(params.size()));
        days[size_t(i)] = true;
        key += QStringLiteral("\x1f%1").arg(i);
    }
    // The same text translates differently with and without the row id, so each form has its own
    // cache.
    auto &cache = withRowId ? selects_ : commands_;
    if (const auto hit = cache.find(key); hit != cache.end())
        return hit->second;
    // Emptying the cache ends the references returned earlier, so a result is good until the next
    // call. Callers that need it longer take a copy.
    if (cache.size() >= MaxCachedStatements)
        cache.clear();
    // The callback asks the database through prepare() and not query(), so translated() is not
    // entered again while it is working.
    TranslatedStatement t = translateJetStatement(
        statement, withRowId, [this](const QString &table, const QString &column) { return holdsText(table, column); },
        days);
    return cache.emplace(key, std::move(t)).first->second;
}

bool SqliteConnection::holdsText(const QString &table, const QString &column)
{
    // Whether a column may hold text, for the translation. An unknown table or column and a failed
    // lookup all count as no; the statement itself will report such errors when it is run.
    bool cached = false;
    sqlite3_stmt *prepared = nullptr;
    try {
        prepared = prepare(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name=? COLLATE NOCASE"),
                           {table, column}, &cached);
    } catch (const DbError &) {
        return false;
    }
    Statement stmt(prepared, cached);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        return false;
    const auto *declared = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
    switch (fieldTypeFromDeclared(QString::fromUtf8(declared ? declared : ""), nullptr)) {
    case FieldType::ShortText:
    case FieldType::Memo:
    case FieldType::Other:  // no declared type: it may hold text
        return true;
    default:
        return false;
    }
}

int SqliteConnection::run(const QString &sql, const QVariantList &params)
{
    bool cached = false;
    sqlite3_stmt *prepared = prepare(sql, params, &cached);
    Statement stmt(prepared, cached);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    return sqlite3_changes(db_);
}

std::unique_ptr<Recordset> SqliteConnection::query(const QString &statement, const QVariantList &params,
                                                   Cursor cursor)
{
    const TranslatedStatement t = translated(statement, true, params);
    const QVariantList values = t.boundValues(params);
    if (cursor == Cursor::Keyset) {
        // No keyset could be made for this statement, so it is read in full below and the
        // recordset says Static.
        if (auto keyset = queryKeyset(statement, t, values))
            return keyset;
        cursor = Cursor::Static;
    }
    bool cached = false;
    sqlite3_stmt *prepared = prepare(t.sql, values, &cached);
    Statement stmt(prepared, cached);
    const int offset = t.table.isEmpty() ? 0 : 1;  // the row id comes first
    std::vector<Column> columns = columnsOf(stmt.get(), offset);
    const int count = static_cast<int>(columns.size());
    std::vector<QVariant> fetched;  // the rows one after another
    std::vector<qint64> rowIds;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i)
            fetched.push_back(readValue(stmt.get(), i + offset, columns[static_cast<size_t>(i)].type));
        // The ids let the recordset write its rows back. Where the rows do not come from one table
        // there are none, and the empty table name makes the recordset refuse edits.
        if (offset)
            rowIds.push_back(sqlite3_column_int64(stmt.get(), 0));
    }
    if (rc != SQLITE_DONE)
        fail(rc, statement);
    return std::make_unique<Recordset>(this, std::move(columns), std::move(fetched), t.table, std::move(rowIds),
                                       cursor);
}

std::unique_ptr<RowStream> SqliteConnection::stream(const QString &statement, const QVariantList &params)
{
    const TranslatedStatement t = translated(statement, true, params);
    const QVariantList values = t.boundValues(params);
    // The null argument keeps the statement out of the cache, and the stream becomes its owner.
    auto stmt = std::make_shared<StreamStatement>(prepare(t.sql, values, nullptr));
    const int offset = t.table.isEmpty() ? 0 : 1;  // the row id comes first
    std::vector<Column> columns = columnsOf(stmt->get(), offset);
    // Forgets streams that are already gone, so the list does not grow with each new one.
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [](const auto &s) { return s.expired(); }),
                   streams_.end());
    streams_.push_back(stmt);
    return std::make_unique<SqliteRowStream>(std::move(columns), std::move(stmt), offset,
                                             [this, statement](int rc) { fail(rc, statement); });
}

std::shared_ptr<const ValueTable> SqliteConnection::readValues(const QString &statement, const QVariantList &params)
{
    const TranslatedStatement t = translated(statement, true, params);
    const QVariantList values = t.boundValues(params);
    // The key is built from the translated text and the bound values, which together decide the
    // answer.
    const QString key = keptKey(t.sql, values);
    // This check also notes the current version before the rows are read. A change by someone else
    // during the read then shows as a new version next time; noted afterwards, it would be missed.
    if (keptStillHolds())
        if (auto kept = valueTables_.find(key))
            return kept;
    bool cached = false;
    sqlite3_stmt *prepared = prepare(t.sql, values, &cached);
    Statement stmt(prepared, cached);
    const int offset = t.table.isEmpty() ? 0 : 1;  // the row id comes first
    const std::vector<Column> columns = columnsOf(stmt.get(), offset);
    const int count = static_cast<int>(columns.size());
    auto table = std::make_shared<ValueTable>(count);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        for (int i = 0; i < count; ++i)
            appendValue(*table, stmt.get(), i + offset, columns[static_cast<size_t>(i)].type);
    if (rc != SQLITE_DONE)
        fail(rc, statement);
    // Spare room is given back first, so that the size counted against the limit is the one really
    // kept.
    table->shrink();
    if (mayKeep())
        valueTables_.keep(key, table, table->bytes(), MaxKeptValueBytes, MaxKeptValueTables);
    // The table is shared with the kept entry and is const for that reason; it stays alive for the
    // caller after the entry is dropped.
    return table;
}

std::unique_ptr<Recordset> SqliteConnection::queryKeyset(const QString &statement, const TranslatedStatement &t,
                                                         const QVariantList &params)
{
    // The translation offers no key statement, so a keyset is not possible. Null tells query() to
    // read the rows in full.
    if (t.keysSql.isEmpty())
        return nullptr;
    requireOpen();
    // The row statement stays with the recordset, outside the cache. A
    // statement SQLite will not take in this form (a view, a table without
    // row ids, a name that is not a column) is left to the static path,
    // which runs it or reports its error.
    sqlite3_stmt *rowStmt = nullptr;
    {
        const QByteArray text = t.rowSql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &rowStmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(rowStmt);
            return nullptr;
        }
    }
    // The row statement returns the fields without the row id, so unlike in columnsOf() there is
    // no offset to pass.
    std::vector<Column> columns;
    std::vector<FieldType> types;
    const int count = sqlite3_column_count(rowStmt);
    for (int i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(rowStmt, i));
        c.type = fieldTypeFromDeclared(QString::fromUtf8(sqlite3_column_decltype(rowStmt, i)), &c.size);
        columns.push_back(c);
        types.push_back(c.type);
    }
    // Made before the keys are read, because the reader owns the row statement from here on and
    // finalizes it on whichever way out follows.
    auto reader = std::make_shared<SqliteRowReader>(rowStmt, std::move(types), t.table, source());

    const QString key = keptKey(t.keysSql, params);
    std::shared_ptr<const std::vector<qint64>> rowIds = keptStillHolds() ? keys_.find(key) : nullptr;
    if (!rowIds) {
        std::vector<qint64> ids;
        bool cached = false;
        sqlite3_stmt *prepared = nullptr;
        try {
            prepared = prepare(t.keysSql, params, &cached);
        } catch (const DbError &) {
            return nullptr;
        }
        Statement stmt(prepared, cached);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
                return nullptr;  // no row ids: a view
            ids.push_back(sqlite3_column_int64(stmt.get(), 0));
        }
        // An error while stepping is thrown, not left to the static path: the statement was
        // accepted, and reading it failed.
        if (rc != SQLITE_DONE)
            fail(rc, statement);
        ids.shrink_to_fit();
        rowIds = std::make_shared<const std::vector<qint64>>(std::move(ids));
        // The limit here counts row ids, not bytes.
        if (mayKeep())
            keys_.keep(key, rowIds, rowIds->size(), MaxKeptKeys, MaxKeptStatements);
    }
    readers_.erase(std::remove_if(readers_.begin(), readers_.end(), [](const auto &r) { return r.expired(); }),
                   readers_.end());
    // A weak reference, through which close() can finalize the row statement without keeping a
    // dropped recordset's reader alive.
    readers_.push_back(reader);
    return std::make_unique<Recordset>(this, std::move(columns), t.table, RowIdList(std::move(rowIds)),
                                       std::move(reader));
}

// data_version changes when another connection commits, total_changes64 when this one changes
// rows. Neither sees the other's changes, so both are needed.
SqliteConnection::DatabaseVersion SqliteConnection::databaseVersion()
{
    bool cached = false;
    sqlite3_stmt *prepared = prepare(QStringLiteral("PRAGMA data_version"), {}, &cached);
    Statement stmt(prepared, cached);
    DatabaseVersion version;
    if (sqlite3_step(stmt.get()) == SQLITE_ROW)
        version.dataVersion = sqlite3_column_int64(stmt.get(), 0);
    version.totalChanges = sqlite3_total_changes64(db_);
    return version;
}

bool SqliteConnection::keptStillHolds()
{
    // Inside a transaction of this connection the rows may change back (a
    // rollback leaves the count of changes as it was): nothing is used.
    if (!sqlite3_get_autocommit(db_)) {
        keptVersion_ = {};
        return false;
    }
    const DatabaseVersion now = databaseVersion();
    // A different or unknown version makes the kept answers worthless. False is returned, but the
    // new version is noted, so what is read next can be kept under it.
    if (!(now == keptVersion_) || now.dataVersion < 0) {
        keys_.clear();
        valueTables_.clear();
        keptVersion_ = now;
        return false;
    }
    return true;
}

// Asked after a read. Answers read inside a transaction are not kept, as a rollback could undo the
// rows they show.
bool SqliteConnection::mayKeep() { return sqlite3_get_autocommit(db_) && keptVersion_.dataVersion >= 0; }

template <class T>
std::shared_ptr<const T> SqliteConnection::Kept<T>::find(const QString &key)
{
    const auto hit = entries.find(key);
    if (hit == entries.end())
        return nullptr;
    // The running number serves as a clock: the entry with the smallest one was used longest ago.
    hit->second.lastUse = ++uses;
    return hit->second.value;
}

template <class T>
void SqliteConnection::Kept<T>::keep(const QString &key, std::shared_ptr<const T> value, size_t size,
                                     size_t maxSize, size_t maxEntries)
{
    // Such a value would push out all the others and still not fit.
    if (size > maxSize)
        return;
    // The old entry's size is taken off first, or it would be counted twice against the limit.
    if (const auto same = entries.find(key); same != entries.end()) {
        held -= same->second.size;
        entries.erase(same);
    }
    // The least recently used go first.
    while (!entries.empty() && (held + size > maxSize || entries.size() >= maxEntries)) {
        // With a limit of 100, 90 held and 20 to add, entries go until at most 80 are held.
        // Callers that still share a removed value keep it alive.
        const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto &x, const auto &y) {
            return x.second.lastUse < y.second.lastUse;
        });
        held -= oldest->second.size;
        entries.erase(oldest);
    }
    held += size;
    entries[key] = {std::move(value), size, ++uses};
}

template <class T>
void SqliteConnection::Kept<T>::clear()
{
    entries.clear();
    // `held` must equal the sum of the entries' sizes, or keep() would drop entries too early or
    // too late.
    held = 0;
}

int SqliteConnection::execute(const QString &statement, const QVariantList &params)
{
    requireWritable();
    // The reference stays good here because run() does not translate anything.
    const TranslatedStatement &t = translated(statement, false, params);
    return run(t.sql, t.boundValues(params));
}

qint64 SqliteConnection::lastInsertId()
{
    requireOpen();
    return sqlite3_last_insert_rowid(db_);
}

// IMMEDIATE takes the write lock at once, so a database locked by another user is reported here
// and not halfway through the changes.
void SqliteConnection::beginTransaction() { run(QStringLiteral("BEGIN IMMEDIATE"), {}); }
void SqliteConnection::commit()
{
    // Checked before the commit: if the file is gone this throws with the transaction still open,
    // for rollback() to end.
    requireSameFile();
    run(QStringLiteral("COMMIT"), {});
}

SqliteConnection::FileIdentity SqliteConnection::identityOf(const QString &file)
{
    // Device and inode identify the file itself, while a path can come to name another file. A
    // file that cannot be looked up gives an identity that is not known.
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

void SqliteConnection::requireSameFile() const
{
    if (!identity_.known)
        return;
    // A deleted file has no known identity now, and one put in its place has another inode or
    // device; both lead to the error.
    const FileIdentity now = identityOf(file_);
    if (now.known && now.device == identity_.device && now.inode == identity_.inode)
        return;
    throw DbError(err::FileNotFound,
                  QStringLiteral("The database file %1 was deleted or replaced while it was open: nothing is written")
                      .arg(source()),
                  source());
}
void SqliteConnection::rollback()
{
    // Does nothing without an open transaction, so it can also be called after an error on which
    // SQLite itself has rolled back.
    if (db_ && !sqlite3_get_autocommit(db_))
        run(QStringLiteral("ROLLBACK"), {});
}

QStringList SqliteConnection::tableNames()
{
    QStringList names;
    // The underscore is escaped because LIKE takes it for any one character: a user table named
    // "sqliteX" must stay in the list.
    const auto rs = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                         "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    for (; !rs->eof(); rs->moveNext())
        names << rs->value(0).toString();
    return names;
}

std::vector<Column> SqliteConnection::columns(const QString &table)
{
    std::vector<Column> result;
    const auto rs = query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table});
    for (; !rs->eof(); rs->moveNext()) {
        Column c;
        c.name = rs->value(0).toString();
        c.type = fieldTypeFromDeclared(rs->value(1).toString(), &c.size);
        result.push_back(c);
    }
    // SQLite gives no error for an unknown table here, just no rows, and a table has at least one
    // column.
    if (result.empty())
        throw DbError(err::NoSuchTable,
                      QStringLiteral("The table \"%1\" does not exist in %2").arg(table, source()), source(), table);
    return result;
}

void SqliteConnection::updateRow(const QString &table, qint64 rowId, const std::vector<Column> &columns,
                                 const QVariantList &values, const std::vector<bool> &changed)
{
    requireWritable();
    QStringList sets;
    QVariantList params;
    // With the columns id, name and price and just the name changed, this builds SET "name"=? with
    // one value. Fields that another user changed meanwhile are not overwritten with old values.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i])
            continue;
        sets << quoteIdentifier(columns[i].name) + QStringLiteral("=?");
        params << values.at(static_cast<qsizetype>(i));
    }
    // With nothing changed there is no statement to run, and whether the row still exists is not
    // checked.
    if (sets.isEmpty())
        return;
    // Goes last, as its question mark stands after those of the SET list.
    params << rowId;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?").arg(quoteIdentifier(table), sets.join(','));
    if (run(sql, params) != 1)
        throw DbError(err::NoCurrentRecord,
                      QStringLiteral("The row of %1 was deleted by another user (%2)").arg(table, source()), source(),
                      table);
}

qint64 SqliteConnection::insertRow(const QString &table, const std::vector<Column> &columns, QVariantList &values,
                                   const std::vector<bool> &changed)
{
    requireWritable();
    // `names` and `marks` take the fields that were set, in step with `params`; `all` takes the
    // whole row for reading it back.
    QStringList names, marks, all;
    QVariantList params;
    for (size_t i = 0; i < columns.size(); ++i) {
        all << quoteIdentifier(columns[i].name);
        if (!changed[i])
            continue;
        names << quoteIdentifier(columns[i].name);
        marks << QStringLiteral("?");
        params << values.at(static_cast<qsizetype>(i));
    }
    // SQLite does not accept an empty column list, so a row without any field set needs its own
    // form.
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(table), names.join(','), marks.join(','));
    run(sql, params);
    const qint64 id = sqlite3_last_insert_rowid(db_);
    // Read the row back so that the recordset shows its automatic number and defaults.
    const auto row = query(QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?").arg(all.join(','), quoteIdentifier(table)),
                           {id});
    // If the row cannot be found again, the caller's values stay as they were given.
    if (!row->eof())
        for (int i = 0; i < row->fieldCount(); ++i)
            values[i] = row->value(i);
    return id;
}

void SqliteConnection::deleteRow(const QString &table, qint64 rowId)
{
    requireWritable();
    // The count of deleted rows is not looked at: unlike in updateRow(), a row that is already
    // gone is no error.
    run(QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quoteIdentifier(table)), {rowId});
}

}  // namespace orbita::db
