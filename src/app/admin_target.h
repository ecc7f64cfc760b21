#pragma once
// What orbita-admin works on: the journal (named on the command line, or
// the one the station's launch file names, found as the station finds it),
// the system database of the journal that the command line names, and the
// failures the tool names to staff.
//
// The journal's password of an entry is not asked: it is a gate of the
// station's login window only, not a credential of the database (the
// station opens the database by its path or URI alone), so whoever can run
// this tool with access to the files or the server reaches the database
// anyway.

#include "db/database.h"
#include "startup/journal.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orbita::app::admin {

// A failure the tool names: its exit code (ExitFailure, or ExitUsage for a
// command line that names no usable system database), a Russian message
// and the detail for staff (paths, error numbers and texts; never a
// password).
class AdminError : public std::runtime_error {
public:
    AdminError(int exitCode, QString message, QString detail = {});
    int exitCode() const { return exitCode_; }
    const QString &message() const { return message_; }
    const QString &detail() const { return detail_; }
    // "message: detail", or the message alone.
    QString text() const;

private:
    int exitCode_;
    QString message_;
    QString detail_;
};

// A failure of the database layer as the tool names it: the Russian
// message and the error's number and text.
AdminError databaseFailure(const QString &message, const db::DbError &e);

// The station's launch file as the station looks it up (beside the program,
// in $XDG_CONFIG_HOME/orbita, then each $XDG_CONFIG_DIRS folder + /orbita),
// and the journal it names.
struct LaunchFileJournal {
    QString launchFile;  // empty: none found
    QString journal;     // empty: none found, or none chosen yet
};
LaunchFileJournal stationLaunchFile();

// The journal given on the command line (made absolute), else the launch
// file's. Throws AdminError (ExitFailure) when neither names one.
QString journalPath(const std::optional<QString> &given);

// The journal entry named `system`; without a name the only entry. Throws
// AdminError: ExitFailure when the journal cannot be read or lists nothing;
// ExitUsage when no name is given among several entries, or the name
// matches no entry or more than one (the message lists the names).
startup::JournalEntry chooseSystem(const QString &journalPath, const std::optional<QString> &system);

// Opens the entry's system database; throws AdminError naming it.
std::unique_ptr<db::Connection> openSystem(const startup::JournalEntry &entry, db::OpenMode mode);

// Who runs the tool, for the log: "account@host", with the account that
// called sudo when there is one.
QString operatorName();

// Rows as a text table with aligned columns under a header line.
QString textTable(const QStringList &header, const std::vector<QStringList> &rows);

}  // namespace orbita::app::admin
