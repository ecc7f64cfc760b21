#include "db/pg_connection.h"

#include "db/column_types.h"
#include "db/jet_sql.h"

#include "db/wait_hook.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

namespace orbita::db {
namespace {

// Connections made, refused, lost and made again, for staff (never a password).
Q_LOGGING_CATEGORY(lcPostgres, "orbita.db.postgresql")

// Type OIDs of the built-in types (pg_type.dat).
enum PgType : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// A refused connection's message as libpq gives it at the verbose level,
// read back: the SQLSTATE taken out of "SEVERITY:  CODE: text" (the last one
// when libpq tried several addresses) and the LOCATION lines dropped, so
// that the message reads as at the default level. Where the server gave no
// code, its words tell a full server and a refused password.
struct ServerRefusal {
    QString message;
    QString state;
};

ServerRefusal serverRefusal(const QString &verbose)
{
    static const QRegularExpression code(QStringLiteral("(\\S:  )([0-9A-Z]{5}): "));
    static const QRegularExpression location(QStringLiteral("\\n?LOCATION:  [^\\n]*"));
    ServerRefusal r;
    r.message = verbose;
    r.message.remove(location);
    for (QRegularExpressionMatchIterator it = code.globalMatch(r.message); it.hasNext();)
        r.state = it.next().captured(2);
    r.message.replace(code, QStringLiteral("\\1"));
    r.message = r.message.trimmed();
    if (r.state.isEmpty()) {
        if (r.message.contains(QLatin1String("too many clients")) ||
            r.message.contains(QLatin1String("too many connections")) ||
            r.message.contains(QLatin1String("remaining connection slots")))
            r.state = QString::fromLatin1(pgstate::TooManyConnections);
        else if (r.message.contains(QLatin1String("authentication failed")))
            r.state = QString::fromLatin1(pgstate::InvalidPassword);
    }
    return r;
}

bool isLoginRefusal(const QString &state)
{
    return state == QLatin1String(pgstate::InvalidPassword) || state == QLatin1String(pgstate::InvalidAuthorization);
}

// A name as a statement writes it: bare, in brackets or in quotes.
QString unbracketed(const QString &written)
{
    if (written.size() >= 2 && ((written.startsWith(QLatin1Char('[')) && written.endsWith(QLatin1Char(']'))) ||
                                (written.startsWith(QLatin1Char('"')) && written.endsWith(QLatin1Char('"')))))
        return written.mid(1, written.size() - 2);
    return written;
}

// The parts of a list separated by commas outside parentheses.
QStringList topLevelParts(const QString &list)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] == QLatin1Char('('))
            ++depth;
        else if (list[i] == QLatin1Char(')'))
            --depth;
        else if (list[i] == QLatin1Char(',') && depth == 0) {
            parts << list.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << list.mid(start).trimmed();
    return parts;
}

// The table a statement names (brackets already taken off): the one created
// with that name folded.
QString pgNameInStatement(const QString &written)
{
    QString name = written;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return pgQuoteIdentifier(pgFoldName(name));
}

FieldType fieldTypeOf(Oid type, int typmod, int *size)
{
    *size = 0;
    switch (type) {
    case BoolOid: return FieldType::Boolean;
    case ByteaOid: return FieldType::Binary;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid: return FieldType::Integer;
    case Float4Oid:
    case Float8Oid: return FieldType::Double;
    case MoneyOid: return FieldType::Currency;
    case NumericOid:
        // numeric(19,4) is how currency columns are created.
        return typmod >= 4 && ((typmod - 4) & 0xffff) == 4 ? FieldType::Currency : FieldType::Double;
    case VarcharOid:
    case BpcharOid: *size = typmod > 4 ? typmod - 4 : 255; return FieldType::ShortText;
    case TextOid: return FieldType::Memo;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid: return FieldType::DateTime;
    default: return FieldType::Other;
    }
}

QVariant readValue(const PGresult *r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return QVariant();
    const char *v = PQgetvalue(r, row, col);
    const int length = PQgetlength(r, row, col);
    switch (PQftype(r, col)) {
    case BoolOid: return QVariant(v[0] == 't');
    case Int2Oid:
    case Int4Oid: return QVariant(QByteArray::fromRawData(v, length).toInt());
    case Int8Oid:
    case OidOid: {
        const qlonglong n = QByteArray::fromRawData(v, length).toLongLong();
        if (n >= INT32_MIN && n <= INT32_MAX)
            return QVariant(static_cast<int>(n));
        return QVariant(n);
    }
    case Float4Oid:
    case Float8Oid:
    case NumericOid: return QVariant(QByteArray::fromRawData(v, length).toDouble());
    case ByteaOid: {
        const QByteArray text = QByteArray::fromRawData(v, length);
        if (text.startsWith("\\x"))
            return QVariant(QByteArray::fromHex(text.mid(2)));
        size_t n = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
        QByteArray out(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(n));
        PQfreemem(bytes);
        return QVariant(out);
    }
    case DateOid:
    case TimestampOid:
    case TimestampTzOid: {
        // ISO style: "yyyy-mm-dd[ hh:mm:ss[.ffffff][+zz]]"; the station keeps seconds.
        const QDateTime dt = parseStoredDateTime(QString::fromLatin1(v, qMin(length, 19)));
        if (dt.isValid())
            return QVariant(dt);
        return QVariant(QString::fromUtf8(v, length));
    }
    default: return QVariant(QString::fromUtf8(v, length));
    }
}

// The text form of a value that is not binary, as the server reads a
// parameter or an array element.
QByteArray valueText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return formatStoredDateTime(QDateTime(v.toDate(), QTime(0, 0))).toLatin1();
    case QMetaType::QDateTime: return formatStoredDateTime(v.toDateTime()).toLatin1();
    default: return v.toString().toUtf8();
    }
}

// The parameter text of a value; binary values go as bytes.
struct BoundValues {
    explicit BoundValues(const QVariantList &params)
    {
        const auto n = static_cast<size_t>(params.size());
        storage.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant &v = params[static_cast<qsizetype>(i)];
            if (v.isNull()) {
                values[i] = nullptr;
                continue;
            }
            if (v.metaType().id() == QMetaType::QByteArray) {
                storage[i] = v.toByteArray();
                formats[i] = 1;
                types[i] = ByteaOid;
            } else {
                storage[i] = valueText(v);
            }
            values[i] = storage[i].constData();
            lengths[i] = static_cast<int>(storage[i].size());
        }
    }
    std::vector<QByteArray> storage;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

// Jet statement (as translated for SQLite) to PostgreSQL: "?" becomes $n,
// [name] and "name" the folded quoted name, and the row id placeholder the
// table's row identity.
QString toPgSql(const QString &sql, const QString &identity)
{
    static const QString rowIdWord = QStringLiteral("_rowid_");
    QString out;
    out.reserve(sql.size() + 16);
    int parameter = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0) {
                out += sql.mid(i);
                break;
            }
            out += pgQuoteIdentifier(pgFoldName(sql.mid(i + 1, end - i - 1)));
            i = end;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++parameter);
        } else if (c == QLatin1Char('_') && QStringView(sql).mid(i).startsWith(rowIdWord) &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_'))) &&
                   (i + rowIdWord.size() >= sql.size() ||
                    !(sql[i + rowIdWord.size()].isLetterOrNumber() || sql[i + rowIdWord.size()] == QLatin1Char('_')))) {
            out += identity;
            i += rowIdWord.size() - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether a single-table SELECT computes aggregates (SELECT MAX(ns) FROM ...).
bool isAggregate(const QString &sql)
{
    static const QRegularExpression aggregateRe(
        QStringLiteral("^\\s*select\\b.*\\b(count|sum|min|max|avg|first|last|stdev|stdevp|var|varp)\\s*\\(.*\\bfrom\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return aggregateRe.match(sql).hasMatch();
}

// A bound in seconds as a user reads it ("15", "1,5").
QString seconds(int ms) { return QLocale().toString(ms / 1000.0, 'g', 3); }

QString optionValue(const QString &uri, const char *keyword)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error);
    QString value;
    if (!options)
        return value;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, keyword) == 0 && o->val)
            value = QString::fromUtf8(o->val);
    PQconninfoFree(options);
    return value;
}

}  // namespace

QString pgFoldName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

QString pgQuoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString pgQuoteLiteral(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString pgArrayLiteral(const QVariantList &values)
{
    QString out = QStringLiteral("{");
    for (const QVariant &v : values) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        if (v.isNull()) {
            out += QLatin1String("NULL");
            continue;
        }
        QString element = v.metaType().id() == QMetaType::QByteArray
                              ? QLatin1String("\\x") + QString::fromLatin1(v.toByteArray().toHex())
                              : QString::fromUtf8(valueText(v));
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        element.replace(QLatin1Char('"'), QLatin1String("\\\""));
        out += QLatin1Char('"') + element + QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

QString pgColumnType(FieldType type, int size, bool autonumber, const QString &collate)
{
    switch (type) {
    case FieldType::ShortText: return QStringLiteral("varchar(%1)").arg(size > 0 ? size : 255) + collate;
    case FieldType::Memo: return QStringLiteral("text") + collate;
    case FieldType::Integer:
        return autonumber ? QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY") : QStringLiteral("bigint");
    case FieldType::Double: return QStringLiteral("double precision");
    case FieldType::Currency: return QStringLiteral("numeric(19,4)");
    case FieldType::DateTime: return QStringLiteral("timestamp(0)");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Binary: return QStringLiteral("bytea");
    case FieldType::Other: break;
    }
    return QStringLiteral("text") + collate;
}

bool isPostgresUri(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString postgresServerName(const QString &fullUri)
{
    // Read from the URI without its password, so that no part of one shows
    // even in a URI that is not well formed.
    const QString uri = postgresUriWithoutPassword(fullUri);
    QString host = optionValue(uri, "host");
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    QString port = optionValue(uri, "port");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    QString dbname = optionValue(uri, "dbname");
    if (dbname.isEmpty())
        dbname = optionValue(uri, "user");
    return host + QLatin1Char(':') + port + QLatin1Char('/') + dbname;
}

QString postgresUserName(const QString &uri)
{
    return optionValue(postgresUriWithoutPassword(uri), "user");
}

QString postgresUriWithoutPassword(const QString &uri)
{
    QString t = uri.trimmed();
    const qsizetype schemeEnd = t.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return t;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = t.size();
    for (qsizetype i = authorityStart; i < t.size(); ++i)
        if (t[i] == QLatin1Char('/') || t[i] == QLatin1Char('?')) {
            authorityEnd = i;
            break;
        }
    const qsizetype at = t.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at >= authorityStart) {
        const qsizetype colon = t.indexOf(QLatin1Char(':'), authorityStart);
        if (colon >= 0 && colon < at)
            t.remove(colon, at - colon);
    }
    static const QRegularExpression passwordParam(QStringLiteral("([?&])password=[^&]*&?"),
                                                  QRegularExpression::CaseInsensitiveOption);
    t.replace(passwordParam, QStringLiteral("\\1"));
    while (t.endsWith(QLatin1Char('&')) || t.endsWith(QLatin1Char('?')))
        t.chop(1);
    return t;
}

PgConnection::PgConnection(const QString &uri, OpenMode mode) : PgConnection(uri, mode, Deadlines{}) {}

PgConnection::PgConnection(const QString &uri, OpenMode mode, Deadlines deadlines)
    : Connection(postgresUriWithoutPassword(uri), mode == OpenMode::ReadOnly),
      server_(postgresServerName(uri)),
      password_(optionValue(uri, "password")),
      user_(optionValue(uri, "user")),
      deadlines_(deadlines),
      dbname_(uri.trimmed().toUtf8())
{
    options_ = QStringLiteral("-c lock_timeout=%1 -c statement_timeout=%2 -c idle_in_transaction_session_timeout=%3 "
                              "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1")
                   .arg(LockTimeoutMs)
                   .arg(StatementTimeoutMs)
                   .arg(IdleInTransactionTimeoutMs)
                   .toLatin1();
    if (mode == OpenMode::ReadOnly)
        options_ += " -c default_transaction_read_only=on";
    connect(false);
}

void PgConnection::connect(bool again)
{
    // A server that vanishes without closing the connection (its machine
    // off, the network down) fails the statement within seconds instead of
    // the system's TCP time-out of many minutes.
    const QByteArray userTimeout = QByteArray::number(TcpUserTimeoutMs);
    const char *keys[] = {"dbname",          "application_name", "client_encoding",  "options",
                          "keepalives",      "keepalives_idle",  "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", nullptr};
    const char *values[] = {dbname_.constData(), "orbita", "UTF8", options_.constData(), "1", "5", "2", "3",
                            userTimeout.constData(), nullptr};
    Wait wait(deadlines_.connectMs);
    // A host name is looked up inside this call, within the resolver's own
    // time-out (resolv.conf); the rest of the connection is polled.
    conn_ = PQconnectStartParams(keys, values, 1);
    if (!conn_)
        throw DbError(err::ServerUnavailable,
                      QStringLiteral("Нет связи с сервером базы данных %1: не хватает памяти").arg(server_));
    // The server's refusal then carries its SQLSTATE ("FATAL:  53300: ..."),
    // which libpq keeps nowhere else; statements report at the usual
    // verbosity once connected.
    PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
    // Before the first poll libpq is to be treated as waiting to write.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn_) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (!waitSocket(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, wait))
            connectTimedOut(again);
        state = PQconnectPoll(conn_);
    }
    if (state != PGRES_POLLING_OK || PQstatus(conn_) != CONNECTION_OK) {
        const ServerRefusal refusal = serverRefusal(clean(QString::fromUtf8(PQerrorMessage(conn_)).trimmed()));
        QString code = refusal.state;
        // libpq finds these itself, without a word from the server.
        if (code.isEmpty() && (PQconnectionNeedsPassword(conn_) ||
                               refusal.message.contains(QLatin1String("no password supplied"))))
            code = QString::fromLatin1(pgstate::InvalidPassword);
        connectFailed(again, refusal.message, code);
    }
    PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
    // Sending never blocks then: a server that stops reading cannot hold a
    // statement past its deadline.
    if (PQsetnonblocking(conn_, 1) != 0)
        connectFailed(again, clean(QString::fromUtf8(PQerrorMessage(conn_)).trimmed()), QString());
    if (again)
        qCInfo(lcPostgres).noquote() << QStringLiteral("connected to %1 again").arg(server_);
}

void PgConnection::connectFailed(bool again, const QString &message, const QString &state)
{
    dropConnection();
    const QString user = user_.isEmpty() ? QStringLiteral("(default user)") : user_;
    qCWarning(lcPostgres).noquote() << QStringLiteral("cannot connect to %1%2 as %3: %4%5")
                                            .arg(server_, again ? QStringLiteral(" again") : QString(), user, message,
                                                 state.isEmpty() ? QString() : QStringLiteral(" (SQLSTATE %1)").arg(state));
    // All of them err::ServerUnavailable, so that a retry rule tries again:
    // a password put right, a station that left, a server restarted.
    QString description;
    if (isLoginRefusal(state))
        description = QStringLiteral("Сервер базы данных %1 не принял пользователя %2 или его пароль. "
                                     "Проверьте пароль в URI, в PGPASSFILE или ~/.pgpass. (%3)")
                          .arg(server_, user_.isEmpty() ? QStringLiteral("по умолчанию") : user_, message);
    else if (state == QLatin1String(pgstate::TooManyConnections))
        description = QStringLiteral("Сервер базы данных %1 не принимает новых подключений (слишком много станций): %2")
                          .arg(server_, message);
    else
        description = QStringLiteral("Нет связи с сервером базы данных %1: %2").arg(server_, message);
    throw DbError(err::ServerUnavailable, description, QString(), QString(), state);
}

void PgConnection::connectTimedOut(bool again)
{
    dropConnection();
    qCWarning(lcPostgres).noquote() << QStringLiteral("cannot connect to %1%2: no answer within %3 ms")
                                            .arg(server_, again ? QStringLiteral(" again") : QString())
                                            .arg(deadlines_.connectMs);
    throw DbError(err::ServerUnavailable, QStringLiteral("Нет связи с сервером базы данных %1: соединение не "
                                                         "установлено за %2 с")
                                              .arg(server_, seconds(deadlines_.connectMs)));
}

PgConnection::~PgConnection() { dropConnection(); }

void PgConnection::close()
{
    closed_ = true;
    // A call that waits on this connection (the close comes from the wait
    // hook) drops it when its wait ends.
    if (!waiting_)
        dropConnection();
}

void PgConnection::dropConnection()
{
    // The connection is nonblocking once made, so its farewell never waits
    // for a server that does not read.
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

QString PgConnection::clean(const QString &message) const
{
    QString m = message;
    if (password_.size() >= 3)
        m.replace(password_, QStringLiteral("***"));
    return m;
}

bool PgConnection::inTransaction() const
{
    if (!conn_)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgConnection::ensureConnected()
{
    if (closed_)
        throw DbError(err::General, QStringLiteral("The database %1 is closed").arg(server_));
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        return;
    // A connection lost between transactions is made again: the next
    // attempt of a write that failed with it may then succeed.
    dropConnection();
    connect(true);
}

void PgConnection::lost(const QString &what)
{
    const QString message = clean(QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    qCWarning(lcPostgres).noquote() << QStringLiteral("the connection to %1 was lost: %2").arg(server_, message);
    dropConnection();
    throw DbError(err::ServerUnavailable,
                  QStringLiteral("Связь с сервером базы данных %1 потеряна: %2 (%3)").arg(server_, message, clean(what)));
}

// No cancel request is sent: the server's statement_timeout, below the
// deadline, ends a statement that merely runs long, so a deadline passes
// only when the network or the server does not answer, and a cancel (a new
// connection on the same path, which libpq makes without a bound) would not
// get through either. The server ends the session when it sees the
// connection closed.
void PgConnection::noAnswer(const QString &what)
{
    qCWarning(lcPostgres).noquote()
        << QStringLiteral("no answer from %1 within %2 ms: the connection is dropped and made again at the next "
                          "statement (%3)")
               .arg(server_)
               .arg(deadlines_.statementMs)
               .arg(clean(what));
    dropConnection();
    throw DbError(err::ServerUnavailable, QStringLiteral("Нет связи с сервером базы данных %1: он не ответил за %2 с (%3)")
                                              .arg(server_, seconds(deadlines_.statementMs), clean(what)));
}

short PgConnection::waitSocket(short events, Wait &wait)
{
    for (;;) {
        // What came in while the hook ran past the deadline is still read once.
        const qint64 left = wait.deadline.remainingTime();
        if (left <= 0 && wait.lookedPastDeadline)
            return 0;
        wait.lookedPastDeadline = left <= 0;
        const int socket = PQsocket(conn_);
        if (socket < 0)
            return POLLERR;  // libpq tells what went wrong
        pollfd p{socket, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::clamp<qint64>(left, 0, WaitSliceMs)));
        if (n < 0 && errno != EINTR)
            return POLLERR;
        if (wait.sinceHook.hasExpired(WaitSliceMs))
            letWaitHookRun(wait);
        if (n > 0)
            return p.revents;
    }
}

void PgConnection::letWaitHookRun(Wait &wait)
{
    try {
        callWaitHook();
    } catch (...) {
        // libpq is in the middle of the exchange: start afresh next time.
        dropConnection();
        throw;
    }
    wait.sinceHook.restart();
}

void PgConnection::fail(PGresult *result, const QString &what)
{
    Result guard(result, PQclear);
    if (!result || PQstatus(conn_) != CONNECTION_OK)
        lost(what);
    const QString state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    const QString message = clean(QString::fromUtf8(PQresultErrorMessage(result)).trimmed());
    int number = err::General;
    if (state == QLatin1String("23505"))
        number = err::DuplicateKey;
    else if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03") ||
             state == QLatin1String("57014"))
        number = err::Locked;  // serialization failure, deadlock, lock or statement time-out
    else if (state == QLatin1String("42P01"))
        number = err::NoSuchTable;
    else if (state == QLatin1String("42703"))
        number = err::UnknownField;
    // A table or column this connection knew may have gone: what it knows
    // of the catalogue is read afresh.
    if (number == err::NoSuchTable || number == err::UnknownField)
        forgetCatalogue();
    else if (state == QLatin1String("42601"))
        number = err::SyntaxError;
    else if (state == QLatin1String("25006"))
        number = err::ReadOnly;
    else if (state == QLatin1String("42501"))
        number = err::NoPermission;
    else if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        number = err::ServerUnavailable;
    throw DbError(number, QStringLiteral("%1 (%2): %3").arg(message, source(), what), source(),
                  tableOfFailure(message, what), state);
}

PgConnection::Result PgConnection::exec(const QString &sql, const QVariantList &params, const QString &what)
{
    return exchange(what, [&] { return run(sql, params, what); });
}

PgConnection::Result PgConnection::exchange(const QString &what, const std::function<Result()> &call)
{
    if (waiting_) {
        qCWarning(lcPostgres).noquote()
            << QStringLiteral("a statement on %1 came while another one waits on the same connection, refused: %2")
                   .arg(server_, clean(what));
        throw DbError(err::Locked, QStringLiteral("The connection to %1 is waiting for the answer to another "
                                                  "statement (%2)")
                                       .arg(source(), clean(what)),
                      source());
    }
    if (transactionLost_)
        throw DbError(err::ServerUnavailable,
                      QStringLiteral("Связь с сервером базы данных %1 прервалась посреди транзакции, транзакция "
                                     "отменена (%2)")
                          .arg(server_, clean(what)),
                      source());
    const bool wasInTransaction = inTransaction();
    waiting_ = true;
    const auto done = qScopeGuard([this] {
        waiting_ = false;
        if (closed_)
            dropConnection();
    });
    try {
        return call();
    } catch (const DbError &e) {
        // The server rolls back what the lost connection had begun.
        if (e.number() == err::ServerUnavailable && wasInTransaction)
            transactionLost_ = true;
        throw;
    }
}

PgConnection::Result PgConnection::run(const QString &sql, const QVariantList &params, const QString &what)
{
    ensureConnected();
    Wait wait(deadlines_.statementMs);
    const QByteArray text = sql.toUtf8();
    const BoundValues bound(params);
    if (!PQsendQueryParams(conn_, text.constData(), static_cast<int>(params.size()), bound.types.data(),
                           bound.values.data(), bound.lengths.data(), bound.formats.data(), 0))
        lost(what);
    // What does not fit the socket's buffer goes as the server reads it.
    for (int pending = PQflush(conn_); pending != 0; pending = PQflush(conn_)) {
        if (pending < 0)
            lost(what);
        const short ready = waitSocket(POLLIN | POLLOUT, wait);
        if (!ready)
            noAnswer(what);
        if ((ready & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn_))
            lost(what);
    }
    Result r = awaitResult(wait, what);
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r.release(), what);
    return r;
}

PgConnection::Result PgConnection::awaitResult(Wait &wait, const QString &what)
{
    Result kept(nullptr, PQclear);
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!waitSocket(POLLIN, wait))
                noAnswer(what);
            if (!PQconsumeInput(conn_))
                lost(what);
        }
        PGresult *next = PQgetResult(conn_);
        if (!next)
            return kept;
        const ExecStatusType status = PQresultStatus(next);
        // As PQexec: the last result, unless an error came before it.
        if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
            kept.reset(next);
        else
            PQclear(next);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // The connection would stay inside the COPY.
            dropConnection();
            throw DbError(err::General,
                          QStringLiteral("COPY cannot run as a statement on %1: %2").arg(source(), clean(what)), source());
        }
    }
}

qint64 PgConnection::copyIn(const QString &copySql, const CopyFill &fill)
{
    requireWritable();
    const Result r = exchange(copySql, [&] { return runCopy(copySql, fill); });
    return QByteArray(PQcmdTuples(r.get())).toLongLong();
}

void PgConnection::flushOut(Wait &wait, const QString &what)
{
    for (int pending = PQflush(conn_); pending != 0; pending = PQflush(conn_)) {
        if (pending < 0)
            lost(what);
        const short ready = waitSocket(POLLIN | POLLOUT, wait);
        if (!ready)
            noAnswer(what);
        if ((ready & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn_))
            lost(what);
    }
}

void PgConnection::copyRefused(const QString &what)
{
    Wait wait(deadlines_.statementMs);
    Result r = awaitResult(wait, what);
    if (r && PQresultStatus(r.get()) == PGRES_FATAL_ERROR)
        fail(r.release(), what);
    lost(what);
}

void PgConnection::putCopyData(const char *data, qsizetype size, const QString &what)
{
    // A server that takes no data for this long is gone, however long a
    // statement of this connection may take.
    Wait wait(std::min(deadlines_.statementMs, StatementDeadlineMs));
    for (;;) {
        const int queued = PQputCopyData(conn_, data, static_cast<int>(size));
        if (queued < 0)
            copyRefused(what);
        if (queued > 0)
            break;
        flushOut(wait, what);
    }
    // libpq would grow its buffer without bound ahead of a slower server.
    flushOut(wait, what);
    // What the server said meanwhile: a refused row ends the COPY, and the
    // next data is then refused instead of sent in vain.
    if (!PQconsumeInput(conn_))
        lost(what);
}

PgConnection::Result PgConnection::runCopy(const QString &sql, const CopyFill &fill)
{
    ensureConnected();
    {
        Wait wait(deadlines_.statementMs);
        if (!PQsendQuery(conn_, sql.toUtf8().constData()))
            lost(sql);
        flushOut(wait, sql);
        while (PQisBusy(conn_)) {
            if (!waitSocket(POLLIN, wait))
                noAnswer(sql);
            if (!PQconsumeInput(conn_))
                lost(sql);
        }
        Result start(PQgetResult(conn_), PQclear);
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
            awaitResult(wait, sql);  // to the end of the exchange
            fail(start.release(), sql);
        }
    }
    QByteArray buffer;
    buffer.reserve(CopyChunkBytes + CopyChunkBytes / 4);
    std::exception_ptr failure;
    for (bool more = true; more;) {
        buffer.resize(0);  // keeps the room
        try {
            more = fill(buffer);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (!buffer.isEmpty())
            putCopyData(buffer.constData(), buffer.size(), sql);
    }
    Wait wait(deadlines_.statementMs);
    for (;;) {
        const int queued = PQputCopyEnd(conn_, failure ? "the import was ended" : nullptr);
        if (queued < 0)
            copyRefused(sql);
        if (queued > 0)
            break;
        flushOut(wait, sql);
    }
    flushOut(wait, sql);
    Result r = awaitResult(wait, sql);
    if (failure)
        std::rethrow_exception(failure);
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        fail(r.release(), sql);
    return r;
}

int PgConnection::executeNative(const QString &sql, const QVariantList &params)
{
    requireWritable();
    const Result r = exec(sql, params, sql);
    return QByteArray(PQcmdTuples(r.get())).toInt();
}

namespace {

// What the catalogue tells of a table, a row per column (one row with a
// Null attnum for a table without columns), from field 1 on (field 0 is the
// query's own: the name looked up, or Null): the table's oid, its name for
// statements, name, comment and single integer primary key; the column's
// number, name, comment, type, type modifier and type name without the
// modifier.
const char CatalogueColumns[] =
    "c.oid, c.oid::regclass::text, c.relname, obj_description(c.oid, 'pg_class'), "
    "(SELECT k.attname FROM pg_index i JOIN pg_attribute k ON k.attrelid = i.indrelid AND k.attnum = i.indkey[0] "
    "  WHERE i.indrelid = c.oid AND i.indisprimary AND i.indnatts = 1 AND k.atttypid IN (20, 21, 23)), "
    "a.attnum, a.attname, col_description(a.attrelid, a.attnum), a.atttypid, a.atttypmod, "
    "format_type(a.atttypid, NULL) ";
const char CatalogueAttributes[] =
    "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped ";
enum CatalogueField { CatOid = 1, CatSqlName, CatRelname, CatComment, CatPrimaryKey, CatAttnum, CatAttname,
                      CatAttComment, CatTypeOid, CatTypmod, CatTypeName };

QString textAt(const PGresult *r, int row, int field) { return QString::fromUtf8(PQgetvalue(r, row, field)); }

}  // namespace

int PgConnection::readTables(const PGresult *r)
{
    int read = 0;
    for (int row = 0; row < PQntuples(r);) {
        const unsigned oid = QByteArray(PQgetvalue(r, row, CatOid)).toUInt();
        TableInfo t;
        t.sqlName = textAt(r, row, CatSqlName);
        const QString relname = textAt(r, row, CatRelname);
        const QString comment = textAt(r, row, CatComment);
        t.displayName = pgFoldName(comment) == relname ? comment : relname;
        const QString primaryKey = PQgetisnull(r, row, CatPrimaryKey) ? QString() : textAt(r, row, CatPrimaryKey);
        bool hiddenRowId = false;
        for (; row < PQntuples(r) && QByteArray(PQgetvalue(r, row, CatOid)).toUInt() == oid; ++row) {
            if (PQgetisnull(r, row, CatAttnum))
                continue;
            TableColumn c;
            const int number = QByteArray(PQgetvalue(r, row, CatAttnum)).toInt();
            c.pgName = textAt(r, row, CatAttname);
            const QString original = textAt(r, row, CatAttComment);
            c.name = pgFoldName(original) == c.pgName ? original : c.pgName;
            c.type = fieldTypeOf(QByteArray(PQgetvalue(r, row, CatTypeOid)).toUInt(),
                                 QByteArray(PQgetvalue(r, row, CatTypmod)).toInt(), &c.size);
            c.pgType = textAt(r, row, CatTypeName);
            c.hidden = c.pgName == QLatin1String("_rowid_");
            hiddenRowId = hiddenRowId || c.hidden;
            t.order.push_back(number);
            t.byNumber.emplace(number, c);
        }
        t.identity = hiddenRowId             ? QStringLiteral("_rowid_")
                     : !primaryKey.isEmpty() ? pgQuoteIdentifier(primaryKey)
                                             : QString();
        tables_.try_emplace(oid, std::move(t));  // one known already stays as it is
        ++read;
    }
    return read;
}

const PgConnection::TableInfo *PgConnection::tableByOid(unsigned oid)
{
    if (const auto hit = tables_.find(oid); hit != tables_.end())
        return &hit->second;
    const Result r = exec(QStringLiteral("SELECT NULL, %1FROM pg_class c %2WHERE c.oid = $1 ORDER BY a.attnum")
                              .arg(QLatin1String(CatalogueColumns), QLatin1String(CatalogueAttributes)),
                          {oid}, QStringLiteral("reading the catalogue"));
    if (readTables(r.get()) == 0)
        return nullptr;
    return &tables_.at(oid);
}

std::vector<std::optional<PgConnection::NativeTable>> PgConnection::nativeTables(const QStringList &names)
{
    QVariantList unknown;
    for (const QString &name : names)
        if (const QString key = pgNameInStatement(name); !oidByName_.contains(key) && !unknown.contains(key))
            unknown << key;
    if (!unknown.isEmpty()) {
        const Result r = exec(QStringLiteral("SELECT n.name, %1FROM unnest($1::text[]) AS n(name) "
                                             "JOIN pg_class c ON c.oid = to_regclass(n.name) %2"
                                             "ORDER BY c.oid, a.attnum")
                                  .arg(QLatin1String(CatalogueColumns), QLatin1String(CatalogueAttributes)),
                              {pgArrayLiteral(unknown)}, QStringLiteral("reading the catalogue"));
        for (int row = 0; row < PQntuples(r.get()); ++row)
            oidByName_.insert(textAt(r.get(), row, 0), QByteArray(PQgetvalue(r.get(), row, CatOid)).toUInt());
        readTables(r.get());
    }
    std::vector<std::optional<NativeTable>> out;
    for (const QString &name : names) {
        const auto oid = oidByName_.constFind(pgNameInStatement(name));
        const auto t = oid == oidByName_.constEnd() ? tables_.end() : tables_.find(*oid);
        if (t == tables_.end()) {
            out.emplace_back();
            continue;
        }
        NativeTable native{t->second.sqlName, t->second.identity, {}};
        for (const int number : t->second.order) {
            const TableColumn &c = t->second.byNumber.at(number);
            if (!c.hidden)
                native.columns.push_back(NativeColumn{pgQuoteIdentifier(c.pgName), c.pgType, c.type});
        }
        out.emplace_back(std::move(native));
    }
    return out;
}

void PgConnection::forgetCatalogue()
{
    oidByName_.clear();
    tables_.clear();
}

std::unique_ptr<Recordset> PgConnection::queryNative(const QString &sql, const QVariantList &params)
{
    const Result r = exec(sql, params, sql);
    lastIdKnown_ = false;
    std::vector<Column> columns;
    for (int i = 0; i < PQnfields(r.get()); ++i) {
        Column c;
        c.name = QString::fromUtf8(PQfname(r.get(), i));
        c.type = fieldTypeOf(PQftype(r.get(), i), PQfmod(r.get(), i), &c.size);
        columns.push_back(c);
    }
    std::vector<QVariant> values;
    for (int row = 0; row < PQntuples(r.get()); ++row)
        for (int i = 0; i < PQnfields(r.get()); ++i)
            values.push_back(readValue(r.get(), row, i));
    return std::make_unique<Recordset>(this, std::move(columns), std::move(values), QString(), std::vector<qint64>{},
                                       Cursor::Static);
}

const PgConnection::TableInfo *PgConnection::table(const QString &nameInStatement)
{
    const QString key = pgNameInStatement(nameInStatement);
    if (const auto hit = oidByName_.constFind(key); hit != oidByName_.constEnd())
        return tableByOid(*hit);
    const Result r = exec(QStringLiteral("SELECT to_regclass($1)::oid"), {key}, QStringLiteral("reading the catalogue"));
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
        return nullptr;
    const unsigned oid = QByteArray(PQgetvalue(r.get(), 0, 0)).toUInt();
    oidByName_.insert(key, oid);
    return tableByOid(oid);
}

const PgConnection::TableInfo &PgConnection::requireTable(const QString &nameInStatement)
{
    const TableInfo *t = table(nameInStatement);
    if (!t)
        throw DbError(err::NoSuchTable,
                      QStringLiteral("The table \"%1\" does not exist in %2").arg(nameInStatement, source()));
    return *t;
}

const PgConnection::TableInfo &PgConnection::requireEditable(const QString &nameInStatement)
{
    const TableInfo &t = requireTable(nameInStatement);
    if (t.identity.isEmpty())
        throw DbError(err::ReadOnly, QStringLiteral("The table \"%1\" of %2 has no row identity (an integer primary "
                                                    "key) and cannot be edited row by row")
                                         .arg(nameInStatement, source()));
    return t;
}

QString PgConnection::pgColumn(const TableInfo &t, const QString &name) const
{
    for (const int number : t.order) {
        const TableColumn &c = t.byNumber.at(number);
        if (!c.hidden && c.name.compare(name, Qt::CaseInsensitive) == 0)
            return pgQuoteIdentifier(c.pgName);
    }
    throw DbError(err::UnknownField,
                  QStringLiteral("Item not found in this collection: field \"%1\" of %2 (%3)")
                      .arg(name, t.displayName, source()));
}

std::unique_ptr<Recordset> PgConnection::query(const QString &statement, const QVariantList &params, Cursor cursor)
{
    // The station's keyset cursors serve item banks; here every recordset is static.
    if (cursor == Cursor::Keyset)
        cursor = Cursor::Static;
    TranslatedStatement t = translateJetStatement(statement, true);
    if (!t.table.isEmpty() && isAggregate(t.sql)) {
        // One row computed from many: no row identity and no table order.
        t = translateJetStatement(statement, false);
        static const QString tableOrder = QStringLiteral(" ORDER BY _rowid_");
        if (t.sql.endsWith(tableOrder))
            t.sql.chop(tableOrder.size());
        t.table.clear();
    }
    const TableInfo *info = t.table.isEmpty() ? nullptr : table(t.table);
    // Without a row identity the rows come in the server's physical order.
    const bool editable = info && !info->identity.isEmpty();
    QString sql = toPgSql(t.sql, editable ? info->identity : QStringLiteral("ctid"));
    // Rows read inside a transaction stay locked until it ends, so that what
    // was read is still so when it is written.
    if (info && !t.rowSql.isEmpty() && !isReadOnly() && inTransaction())
        sql += QStringLiteral(" FOR UPDATE");
    const Result r = exec(sql, params, statement);
    const int offset = t.table.isEmpty() ? 0 : 1;  // the row id comes first
    std::vector<int> shown;
    std::vector<Column> columns;
    for (int i = offset; i < PQnfields(r.get()); ++i) {
        Column c;
        const Oid tableOid = PQftable(r.get(), i);
        const int number = PQftablecol(r.get(), i);
        const TableInfo *from = tableOid != InvalidOid && number > 0 ? tableByOid(tableOid) : nullptr;
        const TableColumn *known = nullptr;
        if (from)
            if (const auto hit = from->byNumber.find(number); hit != from->byNumber.end())
                known = &hit->second;
        if (known && known->hidden)
            continue;
        c.name = known ? known->name : QString::fromUtf8(PQfname(r.get(), i));
        c.type = fieldTypeOf(PQftype(r.get(), i), PQfmod(r.get(), i), &c.size);
        columns.push_back(c);
        shown.push_back(i);
    }
    std::vector<QVariant> values;
    std::vector<qint64> rowIds;
    const int count = PQntuples(r.get());
    values.reserve(static_cast<size_t>(count) * shown.size());
    for (int row = 0; row < count; ++row) {
        for (const int i : shown)
            values.push_back(readValue(r.get(), row, i));
        if (offset)
            rowIds.push_back(QByteArray(PQgetvalue(r.get(), row, 0)).toLongLong());
    }
    // A table without a row identity cannot be edited row by row.
    return std::make_unique<Recordset>(this, std::move(columns), std::move(values), editable ? t.table : QString(),
                                       std::move(rowIds), cursor);
}

QString PgConnection::textCollation()
{
    if (!collation_) {
        const Result r = exec(QStringLiteral("SELECT count(*) FROM pg_collation WHERE collname = 'ru-x-icu'"), {},
                              QStringLiteral("reading the catalogue"));
        collation_ = QByteArray(PQgetvalue(r.get(), 0, 0)).toInt() > 0 ? QStringLiteral(" COLLATE \"ru-x-icu\"") : QString();
    }
    return *collation_;
}

bool PgConnection::createTable(const QString &statement)
{
    static const QRegularExpression createRe(
        QStringLiteral("^\\s*create\\s+table\\s+(\\[[^\\]]+\\]|\"[^\"]+\"|\\w+)\\s*\\((.*)\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression columnRe(
        QStringLiteral("^(\\[[^\\]]+\\]|\"[^\"]+\"|\\S+)\\s*(.*?)\\s*((?:\\b(?:primary|not|null|default|unique|"
                       "references|check|collate|autoincrement|constraint)\\b.*)?)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tableConstraintRe(QStringLiteral("^(primary|unique|constraint|foreign|check)\\b"),
                                                      QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keyRe(QStringLiteral("\\bprimary\\s+key\\b(\\s+(asc|desc))?|\\bautoincrement\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = createRe.match(statement);
    if (!m.hasMatch())
        return false;
    const QString name = unbracketed(m.captured(1));
    const QString table = pgQuoteIdentifier(pgFoldName(name));
    QStringList defs;
    QList<QPair<QString, QString>> comments;
    for (const QString &part : topLevelParts(m.captured(2))) {
        const auto c = columnRe.match(part);
        if (tableConstraintRe.match(part).hasMatch() || !c.hasMatch()) {
            defs << part;
            continue;
        }
        const QString column = unbracketed(c.captured(1));
        int size = 0;
        const FieldType type = fieldTypeFromDeclared(c.captured(2), &size);
        QString constraints = c.captured(3);
        const bool autonumber = type == FieldType::Integer && constraints.contains(keyRe);
        if (autonumber)
            constraints.remove(keyRe);
        const QString pgType = type == FieldType::Other && !c.captured(2).isEmpty()
                                   ? c.captured(2)
                                   : pgColumnType(type, size, autonumber, textCollation());
        defs << (pgQuoteIdentifier(pgFoldName(column)) + QLatin1Char(' ') + pgType + QLatin1Char(' ') + constraints).trimmed();
        comments << qMakePair(pgQuoteIdentifier(pgFoldName(column)), column);
    }
    const QString sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", ")));
    exec(sql, {}, statement);
    exec(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(table, pgQuoteLiteral(name)), {}, statement);
    for (const auto &[pgName, written] : comments)
        exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3").arg(table, pgName, pgQuoteLiteral(written)), {}, statement);
    return true;
}

int PgConnection::execute(const QString &statement, const QVariantList &params)
{
    requireWritable();
    if (params.isEmpty() && createTable(statement))
        return 0;
    const TranslatedStatement t = translateJetStatement(statement, false);
    const Result r = exec(toPgSql(t.sql, QStringLiteral("ctid")), params, statement);
    lastIdKnown_ = false;
    return QByteArray(PQcmdTuples(r.get())).toInt();
}

qint64 PgConnection::lastInsertId()
{
    if (lastIdKnown_)
        return lastId_;
    try {
        const Result r = exec(QStringLiteral("SELECT lastval()"), {}, QStringLiteral("the automatic number"));
        return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    } catch (const DbError &e) {
        if (e.number() != err::General)
            throw;
        return 0;  // nothing added on this connection yet
    }
}

void PgConnection::beginTransaction()
{
    transactionLost_ = false;
    if (inTransaction())
        throw DbError(err::General, QStringLiteral("A transaction is already open on %1").arg(source()));
    exec(QStringLiteral("BEGIN"), {}, QStringLiteral("BEGIN"));
}

void PgConnection::commit()
{
    const Result r = exec(QStringLiteral("COMMIT"), {}, QStringLiteral("COMMIT"));
    // COMMIT of a transaction that failed rolls it back and says so.
    if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
        throw DbError(err::Locked,
                      QStringLiteral("The transaction on %1 failed earlier and was rolled back").arg(source()));
}

void PgConnection::rollback()
{
    // A transaction lost with its connection is rolled back by the server.
    transactionLost_ = false;
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || !inTransaction())
        return;
    exec(QStringLiteral("ROLLBACK"), {}, QStringLiteral("ROLLBACK"));
}

QStringList PgConnection::tableNames()
{
    const Result r = exec(QStringLiteral("SELECT c.oid FROM pg_class c WHERE c.relkind IN ('r', 'p') AND "
                                         "c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                                         "ORDER BY c.oid"),
                          {}, QStringLiteral("listing the tables"));
    QStringList names;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        if (const TableInfo *t = tableByOid(QByteArray(PQgetvalue(r.get(), i, 0)).toUInt()))
            names << t->displayName;
    return names;
}

std::vector<Column> PgConnection::columns(const QString &tableName)
{
    const TableInfo &t = requireTable(tableName);
    std::vector<Column> result;
    for (const int number : t.order) {
        const TableColumn &c = t.byNumber.at(number);
        if (!c.hidden)
            result.push_back(Column{c.name, c.type, c.size});
    }
    return result;
}

void PgConnection::updateRow(const QString &tableName, qint64 rowId, const std::vector<Column> &columns,
                             const QVariantList &values, const std::vector<bool> &changed)
{
    requireWritable();
    const TableInfo &t = requireEditable(tableName);
    QStringList sets;
    QVariantList params;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i])
            continue;
        params << values.at(static_cast<qsizetype>(i));
        sets << pgColumn(t, columns[i].name) + QStringLiteral("=$") + QString::number(params.size());
    }
    if (sets.isEmpty())
        return;
    params << rowId;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3=$%4")
                            .arg(t.sqlName, sets.join(QLatin1Char(',')), t.identity)
                            .arg(params.size());
    const Result r = exec(sql, params, sql);
    if (QByteArray(PQcmdTuples(r.get())).toInt() != 1)
        throw DbError(err::NoCurrentRecord,
                      QStringLiteral("The row of %1 was deleted by another user (%2)").arg(tableName, source()));
}

qint64 PgConnection::insertRow(const QString &tableName, const std::vector<Column> &columns, QVariantList &values,
                               const std::vector<bool> &changed)
{
    requireWritable();
    const TableInfo &t = requireEditable(tableName);
    QStringList names, marks, all;
    QVariantList params;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString name = pgColumn(t, columns[i].name);
        all << name;
        if (!changed[i])
            continue;
        params << values.at(static_cast<qsizetype>(i));
        names << name;
        marks << QLatin1Char('$') + QString::number(params.size());
    }
    const QString returning = QStringLiteral(" RETURNING %1%2").arg(t.identity, all.isEmpty() ? QString() : QLatin1Char(',') + all.join(QLatin1Char(',')));
    const QString sql = (names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.sqlName)
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(t.sqlName, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))) +
                        returning;
    const Result r = exec(sql, params, sql);
    const qint64 id = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    // The recordset shows the row's automatic number and defaults.
    for (int i = 1; i < PQnfields(r.get()) && i - 1 < values.size(); ++i)
        values[i - 1] = readValue(r.get(), 0, i);
    lastId_ = id;
    lastIdKnown_ = true;
    return id;
}

void PgConnection::deleteRow(const QString &tableName, qint64 rowId)
{
    requireWritable();
    const TableInfo &t = requireEditable(tableName);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2=$1").arg(t.sqlName, t.identity);
    exec(sql, {rowId}, sql);
}

}  // namespace orbita::db
