/*
 * Collects the runs of one day from RTfirst and renders them as a text table or as CSV. dayResults
 * reads the rows by column position, sorts them by run number, adds the focus losses and finally
 * the names from Directory. The sort has to come before addFocusLosses, which takes the first and
 * last row as the limits of its query. parseTestFilter turns the user's text into the optional
 * filter, and the two formatters work on the finished rows without the database.
 */
#include "app/admin_results.h"

#include <QHash>

#include <algorithm>
#include <tuple>

#include "admission/registration.h"
#include "app/admin_examinees.h"
#include "app/admin_target.h"

#include <QRegularExpression>

#include <algorithm>

namespace orbita::app::admin {

namespace {

// RTfirst's positions.
enum Column { RunNumber, Bank, Test, Person, Date, Duration, Passed, GradeValue, GradeMark, Rating, GradeName };

QString passWord(bool passed)
{
    return passed ? QStringLiteral("Зачет") : QStringLiteral("Незачет");
}

// A time of exactly midnight is taken as a date without a time, so 00:00:00 gives only
// "yyyy-MM-dd". A date that is not valid has no valid time either and gives an empty string.
QString dateText(const QDateTime &date)
{
    return date.time() == QTime(0, 0) ? date.date().toString(QStringLiteral("yyyy-MM-dd"))
                                      : date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A Null grade gives an empty field, which stays distinct from a grade of 0. Fifteen significant
// digits keep a value such as 4.1 from showing its binary remainder, and QString::number writes a
// point whatever the locale.
QString gradeText(const QVariant &grade)
{
    return grade.isNull() ? QString() : QString::number(grade.toDouble(), 'g', 15);
}

// One CSV field: quoted when it holds a comma, a quote or a line end, with
// its quotes doubled.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round, the enclosing
    // quotes would be doubled too. The text A "B" becomes "A ""B""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A text typed by people (names, test names): never a formula.
QString csvText(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    // The apostrophe is added before quoting, so it lands inside the quotes: =1,2 becomes "'=1,2".
    // Only the first character is looked at.
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return csvField(QLatin1Char('\'') + text);
    return csvField(text);
}

// The focus losses the stations kept for these runs in ORBfocus, where that
// table is.
void addFocusLosses(db::Connection &sysDb, std::vector<ResultRow> &rows)
{
    // front() and back() below need at least one row.
    if (rows.empty())
        return;
    const QStringList tables = sysDb.tableNames();
    if (!std::any_of(tables.begin(), tables.end(),
                     [](const QString &t) { return t.compare(QLatin1String("ORBfocus"), Qt::CaseInsensitive) == 0; }))
        return;
    // Requires rows sorted by run. One range replaces a query per run: rows 101, 105 and 109 fetch
    // everything from 101 to 109, and entries for runs outside the rows are simply not looked up.
    auto rs = sysDb.query(QStringLiteral("select ns, losses, lostMs from ORBfocus where ns>=? and ns<=?"),
                          {rows.front().run, rows.back().run});
    QHash<qint64, std::pair<int, qint64>> losses;
    // insert replaces an earlier value, so if a run has several entries the last one read counts.
    for (; !rs->eof(); rs->moveNext())
        losses.insert(rs->value(0).toLongLong(), {rs->value(1).toInt(), rs->value(2).toLongLong()});
    // A run without an entry keeps the zeros that ResultRow starts with.
    for (ResultRow &r : rows) {
        const auto found = losses.constFind(r.run);
        if (found != losses.constEnd())
            std::tie(r.focusLosses, r.focusLostMs) = *found;
    }
}

}  // namespace

std::optional<TestFilter> parseTestFilter(const QString &text)
{
    // At most nine digits each, so the largest value, 999999999, fits an int and toInt cannot
    // overflow. The part before the slash is optional as a whole: "12" and "3/12" match, "3/" does
    // not.
    static const QRegularExpression form(QStringLiteral("^(?:(-?\\d{1,9})/)?(-?\\d{1,9})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    TestFilter filter;
    // "12" leaves idNTZ unset, which dayResults reads as any bank; "0/12" sets it to 0, which does
    // restrict the query.
    if (m.hasCaptured(1))
        filter.idNTZ = m.captured(1).toInt();
    filter.idTest = m.captured(2).toInt();
    return filter;
}

std::vector<ResultRow> dayResults(db::Connection &sysDb, const QDate &day, const std::optional<TestFilter> &test)
{
    // The range is half-open, from midnight of the day up to but not including the next midnight,
    // so runs at any time of day are found.
    QString statement = QStringLiteral("select * from RTfirst where dataTest>=? and dataTest<?");
    QVariantList params{day, day.addDays(1)};
    if (test) {
        // Placeholders are matched by position, so each condition and its parameter must be
        // appended together and in the same order.
        statement += QStringLiteral(" and idTest=?");
        params << test->idTest;
        if (test->idNTZ) {
            statement += QStringLiteral(" and idNTZ=?");
            params << *test->idNTZ;
        }
    }
    std::vector<ResultRow> rows;
    {
        // The enclosing block ends the result set before addFocusLosses and Directory query the
        // same connection.
        auto rs = sysDb.query(statement, params);
        // Values are read by position, so a table with too few columns is refused before any row
        // is read. Further columns at the end are accepted and ignored.
        if (rs->fieldCount() < admission::FirstColumns)
            throw db::DbError(db::err::UnknownField,
                              QStringLiteral("RTfirst of %1 has %2 columns; results have %3")
                                  .arg(sysDb.source())
                                  .arg(rs->fieldCount())
                                  .arg(admission::FirstColumns));
        for (; !rs->eof(); rs->moveNext()) {
            ResultRow r;
            r.run = rs->value(RunNumber).toLongLong();
            r.idNTZ = rs->value(Bank).toInt();
            r.idTest = rs->value(Test).toInt();
            r.idST = rs->value(Person).toInt();
            r.date = rs->value(Date).toDateTime();
            r.duration = rs->value(Duration).toString();
            r.passed = rs->value(Passed).toBool();
            r.gradeValue = rs->value(GradeValue);
            r.gradeMark = rs->value(GradeMark).toString();
            r.rating = rs->value(Rating).toString();
            r.gradeName = rs->value(GradeName).toString();
            rows.push_back(std::move(r));
        }
    }
    // The statement has no "order by", so this alone sets the order promised to callers and needed
    // by addFocusLosses.
    std::sort(rows.begin(), rows.end(), [](const ResultRow &a, const ResultRow &b) { return a.run < b.run; });
    addFocusLosses(sysDb, rows);
    Directory directory(sysDb);
    for (ResultRow &r : rows) {
        r.testName = directory.testName(r.idNTZ, r.idTest);
        // Name and groups are assigned only after the lookup has returned, so a failure leaves
        // both empty and the other columns intact.
        try {
            const Examinee e = directory.examinee(r.idST);
            r.examineeName = e.name;
            r.groups = e.groups;
        } catch (const db::DbError &) {
            // The results stand without the names.
        }
    }
    return rows;
}

// Shows neither the numeric grade nor the focus losses; those two are only in the CSV.
QString resultsText(const std::vector<ResultRow> &rows)
{
    if (rows.empty())
        return QStringLiteral("no run was registered that day\n");
    std::vector<QStringList> table;
    for (const ResultRow &r : rows)
        table.push_back({QString::number(r.run), QStringLiteral("%1/%2").arg(r.idNTZ).arg(r.idTest), r.testName,
                         QString::number(r.idST), r.examineeName, r.groups.join(QStringLiteral(" / ")),
                         dateText(r.date), r.duration, passWord(r.passed), r.gradeMark, r.rating, r.gradeName});
    return textTable({QStringLiteral("run"), QStringLiteral("test"), QStringLiteral("test name"),
                      QStringLiteral("examinee"), QStringLiteral("name"), QStringLiteral("groups"),
                      QStringLiteral("date"), QStringLiteral("duration"), QStringLiteral("passed"),
                      QStringLiteral("mark"), QStringLiteral("rating"), QStringLiteral("grade")},
                     table);
}

QByteArray resultsCsv(const std::vector<ResultRow> &rows)
{
    // The names here and the fields below are paired by position, sixteen of each; a new column
    // needs an entry at the same place in both.
    const QStringList header{QStringLiteral("run"),        QStringLiteral("bank"),     QStringLiteral("test"),
                             QStringLiteral("test name"),  QStringLiteral("examinee"), QStringLiteral("name"),
                             QStringLiteral("groups"),     QStringLiteral("date"),     QStringLiteral("duration"),
                             QStringLiteral("passed"),     QStringLiteral("grade"),    QStringLiteral("mark"),
                             QStringLiteral("rating"),     QStringLiteral("grade name"), QStringLiteral("focus losses"),
                             QStringLiteral("focus lost s")};
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const ResultRow &r : rows) {
        // Numbers and dates go in as they are, since their formats hold no comma or quote. Texts
        // from the database go through csvField, and names through csvText. The group names are
        // joined first, so only the start of the whole path is checked for a formula sign.
        const QStringList fields{QString::number(r.run),
                                 QString::number(r.idNTZ),
                                 QString::number(r.idTest),
                                 csvText(r.testName),
                                 QString::number(r.idST),
                                 csvText(r.examineeName),
                                 csvText(r.groups.join(QStringLiteral(" / "))),
                                 dateText(r.date),
                                 csvField(r.duration),
                                 passWord(r.passed),
                                 gradeText(r.gradeValue),
                                 csvField(r.gradeMark),
                                 csvField(r.rating),
                                 csvText(r.gradeName),
                                 QString::number(r.focusLosses),
                                 QString::number(double(r.focusLostMs) / 1000, 'f', 1)};
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The mark is put in front as raw bytes after the conversion to UTF-8. With no rows the result
    // is still the mark and the header line.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace orbita::app::admin
