#pragma once
// The item loaders: LoadItem reads the item under a TestZad row into a
// current item and its display options for testing; LoadReviewItem reads a wrongly answered item for
// the review window and rebuilds the order in which its elements were shown
// and the answer the examinee gave from a row of the run's wrong answers.
// Both read the open item bank of the station state (AdoConNTZ), pass every
// text column through the field decoder (NtzCoded) and end by loading the
// item's display options.
//
// Items beyond what an item surface can place (more than 20 options or
// elements, more than 10 matching rows) are refused: the load fails and the
// testing flow passes the item over, as for any other item that cannot be
// loaded.
//
// A failed load says which item of which bank and why (ItemLoadFailure);
// whoever passes the item over logs that in orbita.items.

#include "common/result.h"
#include "db/database.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

namespace orbita::items {

struct CurrentItem;
struct DisplayOptions;

// Why an item was not loaded.
struct ItemLoadFailure {
    enum class Kind {
        // The row of the wrong answers names no item (the empty row a run
        // starts with): nothing to show and nothing wrong.
        NoItem,
        // The bank has no TestZad row with the item's id.
        NotInBank,
        // The item's rows are missing or incomplete, hold more than a surface
        // places, or cannot be read; also no bank open.
        Unreadable,
    };
    Kind kind = Kind::Unreadable;
    // The item's id; 0 when it could not be read.
    std::int32_t item = 0;
    // The bank: its path as the system database stores it (empty when the
    // station was not given one) and the file or URI opened.
    QString storedBank;
    QString localBank;
    // The error number (db::err, or a conversion's) and its text.
    common::Failure reason;

    // For the log: `item 3 of the bank "C:\B.mdb" (local "/srv/b.mdb"): error
    // 3021: ...`; "the bank ..." alone when the item's id is 0.
    QString text() const;
};
using ItemLoad = common::Result<void, ItemLoadFailure>;

// A failure of the item `item` of the station's open bank (either bank path
// empty when none is open).
ItemLoadFailure itemLoadFailure(ItemLoadFailure::Kind kind, std::int32_t item, common::Failure reason);

// Loads the item of a TestZad row: `row` is an open recordset of
// "SELECT * FROM TestZad WHERE idtz=<id>" positioned on the item's row (the
// caller opens and closes it); `timeMode` is the run's time mode as stored
// (PerItemTimeMode sets ItemTimeLimit from the row). The item goes into
// `item` and its display options into `options`. Ok when the item was
// loaded; an Unreadable failure when it has no OpenClose row, its answer
// table has no rows, it has more elements than a surface holds, or any read
// fails. Never shows a message, never logs and never throws: the caller
// chooses what follows. A failed load may leave the current item partly
// overwritten.
ItemLoad LoadItem(const db::Recordset &row, std::int16_t timeMode, CurrentItem &item, DisplayOptions &options);
// The stored time mode that limits each item (engine::TimeModeKind::PerItem;
// the items layer sits below the engine and takes the number).
constexpr std::int16_t PerItemTimeMode = 3;

// The testing run's wrong answers as the review reads them: one row per
// wrongly answered item, columns 0 the item id, 1 the ids shown (options,
// elements or the left matching column), 2 the right matching column's ids,
// 3 the answer given; lists are entries each followed by "#". A row shorter
// than four columns reads the missing ones as empty.
using WrongAnswersTable = QList<QVariantList>;

// Where a review row stands among the wrong answers: the parts of the
// review window's counter "[ row+1 из count ]".
struct ReviewPosition {
    int row = 0;    // 0-based
    int count = 0;  // rows of the wrong answers
};

// The outcome of loading a review row, and the row's position whenever the
// row exists (also when its item then fails to load), for the window's
// caption; no position for a row beyond the table.
struct ReviewLoad : ItemLoad {
    ReviewLoad(ItemLoad load, std::optional<ReviewPosition> at = {}) : ItemLoad(std::move(load)), position(at) {}
    std::optional<ReviewPosition> position;
};

// Loads row `row` (0-based) of the wrong answers into `item` and `options`
// for the review. Ok when the item was loaded. A row without an item id
// (NoItem), or an id that names no TestZad row (NotInBank), sets TypeTZ to
// 0. Any other failure (Unreadable: a row beyond the table, an answer table
// without rows, a list entry that is no number where an id, a position or a
// check state belongs, any read error) shows message 51 when the program's
// executable name begins with "TP". Every failure but NoItem is logged in
// orbita.items. Never throws, except out of the message window's showing.
ReviewLoad LoadReviewItem(std::int16_t row, const WrongAnswersTable &wrongAnswers, CurrentItem &item,
                          DisplayOptions &options);

// The review window's caption for a row: the base caption followed by
// "[ " row+1 " из " count " ]".
QString ReviewCaption(const QString &baseCaption, int row, int count);

// Cuts a list of the wrong answers at each "#": the entries before each
// "#" that lies within the text's length without trailing blanks; text
// after the last such "#" is dropped.
QStringList CutList(const QString &text);

// Whether a failed review load shows message 51: when the program's
// executable name begins with "TP". setExecutableName replaces the name the
// check uses (tests; an empty name puts the program's own back).
bool ReviewFailureShowsMessage();
void setExecutableName(const QString &name);

}  // namespace orbita::items
