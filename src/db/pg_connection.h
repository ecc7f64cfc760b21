#pragma once
// The PostgreSQL backend: a system database that many stations share, named
// in the journal by a URI postgresql://user@host:port/dbname. The password
// comes from the URI, PGPASSFILE or ~/.pgpass (libpq reads them) and never
// appears in a message: source() is the URI without it.
//
// Names: PostgreSQL folds unquoted names to lower case, so tables and columns
// are created with lower-case names (orbita-import does so) and the station's
// statements find them whatever case they are written in. The names as the
// source database wrote them are kept as comments on the table and its
// columns, and recordsets, tableNames() and columns() report those.
//
// Row identity and table order: a table's own single-column integer primary
// key (an autonumber), or else a column "_rowid_" that orbita-import adds and
// that no recordset shows. A table with neither comes in the server's order
// and cannot be edited through a recordset.
//
// Catalogue: what a connection reads of a table's layout (names, types, row
// identity) it keeps for as long as it lives, so that a statement costs no
// look-ups after the first; a statement that meets a missing table or
// column makes it read the catalogue afresh.
//
// Locks: a single-table SELECT inside a transaction locks its rows (FOR
// UPDATE), so a read-check-write transaction such as the in-testing marker
// is atomic across stations; a lock that does not clear within
// LockTimeoutMs fails with err::Locked, as SQLite's busy time-out does.
//
// Waits: every statement, connection and new connection after a loss is
// bounded on this side too (StatementDeadlineMs, ConnectDeadlineMs), so that a
// network that stalls without breaking (a switch or proxy that stops
// forwarding but keeps the sockets open) fails the call as err::
// ServerUnavailable instead of hanging the station. The connection is then
// dropped and made again at the next statement; a transaction open at the
// time is lost, and every statement but a rollback fails until the caller
// rolls it back or begins another. While a call waits, the layer's wait hook
// runs (db/wait_hook.h); a call on this connection from inside it fails at
// once with err::Locked.

#include "db/database.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>

#include <functional>
#include <optional>
#include <unordered_map>

struct pg_conn;
struct pg_result;

namespace orbita::db {

// Whether `text` is a postgresql:// (or postgres://) URI.
bool isPostgresUri(const QString &text);

// Where a URI points, as messages name it: "host:port/dbname".
QString postgresServerName(const QString &uri);
// The user a URI logs in as; empty for libpq's default (the account's name).
QString postgresUserName(const QString &uri);

// The SQLSTATEs of a refused connection that DbError::state() carries (all
// of them with err::ServerUnavailable). A refusal libpq finds itself (no
// password to send) is given InvalidPassword, and a server whose message
// alone says that it is full TooManyConnections.
namespace pgstate {
inline constexpr char TooManyConnections[] = "53300";  // max_connections, or a role's or database's limit
inline constexpr char InvalidPassword[] = "28P01";
inline constexpr char InvalidAuthorization[] = "28000";  // no such role, or pg_hba.conf lets it not in
inline constexpr char NoSuchDatabase[] = "3D000";
inline constexpr char CannotConnectNow[] = "57P03";  // starting up or shutting down
}  // namespace pgstate
// The URI without its password (and without a password=... parameter).
QString postgresUriWithoutPassword(const QString &uri);

// The PostgreSQL type of a column of this kind, as orbita-import and
// CREATE TABLE statements make it: varchar(n) and text (with `collate`,
// e.g. ' COLLATE "ru-x-icu"'), bigint (an autonumber: an identity primary
// key), double precision, numeric(19,4), timestamp(0), boolean, bytea.
QString pgColumnType(FieldType type, int size, bool autonumber, const QString &collate);
// What PostgreSQL does to an unquoted name: ASCII letters to lower case.
QString pgFoldName(const QString &name);
QString pgQuoteIdentifier(const QString &name);
// A text as a string literal: in single quotes, inner quotes doubled.
QString pgQuoteLiteral(const QString &text);
// Values as the text of an array parameter ("{"1","x y",NULL}"), each in
// the form a parameter of its own would take, for $n::type[].
QString pgArrayLiteral(const QVariantList &values);

class PgConnection : public Connection {
public:
    // How long a statement waits for another station's lock before it fails.
    static constexpr int LockTimeoutMs = 2000;
    // The longest the server lets a statement run; it then fails as locked.
    static constexpr int StatementTimeoutMs = 10000;
    // The longest the station waits for a statement's answer; past it the
    // connection counts as lost. Above the server's own time-outs, so that a
    // slow statement ends there first and the connection stays.
    static constexpr int StatementDeadlineMs = 15000;
    // The longest a connection, the first or one made again, may take.
    static constexpr int ConnectDeadlineMs = 10000;
    // How long sent data may stay unacknowledged before the connection counts as lost.
    static constexpr int TcpUserTimeoutMs = 10000;
    // How long the server keeps a transaction whose station has gone quiet
    // (stalled or dead) before it ends the session and frees its row locks,
    // so that the other stations are not held up by it.
    static constexpr int IdleInTransactionTimeoutMs = 30000;
    static_assert(LockTimeoutMs < StatementTimeoutMs && StatementTimeoutMs < StatementDeadlineMs);

    // The bounds on this side; tests shorten them (the server's time-outs stay).
    struct Deadlines {
        int statementMs = StatementDeadlineMs;
        int connectMs = ConnectDeadlineMs;
    };

    PgConnection(const QString &uri, OpenMode mode);
    PgConnection(const QString &uri, OpenMode mode, Deadlines deadlines);
    ~PgConnection() override;
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    std::unique_ptr<Recordset> query(const QString &statement, const QVariantList &params = {},
                                     Cursor cursor = Cursor::ForwardOnly) override;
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

    // Runs PostgreSQL's own SQL, untranslated ($1, $2 ... for values): the
    // schema statements of orbita-import and of tests. Returns rows changed.
    int executeNative(const QString &sql, const QVariantList &params = {});
    // Runs PostgreSQL's `COPY ... FROM STDIN` and streams what `fill` writes
    // into the buffer it is handed (empty each time, to be filled in the
    // COPY's format with about CopyChunkBytes) until `fill` returns false;
    // each buffer is on its way to the server before the next is asked for,
    // so memory stays at one buffer whatever the rows. Returns the rows the
    // server took. A value the server refuses fails as a statement does
    // (DbError, with its SQLSTATE), usually before the rest is sent; an
    // exception from `fill` ends the COPY, which then keeps nothing, and goes
    // on. Each wait for the server to take data is bounded by
    // StatementDeadlineMs (or a shorter statement deadline of this
    // connection), however long its statements may take.
    using CopyFill = std::function<bool(QByteArray &buffer)>;
    static constexpr qsizetype CopyChunkBytes = 256 * 1024;
    qint64 copyIn(const QString &copySql, const CopyFill &fill);
    // The collation text columns get: the Russian ICU one where the server
    // has it (' COLLATE "ru-x-icu"'), else none.
    QString textCollation();
    // The server's name in messages: "host:port/dbname".
    const QString &serverName() const { return server_; }

    // A table as statements in PostgreSQL's own SQL name it: its name and
    // row identity (empty when it has none) quoted as needed, and its
    // columns in order (the added "_rowid_" left out), each with the type a
    // bound value is cast to for it: the column's type without its length
    // or precision, so that a value the column cannot hold fails when it is
    // stored rather than being cut by the cast.
    struct NativeColumn {
        QString name;
        QString type;
        FieldType kind = FieldType::Other;
    };
    struct NativeTable {
        QString name;
        QString identity;
        std::vector<NativeColumn> columns;
    };
    // The tables named as statements name them ("RTfirst"), in that order,
    // std::nullopt for one that does not exist. Those this connection has
    // not looked up yet are read from the catalogue in one round trip; the
    // others cost none. A missing table is looked for again at every call.
    std::vector<std::optional<NativeTable>> nativeTables(const QStringList &names);
    // Forgets what this connection knows of the catalogue, so that the
    // next statements read it afresh (a failure naming a missing table or
    // column does so by itself). No statement may hold a table's layout
    // meanwhile.
    void forgetCatalogue();
    // Runs a statement of PostgreSQL's own SQL ($1, $2 ... for values) and
    // returns the rows it gives (static, not editable; column names as the
    // server gives them).
    std::unique_ptr<Recordset> queryNative(const QString &sql, const QVariantList &params = {});

private:
    struct TableColumn {
        QString pgName;   // as the server holds it
        QString name;     // as recordsets show it
        FieldType type = FieldType::Other;
        int size = 0;
        QString pgType;       // its type without length or precision
        bool hidden = false;  // the added "_rowid_"
    };
    struct TableInfo {
        QString sqlName;   // quoted as needed, for statements
        QString identity;  // quoted column; empty when the table has none
        QString displayName;
        std::unordered_map<int, TableColumn> byNumber;  // by attnum
        std::vector<int> order;                         // attnums in column order
    };
    using Result = std::unique_ptr<pg_result, void (*)(pg_result *)>;
    // One call's wait for the server: its deadline, and when it last let the
    // wait hook run.
    struct Wait {
        explicit Wait(int ms) : deadline(ms) { sinceHook.start(); }
        QDeadlineTimer deadline;
        QElapsedTimer sinceHook;
        bool lookedPastDeadline = false;
    };

    Result exec(const QString &sql, const QVariantList &params, const QString &what);
    // Runs `call` as one exchange with the server: refused while another
    // waits or after a transaction was lost; a connection lost inside a
    // transaction marks it lost.
    Result exchange(const QString &what, const std::function<Result()> &call);
    Result runCopy(const QString &sql, const CopyFill &fill);
    // Hands data to libpq and waits until it has gone to the socket.
    void putCopyData(const char *data, qsizetype size, const QString &what);
    void flushOut(Wait &wait, const QString &what);
    // libpq refused data of the COPY: the server has ended it with an error.
    [[noreturn]] void copyRefused(const QString &what);
    // Sends the statement and waits for its whole answer within the deadline.
    Result run(const QString &sql, const QVariantList &params, const QString &what);
    Result awaitResult(Wait &wait, const QString &what);
    [[noreturn]] void fail(pg_result *result, const QString &what);
    [[noreturn]] void lost(const QString &what);
    [[noreturn]] void noAnswer(const QString &what);
    // Makes the connection (again) within the connect deadline.
    void connect(bool again);
    // Throws the refusal as err::ServerUnavailable with the SQLSTATE `state` (may be empty).
    [[noreturn]] void connectFailed(bool again, const QString &message, const QString &state);
    [[noreturn]] void connectTimedOut(bool again);
    void dropConnection();
    void ensureConnected();
    // Waits until the socket is ready for `events` (POLLIN, POLLOUT) and
    // returns what it is ready for; 0 once the deadline has passed. Lets the
    // wait hook run every WaitSliceMs of the call's wait.
    short waitSocket(short events, Wait &wait);
    void letWaitHookRun(Wait &wait);
    bool inTransaction() const;
    QString clean(const QString &message) const;
    // The table as a statement names it; null when it does not exist.
    const TableInfo *table(const QString &nameInStatement);
    const TableInfo *tableByOid(unsigned oid);
    // Takes the tables of a catalogue lookup (CatalogueColumns) into the
    // cache; the number of tables read.
    int readTables(const pg_result *r);
    const TableInfo &requireTable(const QString &nameInStatement);
    const TableInfo &requireEditable(const QString &nameInStatement);
    QString pgColumn(const TableInfo &t, const QString &name) const;

    // A CREATE TABLE in the declared types of SQLite files (column_types.h),
    // made in PostgreSQL's types with the names as written kept as comments.
    bool createTable(const QString &statement);

    pg_conn *conn_ = nullptr;
    std::optional<QString> collation_;
    QString server_;
    QString password_;
    QString user_;
    Deadlines deadlines_;
    // What libpq connects with: the URI as given and the server options.
    QByteArray dbname_;
    QByteArray options_;
    bool closed_ = false;
    // A call waits for the server; another one on this connection fails.
    bool waiting_ = false;
    // The connection was dropped inside a transaction not yet rolled back.
    bool transactionLost_ = false;
    qint64 lastId_ = 0;
    bool lastIdKnown_ = false;
    QHash<QString, unsigned> oidByName_;
    std::unordered_map<unsigned, TableInfo> tables_;
};

}  // namespace orbita::db
