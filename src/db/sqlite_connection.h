#pragma once
// The SQLite backend: the embedded default for the journal, system databases
// and item banks, and the store behind read-only Access files.

#include "db/database.h"
#include "db/jet_sql.h"

#include <QHash>

#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace orbita::db {

class SqliteRowReader;
class StreamStatement;

class SqliteConnection : public Connection {
public:
    // Opens `file`. `source` names the database in messages and is what
    // source() returns (the Access file when `file` is its converted copy).
    SqliteConnection(const QString &file, OpenMode mode, const QString &source);
    ~SqliteConnection() override;

    std::unique_ptr<Recordset> query(const QString &statement, const QVariantList &params = {},
                                     Cursor cursor = Cursor::ForwardOnly) override;
    std::unique_ptr<RowStream> stream(const QString &statement, const QVariantList &params = {}) override;
    std::shared_ptr<const ValueTable> readValues(const QString &statement, const QVariantList &params = {}) override;
    int execute(const QString &statement, const QVariantList &params = {}) override;
    qint64 lastInsertId() override;

    void beginTransaction() override;
    void commit() override;
    void rollback() override;

    QStringList tableNames() override;
    std::vector<Column> columns(const QString &table) override;
    void close() override;

    void updateRow(const QString &table, qint64 rowId, const std::vector<Column> &columns, const QVariantList &values,
                   const std::vector<bool> &changed) override;
    qint64 insertRow(const QString &table, const std::vector<Column> &columns, QVariantList &values,
                     const std::vector<bool> &changed) override;
    void deleteRow(const QString &table, qint64 rowId) override;

    // How long a write waits for another station's lock before it fails.
    static constexpr int BusyTimeoutMs = 2000;

private:
    // A prepared statement with its values bound; *cached tells whether it
    // belongs to the cache (and must be reset, not finalized, after use).
    // Without `cached` the statement is prepared apart from the cache, for
    // the caller to finalize.
    sqlite3_stmt *prepare(const QString &sql, const QVariantList &params, bool *cached);
    // The translation for these values (days among them change it).
    const TranslatedStatement &translated(const QString &statement, bool withRowId, const QVariantList &params = {});
    // Whether the table's column holds text (or has no declared type).
    bool holdsText(const QString &table, const QString &column);
    [[noreturn]] void fail(int rc, const QString &what) const;
    void requireOpen() const;
    // A failure to open `file` whose cause is a folder (or file) that may not
    // be written, thrown again as that, in words naming it; returns when that
    // is not the cause.
    void throwFolderProblem(const DbError &e, const QString &file, OpenMode mode) const;
    int run(const QString &sql, const QVariantList &params);
    // Opens a keyset recordset, or answers null when the statement cannot
    // have one (then it is opened static).
    std::unique_ptr<Recordset> queryKeyset(const QString &statement, const TranslatedStatement &t,
                                           const QVariantList &params);

    // Statements are prepared once per connection: the station runs the same
    // few statements again and again with other values.
    static constexpr size_t MaxCachedStatements = 128;
    struct QStringHash {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    std::unordered_map<QString, sqlite3_stmt *, QStringHash> statements_;
    std::unordered_map<QString, TranslatedStatement, QStringHash> selects_;
    std::unordered_map<QString, TranslatedStatement, QStringHash> commands_;

    // What statements run before answered, by statement and values: the row
    // ids of keyset statements, so that a run drawing from a topic of
    // millions of items reads its ids once per connection, and the value
    // tables of readValues(), so that a draw of a whole bank reads its rows
    // once. They hold while the database is unchanged: no write through
    // this connection (total changes) and no commit by another (PRAGMA
    // data_version); otherwise they are all dropped. Nothing is kept or used
    // inside a transaction of this connection.
    struct DatabaseVersion {
        long long dataVersion = -1;
        long long totalChanges = -1;
        bool operator==(const DatabaseVersion &) const = default;
    };
    // Answers of one kind, within a budget (`size` of each as the kind
    // counts it); the least recently used go first.
    template <class T>
    struct Kept {
        struct Entry {
            std::shared_ptr<const T> value;
            size_t size = 0;
            unsigned long long lastUse = 0;
        };
        std::unordered_map<QString, Entry, QStringHash> entries;
        size_t held = 0;
        unsigned long long uses = 0;

        std::shared_ptr<const T> find(const QString &key);
        void keep(const QString &key, std::shared_ptr<const T> value, size_t size, size_t maxSize,
                  size_t maxEntries);
        void clear();
    };
    // Whether what is kept still holds; when the database changed it drops
    // all of it and answers false, as it does inside a transaction.
    bool keptStillHolds();
    // Whether an answer read now may be kept.
    bool mayKeep();
    DatabaseVersion databaseVersion();
    static constexpr size_t MaxKeptKeys = size_t(16) << 20;   // row ids in all, 128 MiB
    static constexpr size_t MaxKeptStatements = 64;
    // Value tables in all: 128 MiB, the four columns of 3.7 M items.
    static constexpr size_t MaxKeptValueBytes = size_t(128) << 20;
    static constexpr size_t MaxKeptValueTables = 16;
    Kept<std::vector<qint64>> keys_;
    Kept<ValueTable> valueTables_;
    DatabaseVersion keptVersion_;

    // Row readers of open keyset recordsets; closing the connection stops them.
    std::vector<std::weak_ptr<SqliteRowReader>> readers_;
    // Statements of open row streams; closing the connection finalizes them.
    std::vector<std::weak_ptr<StreamStatement>> streams_;

    sqlite3 *db_ = nullptr;

    // The file as it was when opened: a COMMIT into a file that was deleted
    // or replaced since would land where nobody reads it.
    QString file_;
    struct FileIdentity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        bool known = false;
    };
    FileIdentity identity_;
    static FileIdentity identityOf(const QString &file);
    void requireSameFile() const;
};

}  // namespace orbita::db
