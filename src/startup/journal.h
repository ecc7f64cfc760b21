#pragma once
// The journal of system databases: table Spisok, read by position (1 the
// path of a system database, 2 the name shown to the user, 3 its password),
// in the table's own order.

#include <QString>

#include <vector>

namespace orbita::startup {

struct JournalEntry {
    QString path;
    QString name;
    QString password;  // plain text or a password hash; never logged or shown
};

struct JournalList {
    // Numbered from 0 in reading order; the journal box carries the number.
    std::vector<JournalEntry> entries;
    // Why reading stopped before the end of the table (the journal cannot be
    // opened, has no Spisok, a row holds Null in columns 1 to 3, ...); empty
    // when every row was read. It names no password.
    QString stoppedBy;
    // False when the journal itself could not be opened (then stoppedBy
    // says why and the list is empty).
    bool opened = false;
};

// Lists the journal at that path, opened read-only. Reading stops without
// a message at the first failure or Null; the entries read before it stay.
// A failure is logged (orbita.startup) with the stored and the local path.
JournalList readJournal(const QString &journalPath);

}  // namespace orbita::startup
