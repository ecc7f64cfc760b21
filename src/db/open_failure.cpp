#include "db/open_failure.h"

#include "db/path_map.h"

#include <QRegularExpression>

namespace orbita::db {

QString withoutPassword(const QString &pathOrUri)
{
    // scheme://user:password@host...: the user part ends at the first "@"
    // after the scheme, and the password is what follows its first ":".
    static const QRegularExpression uri(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/@:]*):[^/@]*@"));
    QString masked = pathOrUri;
    masked.replace(uri, QStringLiteral("\\1:***@"));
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
    return QStringLiteral("stored \"%1\", local \"%2\", path map %3: error %4: %5")
        .arg(withoutPassword(stored), withoutPassword(local),
             map.sourceFile().isEmpty() ? QStringLiteral("none") : map.sourceFile())
        .arg(number)
        .arg(detail);
}

QString describeOpenFailure(const QString &stored, const DbError &error)
{
    return describeOpenFailure(stored, error.number(), error.description());
}

}  // namespace orbita::db
