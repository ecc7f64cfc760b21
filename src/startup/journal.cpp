#include "startup/journal.h"

#include "db/database.h"

namespace orbita::startup {
namespace {

// A column of the current row as text; Null cannot be stored in an entry.
QString textOf(const db::Recordset &rows, int position)
{
    const QVariant value = rows.value(position);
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
        auto rows = journal->query(QStringLiteral("Spisok"));
        for (; !rows->eof(); rows->moveNext()) {
            JournalEntry entry;
            entry.path = textOf(*rows, 1);
            entry.name = textOf(*rows, 2);
            entry.password = textOf(*rows, 3);
            list.entries.push_back(std::move(entry));
        }
        rows->close();
        journal->close();
    } catch (const db::DbError &e) {
        list.stoppedBy = e.description();
    } catch (const std::exception &e) {
        list.stoppedBy = QString::fromLocal8Bit(e.what());
    }
    return list;
}

}  // namespace orbita::startup
