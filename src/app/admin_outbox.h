#pragma once
// orbita-admin outbox: the runs this station's outbox keeps (waiting to be
// registered, set aside, and the journal of runs that never ended), their
// registration now, and the room's view of which stations still hold runs
// (the system database's table ORBstations, which the stations fill).

#include "admission/outbox.h"
#include "db/database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbita::app::admin {

struct OutboxListing {
    QString path;
    std::vector<admission::Outbox::Entry> pending;   // to be registered, oldest first
    std::vector<admission::Outbox::Entry> setAside;  // no longer tried (damaged)
    std::vector<admission::RunInProgress> unfinished;
};

// What the outbox keeps; with `systemDatabase` (a source as the outbox
// names it: the journal's path, a URI without its password) only what
// belongs to it. Entries that cannot be read whole are set aside on the
// way, as the station does. Throws DbError.
OutboxListing listOutbox(admission::Outbox &outbox, const std::optional<QString> &systemDatabase = std::nullopt);

QString outboxText(const OutboxListing &listing);
QJsonObject outboxJson(const OutboxListing &listing);

enum class SendOutcome {
    Registered,  // written into its system database
    Kept,        // the database refused it; it stays for the next time
    NotTried,    // its database failed as a whole on an earlier run; it stays
    NotOpened,   // its database could not be opened; it stays
};

struct SentRun {
    admission::Outbox::Entry entry;
    SendOutcome outcome = SendOutcome::NotTried;
    qint64 ns = 0;   // the run number, when registered
    QString error;   // why not, otherwise
};

// Opens a system database by the source the outbox names (read-write);
// throws DbError.
using OpenSystemDatabase = std::function<std::unique_ptr<db::Connection>(const QString &source)>;

// Registers what the outbox keeps now, one run at a time, each system
// database in turn (admission::RegisterKeptRuns: marked registered in the
// outbox, ORBstations told), and says what became of each run.
std::vector<SentRun> sendOutbox(admission::Outbox &outbox, const OpenSystemDatabase &open,
                                const std::optional<QString> &systemDatabase = std::nullopt);

QString sentText(const std::vector<SentRun> &sent);
QJsonObject sentJson(const std::vector<SentRun> &sent);

struct StationRow {
    QString station;
    QString host;
    QString account;
    int keptRuns = 0;
    QDateTime lastDrained;
};
struct RoomListing {
    bool reported = false;  // ORBstations exists: some station has reported
    std::vector<StationRow> stations;
    int holding() const;    // the stations that still hold runs
};

// The rows of ORBstations, by station. Throws DbError.
RoomListing listRoom(db::Connection &sysDb);

QString roomText(const RoomListing &room);
QJsonObject roomJson(const QString &systemName, const RoomListing &room);

}  // namespace orbita::app::admin
