/*
 * Keeps the in-testing marker of an examinee in BSTLevel4 and looks for today's results in
 * RTfirst. The marker functions fetch the person's row through personRow, which checks the table
 * layout before a marker is read or written. markInTesting and clearStaleMarker do their read,
 * check and update inside inWriteTransaction, while clearMarkerIn starts no transaction and relies
 * on the caller's. What counts as today comes from the common clock, and for markers also from the
 * default locale's short date format.
 */
#include "admission/in_testing.h"

#include "admission/text_util.h"
#include "common/clock.h"
#include "common/log.h"

#include <QLocale>

namespace orbita::admission {

namespace {

std::unique_ptr<db::Recordset> personRow(db::Connection &c, int idst)
{
    // All columns are selected because the marker is addressed by position, not by name. The
    // layout check needs no row, so a wrong table throws even when idst is not found.
    auto rs = c.query(QStringLiteral("Select * from bstlevel4 where idst=?"), {idst}, db::Cursor::Static);
    requireMarkerColumn(*rs, c.source());
    return rs;
}

}  // namespace

void beginWrite(db::Connection &c, int attempts)
{
    // With attempts = 3, two Locked errors are swallowed and the third is thrown on; any other
    // error leaves at once. A value below 1 still gives one try.
    for (int attempt = 1;; ++attempt) {
        try {
            c.beginTransaction();
            return;
        } catch (const db::DbError &e) {
            if (e.number() != db::err::Locked || attempt >= attempts)
                throw;
        }
    }
}

void rollBackFailedWrite(db::Connection &c)
{
    // inWriteTransaction rethrows the first error after this call, so an exception escaping from
    // here would replace it.
    try {
        c.rollback();
    } catch (const std::exception &e) {
        qCWarning(lcDb).noquote() << QStringLiteral("the rollback on %1 after a failed write failed too: %2")
                                         .arg(c.source(), QString::fromUtf8(e.what()));
    }
}

void requireMarkerColumn(const db::Recordset &persons, const QString &source)
{
    // The count is checked first because column(MarkerColumn) exists only with at least five
    // columns; with fewer, this call throws and the line below is not reached.
    if (persons.fieldCount() <= MarkerColumn)
        requireMarkerColumn(persons.fieldCount(), QString(), db::FieldType::Other, source);
    requireMarkerColumn(persons.fieldCount(), persons.column(MarkerColumn).name, persons.column(MarkerColumn).type,
                        source);
}

void requireMarkerColumn(int columnCount, const QString &markerName, db::FieldType markerType, const QString &source)
{
    if (columnCount <= MarkerColumn)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("BSTLevel4 of %1 has %2 columns; the in-testing marker is column %3 "
                                         "(counted from 0)")
                              .arg(source)
                              .arg(columnCount)
                              .arg(MarkerColumn));
    if (markerType != db::FieldType::ShortText && markerType != db::FieldType::Memo)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("BSTLevel4 of %1: column %2 (%3), where the in-testing marker belongs, "
                                         "is not a text column")
                              .arg(source)
                              .arg(MarkerColumn)
                              .arg(markerName));
}

QString todayDateText()
{
    // Markers are compared as text, so the station that writes one and the station that reads it
    // need the same short date format.
    return QLocale().toString(common::Clock::current().today(), QLocale::ShortFormat);
}

QString markerFor(const QString &testName)
{
    return todayDateText() + QLatin1Char('-') + testName;
}

bool markerIsSet(const QVariant &marker)
{
    return !marker.isNull() && !trimBlanks(marker.toString()).isEmpty();
}

bool markerIsToday(const QVariant &marker)
{
    return markerIsSet(marker) && marker.toString().startsWith(todayDateText());
}

MarkOutcome markInTesting(db::Connection &sysDb, int idst, const QString &marker)
{
    return inWriteTransaction(sysDb, [&] {
        auto rs = personRow(sysDb, idst);
        if (rs->eof())
            return MarkOutcome::Gone;
        // An early return still commits, but the transaction then holds no change.
        if (markerIsToday(rs->value(MarkerColumn)))
            return MarkOutcome::InTesting;
        rs->edit();
        rs->setValue(MarkerColumn, marker);
        rs->update();
        rs->close();
        return MarkOutcome::Marked;
    });
}

MarkerCleared clearMarkerIn(db::Connection &sysDb, int idst, const std::optional<QString> &onlyIf)
{
    auto rs = personRow(sysDb, idst);
    if (rs->eof())
        return MarkerCleared::Gone;
    const QVariant now = rs->value(MarkerColumn);
    // Null is tested separately because its toString() is empty and would match an empty onlyIf.
    if (onlyIf && (now.isNull() || now.toString() != *onlyIf))
        return MarkerCleared::Changed;
    rs->edit();
    rs->setValue(MarkerColumn, QString());
    rs->update();
    rs->close();
    return MarkerCleared::Cleared;
}

bool clearStaleMarker(db::Connection &sysDb, int idst, const QVariant &seen)
{
    return inWriteTransaction(sysDb, [&] {
        auto rs = personRow(sysDb, idst);
        if (rs->eof())
            return false;
        const QVariant now = rs->value(MarkerColumn);
        // Even a marker equal to `seen` stays if it carries today's date.
        if (now.isNull() || now.toString() != seen.toString() || markerIsToday(now))
            return false;
        rs->edit();
        rs->setValue(MarkerColumn, QString());
        rs->update();
        rs->close();
        return true;
    });
}

QVariant readMarker(db::Connection &sysDb, int idst)
{
    // No write lock is taken, so the answer can be outdated at once; the writing functions read
    // the row again.
    auto rs = personRow(sysDb, idst);
    return rs->eof() ? QVariant() : rs->value(MarkerColumn);
}

bool hasResultToday(db::Connection &sysDb, int idNTZ, int idTest, int idST)
{
    const QDate today = common::Clock::current().today();
    // The range is half-open: a result at 23:59 today counts, one at 00:00 tomorrow does not.
    auto rs = sysDb.query(QStringLiteral("select * from RTfirst where idNTZ=? and idTest=? and idST=? "
                                         "and dataTest>=? and dataTest<?"),
                          {idNTZ, idTest, idST, today, today.addDays(1)});
    const bool found = !rs->eof();
    rs->close();
    return found;
}

}  // namespace orbita::admission
