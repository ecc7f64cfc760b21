/*
 * Fills an empty PostgreSQL database from a SQLite file or from the frames an Access reader sends,
 * in one server transaction, so a failed copy leaves no tables behind. A table travels the same
 * way from both sources: its description becomes a SourceTable, PgTarget creates it under a
 * savepoint, COPY sends its rows as text lines, and then its indexes are built and its numbering
 * is moved past the copied keys. When the rows turn out not to fit the definition, the table is
 * rolled back to its savepoint and made again. The collation and the result being gathered live in
 * PgTarget, shared by both derived classes.
 */
#include "db/pg_copy.h"

#include "common/log.h"
#include "db/access_child.h"
#include "db/access_reader.h"
#include "db/column_types.h"
#include "db/copy_text.h"
#include "db/database.h"
#include "db/pg_connection.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbita::db {
namespace {

// The import takes as long as its rows need: the server's statement time-out
// is lifted for its session, and a statement (an index over millions of
// rows) may take this long before the import counts the server as gone.
// Sending rows stays bounded by the default deadline for each piece sent.
constexpr int kImportStatementDeadlineMs = 60 * 60 * 1000;

// ---- the source ------------------------------------------------------------------

// The statements the copier prepares on the source read the schema through a
// few pragmas and the rows through SELECT; everything else is refused.
int sourceAuthorizer(void *, int action, const char *arg1, const char *, const char *, const char *)
{
    // SQLite calls this while it compiles a statement, so a refused action fails in
    // sqlite3_prepare_v2 and surfaces through failRead(). SQLITE_TRANSACTION is there for the
    // BEGIN in Source's constructor, SQLITE_FUNCTION for the max(length(...)) of
    // widenFromSource().
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_TRANSACTION:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        static const char *const allowed[] = {"table_list", "table_info", "index_list", "index_info"};
        for (const char *name : allowed)
            if (arg1 && sqlite3_stricmp(arg1, name) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

QString quotedPath(const QString &path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

// Quotes a name for SQLite by doubling the quotes inside it: a"b becomes "a""b". Names come from
// the source's schema and may hold spaces, quotes or keywords.
std::string sqliteIdentifier(const QString &name)
{
    return '"' + name.toUtf8().replace('"', "\"\"").toStdString() + '"';
}

// Owns the read-only connection and its one long transaction. No statement here ends that
// transaction; it goes with the connection, so a table read a second time gives the same rows as
// the first time.
class Source {
public:
    explicit Source(const QString &path) : path_(path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            failRead();
        // With no attached databases allowed, the connection stays with the one file. The settings
        // below stop the file's own schema from running code during the reads: its triggers and
        // views are off, and it may not call functions that SQLite does not mark as innocuous.
        sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // Set before the first statement, so even BEGIN passes through it.
        sqlite3_set_authorizer(db_, sourceAuthorizer, nullptr);
        // One read transaction: the copy sees one state of the source.
        Statement(*this, "BEGIN").step();
    }
    ~Source() { sqlite3_close_v2(db_); }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Takes its text from the connection's latest error, so it must be called before another
    // SQLite call on db_ replaces that error. db_ is null when SQLite could not even allocate the
    // handle.
    [[noreturn]] void failRead() const
    {
        throw DbError(err::NotADatabase, QStringLiteral("The SQLite database %1 cannot be read: %2")
                                             .arg(quotedPath(path_),
                                                  QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory")),
                      path_);
    }

    // A prepared statement that finalizes itself at the end of its scope. It keeps a reference to
    // its Source for error reports, so it must not outlive it.
    class Statement {
    public:
        // A null `bound` means the statement has no parameter; otherwise the text becomes
        // parameter 1.
        Statement(Source &source, const std::string &sql, const QString &bound = {}) : source_(source)
        {
            if (sqlite3_prepare_v2(source.db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
                source.failRead();
            if (!bound.isNull()) {
                const QByteArray text = bound.toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because `text`
                // is gone at the end of this block, before the first step.
                sqlite3_bind_text(stmt_, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        ~Statement() { sqlite3_finalize(stmt_); }
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        // The next row; false at the end.
        bool step()
        {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_ROW)
                return true;
            // Busy, corrupt and I/O results land here too, so a read cut short is not taken for
            // the end of the rows.
            if (rc != SQLITE_DONE)
                source_.failRead();
            return false;
        }
        // An SQL NULL comes back as an empty text; a caller that must tell the two apart asks
        // isNull() first.
        QString text(int i) const
        {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)),
                                     sqlite3_column_bytes(stmt_, i));
        }
        qint64 integer(int i) const { return sqlite3_column_int64(stmt_, i); }
        bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
        sqlite3_stmt *get() const { return stmt_; }

    private:
        Source &source_;
        sqlite3_stmt *stmt_ = nullptr;
    };

private:
    QString path_;
    sqlite3 *db_ = nullptr;
};

// ---- what a table is --------------------------------------------------------------

struct SourceColumn {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0;             // short text: the declared length
    bool autonumber = false;  // INTEGER PRIMARY KEY: SQLite's row id
};

// The common description both sources hand to PgTarget. An Access table leaves withoutRowId,
// counter and leftOut at their defaults.
struct SourceTable {
    QString name;
    bool withoutRowId = false;
    std::vector<SourceColumn> columns;
    qint64 counter = 0;  // highest number AUTOINCREMENT ever handed out
    struct Index {
        bool unique = false;
        QStringList columns;
    };
    std::vector<Index> indexes;
    QStringList leftOut;  // notes on what of it is not copied
    // Returns -1 when no column numbers itself; create() and continueNumbering() then work with an
    // added _rowid_ column instead.
    int autonumberColumn() const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].autonumber)
                return int(i);
        return -1;
    }
};

struct TableEntry {
    QString name;
    QString kind;  // "table" or "virtual"
    bool withoutRowId = false;
};

// Keeps the tables found in both lists. Views appear in table_list but not among the master's rows
// of type 'table', and SQLite's own sqlite_ tables are dropped by name.
std::vector<TableEntry> tableEntries(Source &source)
{
    // PRAGMA table_list tells the kinds; sqlite_master the creation order.
    std::map<QString, TableEntry> byName;
    {
        Source::Statement list(source, "PRAGMA main.table_list");
        // The columns of table_list are schema, name, type, ncol, wr, strict: 1 is the name, 2 the
        // kind and 4 is nonzero for a WITHOUT ROWID table.
        while (list.step())
            byName[list.text(1)] = {list.text(1), list.text(2), list.integer(4) != 0};
    }
    std::vector<TableEntry> out;
    Source::Statement master(source, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (master.step()) {
        const auto it = byName.find(master.text(0));
        if (it != byName.end() && !it->first.startsWith(QLatin1String("sqlite_")))
            out.push_back(it->second);
    }
    return out;
}

SourceTable describe(Source &source, const TableEntry &entry, bool hasSequence)
{
    SourceTable t;
    t.name = entry.name;
    t.withoutRowId = entry.withoutRowId;
    int keys = 0;
    {
        // cid, name, type, notnull, dflt_value, pk
        Source::Statement info(source, "PRAGMA main.table_info(" + sqliteIdentifier(entry.name) + ")");
        while (info.step()) {
            SourceColumn c;
            c.name = info.text(1);
            c.type = fieldTypeFromDeclared(info.text(2), &c.size);
            // pk is the column's place in the primary key counted from 1, or 0 outside it. The
            // mark is provisional: whether the key has one column is known only after the loop.
            c.autonumber = info.integer(5) > 0 && c.type == FieldType::Integer && !entry.withoutRowId;
            keys += info.integer(5) > 0 ? 1 : 0;
            t.columns.push_back(c);
        }
    }
    if (keys != 1)
        for (SourceColumn &c : t.columns)
            c.autonumber = false;
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table; without it this query
    // would fail to prepare. A table that has no row in it keeps counter 0.
    if (hasSequence) {
        Source::Statement seq(source, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1", entry.name);
        if (seq.step())
            t.counter = seq.integer(0);
    }
    // seq, name, unique, origin, partial
    Source::Statement indexes(source, "PRAGMA main.index_list(" + sqliteIdentifier(entry.name) + ")");
    while (indexes.step()) {
        if (indexes.text(3) == QLatin1String("pk"))
            continue;
        // Dropped whole: built without its condition, a unique partial index would refuse rows
        // that the source allows.
        if (indexes.integer(4) != 0) {
            t.leftOut << QStringLiteral("the partial index \"%1\" is not copied").arg(indexes.text(1));
            continue;
        }
        SourceTable::Index index;
        index.unique = indexes.integer(2) != 0;
        // seqno, cid, name (Null for an expression), in key order
        Source::Statement parts(source, "PRAGMA main.index_info(" + sqliteIdentifier(indexes.text(1)) + ")");
        // One part without a name rules out the whole index. For an index on (a, lower(b)) the
        // parts are a and Null, so plain ends false and a note is written instead.
        bool plain = true;
        while (parts.step()) {
            plain = plain && !parts.isNull(2);
            index.columns << parts.text(2);
        }
        if (plain && !index.columns.isEmpty())
            t.indexes.push_back(index);
        else
            t.leftOut << QStringLiteral("the index \"%1\" on an expression is not copied").arg(indexes.text(1));
    }
    return t;
}

// ---- rows in COPY's text format ----------------------------------------------------

// Whether bytes are well-formed UTF-8 (the server refuses anything else).
bool isUtf8(const unsigned char *p, qsizetype n)
{
    // Walks the bytes one character at a time. ASCII takes the short way; otherwise the first byte
    // gives the number of following bytes, and the code point is put together to check its range.
    // The bytes C3 A9 start with cp 3 and follow 1, then 3 << 6 | 0x29 gives 0xE9, which is above
    // min 0x80 and passes.
    const unsigned char *end = p + n;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // min is the smallest code point that needs this many bytes. It catches overlong forms: C0
        // 80 decodes to 0, below 0x80, and is refused.
        int follow;
        unsigned min;
        unsigned cp;
        if ((*p & 0xE0) == 0xC0) {
            follow = 1, min = 0x80, cp = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            follow = 2, min = 0x800, cp = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            follow = 3, min = 0x10000, cp = *p & 0x07;
        } else {
            return false;
        }
        // A character cut off at the end of the value. The test must come before the loop, which
        // would otherwise read past the end.
        if (end - p <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        // Surrogates and values above 0x10FFFF can be spelled in this bit pattern but are not
        // characters in UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += follow + 1;
    }
    return true;
}

// The characters of well-formed UTF-8, as varchar(n) counts them.
qsizetype utf8Length(const unsigned char *p, qsizetype n)
{
    // Counts the bytes that are not continuation bytes (10xxxxxx), one for each character: C3 A9
    // counts 1, and so does a four-byte character.
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n; ++i)
        chars += (p[i] & 0xC0) != 0x80;
    return chars;
}

using copytext::appendEscaped;
using copytext::appendHex;
using copytext::appendNumber;

// Writes one table's rows, in table order, as COPY text lines; keeps what the
// target's definition must know afterwards (the longest short texts, the
// highest autonumber).
class RowWriter {
public:
    // Keeps a reference to the table, which must outlive the writer. A repeated copy builds a new
    // writer, so its rows, counts and lengths start over.
    RowWriter(Source &source, const SourceTable &t) : t_(t), longest_(t.columns.size(), 0)
    {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < t.columns.size(); ++i)
            sql += (i ? ", " : "") + sqliteIdentifier(t.columns[i].name);
        sql += " FROM main." + sqliteIdentifier(t.name);
        // Row id order lets the target's _rowid_ numbers follow the source's row order. A WITHOUT
        // ROWID table has no such column to sort by.
        if (!t.withoutRowId)
            sql += " ORDER BY _rowid_";
        rows_.emplace(source, sql);
    }

    // Appends rows until the buffer holds about a chunk; false after the last.
    bool fill(QByteArray &out)
    {
        // The size is tested before a row is read, so the buffer may overrun the chunk size by one
        // row, and a row is not split between chunks. When step() finds the end, `out` may still
        // hold rows added in this call: false means nothing follows, not that the buffer is empty.
        while (out.size() < PgConnection::CopyChunkBytes) {
            if (!rows_->step())
                return false;
            for (size_t i = 0; i < t_.columns.size(); ++i) {
                if (i)
                    out.append('\t');
                // The SELECT, these fields and the column list of copyStatement() all follow
                // t.columns, and that shared order is what matches values to columns.
                appendValue(out, int(i));
            }
            out.append('\n');
            ++count_;
        }
        return true;
    }

    qint64 rows() const { return count_; }
    qint64 highestKey() const { return highestKey_; }
    qsizetype longest(size_t column) const { return longest_[column]; }

private:
    void appendText(QByteArray &out, size_t column, const unsigned char *p, qsizetype n)
    {
        // Well-formed text goes out without a detour through QString. Lengths are kept for short
        // text because its columns are the ones widen() may enlarge.
        if (isUtf8(p, n)) {
            appendEscaped(out, reinterpret_cast<const char *>(p), n);
            if (t_.columns[column].type == FieldType::ShortText)
                longest_[column] = std::max(longest_[column], utf8Length(p, n));
            return;
        }
        // What is not UTF-8 the station reads with replacement characters.
        const QByteArray clean = QString::fromUtf8(reinterpret_cast<const char *>(p), n).toUtf8();
        appendEscaped(out, clean.constData(), clean.size());
        // size() counts UTF-16 units, so a character above U+FFFF counts as two. The column may
        // come out wider than needed, but not too narrow.
        if (t_.columns[column].type == FieldType::ShortText)
            longest_[column] = std::max(longest_[column], QString::fromUtf8(clean).size());
    }

    void appendValue(QByteArray &out, int i)
    {
        sqlite3_stmt *s = rows_->get();
        // Read before the value itself, since fetching it as text or blob may convert it, after
        // which SQLite no longer defines the type.
        const int kind = sqlite3_column_type(s, i);
        const SourceColumn &c = t_.columns[size_t(i)];
        if (kind == SQLITE_NULL) {
            copytext::appendNull(out);
            return;
        }
        // Goes by the column, not by the value: a number kept in a binary column is sent as the
        // bytes of its text form, so 12 becomes the two bytes 31 32 in hex.
        if (c.type == FieldType::Binary) {
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s, i));
            appendHex(out, p, sqlite3_column_bytes(s, i));
            return;
        }
        // SQLite types each value, not the column, so a column can hold numbers in one row and
        // text in the next. The stored kind therefore decides how a value is written.
        switch (kind) {
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(s, i);
            if (c.type == FieldType::Boolean)
                out.append(v ? 't' : 'f');
            else
                appendNumber(out, std::int64_t(v));
            // Starts from 0, so a table with only negative keys leaves it at 0 and
            // continueNumbering() does not touch the sequence.
            if (c.autonumber)
                highestKey_ = std::max(highestKey_, v);
            return;
        }
        case SQLITE_FLOAT: appendNumber(out, sqlite3_column_double(s, i)); return;
        default: {
            // Text, or a blob in a column of text or of no declared kind.
            const auto *p = kind == SQLITE_BLOB ? static_cast<const unsigned char *>(sqlite3_column_blob(s, i))
                                                : sqlite3_column_text(s, i);
            appendText(out, size_t(i), p, sqlite3_column_bytes(s, i));
            return;
        }
        }
    }

    const SourceTable &t_;
    // Optional because the statement can be prepared only after the constructor's body has put the
    // SQL together.
    std::optional<Source::Statement> rows_;
    std::vector<qsizetype> longest_;
    qint64 count_ = 0;
    qint64 highestKey_ = 0;
};

// ---- the target --------------------------------------------------------------------

// What both sources write into the server the same way: the transaction,
// a table's definition, its indexes and numbering.
class PgTarget {
public:
    explicit PgTarget(PgConnection &target) : target_(target) {}

protected:
    // Runs `copyTables` in one transaction on an empty target database.
    PgImport inOneTransaction(const std::function<void()> &copyTables)
    {
        // Checked before the transaction starts, so an existing database is refused without a
        // write. The message names at most five of its tables.
        const QStringList existing = target_.tableNames();
        if (!existing.isEmpty())
            throw DbError(err::General, QStringLiteral("The target database %1 is not empty (it has the tables %2); "
                                                       "orbita-import fills only a database without tables")
                                            .arg(target_.source(), existing.mid(0, 5).join(QStringLiteral(", "))));
        collate_ = target_.textCollation();
        if (collate_.isEmpty())
            result_.notes << QStringLiteral("the server has no Russian ICU collation (ru-x-icu): text columns sort "
                                            "in the database's own order");
        target_.beginTransaction();
        try {
            // SET LOCAL holds until the transaction ends, so it has to come after
            // beginTransaction().
            target_.executeNative(QStringLiteral("SET LOCAL statement_timeout = 0"));
            // PostgreSQL's CREATE TABLE and CREATE INDEX are transactional as well, so an
            // exception from here takes back definitions along with rows.
            copyTables();
            target_.commit();
        } catch (...) {
            try {
                target_.rollback();
            } catch (const DbError &e) {
                // The server drops what the transaction wrote when the
                // connection ends; the failure of the copy is what is told.
                qCWarning(lcDb).noquote() << QStringLiteral("the rollback of the import into %1 failed: error %2: %3")
                                                 .arg(target_.source())
                                                 .arg(e.number())
                                                 .arg(e.description());
            }
            // The inner handler has finished by now, so this rethrows the failure of the copy, not
            // that of the rollback.
            throw;
        }
        return result_;
    }

    // Makes the table and returns its quoted name for the statements that follow. The names as the
    // source spells them are kept in comments on the table and its columns, since the server's own
    // names went through pgFoldName().
    QString create(const SourceTable &t)
    {
        const QString table = pgQuoteIdentifier(pgFoldName(t.name));
        QStringList defs;
        for (const SourceColumn &c : t.columns)
            defs << pgQuoteIdentifier(pgFoldName(c.name)) + QLatin1Char(' ') +
                        pgColumnType(c.type, c.size, c.autonumber, collate_);
        // The table needs a numbered key in any case. GENERATED BY DEFAULT fills this one while
        // COPY leaves it out of its column list.
        if (t.autonumberColumn() < 0)
            defs << QStringLiteral("_rowid_ bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        // Both texts go in through a single arg() call, which does not search inserted text again,
        // so a %1 inside a name stays as it is.
        target_.executeNative(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
        target_.executeNative(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(table, pgQuoteLiteral(t.name)));
        for (const SourceColumn &c : t.columns)
            target_.executeNative(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                                      .arg(table, pgQuoteIdentifier(pgFoldName(c.name)), pgQuoteLiteral(c.name)));
        return table;
    }

    // Rows go in source order; the hidden row identity numbers them in that
    // order.
    static QString copyStatement(const SourceTable &t, const QString &table)
    {
        QStringList names;
        for (const SourceColumn &c : t.columns)
            names << pgQuoteIdentifier(pgFoldName(c.name));
        return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names.join(QLatin1Char(',')));
    }

    // An index the server will not build (a unique one over values that
    // repeat) costs speed, not data: it is left out with a note.
    void createIndexes(const SourceTable &t, const QString &table)
    {
        // Must run within the import's transaction and after the rows are in. An index that fails
        // is noted and the loop goes on to the next.
        for (const SourceTable::Index &index : t.indexes) {
            QStringList columns;
            for (const QString &c : index.columns)
                columns << pgQuoteIdentifier(pgFoldName(c));
            // After an error PostgreSQL refuses further commands in the transaction until it is
            // rolled back, at least to a savepoint. Without this one, a single refused index would
            // cost the whole import.
            target_.executeNative(QStringLiteral("SAVEPOINT orbita_index"));
            try {
                target_.executeNative(QStringLiteral("CREATE %1INDEX ON %2 (%3)")
                                          .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), table,
                                               columns.join(QStringLiteral(", "))));
            } catch (const DbError &e) {
                // With the connection gone there is nothing to roll back to, so this fails the
                // import instead of becoming a note.
                if (e.number() == err::ServerUnavailable)
                    throw;
                // ROLLBACK TO leaves the savepoint itself in place, so the RELEASE below works
                // after success and failure alike.
                target_.executeNative(QStringLiteral("ROLLBACK TO SAVEPOINT orbita_index"));
                result_.notes << QStringLiteral("the index of \"%1\" on %2 is not made: %3")
                                     .arg(t.name, index.columns.join(QStringLiteral(", ")), e.description());
            }
            target_.executeNative(QStringLiteral("RELEASE SAVEPOINT orbita_index"));
        }
    }

    // Sets the sequence so that the next number is one above those used. With counter 10 and
    // highest key 7, setval gets 10 and the next row gets 11; a table without an autonumber that
    // took 3 rows goes on with 4.
    void continueNumbering(const SourceTable &t, const QString &table, qint64 rows, qint64 highestKey)
    {
        const int key = t.autonumberColumn();
        const qint64 high = key < 0 ? rows : std::max(t.counter, highestKey);
        // An empty table keeps its fresh sequence, which starts at 1; setval would refuse a value
        // below that minimum.
        if (high < 1)
            return;
        const QString column = key < 0 ? QStringLiteral("_rowid_") : pgFoldName(t.columns[size_t(key)].name);
        // pg_get_serial_sequence parses its first argument as an identifier but takes the second
        // literally. That is why `table` arrives already quoted inside the literal while the
        // column name is passed bare.
        target_.executeNative(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), %3)")
                                  .arg(pgQuoteLiteral(table), pgQuoteLiteral(column))
                                  .arg(high));
    }

    void counted(qint64 rows)
    {
        ++result_.tables;
        result_.rows += rows;
    }

    PgConnection &target_;
    QString collate_;
    PgImport result_;
};

// Copies table by table from an open Source. It can read a table again at will, so a text too long
// for its column is handled here by a second pass.
class SqliteToPg : public PgTarget {
public:
    SqliteToPg(Source &source, PgConnection &target) : PgTarget(target), source_(source) {}

    PgImport run()
    {
        const std::vector<TableEntry> tables = tableEntries(source_);
        bool hasSequence = false;
        {
            // Asked once for the whole database; describe() needs the answer for each table.
            Source::Statement seq(source_, "SELECT 1 FROM main.sqlite_master WHERE name = 'sqlite_sequence'");
            hasSequence = seq.step();
        }
        PgImport done = inOneTransaction([&] {
            for (const TableEntry &entry : tables) {
                // Also true of the shadow tables that store a virtual table's data: table_list
                // gives them a kind of their own, and they are noted in the same words.
                if (entry.kind != QLatin1String("table")) {
                    result_.notes << QStringLiteral("the virtual table \"%1\" is not copied").arg(entry.name);
                    continue;
                }
                SourceTable t = describe(source_, entry, hasSequence);
                result_.notes << t.leftOut;
                copy(std::move(t));
            }
        });
        // inOneTransaction() returned a copy of result_, so later notes must go into `done`.
        // skipped() gives a null string when there is nothing to tell, and the next line removes
        // those.
        done.notes << skipped("view", "views") << skipped("trigger", "triggers");
        done.notes.removeAll(QString());
        return done;
    }

private:
    // `type` goes straight into the SQL, so it has to be a literal such as the ones run() passes.
    QString skipped(const char *type, const char *plural)
    {
        QStringList names;
        Source::Statement list(source_, std::string("SELECT name FROM main.sqlite_master WHERE type = '") + type +
                                            "' ORDER BY rowid");
        while (list.step())
            names << QLatin1Char('"') + list.text(0) + QLatin1Char('"');
        if (names.isEmpty())
            return {};
        return QStringLiteral("%1 are not copied (their stored text is not run): %2")
            .arg(QString::fromLatin1(plural), names.join(QLatin1String(", ")));
    }

    // A table's definition, rows, indexes and numbering. Text columns take
    // their declared lengths; SQLite does not hold a text to it, so a table
    // with a longer text is made again with room for its longest (the server
    // would refuse the text, or cut blanks off its end).
    void copy(SourceTable t)
    {
        target_.executeNative(QStringLiteral("SAVEPOINT orbita_table"));
        qint64 rows = 0;
        // Runs at most twice. A column declared for 5 characters that meets one of 8 is refused
        // with 22001, measured and made again with 8. With "abcde" and two trailing blanks the
        // server takes the row but cuts the blanks; widen() then sees 7 > 5 and the second pass
        // has room for them.
        for (bool widened = false;; widened = true) {
            const QString table = create(t);
            RowWriter writer(source_, t);
            bool refused = false;
            try {
                if (!t.columns.empty())
                    target_.copyIn(copyStatement(t, table), [&](QByteArray &out) { return writer.fill(out); });
            } catch (const DbError &e) {
                // A second refusal is passed on: the lengths have been measured by then, so
                // another pass would change nothing.
                if (widened || e.state() != QLatin1String("22001"))  // string_data_right_truncation
                    throw;
                refused = true;
            }
            // `refused` is tested first because a broken-off COPY has not read every row, so the
            // writer's lengths are incomplete. The rollback also drops the table itself, which
            // lets create() use the name again.
            if (!widened && (refused || widen(t, writer))) {
                target_.executeNative(QStringLiteral("ROLLBACK TO SAVEPOINT orbita_table"));
                if (refused)
                    widenFromSource(t);
                continue;
            }
            rows = writer.rows();
            createIndexes(t, table);
            continueNumbering(t, table, rows, writer.highestKey());
            break;
        }
        target_.executeNative(QStringLiteral("RELEASE SAVEPOINT orbita_table"));
        counted(rows);
    }

    // Whether a short text of the rows written was longer than declared; if
    // so, the declared lengths take the longest.
    static bool widen(SourceTable &t, const RowWriter &writer)
    {
        bool any = false;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            SourceColumn &c = t.columns[i];
            // A column without a declared length counts as 255 characters: a longest text of 200
            // changes nothing, one of 300 sets size to 300.
            const int declared = c.size > 0 ? c.size : 255;
            if (c.type == FieldType::ShortText && writer.longest(i) > declared) {
                c.size = int(writer.longest(i));
                any = true;
            }
        }
        return any;
    }

    // The longest text of each short text column, as the source counts it.
    void widenFromSource(SourceTable &t)
    {
        std::string sql = "SELECT ";
        // Maps result columns back to table columns. With short text in columns 0 and 3 it holds
        // {0, 3}, so result 1 belongs to column 3.
        std::vector<size_t> measured;
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].type == FieldType::ShortText) {
                sql += (measured.empty() ? "max(length(" : ", max(length(") + sqliteIdentifier(t.columns[i].name) + "))";
                measured.push_back(i);
            }
        if (measured.empty())
            return;
        Source::Statement longest(source_, sql + " FROM main." + sqliteIdentifier(t.name));
        if (!longest.step())
            return;
        for (size_t k = 0; k < measured.size(); ++k) {
            SourceColumn &c = t.columns[measured[k]];
            // max() over an empty table or over Nulls is Null and reads as 0, so the declared size
            // stays.
            c.size = std::max(c.size, int(longest.integer(int(k))));
        }
    }

    Source &source_;
};

// ---- an Access file, streamed --------------------------------------------------------

DbError streamFailure(const access::StreamError &e)
{
    // Keeps the reader's error number, so callers meet DbError for both kinds of source.
    return DbError(e.number, QString::fromLocal8Bit(e.what()));
}

// Thrown out of a COPY when the reader starts the table over.
struct TableAgain {};

// Follows the order of the reader's frames: a Table, its Rows, a TableEnd, then its Index frames,
// and after them the next Table or Done. In place of more Rows an Again may come, followed by a
// new Table frame for the same table. The stream is read forward once, so a repeat is the reader's
// doing, not this class's.
class AccessToPg : public PgTarget {
public:
    AccessToPg(access::TableStream &stream, PgConnection &target) : PgTarget(target), stream_(stream) {}

    PgImport run()
    {
        return inOneTransaction([&] {
            for (;;) {
                const access::TableStream::Frame &f = next();
                if (f.type == access::frame::Done)
                    return;
                copy(tableOf(f));
            }
        });
    }

private:
    // Gives back the frame that copy() read too far, if there is one, and otherwise reads on. Use
    // the reference before the next call. A frame given back moves to kept_ first, because a
    // reference into pending_ would dangle after the reset.
    const access::TableStream::Frame &next()
    {
        if (pending_) {
            kept_ = std::move(*pending_);
            pending_.reset();
            return kept_;
        }
        try {
            return stream_.next();
        } catch (const access::StreamError &e) {
            throw streamFailure(e);
        }
    }

    [[noreturn]] static void unexpected(char type)
    {
        throw DbError(err::General, QStringLiteral("The Access reader sent an unexpected frame '%1'").arg(QChar(type)));
    }

    // The data is the table's name and a NUL, then for each column its name and a NUL, its
    // declared type and a NUL, and one byte that tells whether it is the autonumber key. A missing
    // NUL or a missing last byte is refused as an unexpected frame.
    static SourceTable tableOf(const access::TableStream::Frame &f)
    {
        if (f.type != access::frame::Table)
            unexpected(f.type);
        const std::string &d = f.data;
        std::size_t at = 0;
        const auto field = [&] {
            const std::size_t end = d.find('\0', at);
            if (end == std::string::npos)
                unexpected(f.type);
            const QString text = QString::fromUtf8(d.data() + at, qsizetype(end - at));
            at = end + 1;
            return text;
        };
        SourceTable t;
        t.name = field();
        while (at < d.size()) {
            SourceColumn c;
            c.name = field();
            c.type = fieldTypeFromDeclared(field(), &c.size);
            if (at >= d.size())
                unexpected(f.type);
            c.autonumber = d[at++] == access::frame::AutonumberKey;
            t.columns.push_back(c);
        }
        return t;
    }

    // Reads the TableEnd frame's counts.
    static void endOf(const access::TableStream::Frame &f, qint64 &rows, qint64 &highest)
    {
        // Two decimal numbers: "120 118" means 120 rows with 118 as the highest key. The first is
        // checked against what the server took, the second sets the numbering.
        if (std::sscanf(f.data.c_str(), "%lld %lld", &rows, &highest) != 2)
            unexpected(f.type);
    }

    void copy(SourceTable t)
    {
        target_.executeNative(QStringLiteral("SAVEPOINT orbita_table"));
        qint64 rows = 0;
        qint64 highest = 0;
        QString table;
        for (;;) {
            table = create(t);
            qint64 taken = 0;
            try {
                // One call hands over one frame. Rows data is appended unchanged, as it must
                // already be COPY text, and TableEnd ends the COPY after its counts are stored.
                const auto fill = [&](QByteArray &out) {
                    const access::TableStream::Frame &f = next();
                    if (f.type == access::frame::Rows) {
                        out.append(f.data.data(), qsizetype(f.data.size()));
                        return true;
                    }
                    // A return value could only say "more" or "end", and "end" would complete the
                    // COPY. The exception breaks it off instead.
                    if (f.type == access::frame::Again)
                        throw TableAgain{};
                    if (f.type != access::frame::TableEnd)
                        unexpected(f.type);
                    endOf(f, rows, highest);
                    return false;
                };
                // With no columns there is no COPY to run, but the frames up to TableEnd must
                // still be taken off the stream, or the index loop would meet them.
                if (t.columns.empty()) {
                    QByteArray none;
                    while (fill(none)) {
                    }
                } else {
                    taken = target_.copyIn(copyStatement(t, table), fill);
                }
            } catch (const TableAgain &) {
                target_.executeNative(QStringLiteral("ROLLBACK TO SAVEPOINT orbita_table"));
                // The new Table frame may define other columns, so the whole description is
                // replaced before create() runs again.
                t = tableOf(next());
                continue;
            }
            // Catches a difference between what the reader sent and what the server stored;
            // throwing here rolls back the whole import. Without columns `taken` stays 0 and says
            // nothing.
            if (!t.columns.empty() && taken != rows)
                throw DbError(err::General, QStringLiteral("The server took %1 rows of the %2 of the table \"%3\"")
                                                .arg(taken)
                                                .arg(rows)
                                                .arg(t.name));
            break;
        }
        // The indexes follow the rows.
        for (;;) {
            const access::TableStream::Frame &f = next();
            if (f.type != access::frame::Index) {
                // The end of the indexes shows only by the next table's frame or by Done. It is
                // copied here for run(), which gets it from its next call of next().
                pending_ = f;
                break;
            }
            SourceTable::Index index;
            index.unique = !f.data.empty() && f.data[0] == '1';
            // Byte 0 is the unique flag, and the names after it are separated by NULs. In "1a\0b"
            // the first name ends at 2; for the second no NUL is found, so min() takes the size,
            // 4, as its end.
            for (std::size_t at = 1; at < f.data.size();) {
                const std::size_t end = std::min(f.data.find('\0', at), f.data.size());
                index.columns << QString::fromUtf8(f.data.data() + at, qsizetype(end - at));
                at = end + 1;
            }
            if (!index.columns.isEmpty())
                t.indexes.push_back(index);
        }
        createIndexes(t, table);
        continueNumbering(t, table, rows, highest);
        target_.executeNative(QStringLiteral("RELEASE SAVEPOINT orbita_table"));
        counted(rows);
    }

    access::TableStream &stream_;
    // One frame read ahead, set at the end of copy() and taken by the following next().
    std::optional<access::TableStream::Frame> pending_;
    access::TableStream::Frame kept_;
};

PgConnection::Deadlines importDeadlines()
{
    // Raises the statement deadline alone; the other deadlines keep their defaults.
    PgConnection::Deadlines deadlines;
    deadlines.statementMs = kImportStatementDeadlineMs;
    return deadlines;
}

}  // namespace

PgImport copySqliteToPostgres(const QString &sourcePath, const QString &targetUri)
{
    // Opened before the connection, so a file that cannot be read fails without reaching the
    // server.
    Source source(sourcePath);
    PgConnection target(targetUri, OpenMode::ReadWrite, importDeadlines());
    return SqliteToPg(source, target).run();
}

PgImport copyAccessToPostgres(const QString &accessPath, const QString &targetUri)
{
    // The optional keeps the try block around the constructor alone while the stream lives on to
    // the end of the function. Errors while reading later are turned into DbError by
    // AccessToPg::next().
    std::optional<access::TableStream> stream;
    try {
        stream.emplace(QFile::encodeName(accessPath).toStdString());
    } catch (const access::StreamError &e) {
        throw streamFailure(e);
    }
    PgConnection target(targetUri, OpenMode::ReadWrite, importDeadlines());
    return AccessToPg(*stream, target).run();
}

}  // namespace orbita::db
