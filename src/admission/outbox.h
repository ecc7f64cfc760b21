#pragma once
// The station's outbox: runs that could not be registered in their system
// database, each kept whole (its RTfirst values and every RTsecond row) in
// a SQLite file of the station's data folder, $XDG_DATA_HOME/orbita/
// outbox.sqlite. When a system database of the same path is opened again,
// RegisterKeptRuns registers what the outbox holds for it and removes it.
//
// Every entry carries an id of its own, which the registration records in
// the system database's table ORBoutbox in the same transaction as the run
// (the table is made when the first kept run is registered). An entry
// whose id is recorded there is not written again, so a station that stops
// between the registration and the removal from the outbox registers no
// run twice.

#include "admission/registration.h"
#include "db/database.h"

#include <QString>

#include <memory>
#include <vector>

namespace orbita::admission {

class Outbox {
public:
    // The outbox file: $XDG_DATA_HOME/orbita/outbox.sqlite.
    static QString defaultPath();

    explicit Outbox(QString path = defaultPath());
    const QString &path() const { return path_; }

    struct Entry {
        QString id;
        QString systemDatabase;  // the path the run belongs to, as the journal names it
        QString marker;          // the in-testing marker the registration empties while still set
        RunRecord run;
    };

    // Keeps a run for the system database in one transaction (the folder and
    // file are made when missing) and returns the new entry's id. Throws
    // DbError; nothing is kept then.
    QString keep(const QString &systemDatabase, const RunRecord &run, const QString &marker);
    // The entries kept for the system database, oldest first; none when the
    // outbox file does not exist. Throws DbError.
    std::vector<Entry> entriesFor(const QString &systemDatabase);
    // Every entry, oldest first.
    std::vector<Entry> entries();
    // Removes an entry whole. Throws DbError.
    void remove(const QString &id);

private:
    db::Connection *connection(bool create);
    std::vector<Entry> read(const QString *systemDatabase);

    QString path_;
    std::unique_ptr<db::Connection> db_;
};

// Registers every run the outbox keeps for this system database, oldest
// first, one attempt each, and removes each one registered. At the first
// run that cannot be registered yet, it and the rest stay for the next
// time (the reason is logged).
// Returns the number of runs registered; never throws.
int RegisterKeptRuns(db::Connection &sysDb, Outbox &outbox);
int RegisterKeptRuns(db::Connection &sysDb);

}  // namespace orbita::admission
