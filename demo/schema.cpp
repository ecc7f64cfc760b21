/*
 * Cuts the schema text into the statements and tables of one kind of database. schemaStatements
 * walks the lines once, follows the section markers, strips comments and collects statements up to
 * their semicolons; schemaTables calls it and takes the CREATE TABLE statements apart into
 * columns. Sections of other kinds are read too, so an unterminated statement in any of them also
 * ends in an exception.
 */
#include "demo/schema.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace orbita::demo {
namespace {

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// A line without its "--" comment; quoted text is kept as it is.
QString withoutComment(const QString &line)
{
    // Null means the scan is outside quoted text. Each call starts that way, so quoted text
    // containing -- has to open and close on one line.
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && i + 1 < line.size() && line[i + 1] == QLatin1Char('-')) {
            return line.left(i);
        }
    }
    return line;
}

// Splits a column list at the commas outside parentheses.
QStringList splitTopLevel(const QString &body)
{
    QStringList parts;
    // Counts open parentheses: in "a DECIMAL(8,2), b INTEGER" the first comma is met at depth 1
    // and kept, so the result is two parts.
    int depth = 0;
    QString current;
    for (const QChar c : body) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // A blank rest after a trailing comma is dropped, while a blank part between two commas is
    // kept and then rejected by schemaTables.
    if (!current.trimmed().isEmpty())
        parts << current.trimmed();
    return parts;
}

}  // namespace

QString dbKindName(DbKind kind)
{
    switch (kind) {
    case DbKind::Journal: return QStringLiteral("journal");
    case DbKind::System: return QStringLiteral("system");
    case DbKind::Bank: return QStringLiteral("bank");
    }
    return QString();
}

QString schemaText()
{
    QFile file(QStringLiteral(":/demo/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The built-in schema file :/demo/schema.sql is missing"));
    return QString::fromUtf8(file.readAll());
}

QStringList schemaStatements(DbKind kind, const QString &text)
{
    static const QRegularExpression markerRe(QStringLiteral("^--\\s*database:\\s*(\\w+)\\s*$"));
    const QString wanted = dbKindName(kind);
    QStringList statements;
    QString current;
    QString section;  // the kind of the lines being read; empty before the first marker
    bool found = false;
    int lineNo = 0;
    int statementLine = 0;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString trimmed = rawLine.trimmed();
        // Tested before comments are stripped, since a marker is itself written as a comment and
        // would vanish.
        const auto marker = markerRe.match(trimmed);
        if (marker.hasMatch()) {
            if (!current.trimmed().isEmpty())
                fail(QStringLiteral("schema.sql line %1: the statement begun on line %2 has no closing \";\"")
                         .arg(lineNo)
                         .arg(statementLine));
            section = marker.captured(1);
            // A kind may have several sections, whose statements are joined in file order. A
            // section without statements still counts as found and gives an empty list.
            found = found || section == wanted;
            continue;
        }
        const QString code = withoutComment(rawLine).trimmed();
        if (code.isEmpty())
            continue;
        if (section.isEmpty())
            fail(QStringLiteral("schema.sql line %1: a statement before the first \"-- database:\" marker").arg(lineNo));
        if (current.isEmpty())
            statementLine = lineNo;
        current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + code;
        // Only a semicolon at the end of a line's code closes a statement. It is removed so that
        // the pattern in schemaTables can expect the closing parenthesis last.
        if (code.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            if (section == wanted)
                statements << current.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        fail(QStringLiteral("schema.sql: the statement begun on line %1 has no closing \";\"").arg(statementLine));
    if (!found)
        fail(QStringLiteral("schema.sql has no section \"-- database: %1\"").arg(wanted));
    return statements;
}

std::vector<SchemaTable> schemaTables(DbKind kind, const QString &text)
{
    // The greedy group runs to the last parenthesis, which keeps types such as VARCHAR(255) inside
    // the column list. The dot must match newlines because statements keep their line breaks.
    static const QRegularExpression createRe(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression columnRe(QStringLiteral("^(\\w+)\\s+(.+)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    std::vector<SchemaTable> tables;
    for (const QString &statement : schemaStatements(kind, text)) {
        const auto m = createRe.match(statement);
        if (!m.hasMatch())
            continue;
        SchemaTable table;
        table.name = m.captured(1);
        table.createStatement = statement;
        for (const QString &part : splitTopLevel(m.captured(2))) {
            const auto c = columnRe.match(part);
            if (!c.hasMatch())
                fail(QStringLiteral("schema.sql, table %1: cannot read the column \"%2\"").arg(table.name, part));
            // For "Id INTEGER PRIMARY KEY" the name is Id and the type is the rest, with line
            // breaks and runs of spaces reduced to single spaces.
            table.columns.push_back({c.captured(1), c.captured(2).simplified()});
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace orbita::demo
