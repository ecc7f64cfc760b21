#include "db/jet_sql.h"

#include "db/column_types.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace orbita::db {
namespace {

// The comparison that ends `text` (a column and an operator before a value
// that follows), or no match.
QRegularExpressionMatch comparisonBefore(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("(\\[[^\\]]+\\]|\"[^\"]+\"|[^\\W\\d][\\w.]*)\\s*(<>|>=|<=|=|<|>)\\s*$"));
    return re.match(text);
}

// Whether position `pos` of a statement lies in a condition: the clause
// keyword last before it, quoted text left out, is WHERE (not SET or
// VALUES, where "=" assigns).
bool inCondition(const QString &sql, qsizetype pos)
{
    static const QRegularExpression clauseRe(QStringLiteral("\\b(where|set|values)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString plain = sql.left(pos);
    QChar quote;
    for (QChar &c : plain) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            c = u' ';
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            c = u' ';
        }
    }
    QString last;
    for (auto it = clauseRe.globalMatch(plain); it.hasNext();)
        last = it.next().captured(1);
    return last.compare(QLatin1String("where"), Qt::CaseInsensitive) == 0;
}

// A comparison of `column` by `op` with a day, as a range of the stored
// texts: `from` stands for the day's first stored text, `to` for the bound
// after its last.
QString dayComparison(const QString &column, const QString &op, const QString &from, const QString &to)
{
    if (op == QLatin1String("="))
        return QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(column, from, to);
    if (op == QLatin1String("<>"))
        return QStringLiteral("NOT (%1 >= %2 AND %1 < %3)").arg(column, from, to);
    if (op == QLatin1String(">="))
        return QStringLiteral("%1 >= %2").arg(column, from);
    if (op == QLatin1String("<"))
        return QStringLiteral("%1 < %2").arg(column, from);
    if (op == QLatin1String(">"))
        return QStringLiteral("%1 >= %2").arg(column, to);
    return QStringLiteral("%1 < %2").arg(column, to);  // <=
}

// The day values' placeholders compared with a column become day ranges;
// `values` gets how the values are bound.
QString rewriteDayValues(const QString &sql, const std::vector<bool> &dayValues,
                         std::vector<TranslatedStatement::Value> &values)
{
    QString out;
    out.reserve(sql.size() + 32);
    QChar quote;
    int index = 0;
    bool rewritten = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            const int from = index++;
            const bool day = size_t(from) < dayValues.size() && dayValues[size_t(from)] && inCondition(sql, i);
            if (const auto m = day ? comparisonBefore(out) : QRegularExpressionMatch(); m.hasMatch()) {
                const QString op = m.captured(2);
                out.truncate(m.capturedStart(0));
                out += dayComparison(m.captured(1), op, QStringLiteral("?"), QStringLiteral("?"));
                using Bound = TranslatedStatement::Bound;
                const bool both = op == QLatin1String("=") || op == QLatin1String("<>");
                const bool end = op == QLatin1String(">") || op == QLatin1String("<=");
                values.push_back({from, end ? Bound::DayEnd : Bound::DayStart});
                if (both)
                    values.push_back({from, Bound::DayEnd});
                rewritten = true;
                continue;
            }
            values.push_back({from, TranslatedStatement::Bound::AsGiven});
        }
        out += c;
    }
    if (!rewritten)
        values.clear();
    return out;
}

// Replaces #m/d/yyyy[ h:mm[:ss]]# outside quoted strings by a quoted date text.
QString replaceDateLiterals(const QString &sql)
{
    static const QRegularExpression dateRe(QStringLiteral(
        "^#\\s*(\\d{1,2})/(\\d{1,2})/(\\d{1,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*#"));
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        if (c == QLatin1Char('#')) {
            const auto m = dateRe.match(QStringView(sql).mid(i));
            if (m.hasMatch()) {
                const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
                const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
                const auto comparison =
                    m.captured(4).isEmpty() && inCondition(sql, i) ? comparisonBefore(out) : QRegularExpressionMatch();
                if (date.isValid() && comparison.hasMatch()) {
                    // A day: compared by the day, whatever time a stored value has.
                    const auto quoted = [](const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
                    out.truncate(comparison.capturedStart(0));
                    out += dayComparison(comparison.captured(1), comparison.captured(2), quoted(formatStoredDate(date)),
                                         quoted(storedDayEnd(date)));
                    i += m.capturedLength() - 1;
                    continue;
                }
                if (date.isValid() && time.isValid()) {
                    out += QLatin1Char('\'') + formatStoredDateTime(QDateTime(date, time)) + QLatin1Char('\'');
                    i += m.capturedLength() - 1;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// The statement with everything inside parentheses and quotes blanked out,
// positions kept: what is said of the outer statement (its table, its
// order, a join) is then not taken from a sub-select in its WHERE clause.
QString outerLevel(const QString &sql)
{
    QString out = sql;
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth > 0) {
            out[i] = QLatin1Char(' ');
        }
    }
    return out;
}

// Splits text at the commas outside quotes, brackets and parentheses.
QStringList splitTopLevel(QStringView text)
{
    QStringList parts;
    QChar quote;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts << text.mid(start, i - start).toString();
            start = i + 1;
        }
    }
    parts << text.mid(start).toString();
    return parts;
}

// The ORDER BY terms that name a text column get the text collation.
QString collateTextTerms(const QString &orderTerms, const QString &table, const TextColumnTest &isText)
{
    static const QRegularExpression termRe(
        QStringLiteral("^(\\s*)(\\[([^\\]]+)\\]|\"([^\"]+)\"|([^\\W\\d]\\w*))(\\s+(?:asc|desc))?(\\s*)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList terms = splitTopLevel(orderTerms);
    for (QString &term : terms) {
        const auto m = termRe.match(term);
        if (!m.hasMatch())
            continue;
        const QString column = !m.captured(3).isEmpty() ? m.captured(3)
                               : !m.captured(4).isEmpty() ? m.captured(4)
                                                          : m.captured(5);
        if (isText(table, column))
            term = m.captured(1) + m.captured(2) + QStringLiteral(" COLLATE ") + TextCollation + m.captured(6) +
                   m.captured(7);
    }
    return terms.join(QLatin1Char(','));
}

}  // namespace

const QString TextCollation = QStringLiteral("RUSSIAN");

QVariantList TranslatedStatement::boundValues(const QVariantList &given) const
{
    if (values.empty())
        return given;
    QVariantList bound;
    bound.reserve(qsizetype(values.size()));
    for (const Value &v : values) {
        const QVariant value = given.value(v.from);
        switch (v.bound) {
        case Bound::AsGiven: bound << value; break;
        case Bound::DayStart: bound << formatStoredDate(value.toDate()); break;
        case Bound::DayEnd: bound << storedDayEnd(value.toDate()); break;
        }
    }
    return bound;
}

TranslatedStatement translateJetStatement(const QString &statement, bool withRowId, const TextColumnTest &isText,
                                          const std::vector<bool> &dayValues)
{
    static const QRegularExpression bareTableRe(QStringLiteral("^\\s*(\\[[^\\]]+\\]|[\\w]+)\\s*;?\\s*$"));
    static const QRegularExpression selectRe(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\\[[^\\]]+\\]|\\w+)\\s*(?:(where|order\\s+by)\\b(.*))?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Both are matched against the outer statement: a sub-select in the
    // WHERE clause ("x IN (SELECT ...)") leaves the rows those of the one
    // table, in its own order.
    static const QRegularExpression complexRe(
        QStringLiteral("\\b(join|union|group\\s+by|distinct|having|top)\\b|\\bfrom\\s*\\("),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression orderRe(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression leadingSelectRe(QStringLiteral("^\\s*select\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);

    TranslatedStatement result;
    const auto bare = bareTableRe.match(statement);
    QString sql = bare.hasMatch() && bare.captured(1).compare(QLatin1String("select"), Qt::CaseInsensitive) != 0
                      ? QStringLiteral("SELECT * FROM %1").arg(bare.captured(1))
                      : replaceDateLiterals(statement.trimmed());
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    if (std::find(dayValues.begin(), dayValues.end(), true) != dayValues.end())
        sql = rewriteDayValues(sql, dayValues, result.values);

    result.returnsRows = leadingSelectRe.match(sql).hasMatch() || sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive);
    const QString outer = outerLevel(sql);
    const auto select = selectRe.match(outer);
    const auto part = [&](int n) { return sql.mid(select.capturedStart(n), select.capturedLength(n)); };
    if (select.hasMatch() && !complexRe.match(outer).hasMatch()) {
        QString table = part(2);
        if (table.startsWith(QLatin1Char('[')))
            table = table.mid(1, table.size() - 2);
        result.table = table;
        const bool ownOrder = orderRe.match(outer).hasMatch();
        if (!ownOrder) {
            sql += QStringLiteral(" ORDER BY _rowid_");
        } else if (isText) {
            // ORDER BY is the last clause of the outer statement.
            QRegularExpressionMatch last;
            for (auto it = orderRe.globalMatch(outer); it.hasNext();)
                last = it.next();
            sql = sql.left(last.capturedEnd()) + collateTextTerms(sql.mid(last.capturedEnd()), table, isText);
        }
        // Columns without a call or a parameter are worked out from their own
        // row alone, so a row read by its id gives what the whole statement
        // gives for that row (an aggregate such as count(*) would not).
        const QString list = part(1);
        if (withRowId && !list.contains(QLatin1Char('(')) && !list.contains(QLatin1Char('?'))) {
            result.rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?").arg(list, part(2));
            // Ordered by row id alone, the keys come in the same order whatever
            // plan SQLite takes for the shorter statement. With an order of its
            // own, ties would follow the plan, so the keys come from the very
            // statement a static recordset runs.
            if (!ownOrder)
                result.keysSql = QStringLiteral("SELECT _rowid_ FROM ") + sql.mid(select.capturedStart(2));
        }
        if (withRowId) {
            const auto head = leadingSelectRe.match(sql);
            sql.insert(head.capturedEnd(), QStringLiteral(" _rowid_,"));
        }
    }
    result.sql = sql;
    if (!result.rowSql.isEmpty() && result.keysSql.isEmpty())
        result.keysSql = sql;
    return result;
}

}  // namespace orbita::db
