/*
 * Translates column kinds to ADO type codes and to declared SQLite types, and dates to and from
 * their stored text. A kind written with declaredType comes back through fieldTypeFromDeclared,
 * which also accepts type names that declaredType does not produce. Dates are kept as zero-padded
 * text, largest unit first, so that comparing two stored strings as text also compares them in
 * time; the day bounds depend on this.
 */
#include "db/column_types.h"

#include <QRegularExpression>

namespace orbita::db {

// A kind with no case of its own, like Other, leaves the switch and gets 12.
int adoTypeCode(FieldType type)
{
    switch (type) {
    case FieldType::ShortText: return 202;  // adVarWChar
    case FieldType::Memo: return 203;       // adLongVarWChar
    case FieldType::Integer: return 3;      // adInteger
    case FieldType::Double: return 5;       // adDouble
    case FieldType::Currency: return 6;     // adCurrency
    case FieldType::DateTime: return 7;     // adDate
    case FieldType::Boolean: return 11;     // adBoolean
    case FieldType::Binary: return 205;     // adLongVarBinary
    case FieldType::Other: break;
    }
    return 12;  // adVariant
}

// A size of zero or less is written as VARCHAR(255). Other yields a null string, which
// fieldTypeFromDeclared reads as Other again.
QString declaredType(const Column &column)
{
    switch (column.type) {
    case FieldType::ShortText: return QStringLiteral("VARCHAR(%1)").arg(column.size > 0 ? column.size : 255);
    case FieldType::Memo: return QStringLiteral("LONGTEXT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Binary: return QStringLiteral("LONGBINARY");
    case FieldType::Other: break;
    }
    return QString();
}

// The first matching test wins, and names are compared trimmed and in upper case. *size is reset
// to 0 first, so that it stays 0 for every kind but short text.
FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    static const QRegularExpression lengthRe(QStringLiteral("\\(\\s*(\\d+)"));
    const QString t = declared.trimmed().toUpper();
    if (size)
        *size = 0;
    if (t.isEmpty())
        return FieldType::Other;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("NVARCHAR")) ||
        t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("NCHAR")) || t == QLatin1String("TEXT") ||
        t.startsWith(QLatin1String("TEXT("))) {
        if (size) {
            // Takes the first number after the parenthesis: "VARCHAR( 40 )" gives 40, a plain
            // "VARCHAR" 255. A number too large for int gives 0, which declaredType would write as
            // 255.
            const auto m = lengthRe.match(t);
            *size = m.hasMatch() ? m.captured(1).toInt() : 255;
        }
        return FieldType::ShortText;
    }
    if (t == QLatin1String("LONGTEXT") || t == QLatin1String("MEMO") || t.contains(QLatin1String("CLOB")))
        return FieldType::Memo;
    if (t == QLatin1String("DATETIME") || t == QLatin1String("DATE") || t == QLatin1String("TIMESTAMP"))
        return FieldType::DateTime;
    if (t == QLatin1String("BOOLEAN") || t == QLatin1String("BIT") || t == QLatin1String("BOOL"))
        return FieldType::Boolean;
    if (t == QLatin1String("CURRENCY") || t == QLatin1String("MONEY"))
        return FieldType::Currency;
    if (t == QLatin1String("LONGBINARY") || t.contains(QLatin1String("BLOB")) || t == QLatin1String("OLEOBJECT") ||
        t == QLatin1String("BINARY") || t.startsWith(QLatin1String("VARBINARY")))
        return FieldType::Binary;
    // A substring test, so "BIGINT" and "TINYINT" count as integers too; it sees only names that
    // no test above has taken.
    if (t.contains(QLatin1String("INT")) || t == QLatin1String("COUNTER") || t == QLatin1String("LONG") ||
        t == QLatin1String("SHORT") || t == QLatin1String("BYTE"))
        return FieldType::Integer;
    if (t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t == QLatin1String("SINGLE") || t.startsWith(QLatin1String("NUMERIC")) || t.startsWith(QLatin1String("DECIMAL")))
        return FieldType::Double;
    return FieldType::Other;
}

// Milliseconds are cut off, not rounded: 12:30:45.900 is stored as 12:30:45. The date and time are
// taken as the value holds them, without a change of time zone.
QString formatStoredDateTime(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    // QDate's own formatting pads years below 1000 inconsistently across Qt
    // versions; build the text by hand so that every year keeps four digits.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString formatStoredDate(const QDate &day)
{
    // The first ten characters are the whole date only while the year has four digits.
    return formatStoredDateTime(QDateTime(day, QTime(0, 0))).left(10);
}

QString storedDayEnd(const QDate &day)
{
    // 2024-02-28 gives "2024-02-29". After 9999-12-31 the next day would be "10000-01-01", which
    // sorts before "9999" as text, so "~" is appended to the day instead.
    const QDate next = day.addDays(1);
    return next.year() <= 9999 ? formatStoredDate(next) : formatStoredDate(day) + QLatin1Char('~');
}

// Accepts less padding than is written: "2024-3-5" is read as 2024-03-05 at midnight. Fractions of
// a second do not match and give an invalid value.
QDateTime parseStoredDateTime(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not take part in the match are empty and convert to 0, so a date alone gets
    // 00:00:00 and missing seconds become 0.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; 2024-02-30 or an hour of 25 is caught here.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

}  // namespace orbita::db
