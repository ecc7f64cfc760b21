/*
 * Turns the rows of table Spisok into a JournalList and turns failures into data instead of
 * passing them on: an exception thrown while opening or reading ends in a catch block that records
 * its text and logs it. The rows read up to then are still returned, so a caller judges the result
 * by opened, stoppedBy and entries together.
 */
#include "startup/journal.h"

#include "common/log.h"
#include "db/database.h"
#include "db/open_failure.h"

namespace orbita::startup {
namespace {

// A column of the current row as text; Null cannot be stored in an entry.
QString textOf(const db::Recordset &rows, int position)
{
    const QVariant value = rows.value(position);
    // A null QVariant would become an empty string below, and a missing password would then look
    // like an empty one; throwing ends the reading instead.
    if (value.isNull())
        throw db::DbError(94, QStringLiteral("Invalid use of Null: Spisok column %1").arg(position));
    return value.toString();
}

}  // namespace

JournalList readJournal(const QString &journalPath)
{
    JournalList list;
    try {
        const auto journal = db::Connection::open(journalPath, db::OpenMode::ReadOnly);
        // Set before the query, so that the catch block can tell a journal that did not open from
        // a table that fails part-way.
        list.opened = true;
        auto rows = journal->query(QStringLiteral("Spisok"));
        for (; !rows->eof(); rows->moveNext()) {
            JournalEntry entry;
            entry.path = textOf(*rows, 1);
            entry.name = textOf(*rows, 2);
            entry.password = textOf(*rows, 3);
            // Appended last: a Null in column 3 of the third row leaves two entries.
            list.entries.push_back(std::move(entry));
        }
        rows->close();
        journal->close();
        if (list.entries.empty())
            qCWarning(lcStartup).noquote() << QStringLiteral("the journal \"%1\" lists no system database")
                                                  .arg(db::withoutPassword(journalPath));
    } catch (const db::DbError &e) {
        list.stoppedBy = e.description();
        const QString what = list.opened ? QStringLiteral("the journal's table Spisok stops after %1 entries:")
                                                 .arg(list.entries.size())
                                           : QStringLiteral("the journal cannot be opened:");
        qCWarning(lcStartup).noquote() << what << db::describeOpenFailure(journalPath, e);
    } catch (const std::exception &e) {
        list.stoppedBy = QString::fromLocal8Bit(e.what());
        qCWarning(lcStartup).noquote() << "the journal cannot be read:"
                                       << db::describeOpenFailure(journalPath, db::err::General, list.stoppedBy);
    }
    return list;
}

}  // namespace orbita::startup
