/*
 * Fills an empty PostgreSQL database from a SQLite one. PgCopier refuses a target that has tables,
 * then opens one transaction there and takes the source tables one by one: readTable() loads a
 * table with its rows and indexes into memory, and copy() creates, fills and indexes it and sets
 * its number sequence. The order matters: text widths are measured on the rows, so these are read
 * before the table is created, and the sequence is set once the rows are in. An exception on the
 * way rolls back the whole copy.
 */
#include "db/pg_copy.h"

#include "db/database.h"
#include "db/pg_connection.h"

#include <algorithm>
#include <vector>

namespace orbita::db {
namespace {

// A table name as a Jet statement writes it to the source.
QString bracketed(const QString &name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

struct SourceColumn {
    Column column;
    bool autonumber = false;  // INTEGER PRIMARY KEY: SQLite's row id
};

// A source table held whole in memory. Each row has its values in the order of `columns`, and
// later steps pair the two by position.
struct SourceTable {
    QString name;
    std::vector<SourceColumn> columns;
    std::vector<QVariantList> rows;
    qint64 counter = 0;  // highest number AUTOINCREMENT ever handed out
    struct Index {
        bool unique = false;
        QStringList columns;
    };
    std::vector<Index> indexes;
};

// `hasSequence` must be true only when the source has sqlite_sequence: the query on that table
// would fail otherwise.
SourceTable readTable(Connection &source, const QString &name, bool hasSequence)
{
    SourceTable t;
    t.name = name;
    const std::vector<Column> kinds = source.columns(name);
    auto info = source.query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid"), {name});
    int keys = 0;
    for (size_t i = 0; !info->eof(); info->moveNext(), ++i) {
        SourceColumn c;
        c.column = kinds.at(i);
        c.autonumber = info->value(1).toInt() > 0 && c.column.type == FieldType::Integer;
        keys += info->value(1).toInt() > 0 ? 1 : 0;
        t.columns.push_back(c);
    }
    // Only a key of one column can be a row id. With PRIMARY KEY (a, b) on two integers, both were
    // marked above and both are cleared here, so the table gets "_rowid_" instead.
    if (keys != 1)
        for (SourceColumn &c : t.columns)
            c.autonumber = false;
    auto rows = source.query(bracketed(name));
    for (; !rows->eof(); rows->moveNext()) {
        QVariantList row;
        for (int i = 0; i < rows->fieldCount(); ++i)
            row << rows->value(i);
        t.rows.push_back(std::move(row));
    }
    // A table without AUTOINCREMENT has no line in sqlite_sequence; its counter stays 0 and the
    // highest value in the rows decides.
    if (hasSequence) {
        auto seq = source.query(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {name});
        if (!seq->eof())
            t.counter = seq->value(0).toLongLong();
    }
    // Indexes behind a primary key are left out; those made by CREATE INDEX or by a UNIQUE
    // constraint are taken.
    auto indexes = source.query(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin<>'pk'"),
                                {name});
    for (; !indexes->eof(); indexes->moveNext()) {
        SourceTable::Index index;
        index.unique = indexes->value(1).toInt() != 0;
        auto parts = source.query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                  {indexes->value(0)});
        // SQLite reports a null column name for an indexed expression. One such part drops the
        // whole index, since the remaining columns alone would make a different one.
        bool plain = true;
        for (; !parts->eof(); parts->moveNext()) {
            plain = plain && !parts->value(0).isNull();
            index.columns << parts->value(0).toString();
        }
        if (plain && !index.columns.isEmpty())
            t.indexes.push_back(index);
    }
    return t;
}

// `position` is the column's place in each row. A text column declared with 10 whose longest value
// has 14 characters becomes 14 wide; one declared without a size gets at least 255.
QString pgType(const SourceColumn &c, const std::vector<QVariantList> &rows, size_t position, const QString &collate)
{
    int size = c.column.size;
    if (c.column.type == FieldType::ShortText) {
        // SQLite does not hold a text to its declared length; the copy keeps
        // every text whole.
        qsizetype longest = size > 0 ? size : 255;
        for (const QVariantList &row : rows)
            longest = std::max(longest, row.at(static_cast<qsizetype>(position)).toString().size());
        size = static_cast<int>(longest);
    }
    return pgColumnType(c.column.type, size, c.autonumber, collate);
}

// A value as the target column takes it: a column of no declared kind is text.
QVariant targetValue(const SourceColumn &c, const QVariant &v)
{
    // Null stays Null in a column of any kind. In an undeclared column the number 5 becomes the
    // text "5", and bytes are read as UTF-8.
    if (v.isNull() || c.column.type != FieldType::Other)
        return v;
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Holds references only, so both connections must outlive it.
class PgCopier {
public:
    PgCopier(Connection &source, PgConnection &target) : source_(source), target_(target) {}

    QStringList run()
    {
        // Checked before the transaction starts, so a refused target is left untouched.
        const QStringList existing = target_.tableNames();
        if (!existing.isEmpty())
            throw DbError(err::General, QStringLiteral("The target database %1 is not empty (it has the tables %2); "
                                                       "orbita-import fills only a database without tables")
                                            .arg(target_.source(), existing.mid(0, 5).join(QStringLiteral(", "))));
        collate_ = target_.textCollation();
        if (collate_.isEmpty())
            notes_ << QStringLiteral("the server has no Russian ICU collation (ru-x-icu): text columns sort in the "
                                     "database's own order");
        const QStringList tables = source_.tableNames();
        // tableNames() may leave out SQLite's internal tables, so sqlite_master is asked as well
        // when the list lacks the name.
        const bool hasSequence = tables.contains(QStringLiteral("sqlite_sequence")) ||
                                 !source_.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name='sqlite_sequence'"))->eof();
        // CREATE TABLE is transactional in PostgreSQL, so a rollback removes the tables already
        // made, not just their rows.
        target_.beginTransaction();
        try {
            for (const QString &name : tables)
                copy(readTable(source_, name, hasSequence));
            target_.commit();
        } catch (...) {
            // A rollback can fail too, for instance on a lost connection. That second error is
            // swallowed so that the caller gets the first one, which tells the cause.
            try {
                target_.rollback();
            } catch (const DbError &) {
            }
            throw;
        }
        return notes_;
    }

private:
    void copy(const SourceTable &t)
    {
        const QString table = pgQuoteIdentifier(pgFoldName(t.name));
        QStringList defs;
        QString autonumber;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const SourceColumn &c = t.columns[i];
            // Names are folded before they are quoted: quoting keeps case, and a column created as
            // "Name" would not be found by an unquoted Name.
            defs << pgQuoteIdentifier(pgFoldName(c.column.name)) + QLatin1Char(' ') + pgType(c, t.rows, i, collate_);
            if (c.autonumber)
                autonumber = pgFoldName(c.column.name);
        }
        // BY DEFAULT makes the server number the rows itself when an insert leaves the column out,
        // as insertRows() does.
        if (autonumber.isEmpty())
            defs << QStringLiteral("_rowid_ bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        target_.executeNative(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
        target_.executeNative(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(table, pgQuoteLiteral(t.name)));
        for (const SourceColumn &c : t.columns)
            target_.executeNative(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                                      .arg(table, pgQuoteIdentifier(pgFoldName(c.column.name)), pgQuoteLiteral(c.column.name)));
        insertRows(t, table);
        // Built after the rows are in, so each index is made in one pass; duplicates under a
        // unique index fail here and undo the copy. No index name is given and the server picks
        // one, because index names share one namespace per schema in PostgreSQL.
        for (const SourceTable::Index &index : t.indexes) {
            QStringList columns;
            for (const QString &c : index.columns)
                columns << pgQuoteIdentifier(pgFoldName(c));
            target_.executeNative(QStringLiteral("CREATE %1INDEX ON %2 (%3)")
                                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), table,
                                           columns.join(QStringLiteral(", "))));
        }
        continueNumbering(t, table, autonumber);
    }

    // Rows go in source order, many to a statement; the hidden row identity
    // numbers them in that order.
    void insertRows(const SourceTable &t, const QString &table)
    {
        if (t.rows.empty() || t.columns.empty())
            return;
        QStringList names;
        for (const SourceColumn &c : t.columns)
            names << pgQuoteIdentifier(pgFoldName(c.column.name));
        // Keeps a statement near 2000 values, well under the protocol's limit of 65535 parameters.
        // With 7 columns that is 285 rows, or 1995 values. The minimum of 1 keeps the loop
        // advancing when a table has more than 2000 columns.
        const size_t perStatement = std::max<size_t>(1, 2000 / t.columns.size());
        for (size_t first = 0; first < t.rows.size(); first += perStatement) {
            const size_t last = std::min(t.rows.size(), first + perStatement);
            QStringList tuples;
            QVariantList params;
            for (size_t r = first; r < last; ++r) {
                QStringList marks;
                for (size_t i = 0; i < t.columns.size(); ++i) {
                    params << targetValue(t.columns[i], t.rows[r].at(static_cast<qsizetype>(i)));
                    // Appending first makes the size the 1-based number of this value. Numbers run
                    // on across rows: with two columns the second row is ($3,$4).
                    marks << QLatin1Char('$') + QString::number(params.size());
                }
                tuples << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            }
            target_.executeNative(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                      .arg(table, names.join(QLatin1Char(',')), tuples.join(QLatin1Char(','))),
                                  params);
        }
    }

    // Explicit values do not advance an identity sequence, so without this step the first new row
    // could get a number already in use.
    void continueNumbering(const SourceTable &t, const QString &table, const QString &autonumber)
    {
        // For "_rowid_" the row count is the highest number given. For an autonumber it is the
        // larger of the source's counter and the values present: counter 12 with a highest row of
        // 9 gives 12, and the next insert gets 13.
        qint64 high = autonumber.isEmpty() ? static_cast<qint64>(t.rows.size()) : t.counter;
        if (!autonumber.isEmpty())
            for (size_t i = 0; i < t.columns.size(); ++i)
                if (t.columns[i].autonumber)
                    for (const QVariantList &row : t.rows)
                        high = std::max(high, row.at(static_cast<qsizetype>(i)).toLongLong());
        // An empty table keeps its fresh sequence, which starts at 1; setval() would reject 0.
        if (high < 1)
            return;
        const QString column = autonumber.isEmpty() ? QStringLiteral("_rowid_") : autonumber;
        // pg_get_serial_sequence() parses its first argument as an identifier but takes the second
        // literally, so the table is passed with its quotes and the column without.
        target_.executeNative(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), %3)")
                                  .arg(pgQuoteLiteral(table), pgQuoteLiteral(column))
                                  .arg(high));
    }

    Connection &source_;
    PgConnection &target_;
    QString collate_;
    QStringList notes_;
};

}  // namespace

QStringList copySqliteToPostgres(const QString &sourcePath, const QString &targetUri)
{
    // Opened read-only, so the copy cannot change the source.
    const auto source = Connection::open(sourcePath, OpenMode::ReadOnly);
    PgConnection target(targetUri, OpenMode::ReadWrite);
    return PgCopier(*source, target).run();
}

}  // namespace orbita::db
