#pragma once
// Results registration (module ST_forST): a finished run is stored in the
// system database as one RTfirst row and one RTsecond row per item, and the
// examinee's in-testing marker is emptied, all in one transaction, so that
// a run is never half-written. A failed transaction is retried whole after
// a random pause of 1 to 6 s (the windows stay alive meanwhile), at most
// 250 times; a failure that no retry can mend (a read-only or Access system
// database, a table missing or laid out with too few columns) is not
// retried. A run that cannot be registered in the end is kept whole in the
// station's outbox (admission/outbox.h) and registered when that system
// database is next opened; the examinee is told.
//
// Tables are written by column position:
//   RTfirst  0 run number (automatic), 1 idNTZ, 2 idTest, 3 idST, 4 date,
//            5 duration ("Long Time"), 6 passed, 7 grade as a number,
//            8 grade mark, 9 rating, 10 grade name;
//   RTsecond 0 automatic, 1 run number, 2 position in the run from 1,
//            3 item id, 4 verdict "V"/"N"/"S", 5..7 for "N" only: option
//            order, second order, answer given.

#include "db/database.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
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
    bool operator==(const RunRecord &) const = default;
};

// Positions and sizes of the result tables.
inline constexpr int FirstColumns = 11;
inline constexpr int SecondColumns = 8;
inline constexpr int MaxAttempts = 250;

// The record of the run in testingRun() for the identified examinee of
// station(), with today's date and the duration text of the result screen.
// Verdicts: an item never judged is stored as "S"; the answer of a wrong
// item comes from the last WrongAnswers row of that item.
RunRecord CollectRun(const QString &duration);

// The duration as RTfirst stores it: the text "hh:mm:ss" in the long time
// format; a text that is no such time is stored as it is.
QString StoredDuration(const QString &duration);

// The marker to empty: without onlyIf the examinee's marker is emptied
// whatever it holds; with it, only while it still holds that text.
struct MarkerStep {
    std::optional<QString> onlyIf;
};

// Writes the run into the system database in one write transaction: the
// examinee's marker emptied (a missing examinee row, or a BSTLevel4 table
// without the marker column, is logged and does not stop the results),
// the RTfirst row added, RTsecond rows left over under the new run number
// deleted, one RTsecond row per item added. With an outbox entry id, the id
// is recorded in the same transaction (table ORBoutbox, made when first
// needed), and an entry already recorded is not written again. Returns the
// run number. Throws DbError; nothing is written then.
qint64 WriteRun(db::Connection &sysDb, const RunRecord &run, const MarkerStep &marker = {},
                const QString &outboxEntry = QString());

// Whether a failure cannot pass by itself, so that retrying is pointless:
// the database or table is read-only, missing, not a database, or laid out
// without the columns written.
bool IsPermanentFailure(const db::DbError &e);

enum class RegistrationOutcome {
    Registered,     // written into the system database
    Kept,           // kept in the outbox, the examinee told
    NotRegistered,  // nothing to register (no system database or nobody identified), or the outbox failed too
};

// Told before each pause of the retry rule: the attempt that failed (from
// 1) and the pause in seconds.
using RetryNotice = std::function<void(int attempt, int seconds)>;

// Registers the run in testingRun() for the examinee of station() in its
// system database with the retry rule; what cannot be registered goes to
// the outbox, and the examinee is told in a message box. The pauses let
// time pass through the modal shower, so that the windows stay alive.
RegistrationOutcome RegisterResults(const QString &duration, const RetryNotice &retrying = {});

// The texts of the registration's messages.
namespace text {
QString registrationKept();
QString registrationLost();
}  // namespace text

}  // namespace orbita::admission
