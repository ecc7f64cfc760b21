#include "db/sqlite_copy.h"

#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbita::db {
namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// Doubles each quote and encloses the name, so a"b becomes "a""b". Going byte by byte is fine for
// UTF-8, where no part of a longer character equals a quote.
std::string quoteIdentifier(const std::string &name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

// For messages only: quotes inside the name are not doubled, so the result must not go into SQL.
QString named(const std::string &name)
{
    return QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
}

// ---- what the source may do ---------------------------------------------------

// The statements the copier prepares on the source read the schema through a
// few pragmas and the rows through SELECT; everything else, ATTACH and every
// write above all, is refused.
int sourceAuthorizer(void *, int action, const char *arg1, const char *, const char *, const char *)
{
    // SQLite asks this while it compiles a statement, and a refusal makes the prepare fail.
    // SQLITE_TRANSACTION is there for the BEGIN in run(). SQL functions are not on the list, so a
    // query on the source cannot call one.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_TRANSACTION:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        static const char *const allowed[] = {"table_list", "table_xinfo", "index_list", "index_xinfo",
                                              "foreign_key_list"};
        for (const char *name : allowed)
            if (arg1 && sqlite3_stricmp(arg1, name) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

// ---- rebuilt definitions --------------------------------------------------------

// A declared type SQLite would read as written: type names, optionally with
// one or two numbers in parentheses.
bool isPlainTypeName(const QString &type)
{
    // The type goes into CREATE TABLE unquoted, so the whole text has to match. "VARCHAR(20)",
    // "DECIMAL(10, 2)" and "UNSIGNED BIG INT" pass; an empty type or one with quotes, hyphens or
    // semicolons does not.
    static const QRegularExpression plain(QStringLiteral(
        R"(^[A-Za-z_][A-Za-z0-9_]*( +[A-Za-z_][A-Za-z0-9_]*)* *(\( *[+-]?[0-9]+(\.[0-9]+)? *(, *[+-]?[0-9]+(\.[0-9]+)? *)?\))?$)"));
    return plain.match(type).hasMatch();
}

// The type SQLite's affinity rules give a declared type, for a type whose text
// is not a plain type name.
std::string affinityName(const QString &type)
{
    // The order of the tests is part of the rule, since the first match wins: "POINT-2D" contains
    // INT and gives INTEGER, although nothing about it is a number.
    const QString t = type.toUpper();
    if (t.contains(QLatin1String("INT")))
        return "INTEGER";
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return "TEXT";
    if (t.contains(QLatin1String("BLOB")) || t.isEmpty())
        return "BLOB";
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return "REAL";
    return "NUMERIC";
}

// A default as a literal value: NULL, a number, a string, a blob, TRUE or
// FALSE, or one of the CURRENT_ keywords, in as many parentheses as the source
// put around it. Anything else is an expression and gives nothing.
std::optional<std::string> defaultValue(const std::string &text)
{
    QString v = QString::fromStdString(text).trimmed();
    // Peels one pair at a time: "((5))" becomes "5". For "(1)+(2)" the outer two do not belong
    // together and "1)+(2" is left, which matches no literal and is rejected below.
    while (v.startsWith(QLatin1Char('(')) && v.endsWith(QLatin1Char(')')))
        v = v.mid(1, v.size() - 2).trimmed();
    // Takes -1.5e3, 0x1F, 'it''s' and x'0AFF'. A quote inside a string must be doubled, so 'a' ||
    // 'b' is not mistaken for one string, and a blob needs an even number of digits.
    static const QRegularExpression literal(QStringLiteral(
        R"(^(?:[+-]? *(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|[+-]? *0[xX][0-9A-Fa-f]+|'(?:[^']|'')*'|[xX]'(?:[0-9A-Fa-f]{2})*')$)"));
    static const QStringList keywords{QStringLiteral("NULL"), QStringLiteral("TRUE"), QStringLiteral("FALSE"),
                                      QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_DATE"),
                                      QStringLiteral("CURRENT_TIMESTAMP")};
    if (literal.match(v).hasMatch())
        return v.toStdString();
    // Keywords are returned in capitals, so current_date gives CURRENT_DATE.
    if (keywords.contains(v.toUpper()))
        return v.toUpper().toStdString();
    return std::nullopt;
}

// The result is one of the fixed texts above and not the source's own string, as it goes into the
// SQL unquoted. An unknown action becomes NO ACTION, which is SQLite's default.
std::string referentialAction(const std::string &action)
{
    static const char *const known[] = {"SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"};
    for (const char *k : known)
        if (sqlite3_stricmp(action.c_str(), k) == 0)
            return k;
    return "NO ACTION";
}

// One column as table_xinfo reports it. Names and types are raw here and are quoted or checked
// only when the SQL is written.
struct ColumnDef {
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultText;  // as the source reports it
    int pkOrder = 0;                         // 1-based place in the primary key, 0 outside it
    // The copy gets an ordinary column that holds the computed values.
    bool generated = false;
};

// One key column of an index. Only a cid of 0 or more has a column name to write.
struct IndexKey {
    int cid = 0;  // -1 the row id, -2 an expression
    std::string name;
    bool descending = false;
    std::string collation;
};

// The origin decides where an index is made again: "u" and "pk" as constraints inside CREATE
// TABLE, "c" by a statement of its own after the rows are in.
struct IndexDef {
    std::string name;
    bool unique = false;
    std::string origin;  // "c" CREATE INDEX, "u" UNIQUE constraint, "pk" PRIMARY KEY
    bool partial = false;
    std::vector<IndexKey> keys;
};

struct ForeignKey {
    std::string table;
    // from and to run in parallel, one entry per column of the key. An entry of `to` is empty when
    // the source named no parent column, which means the parent's primary key.
    std::vector<std::string> from;
    std::vector<std::optional<std::string>> to;
    std::string onUpdate;
    std::string onDelete;
};

struct TableInfo {
    std::string name;
    std::string kind;  // "table", "shadow", "virtual"
    bool withoutRowId = false;
    bool strict = false;
    std::string storedSql;  // read, never run: it only tells whether CHECK constraints were left out
};

// Owns one prepared statement. Constructor and next() do not throw; the caller has to ask
// prepared() and finished(), or use checkRead(), to learn of a failure.
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql)
    {
        // Text with nothing to run prepares without an error but leaves a null statement, so both
        // are tested.
        prepared_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) == SQLITE_OK && stmt_;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepared() const { return prepared_; }
    sqlite3_stmt *get() const { return stmt_; }
    // The next row; false at the end. A failure is left in the connection.
    bool next()
    {
        if (!prepared())
            return false;
        // The code is kept because next() is false at the end and on an error alike; finished()
        // tells the two apart.
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    bool finished() const { return rc_ == SQLITE_DONE; }
    std::string text(int i) const
    {
        // A NULL reads as an empty string. Where the difference matters, as for defaults and
        // parent columns, isNull() has to be asked first.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p) : std::string();
    }
    bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    int integer(int i) const { return sqlite3_column_int(stmt_, i); }

private:
    sqlite3_stmt *stmt_ = nullptr;
    bool prepared_ = false;
    int rc_ = SQLITE_OK;
};

// Made for a single run(), which opens both connections. The destructor closes whatever is still
// open, also after an exception; closing a null handle does nothing.
class Copier {
public:
    Copier(const QString &source, const QString &target) : source_(source), target_(target) {}
    ~Copier()
    {
        sqlite3_close(src_);
        sqlite3_close(dst_);
    }

    QStringList run()
    {
        openSource();
        openTarget();
        // One transaction holds the whole copy, so the inserts are not committed row by row.
        exec(dst_, "BEGIN");
        // A read transaction on the source, so that schema and rows come from the same state even
        // if another program writes in between. It ends when the destructor closes the connection.
        exec(src_, "BEGIN");
        std::vector<std::string> copied;
        for (const TableInfo &table : tables()) {
            // The rows of a virtual table come from its module and not from the file. Its shadow
            // tables have a kind of their own and are copied like ordinary ones.
            if (table.kind == "virtual") {
                notes_ << QStringLiteral("the virtual table %1 is not copied").arg(named(table.name));
                continue;
            }
            copyTable(table);
            copied.push_back(table.name);
        }
        // Needs every table in place: the target has a sqlite_sequence only once a table with
        // AUTOINCREMENT exists, and the inserts write to it.
        copySequences(copied);
        noteSkipped("view", "views");
        noteSkipped("trigger", "triggers");
        exec(dst_, "COMMIT");
        closeTarget();
        return notes_;
    }

private:
    // ---- connections ------------------------------------------------------------

    void openSource()
    {
        const QByteArray name = QFile::encodeName(source_);
        if (sqlite3_open_v2(name.constData(), &src_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            failRead(src_);
        // These settings limit what the source's schema can set off: no attached files, no
        // triggers or views, no extensions, and no functions in the schema beyond those SQLite
        // counts as harmless.
        sqlite3_limit(src_, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_db_config(src_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(src_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(src_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(src_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(src_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // The authorizer is asked only for statements prepared after this, so it must be set
        // before the first one.
        sqlite3_set_authorizer(src_, sourceAuthorizer, nullptr);
    }

    void openTarget()
    {
        const QByteArray name = QFile::encodeName(target_);
        if (sqlite3_open_v2(name.constData(), &dst_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            failWrite();
        sqlite3_limit(dst_, SQLITE_LIMIT_ATTACHED, 0);
        // Without a journal a failed copy cannot be rolled back, and without syncing nothing is
        // forced to disk until closeTarget() does it. Foreign key checks are left at SQLite's
        // default, normally off, so a child table may be filled before its parent.
        exec(dst_, "PRAGMA journal_mode=OFF");
        exec(dst_, "PRAGMA synchronous=OFF");
    }

    void closeTarget()
    {
        // Unlike sqlite3_close_v2, this refuses while a statement is still open, which makes a
        // leftover visible. The handle then stays valid for the message, and dst_ becomes null
        // only after a successful close, so the destructor does not close it twice.
        if (sqlite3_close(dst_) != SQLITE_OK)
            failWrite();
        dst_ = nullptr;
        const QByteArray name = QFile::encodeName(target_);
        // SQLite was told not to sync, so the finished file is opened once more just to have its
        // contents forced to disk.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // errno is read before close(), which may change it.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            throw DbError(err::General, QStringLiteral("Cannot write the SQLite file %1: %2").arg(quoted(target_), why));
        }
        ::close(fd);
    }

    // ---- reading the source's schema -----------------------------------------------

    std::vector<TableInfo> tables()
    {
        // PRAGMA table_list tells the kinds; sqlite_master the creation order.
        std::map<std::string, TableInfo> byName;
        {
            Statement list(src_, "PRAGMA main.table_list");
            while (list.next()) {
                TableInfo t;
                // table_list gives schema, name, kind, number of columns, WITHOUT ROWID and
                // STRICT, counted from 0, so column 3 is passed over here.
                t.name = list.text(1);
                t.kind = list.text(2);
                t.withoutRowId = list.integer(4) != 0;
                t.strict = list.integer(5) != 0;
                byName[t.name] = t;
            }
            checkRead(list);
        }
        std::vector<TableInfo> ordered;
        Statement master(src_, "SELECT name, sql FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid");
        while (master.next()) {
            const std::string name = master.text(0);
            const auto it = byName.find(name);
            // The search starts and ends at position 0, so it is a prefix test. Names with this
            // prefix are reserved: SQLite makes those tables itself and refuses a CREATE TABLE for
            // them.
            if (name.rfind("sqlite_", 0) == 0 || it == byName.end())
                continue;
            it->second.storedSql = master.text(1);
            ordered.push_back(it->second);
        }
        checkRead(master);
        return ordered;
    }

    std::vector<ColumnDef> columns(const std::string &table)
    {
        std::vector<ColumnDef> result;
        Statement info(src_, "PRAGMA main.table_xinfo(" + quoteIdentifier(table) + ")");
        while (info.next()) {
            ColumnDef c;
            c.name = info.text(1);
            c.type = info.text(2);
            c.notNull = info.integer(3) != 0;
            // A column without a default reports NULL, while one declared DEFAULT NULL reports the
            // text "NULL". Only the second sets defaultText.
            if (!info.isNull(4))
                c.defaultText = info.text(4);
            c.pkOrder = info.integer(5);
            // The last column of table_xinfo is 2 for a virtual generated column and 3 for a
            // stored one.
            c.generated = info.integer(6) == 2 || info.integer(6) == 3;
            if (info.integer(6) != 1)  // 1: a hidden column of a virtual table
                result.push_back(c);
        }
        checkRead(info);
        return result;
    }

    std::vector<IndexDef> indexes(const std::string &table)
    {
        std::vector<IndexDef> result;
        {
            Statement list(src_, "PRAGMA main.index_list(" + quoteIdentifier(table) + ")");
            while (list.next())
                result.push_back({list.text(1), list.integer(2) != 0, list.text(3), list.integer(4) != 0, {}});
            checkRead(list);
        }
        for (IndexDef &index : result) {
            Statement keys(src_, "PRAGMA main.index_xinfo(" + quoteIdentifier(index.name) + ")");
            while (keys.next())
                if (keys.integer(5) != 0)  // a key column, not the row id an index carries along
                    index.keys.push_back({keys.integer(1), keys.text(2), keys.integer(3) != 0, keys.text(4)});
            checkRead(keys);
        }
        // index_list gives the newest first; the copy creates them in the order they were made.
        std::reverse(result.begin(), result.end());
        return result;
    }

    std::vector<ForeignKey> foreignKeys(const std::string &table)
    {
        std::map<int, ForeignKey> byId;
        Statement list(src_, "PRAGMA main.foreign_key_list(" + quoteIdentifier(table) + ")");
        while (list.next()) {
            // There is one row per column, and rows with the same id make up one key. FOREIGN KEY
            // (a, b) REFERENCES t (x, y) comes as two rows and ends as from {a, b} and to {x, y};
            // the table and the actions are the same in both.
            ForeignKey &fk = byId[list.integer(0)];
            fk.table = list.text(2);
            fk.from.push_back(list.text(3));
            fk.to.push_back(list.isNull(4) ? std::nullopt : std::optional<std::string>(list.text(4)));
            fk.onUpdate = referentialAction(list.text(5));
            fk.onDelete = referentialAction(list.text(6));
        }
        checkRead(list);
        std::vector<ForeignKey> result;
        for (auto it = byId.rbegin(); it != byId.rend(); ++it)  // the list counts them from the last one
            result.push_back(it->second);
        return result;
    }

    // ---- writing the copy ---------------------------------------------------------

    static std::string keyList(const std::vector<IndexKey> &keys)
    {
        // Writes the key columns for a PRIMARY KEY, UNIQUE or CREATE INDEX clause. A descending
        // key with NOCASE becomes "name" COLLATE "NOCASE" DESC, and the grammar wants the parts in
        // that order.
        std::string list;
        for (const IndexKey &k : keys) {
            if (!list.empty())
                list += ", ";
            list += quoteIdentifier(k.name);
            if (!k.collation.empty() && sqlite3_stricmp(k.collation.c_str(), "BINARY") != 0)
                list += " COLLATE " + quoteIdentifier(k.collation);
            if (k.descending)
                list += " DESC";
        }
        return list;
    }

    static bool hasExpressionKey(const IndexDef &index)
    {
        // The row id and an expression both have a negative cid, and neither has a column name
        // that keyList() could write.
        for (const IndexKey &k : index.keys)
            if (k.cid < 0)
                return true;
        return false;
    }

    // Writes one column of the CREATE TABLE. It also adds notes for what is changed or left out,
    // so calling it twice for a column would repeat them.
    std::string columnDefinition(const std::string &table, const ColumnDef &c, bool rowIdKey, bool autoIncrement)
    {
        std::string def = quoteIdentifier(c.name);
        const QString type = QString::fromStdString(c.type);
        // A column without a declared type stays without one, as naming a type would give it
        // another affinity.
        if (type.isEmpty()) {
        } else if (isPlainTypeName(type)) {
            def += " " + c.type;
        } else {
            def += " " + affinityName(type);
            notes_ << QStringLiteral("the column %1 of the table %2 gets the type %3 for its declared type %4")
                          .arg(named(c.name), named(table), QString::fromStdString(affinityName(type)), type);
        }
        // A single INTEGER PRIMARY KEY makes the column the row id, and AUTOINCREMENT is allowed
        // only in this place, not in a separate PRIMARY KEY clause.
        if (rowIdKey)
            def += autoIncrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
        if (c.notNull)
            def += " NOT NULL";
        const char *collation = nullptr;
        // table_xinfo does not report a column's collation, so SQLite is asked for it directly.
        // BINARY is the default and needs no clause.
        if (sqlite3_table_column_metadata(src_, "main", table.c_str(), c.name.c_str(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) == SQLITE_OK &&
            collation && sqlite3_stricmp(collation, "BINARY") != 0)
            def += std::string(" COLLATE ") + quoteIdentifier(collation);
        if (c.defaultText) {
            if (const auto value = defaultValue(*c.defaultText))
                def += " DEFAULT " + *value;
            else
                notes_ << QStringLiteral("the default of the column %1 of the table %2 is an expression and is not "
                                         "copied")
                              .arg(named(c.name), named(table));
        }
        if (c.generated)
            notes_ << QStringLiteral("the generated column %1 of the table %2 is copied as a column of its values")
                          .arg(named(c.name), named(table));
        return def;
    }

    // The single INTEGER column of the primary key of a table with row ids is
    // the row id itself; whether it counts with AUTOINCREMENT SQLite knows.
    bool isRowIdKey(const TableInfo &table, const std::vector<ColumnDef> &cols, const std::vector<IndexDef> &idx,
                    const ColumnDef &c)
    {
        // Only the exact type INTEGER, in any case, makes a key the row id; a column declared INT
        // PRIMARY KEY is an ordinary key with its own index.
        if (table.withoutRowId || c.pkOrder != 1 || sqlite3_stricmp(c.type.c_str(), "INTEGER") != 0)
            return false;
        // A second key column makes the key a composite one, which is not the row id.
        for (const ColumnDef &other : cols)
            if (other.pkOrder > 1)
                return false;
        for (const IndexDef &index : idx)
            if (index.origin == "pk")
                return false;  // declared INTEGER PRIMARY KEY DESC: an ordinary key
        return true;
    }

    std::string createStatement(const TableInfo &table, const std::vector<ColumnDef> &cols,
                                const std::vector<IndexDef> &idx)
    {
        std::string sql = "CREATE TABLE " + quoteIdentifier(table.name) + " (";
        bool keyDone = false;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const bool rowIdKey = isRowIdKey(table, cols, idx, cols[i]);
            int autoInc = 0;
            if (rowIdKey)
                sqlite3_table_column_metadata(src_, "main", table.name.c_str(), cols[i].name.c_str(), nullptr,
                                              nullptr, nullptr, nullptr, &autoInc);
            // Once a column carries the key itself, the separate PRIMARY KEY clause below must be
            // left out, as a table may have only one.
            keyDone = keyDone || rowIdKey;
            sql += (i ? ", " : "") + columnDefinition(table.name, cols[i], rowIdKey, autoInc != 0);
        }
        // Key and UNIQUE constraints in the order the source declared them,
        // which is the order of their automatic indexes' numbers.
        std::vector<std::pair<long, std::string>> constraints;
        // The number at the end of an automatic index's name gives its place:
        // sqlite_autoindex_orders_2 gives 2. A name without a number there gives 0.
        const auto declaredPlace = [](const std::string &indexName) {
            const std::size_t cut = indexName.rfind('_');
            return cut == std::string::npos ? 0L : std::strtol(indexName.c_str() + cut + 1, nullptr, 10);
        };
        if (!keyDone) {
            std::vector<IndexKey> key;
            long place = 0;
            for (const IndexDef &index : idx)
                if (index.origin == "pk") {
                    // The index is the better source for the key, since it also tells the
                    // collation and direction of each column.
                    key = index.keys;
                    place = declaredPlace(index.name);
                }
            // Without such an index the key is put together from the columns. With b first and a
            // second in the key, the result is PRIMARY KEY ("b", "a"), whatever their order in the
            // table.
            if (key.empty()) {
                std::vector<const ColumnDef *> inOrder;
                for (const ColumnDef &c : cols)
                    if (c.pkOrder > 0)
                        inOrder.push_back(&c);
                std::sort(inOrder.begin(), inOrder.end(),
                          [](const ColumnDef *a, const ColumnDef *b) { return a->pkOrder < b->pkOrder; });
                // The cid of 0 is a filler that keyList() does not read; the empty collation gives
                // no COLLATE clause.
                for (const ColumnDef *c : inOrder)
                    key.push_back({0, c->name, false, {}});
            }
            if (!key.empty())
                constraints.emplace_back(place, ", PRIMARY KEY (" + keyList(key) + ")");
        }
        for (const IndexDef &index : idx)
            if (index.origin == "u" && !hasExpressionKey(index))
                constraints.emplace_back(declaredPlace(index.name), ", UNIQUE (" + keyList(index.keys) + ")");
        // If UNIQUE (a) was declared before PRIMARY KEY (b), their places are 1 and 2 and they are
        // written in that order, so the automatic indexes get the same numbers again.
        std::stable_sort(constraints.begin(), constraints.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &constraint : constraints)
            sql += constraint.second;
        for (const ForeignKey &fk : foreignKeys(table.name)) {
            std::string from;
            std::string to;
            bool toGiven = true;
            for (std::size_t i = 0; i < fk.from.size(); ++i) {
                from += (i ? ", " : "") + quoteIdentifier(fk.from[i]);
                // One missing parent column drops the whole list, and REFERENCES with the table
                // alone then means its primary key.
                toGiven = toGiven && fk.to[i].has_value();
                if (fk.to[i])
                    to += (i ? ", " : "") + quoteIdentifier(*fk.to[i]);
            }
            sql += ", FOREIGN KEY (" + from + ") REFERENCES " + quoteIdentifier(fk.table) +
                   (toGiven ? " (" + to + ")" : std::string()) + " ON UPDATE " + fk.onUpdate + " ON DELETE " +
                   fk.onDelete;
        }
        sql += ")";
        if (table.withoutRowId)
            sql += " WITHOUT ROWID";
        // Table options are separated by commas, so STRICT needs one only after WITHOUT ROWID.
        if (table.strict)
            sql += table.withoutRowId ? ", STRICT" : " STRICT";
        return sql;
    }

    void copyTable(const TableInfo &table)
    {
        const std::vector<ColumnDef> cols = columns(table.name);
        const std::vector<IndexDef> idx = indexes(table.name);
        // A table has at least one column, so an empty list means that its definition could not be
        // read.
        if (cols.empty())
            failRead(src_);
        // The definition is built from the source, so SQLite refusing it is reported as a problem
        // of the source file, with the table's name, and not as a failed write.
        try {
            exec(dst_, createStatement(table, cols, idx));
        } catch (const DbError &e) {
            throw DbError(err::NotADatabase, QStringLiteral("The table %1 of the SQLite database %2 cannot be "
                                                            "copied: %3")
                                                 .arg(named(table.name), quoted(source_), e.description()));
        }
        // A plain text search, which a column named "checked" sets off as well; that is why the
        // note says "if it has any".
        if (QString::fromStdString(table.storedSql).contains(QLatin1String("CHECK"), Qt::CaseInsensitive))
            notes_ << QStringLiteral("CHECK constraints of the table %1, if it has any, are not copied")
                          .arg(named(table.name));
        // The rows go in before the CREATE INDEX statements, so each of those indexes is built
        // once over the full table and not updated with every insert.
        copyRows(table, cols);
        for (const IndexDef &index : idx) {
            // The other origins already came with the constraints in CREATE TABLE.
            if (index.origin != "c")
                continue;
            if (index.partial || hasExpressionKey(index)) {
                notes_ << QStringLiteral("the index %1 of the table %2 is %3 and is not copied")
                              .arg(named(index.name), named(table.name),
                                   index.partial ? QStringLiteral("partial") : QStringLiteral("on an expression"));
                continue;
            }
            exec(dst_, std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                           quoteIdentifier(index.name) + " ON " + quoteIdentifier(table.name) + " (" +
                           keyList(index.keys) + ")");
        }
    }

    void copyRows(const TableInfo &table, const std::vector<ColumnDef> &cols)
    {
        std::string list;
        std::string marks;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            // The same list serves SELECT and INSERT, so result column i belongs to parameter i +
            // 1. Three columns give the marks ?,?,?.
            list += (i ? ", " : "") + quoteIdentifier(cols[i].name);
            marks += i ? ",?" : "?";
        }
        // A table WITHOUT ROWID has no row id to sort by. Elsewhere, if no column is the row id,
        // the copy numbers the rows afresh in this order: ids 1, 4 and 9 become 1, 2 and 3.
        Statement read(src_, "SELECT " + list + " FROM main." + quoteIdentifier(table.name) +
                                 (table.withoutRowId ? "" : " ORDER BY rowid"));
        Statement write(dst_, "INSERT INTO main." + quoteIdentifier(table.name) + " (" + list + ") VALUES (" + marks +
                                  ")");
        if (!read.prepared())
            failRead(src_);
        if (!write.prepared())
            failWrite();
        const int n = static_cast<int>(cols.size());
        while (read.next()) {
            // Values pass from one statement to the other without a C++ type in between, so NULLs,
            // blobs and 64-bit integers need no cases of their own.
            for (int i = 0; i < n; ++i)
                if (sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i)) != SQLITE_OK)
                    failWrite();
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                failWrite();
            // A statement must be reset before it can be bound again. Old bindings may stay,
            // because the next row replaces all of them.
            sqlite3_reset(write.get());
        }
        // The loop also stops when a read fails, and only this check keeps a partly copied table
        // from passing as complete.
        checkRead(read);
    }

    void copySequences(const std::vector<std::string> &copied)
    {
        // SQLite creates this table along with the first AUTOINCREMENT table, so either file may
        // lack it.
        if (!hasTable(src_, "sqlite_sequence") || !hasTable(dst_, "sqlite_sequence"))
            return;
        // The inserts left counters equal to the highest id copied. The source may be further on:
        // with ids up to 10 and a counter of 15, the next id must be 16 and not 11.
        exec(dst_, "DELETE FROM main.sqlite_sequence");
        Statement read(src_, "SELECT name, seq FROM main.sqlite_sequence");
        Statement write(dst_, "INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)");
        // `read` needs no test here: next() is false for a statement that did not prepare, and
        // checkRead() below then throws.
        if (!write.prepared())
            failWrite();
        while (read.next()) {
            // Counters of tables that were not copied are left out.
            if (std::find(copied.begin(), copied.end(), read.text(0)) == copied.end())
                continue;
            sqlite3_bind_value(write.get(), 1, sqlite3_column_value(read.get(), 0));
            sqlite3_bind_value(write.get(), 2, sqlite3_column_value(read.get(), 1));
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                failWrite();
            sqlite3_reset(write.get());
        }
        checkRead(read);
    }

    void noteSkipped(const char *type, const char *plural)
    {
        QStringList names;
        // The type goes straight into the SQL, so it must be a fixed word, as the two calls in
        // run() pass. Only names are read, not the stored definitions.
        Statement list(src_, std::string("SELECT name FROM main.sqlite_master WHERE type = '") + type +
                                 "' ORDER BY rowid");
        while (list.next())
            names << named(list.text(0));
        checkRead(list);
        if (!names.isEmpty())
            notes_ << QStringLiteral("%1 are not copied (their stored text is not run): %2")
                          .arg(QString::fromLatin1(plural), names.join(QLatin1String(", ")));
    }

    bool hasTable(sqlite3 *db, const char *name)
    {
        Statement find(db, std::string("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '") + name +
                               "'");
        // A query that fails looks like a missing table here.
        return find.next();
    }

    // ---- failures -------------------------------------------------------------------

    void exec(sqlite3 *db, const std::string &sql)
    {
        // Runs a single statement: SQLite compiles the text up to the first semicolon, and
        // anything after it would be ignored.
        Statement stmt(db, sql);
        if (!stmt.prepared()) {
            // Both branches throw; the connection decides whether the source or the target is
            // blamed.
            db == src_ ? failRead(src_) : failWrite();
        }
        while (stmt.next()) {
        }
        if (!stmt.finished())
            db == src_ ? failRead(src_) : failWrite();
    }

    void checkRead(const Statement &stmt)
    {
        // Call it after the loop over next() has run out. A statement that was not stepped to its
        // end counts as failed too.
        if (!stmt.prepared() || !stmt.finished())
            failRead(src_);
    }

    [[noreturn]] void failRead(sqlite3 *db)
    {
        // Takes the connection's latest message, so it must come before another call on it. The
        // handle is null only if SQLite had no memory to open it.
        throw DbError(err::NotADatabase,
                      QStringLiteral("The SQLite database %1 cannot be read: %2")
                          .arg(quoted(source_), QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
    }
    [[noreturn]] void failWrite()
    {
        throw DbError(err::General, QStringLiteral("Cannot copy the SQLite database %1 into %2: %3")
                                        .arg(quoted(source_), quoted(target_),
                                             QString::fromUtf8(dst_ ? sqlite3_errmsg(dst_) : "out of memory")));
    }

    QString source_;
    QString target_;
    sqlite3 *src_ = nullptr;
    sqlite3 *dst_ = nullptr;
    // Notes in the order they arise, handed to the caller as the result of run().
    QStringList notes_;
};

}  // namespace

QStringList copySqliteTables(const QString &sourcePath, const QString &targetPath)
{
    // Checked first so that a missing file is reported as such; the failed open in openSource()
    // would call it an unreadable database.
    if (!QFileInfo::exists(sourcePath))
        throw DbError(err::FileNotFound, QStringLiteral("The database file %1 does not exist").arg(quoted(sourcePath)));
    // An existing target is opened as it is and not emptied, so it must not already hold tables
    // with the names of those being copied.
    return Copier(sourcePath, targetPath).run();
}

}  // namespace orbita::db
