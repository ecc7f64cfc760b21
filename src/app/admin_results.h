#pragma once
// orbita-admin results: the runs registered on one day (RTfirst, read by
// position as registration writes it), with the examinee's name and groups
// and the test's name, as a text table or as CSV for a spreadsheet.
//
// The CSV is UTF-8 with a byte-order mark (without it Excel reads the file
// in the ANSI code page and garbles every Russian text; LibreOffice and
// Python's "utf-8-sig" take it as it is meant), comma-separated with CRLF
// line ends and RFC 4180 quoting, one header line. Dates are yyyy-MM-dd,
// numbers have a point. A name (of an examinee, a group, a test, a grade)
// that begins with "=", "+", "-" or "@" gets an apostrophe in front, so that
// a spreadsheet shows it rather than running it as a formula.

#include "db/database.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace orbita::app::admin {

struct ResultRow {
    qint64 run = 0;          // 0 run number
    int idNTZ = 0;           // 1
    int idTest = 0;          // 2
    int idST = 0;            // 3
    QDateTime date;          // 4
    QString duration;        // 5
    bool passed = false;     // 6
    QVariant gradeValue;     // 7, Null when the mark is no number
    QString gradeMark;       // 8
    QString rating;          // 9
    QString gradeName;       // 10
    QString testName;        // bibliotest
    QString examineeName;    // as the identification list shows him
    QStringList groups;
    // How often and how long the testing window lost the focus during the
    // run (ORBfocus; 0 when it did not, or when the table is not there).
    int focusLosses = 0;
    qint64 focusLostMs = 0;
};

// A test as --test names it: "12" (the test id in any bank) or "3/12" (bank
// and test).
struct TestFilter {
    std::optional<int> idNTZ;
    int idTest = 0;
};
std::optional<TestFilter> parseTestFilter(const QString &text);

// The runs of the day, by run number; with a filter only that test's.
// Throws DbError when RTfirst is missing or laid out otherwise.
std::vector<ResultRow> dayResults(db::Connection &sysDb, const QDate &day, const std::optional<TestFilter> &test);

QString resultsText(const std::vector<ResultRow> &rows);
QByteArray resultsCsv(const std::vector<ResultRow> &rows);

}  // namespace orbita::app::admin
