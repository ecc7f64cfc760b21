#pragma once
// Results registration (module ST_forST): a finished run is stored in the
// system database as one RTfirst row and one RTsecond row per item, and the
// examinee's in-testing marker is emptied, all in one transaction, so that
// a run is never half-written.
//
// Before the first attempt the run is kept whole in the station's outbox
// (admission/outbox.h), on the disk, so that a station stopped at any
// moment afterwards loses nothing. A transaction that fails for a reason
// that passes (a lock, a busy database, a lost or refused connection) is
// retried whole after a random pause of 1 to 6 s (the windows stay alive
// meanwhile), at most MaxAttempts times and for at most
// RetryWindowSeconds; any other failure (read-only, disk full, a constraint,
// a table missing or laid out otherwise, the file replaced) is not retried.
// A run not registered then stays in the outbox, the examinee is told, and
// the station registers it later by itself (RegisterKeptRuns).
//
// Tables are written by column position:
//   RTfirst  0 run number (automatic), 1 idNTZ, 2 idTest, 3 idST, 4 date,
//            5 duration ("Long Time"), 6 passed, 7 grade as a number,
//            8 grade mark, 9 rating, 10 grade name;
//   RTsecond 0 automatic, 1 run number, 2 position in the run from 1,
//            3 item id, 4 verdict "V"/"N"/"S", 5..7 for "N" only: option
//            order, second order, answer given.

#include "db/database.h"
#include "engine/registration_outcome.h"
#include "engine/run_state.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbita::admission {

// One RTsecond row.
struct RegisteredItem {
    std::int32_t idtz = 0;
    QString verdict;          // "V", "N" or "S"
    bool hasAnswer = false;   // positions 5 to 7 are written
    QString optionOrder;      // 5
    QString secondOrder;      // 6
    QString answer;           // 7
    bool operator==(const RegisteredItem &) const = default;
};

// Everything one registration writes, taken from the station and the run
// when the run ends, so that it can be written later just the same.
struct RunRecord {
    std::int32_t idNTZ = 0;
    std::int32_t idTest = 0;
    std::int32_t idST = 0;
    QDate date;
    QString duration;         // as the result screen shows it, "hh:mm:ss"
    bool passed = false;
    QVariant gradeValue;      // the grade mark's number (double), Null when it has none
    QString gradeMark;
    QString rating;
    QString gradeName;
    std::vector<RegisteredItem> items;
    // The moments the testing window lost the focus, and their total length
    // (table ORBfocus, keyed by the run number).
    std::int32_t focusLosses = 0;
    std::int64_t focusLostMs = 0;
    bool operator==(const RunRecord &) const = default;
};

// Positions and sizes of the result tables.
inline constexpr int FirstColumns = 11;
inline constexpr int SecondColumns = 8;
inline constexpr int MaxAttempts = 250;
// After this long of failed retries the run, safe in the outbox, is left to
// the station's own later attempts and the examinee is told.
inline constexpr int RetryWindowSeconds = 120;

// The record of `run` for the identified examinee of
// station(), with today's date and the duration text of the result screen.
// Verdicts: an item never judged is stored as "S"; the answer of a wrong
// item comes from the last WrongAnswers row of that item.
RunRecord CollectRun(const engine::TestingRun &run, const QString &duration);

// The duration as RTfirst stores it: the text "hh:mm:ss" in the long time
// format; a text that is no such time is stored as it is.
QString StoredDuration(const QString &duration);

// The marker to empty: without onlyIf the examinee's marker is emptied
// whatever it holds; with it, only while it still holds that text; with
// leaveAlone not at all (the run did not set it).
struct MarkerStep {
    std::optional<QString> onlyIf;
    bool leaveAlone = false;
    static MarkerStep leave() { return MarkerStep{std::nullopt, true}; }
};

// Writes the run into the system database in one write transaction: the
// examinee's marker emptied (a missing examinee row, or a BSTLevel4 table
// without the marker column, is logged and does not stop the results),
// the RTfirst row added, RTsecond rows left over under the new run number
// deleted, one RTsecond row per item added. With an outbox entry id, the id
// is recorded in the same transaction (table ORBoutbox, made when first
// needed; two stations making it at once both go on), and an entry already
// recorded is not written again. A run whose testing window lost the focus
// gets a row of ORBfocus (ns, losses, lostMs; made when first needed), and a
// row left there by an earlier run of the same number goes. Returns the run
// number. Throws DbError; nothing is written then. On a PostgreSQL server
// all of it is one statement, one round trip (admission/registration_pg.h).
qint64 WriteRun(db::Connection &sysDb, const RunRecord &run, const MarkerStep &marker = {},
                const QString &outboxEntry = QString());

// The run number under which an outbox entry is recorded in ORBoutbox, when
// it is; none also when that cannot be read.
std::optional<qint64> RegisteredAs(db::Connection &sysDb, const QString &outboxEntry);

// Whether a failure may pass by itself, so that trying again is worth it:
// a lock, a busy database, a serialization failure, a lost or refused
// connection. Anything else (read-only, disk full, a constraint or type the
// table refuses, a table missing or laid out otherwise) is not retried.
bool IsRetryable(const db::DbError &e);

// The outcome of one attempt to write a run.
struct WriteAttempt {
    std::optional<qint64> ns;           // the run number, when the run is in the system database
    std::optional<db::DbError> error;   // why not, otherwise
    bool registered() const { return ns.has_value(); }
};

// Writes runs into one system database. An attempt whose outcome is unsure
// (the connection lost at COMMIT, a race) is settled by looking up the
// outbox entry in ORBoutbox; a database the connection cannot write (opened
// read-only, or made writable since) is opened again for the attempt.
class SystemDatabaseWriter {
public:
    explicit SystemDatabaseWriter(db::Connection &sysDb) : sysDb_(sysDb) {}
    WriteAttempt write(const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry);
    // The connection the last attempt wrote through.
    db::Connection &connection() { return target(); }

private:
    db::Connection &target() { return reopened_ ? *reopened_ : sysDb_; }
    WriteAttempt once(db::Connection &c, const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry);

    db::Connection &sysDb_;
    std::unique_ptr<db::Connection> reopened_;
};

// This station as the system database's table ORBstations names it: the
// host name and the account, "host/account".
QString StationName();
// Tells the system database how many runs this station still keeps for it
// and that it drained them just now: a row of ORBstations (station, host,
// account, keptRuns, lastDrained; the table made when first needed), so
// that staff see which stations of a room hold runs. A station that keeps
// nothing and said so already writes nothing unless forced. Never throws
// (a failure is logged).
void ReportStation(db::Connection &sysDb, int keptRuns, bool force = false);

// What the identification before a registration left: the examinee, the
// marker it set (or could not set) and the journal row of his run.
struct AdmittedRun {
    std::int32_t idST = 0;
    bool marked = false;
    QString marker;
    qint64 journalRow = 0;
};
// The examinee admitted last on this station; RegisterResults takes it.
AdmittedRun &admittedRun();

// Writes the verdicts of `run` so far into the journal
// row of the admitted run (nothing without one); a failure is logged.
void RecordRunProgress(const engine::TestingRun &run);

// Whether a registration or a drain of the outbox is under way, so that a
// timer does not start another one inside its pauses.
bool RegistrationUnderWay();
// Holds RegistrationUnderWay() true while it lives.
struct RegistrationGuard {
    RegistrationGuard();
    ~RegistrationGuard();
    RegistrationGuard(const RegistrationGuard &) = delete;
    RegistrationGuard &operator=(const RegistrationGuard &) = delete;
};

using engine::RegistrationOutcome;
using engine::RetryNotice;

// Registers the finished run for the examinee of station() in its
// system database: kept in the outbox first, then written with the retry
// rule; what is not registered stays in the outbox, and the examinee is
// told in a message box. The pauses let time pass through the modal shower,
// so that the windows stay alive.
RegistrationOutcome RegisterResults(const engine::TestingRun &finished, const QString &duration,
                                    const RetryNotice &retrying = {});

// The texts of the registration's messages.
namespace text {
QString registrationKept();
QString registrationLost();
}  // namespace text

}  // namespace orbita::admission
