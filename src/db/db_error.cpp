/*
 * Defines the database layer's log category and finds the table a failure concerns, asking the
 * backend's message before the statement.
 */
#include "db/database.h"
#include "db/db_log.h"

#include <QRegularExpression>

namespace orbita::db {

// Debug lines stay off until logging rules enable them.
Q_LOGGING_CATEGORY(lcDb, "orbita.db", QtInfoMsg)

QString tableOfFailure(const QString &backendMessage, const QString &statement)
{
    // SQLite: "no such table: main.RGBT"; PostgreSQL: relation "rgbt" does not exist.
    static const QRegularExpression missingRe(
        QStringLiteral("no such table: (?:\\w+\\.)?([^\\s,;()]+)|relation \"(?:[^\".]+\\.)?([^\"]+)\" does not exist"));
    static const QRegularExpression statementRe(
        QStringLiteral("\\b(?:from|into|update)\\s+(?:\\[([^\\]]+)\\]|\"([^\"]+)\"|(\\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    // A schema prefix is dropped, so main.RGBT gives RGBT; an empty first group means the
    // PostgreSQL form matched.
    if (const auto m = missingRe.match(backendMessage); m.hasMatch())
        return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // The first from, into or update decides; one group each serves [name], "name" and a bare
    // name.
    if (const auto m = statementRe.match(statement); m.hasMatch())
        for (int i = 1; i <= 3; ++i)
            if (!m.captured(i).isEmpty())
                return m.captured(i);
    return {};
}

}  // namespace orbita::db
