#pragma once
// Translation of the station's Jet-dialect statements into SQL that SQLite
// runs with the same results.

#include <QString>
#include <QVariantList>

#include <vector>

#include <functional>

namespace orbita::db {

// The collation of text in ORDER BY (common/text_order.h), registered on
// every SQLite connection under this name.
extern const QString TextCollation;

// Whether a column of a table holds text (or may: a column without a
// declared type), so that sorting by it takes the text collation.
using TextColumnTest = std::function<bool(const QString &table, const QString &column)>;

struct TranslatedStatement {
    QString sql;
    // The table of a single-table SELECT (its rows can be edited); empty otherwise.
    QString table;
    bool returnsRows = false;
    // For a keyset cursor over a single-table SELECT whose columns are read
    // row by row (no aggregates, no parameters among them); empty otherwise.
    // keysSql returns the row ids alone, in the statement's order, and takes
    // the statement's parameters; rowSql returns the statement's columns of
    // the one row whose id is bound to its only parameter.
    QString keysSql;
    QString rowSql;
    // Where a comparison with a day was rewritten, the values the statement
    // takes: each from the given value at `from`, as given or as a bound of
    // that day's stored texts; empty when they are the given values unchanged.
    enum class Bound { AsGiven, DayStart, DayEnd };
    struct Value {
        int from = 0;
        Bound bound = Bound::AsGiven;
    };
    std::vector<Value> values;
    // The values to bind for the given ones.
    QVariantList boundValues(const QVariantList &given) const;
};

// Translates one statement:
// - a bare table name becomes "SELECT * FROM name";
// - Jet date literals #m/d/yyyy# (with an optional time) become the stored
//   text form of dates;
// - a comparison of a column with a day (a date literal without a time, or a
//   value that `dayValues` marks as a date alone) compares by the day: a
//   stored value with or without a time of day matches its day, and the
//   comparison stays a range an index can serve;
// - a single-table SELECT without ORDER BY gets the table's own order; in
//   one with ORDER BY, each term naming a column that `isText` says holds
//   text is sorted with TextCollation;
// - with `withRowId`, a single-table SELECT also returns the row id first,
//   and gets the statements of a keyset cursor where its columns allow one.
TranslatedStatement translateJetStatement(const QString &statement, bool withRowId,
                                          const TextColumnTest &isText = {},
                                          const std::vector<bool> &dayValues = {});

}  // namespace orbita::db
