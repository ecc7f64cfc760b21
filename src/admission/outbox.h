#pragma once
// The station's outbox: every run to be registered is kept here whole (its
// RTfirst values and every RTsecond row) before the first attempt to write
// it into its system database, in a SQLite file of the station's data
// folder, $XDG_DATA_HOME/orbita/outbox.sqlite (folder 0700, file 0600: it
// holds answers). A run registered is marked so and its items dropped; a
// run not registered yet stays until RegisterKeptRuns writes it, when its
// system database is opened again, on a timer while the station is idle, or
// after a registration that went through.
//
// Every entry carries an id of its own, which the registration records in
// the system database's table ORBoutbox in the same transaction as the run.
// An entry whose id is recorded there is not written again, so a station
// that stops between the registration and the mark in the outbox, or a
// COMMIT whose answer was lost with the connection, registers no run twice.
//
// The outbox also holds the journal of the runs in progress: the test, the
// examinee, the marker set and the answers so far, so that a station that
// dies during a run leaves a record that staff can act on.
//
// A file that cannot serve as the outbox (garbage, truncated, a folder or a
// FIFO in its place, read-only) is renamed aside with a timestamp, logged,
// and a new outbox made, so that a new run is always kept. An entry that
// cannot be read whole is set aside (kept, logged, no longer tried) and
// never stops the others.

#include "admission/registration.h"
#include "db/database.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orbita::admission {

// A run in progress, as the journal keeps it.
struct RunInProgress {
    qint64 id = 0;
    QString systemDatabase;
    QDateTime startedAt;
    std::int32_t idNTZ = 0;
    std::int32_t idTest = 0;
    std::int32_t idST = 0;
    QString examinee;   // the name as identified
    QString testName;
    QString marker;     // the in-testing marker this run set
    QString answers;    // "idtz:marker#" for each item so far
    bool unstarted = false;  // its testing window has not shown (yet, or ever)
};

class Outbox {
public:
    // The outbox file: $XDG_DATA_HOME/orbita/outbox.sqlite.
    static QString defaultPath();

    explicit Outbox(QString path = defaultPath());
    const QString &path() const { return path_; }

    struct Entry {
        QString id;
        QString systemDatabase;  // the path the run belongs to, as the journal names it
        QString marker;          // the in-testing marker its run set
        bool markerPending = true;  // the marker is this run's to empty (while it still holds `marker`)
        RunRecord run;
        // What staff are shown of it.
        QDateTime keptAt;
        int attempts = 0;          // failed attempts to register it so far
        QString lastError;         // why the last one failed; empty before any
        QString setAsideReason;    // why it is no longer tried; empty while it is
    };

    // Keeps a run for the system database, durably, in one transaction (the
    // folder and file are made when missing, a damaged file set aside), and
    // returns the new entry's id. The journal row `inProgress` (0: none) goes
    // in the same transaction. Throws DbError; nothing is kept then.
    QString keep(const QString &systemDatabase, const RunRecord &run, const QString &marker,
                 bool markerPending = true, qint64 inProgress = 0);
    // Marks an entry registered under run number ns and drops its items.
    // Throws DbError.
    void markRegistered(const QString &id, qint64 ns);
    // The entries not registered yet for the system database, oldest first;
    // entries that cannot be read whole are set aside on the way. None when
    // the outbox file does not exist. Throws DbError.
    std::vector<Entry> entriesFor(const QString &systemDatabase);
    // Every entry not registered yet, oldest first.
    std::vector<Entry> entries();
    // The ids of the entries set aside, with the reason.
    std::vector<std::pair<QString, QString>> setAside();
    // The entries set aside, oldest first, as far as their row tells the run
    // (without items: those may be what is damaged), with the reason. None
    // when the outbox file does not exist. Throws DbError.
    std::vector<Entry> setAsideEntries();
    // Removes an entry whole. Throws DbError.
    void remove(const QString &id);
    // Notes failed attempts of an entry and the last failure (shown to
    // staff); a failure to note it is logged.
    void noteFailure(const QString &id, const db::DbError &error, int attempts = 1);

    // The journal of runs in progress. begin() returns the row's id.
    qint64 begin(const RunInProgress &run);
    void progress(qint64 id, const QString &answers);
    void end(qint64 id);
    // A row begins as not begun; this notes that the run's testing window
    // has shown. Throws DbError.
    void markBegun(qint64 id);
    // The runs begun and never ended (the station stopped during them).
    std::vector<RunInProgress> unfinishedRuns();

    // Where damaged outbox files were put aside in this process (for checks).
    const QStringList &setAsideFiles() const { return setAsideFiles_; }

private:
    db::Connection &connection();
    db::Connection *existing();
    void openFile();
    void putFileAside(const QString &reason);
    void setOrphansAside();
    void setEntryAside(const QString &id, const QString &reason);
    std::vector<Entry> read(const QString *systemDatabase);
    std::vector<Entry> readFrom(db::Connection &c, const QString *systemDatabase);
    template <class F>
    auto withHealing(F &&body);

    QString path_;
    std::unique_ptr<db::Connection> db_;
    QStringList setAsideFiles_;
};

// Empties the in-testing marker of a journal row's run that never began
// (while the marker still holds the run's marker) in one transaction, and
// then ends the row. When the marker cannot be emptied the failure is
// logged, the row stays (not begun) and false is returned; RegisterKeptRuns
// tries it again. Never throws.
bool ReleaseUnstartedMarker(db::Connection &sysDb, const RunInProgress &run, Outbox &outbox);

// Registers every run the outbox keeps for this system database, oldest
// first, one attempt each, and marks each one registered; first it empties
// the markers of that database's runs whose testing window never showed
// (ReleaseUnstartedMarker): a marker a start could not empty, or one a
// station that stopped before the window left behind. A run the database
// refuses is logged and tried again next time, after the others;
// a failure of the database itself (a lock, the connection, read-only)
// leaves the rest for the next time. A connection that cannot write is
// opened again for the attempt, so that a database made writable meanwhile
// is written. Returns the number of runs registered; never throws.
// `notice` is told each run attempted and its outcome (orbita-admin prints
// them); the runs after a failure of the whole database are not attempted.
using KeptRunNotice = std::function<void(const Outbox::Entry &entry, const WriteAttempt &attempt)>;
int RegisterKeptRuns(db::Connection &sysDb, Outbox &outbox, const KeptRunNotice &notice = {});
int RegisterKeptRuns(db::Connection &sysDb);

// Logs the runs that began on this station and never ended (at start-up);
// they stay in the journal for staff. Never throws.
void ReportUnfinishedRuns();

}  // namespace orbita::admission
