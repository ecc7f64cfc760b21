#pragma once
// orbita-admin journal and launch-file: the entries of a SQLite journal
// (table Spisok: 1 path, 2 name, 3 password), added with a password hash
// and removed by name, and the station's launch file written to name the
// journal. An Access journal is read, never written.

#include "app/admin_target.h"

#include <QString>

#include <vector>

namespace orbita::app::admin {

struct JournalRow {
    QString name;
    QString path;      // a URI without its password
    QString password;  // "hash", "plain" or "none"; never the password
};
struct JournalListing {
    QString journal;
    std::vector<JournalRow> rows;
    QString stoppedBy;  // why the station's reading stops before the end
};

// The journal as the station lists it. Throws AdminError when it cannot
// be opened.
JournalListing listJournal(const QString &journal);
QString journalText(const JournalListing &listing);

// The path of a system database as the journal stores it: a URI or a
// Windows path as given, a local path made absolute.
QString storedSystemPath(const QString &given);

// Throws AdminError unless the journal is a SQLite file that may be
// changed: an Access journal is refused with the way out named.
void requireWritableJournal(const QString &journal);

// Whether the journal lists an entry of that name; and the failure of
// adding one then. Throw AdminError as listJournal.
bool journalHasEntry(const QString &journal, const QString &name);
AdminError entryExists(const QString &journal, const QString &name);

// Adds an entry with the password hash (startup::makePasswordHash) in one
// transaction. The name must be new to the journal. The journal keeps its
// journal mode (a journal in rollback mode, readable from a read-only
// folder, stays so). Throws AdminError: an Access journal (the way out
// named), a name already there, a journal that cannot be written.
void addJournalEntry(const QString &journal, const QString &name, const QString &systemPath,
                     const QString &passwordHash);

// Removes every entry of that name in one transaction and returns how
// many. Throws AdminError as addJournalEntry, and when no entry has it.
int removeJournalEntries(const QString &journal, const QString &name);

enum class LaunchFolder {
    User,    // $XDG_CONFIG_HOME/orbita (default ~/.config/orbita)
    System,  // the first $XDG_CONFIG_DIRS folder + /orbita (default /etc/xdg/orbita)
};
QString launchFolder(LaunchFolder folder);

struct LaunchFileWritten {
    QString file;
    // The launch file the station now finds first: another one than `file`
    // when that one comes earlier in the lookup and hides the new one.
    QString foundByStation;
};

// Writes the station's launch file (orbita.inf) into the folder, naming the
// journal, which must list at least one system database: a new file beside
// the old one, flushed, made read-only and renamed over it, and the folder
// flushed, so that a power cut leaves the old file or the new one whole.
// Throws AdminError.
LaunchFileWritten writeStationLaunchFile(LaunchFolder folder, const QString &journal);

}  // namespace orbita::app::admin
