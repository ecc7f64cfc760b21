#include "db/open_failure.h"

#include "db/path_map.h"
#include "db/pg_connection.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orbita::db {

QString withoutPassword(const QString &pathOrUri)
{
    // scheme://user:password@host...: the user part ends at the first "@"
    // after the scheme, and the password is what follows its first ":".
    static const QRegularExpression uri(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/@:\\s]*):[^/@\\s]*@"));
    // A password parameter (libpq's password and sslpassword): in a URI's
    // parameters, "?password=VALUE&...", and in a key/value string,
    // "host=h password=VALUE" or "password = 'VALUE with \' blanks'".
    static const QRegularExpression parameter(
        QStringLiteral(R"((^|[?&\s])((?:ssl)?password)\s*=\s*('(?:[^'\\]|\\.)*'?|[^&\s]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = pathOrUri;
    masked.replace(uri, QStringLiteral("\\1:***@"));
    masked.replace(parameter, QStringLiteral("\\1\\2=***"));
    return masked;
}

QString describeOpenFailure(const QString &stored, int number, const QString &text)
{
    const PathMap &map = PathMap::current();
    const QString local = stored.contains(QLatin1String("://")) ? stored : map.resolve(stored);
    QString detail = text;
    if (!stored.isEmpty())
        detail.replace(stored, withoutPassword(stored));
    if (!local.isEmpty() && local != stored)
        detail.replace(local, withoutPassword(local));
    detail = withoutPassword(detail);
    return QStringLiteral("stored \"%1\", local \"%2\", path map %3: error %4: %5")
        .arg(withoutPassword(stored), withoutPassword(local),
             map.sourceFile().isEmpty() ? QStringLiteral("none") : map.sourceFile())
        .arg(number)
        .arg(detail);
}

QString describeOpenFailure(const QString &stored, const DbError &error)
{
    QString line = describeOpenFailure(stored, error.number(), error.description());
    if (!error.state().isEmpty())
        line += QStringLiteral(" (SQLSTATE %1)").arg(error.state());
    return line;
}

namespace {

FailureCause serverCause(const QString &state)
{
    if (state == QLatin1String(pgstate::TooManyConnections))
        return FailureCause::TooManyConnections;
    if (state == QLatin1String(pgstate::InvalidPassword) || state == QLatin1String(pgstate::InvalidAuthorization))
        return FailureCause::LoginRefused;
    if (state == QLatin1String(pgstate::NoSuchDatabase))
        return FailureCause::NoSuchDatabase;
    return FailureCause::ServerUnreachable;
}

FailureCause causeOf(const DbError &error)
{
    switch (error.number()) {
    case err::ServerUnavailable: return serverCause(error.state());
    case err::FileNotFound: return FailureCause::FileMissing;
    case err::NotADatabase: return FailureCause::NotADatabase;
    case err::NoPermission: return FailureCause::NoPermission;
    case err::ReadOnly: return FailureCause::ReadOnly;
    case err::Locked: return FailureCause::Locked;
    case err::NoSuchTable:
    case err::UnknownField: return FailureCause::TableMissing;
    default: return FailureCause::Other;
    }
}

}  // namespace

OpenFailure openFailure(const QString &stored, const DbError &error)
{
    OpenFailure failure;
    failure.cause = causeOf(error);
    if (isPostgresUri(stored)) {
        failure.where = postgresServerName(stored);
        failure.user = postgresUserName(stored);
        return failure;
    }
    failure.where = stored;
    const QString local = PathMap::current().resolve(stored);
    if (!local.isEmpty() && local != stored)
        failure.local = local;
    if (!local.isEmpty())
        failure.folder = QFileInfo(local).absolutePath();
    return failure;
}

}  // namespace orbita::db
