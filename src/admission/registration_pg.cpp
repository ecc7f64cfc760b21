#include "admission/registration_pg.h"

#include "admission/in_testing.h"
#include "common/clock.h"
#include "common/log.h"

#include <QSet>

namespace orbita::admission {

namespace {

const QString FirstTable = QStringLiteral("RTfirst");
const QString SecondTable = QStringLiteral("RTsecond");
const QString PersonTable = QStringLiteral("BSTLevel4");
const QString OutboxTable = QStringLiteral("ORBoutbox");
const QString FocusTable = QStringLiteral("ORBfocus");

using NativeTable = db::PgConnection::NativeTable;

// Servers (by source) whose ORBfocus was missing when last looked for. A
// run without focus losses then leaves the table out of its statement, and
// the statement tells whether the table has come since (another station
// made it), so that no registration looks it up in the catalogue again.
QSet<QString> &focusTableMissing()
{
    static QSet<QString> missing;
    return missing;
}

// The tables one registration writes, as the catalogue gives them.
struct Tables {
    NativeTable first;
    NativeTable second;
    std::optional<NativeTable> person;  // none: the marker is not emptied
    QString markerUnusable;             // why not, when the marker was to be emptied
    bool outbox = false;
    bool focus = false;
};

NativeTable requireTable(db::PgConnection &c, const QString &name, const std::optional<NativeTable> &found,
                         int needed)
{
    if (!found)
        throw db::DbError(db::err::NoSuchTable,
                          QStringLiteral("The table \"%1\" does not exist in %2").arg(name, c.source()), c.source(),
                          name);
    if (int(found->columns.size()) < needed)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("%1 of %2 has %3 columns; registration writes columns 0 to %4")
                              .arg(name, c.source())
                              .arg(found->columns.size())
                              .arg(needed - 1));
    return *found;
}

// Makes a table of ours, outside any transaction. Another station making
// it at the same moment makes CREATE fail; the table is there all the same
// then.
void makeTable(db::PgConnection &c, const QString &table, const QString &create)
{
    try {
        c.execute(create);
    } catch (const db::DbError &e) {
        if (!c.nativeTables({table}).front())
            throw;
        qCInfo(lcRegistration).noquote()
            << QStringLiteral("%1 of %2 was made by another station meanwhile (%3)").arg(table, c.source(), e.description());
    }
}

// The catalogue of the tables the run needs, from the connection's own
// knowledge where it has it (no round trip), the tables of ours made when
// the run needs them and they are missing.
Tables lookUpTables(db::PgConnection &c, const RunRecord &run, const MarkerStep &marker, bool withEntry)
{
    const bool askFocus = run.focusLosses > 0 || !focusTableMissing().contains(c.source());
    // Only the tables this run needs are asked for: a missing one is asked
    // for again at every call.
    QStringList names{FirstTable, SecondTable};
    if (!marker.leaveAlone)
        names << PersonTable;
    if (withEntry)
        names << OutboxTable;
    if (askFocus)
        names << FocusTable;
    std::vector<std::optional<NativeTable>> found = c.nativeTables(names);
    const auto of = [&](const QString &name) -> const std::optional<NativeTable> & {
        static const std::optional<NativeTable> none;
        const qsizetype i = names.indexOf(name);
        return i < 0 ? none : found[size_t(i)];
    };
    if (withEntry && !of(OutboxTable)) {
        makeTable(c, OutboxTable,
                  QStringLiteral("CREATE TABLE ORBoutbox (entry VARCHAR(40) PRIMARY KEY, ns INTEGER, registered DATETIME)"));
        found = c.nativeTables(names);
    }
    if (run.focusLosses > 0 && !of(FocusTable)) {
        makeTable(c, FocusTable,
                  QStringLiteral("CREATE TABLE ORBfocus (ns INTEGER PRIMARY KEY, losses INTEGER, lostMs INTEGER)"));
        found = c.nativeTables(names);
    }
    Tables t;
    t.first = requireTable(c, FirstTable, of(FirstTable), FirstColumns);
    t.second = requireTable(c, SecondTable, of(SecondTable), SecondColumns);
    if (withEntry && !of(OutboxTable))
        throw db::DbError(db::err::NoSuchTable,
                          QStringLiteral("The table \"%1\" does not exist in %2").arg(OutboxTable, c.source()),
                          c.source(), OutboxTable);
    t.outbox = withEntry;
    t.focus = askFocus && of(FocusTable);
    if (askFocus && !t.focus)
        focusTableMissing().insert(c.source());
    if (t.focus)
        focusTableMissing().remove(c.source());
    if (marker.leaveAlone)
        return t;
    const std::optional<NativeTable> &person = of(PersonTable);
    try {
        if (!person)
            throw db::DbError(db::err::NoSuchTable,
                              QStringLiteral("The table \"%1\" does not exist in %2").arg(PersonTable, c.source()));
        const bool hasMarker = int(person->columns.size()) > MarkerColumn;
        requireMarkerColumn(int(person->columns.size()), hasMarker ? person->columns[MarkerColumn].name : QString(),
                            hasMarker ? person->columns[MarkerColumn].kind : db::FieldType::Other, c.source());
    } catch (const db::DbError &e) {
        t.markerUnusable = e.description();
        return t;
    }
    // As a recordset of a table without row identity, such a table cannot
    // have its marker edited.
    if (person->identity.isEmpty())
        throw db::DbError(db::err::ReadOnly,
                          QStringLiteral("The table \"%1\" of %2 has no row identity (an integer primary key) and "
                                         "cannot be edited row by row")
                              .arg(PersonTable, c.source()));
    t.person = person;
    return t;
}

// The type of a column found by name, for a value compared with it; the
// fallback when the table has no such column (the statement then fails
// naming it).
QString typeOf(const NativeTable &t, const QString &name, const QString &fallback)
{
    const QString quoted = db::pgQuoteIdentifier(name);
    for (const auto &c : t.columns)
        if (c.name == quoted)
            return c.type;
    return fallback;
}

// The statement of one registration and its bound values.
class RunStatement {
public:
    // A value bound as $n and cast to the column's type.
    QString value(const QVariant &v, const QString &type)
    {
        params_ << v;
        return QStringLiteral("$%1::%2").arg(params_.size()).arg(type);
    }
    // The values of one column of the item rows, bound as one array.
    QString column(const QVariantList &values, const QString &type)
    {
        params_ << db::pgArrayLiteral(values);
        return QStringLiteral("$%1::%2[]").arg(params_.size()).arg(type);
    }
    void with(const QString &name, const QString &body)
    {
        parts_ << QStringLiteral("%1 AS (%2)").arg(name, body);
    }
    QString text(const QString &select) const
    {
        return QStringLiteral("WITH ") + parts_.join(QStringLiteral(",\n")) + QLatin1Char('\n') + select;
    }
    const QVariantList &params() const { return params_; }

private:
    QVariantList params_;
    QStringList parts_;
};

QString joined(const QStringList &parts) { return parts.join(QStringLiteral(", ")); }

// The ORBoutbox, BSTLevel4 and RTfirst parts: the entry looked up, the
// marker emptied and the RTfirst row added, the last two only while the
// entry is not recorded yet.
void firstParts(RunStatement &s, const Tables &t, const RunRecord &run, const MarkerStep &marker,
                const QString &entry)
{
    const QString notDone = t.outbox ? QStringLiteral(" AND NOT EXISTS (SELECT FROM prior)") : QString();
    if (t.outbox)
        s.with(QStringLiteral("prior"),
               QStringLiteral("SELECT ns FROM orboutbox WHERE entry = %1 LIMIT 1")
                   .arg(s.value(entry, QStringLiteral("text"))));
    if (t.person) {
        const NativeTable &p = *t.person;
        const db::PgConnection::NativeColumn &m = p.columns[MarkerColumn];
        // The examinee's first row in table order, locked, as a recordset
        // of it in a transaction reads it.
        const QString idst = s.value(run.idST, typeOf(p, QStringLiteral("idst"), QStringLiteral("bigint")));
        s.with(QStringLiteral("person"),
               QStringLiteral("SELECT %1 AS id, %2 AS marker FROM %3 WHERE idst = %4 ORDER BY %1 LIMIT 1 FOR UPDATE")
                   .arg(p.identity, m.name, p.name, idst));
        const QString onlyIf = marker.onlyIf ? QStringLiteral(" AND (SELECT marker FROM person) = %1")
                                                   .arg(s.value(*marker.onlyIf, m.type))
                                             : QString();
        s.with(QStringLiteral("cleared"),
               QStringLiteral("UPDATE %1 SET %2 = '' WHERE %3 = (SELECT id FROM person)%4%5")
                   .arg(p.name, m.name, p.identity, onlyIf, notDone));
    }
    const auto &f = t.first.columns;
    // Positions 1 to 10.
    const QVariant firstValues[FirstColumns - 1] = {
        run.idNTZ,      run.idTest,    run.idST,   DateValue(f[4].kind, run.date), DurationValue(f[5].kind, run.duration),
        run.passed,     run.gradeValue, run.gradeMark, run.rating,                 run.gradeName};
    QStringList names, values;
    for (int i = 1; i < FirstColumns; ++i) {
        names << f[size_t(i)].name;
        values << s.value(firstValues[i - 1], f[size_t(i)].type);
    }
    s.with(QStringLiteral("first"), QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE TRUE%4 RETURNING %5 AS ns")
                                        .arg(t.first.name, joined(names), joined(values), notDone, f[0].name));
}

// The RTsecond, ORBfocus and ORBoutbox parts, under the run number of the
// new RTfirst row.
void secondParts(RunStatement &s, const Tables &t, const RunRecord &run, const QString &entry)
{
    // Rows of an earlier run that had this number (its RTfirst row was
    // deleted and the number given again) do not belong to this run.
    s.with(QStringLiteral("gone"),
           QStringLiteral("DELETE FROM %1 WHERE ns IN (SELECT f.ns FROM first f)").arg(t.second.name));
    QVariantList columns[SecondColumns - 2];
    for (size_t i = 0; i < run.items.size(); ++i) {
        const RegisteredItem &item = run.items[i];
        columns[0] << qint64(i + 1);
        columns[1] << item.idtz;
        columns[2] << item.verdict;
        columns[3] << (item.hasAnswer ? QVariant(item.optionOrder) : QVariant());
        columns[4] << (item.hasAnswer ? QVariant(item.secondOrder) : QVariant());
        columns[5] << (item.hasAnswer ? QVariant(item.answer) : QVariant());
    }
    const auto &c = t.second.columns;
    QStringList names{c[1].name}, arrays, picked{QStringLiteral("f.ns")}, aliases;
    for (int i = 2; i < SecondColumns; ++i) {
        names << c[size_t(i)].name;
        arrays << s.column(columns[i - 2], c[size_t(i)].type);
        aliases << QStringLiteral("v%1").arg(i);
        picked << QStringLiteral("i.v%1").arg(i);
    }
    // Inserted in the order of the run, so that table order is run order.
    s.with(QStringLiteral("items"),
           QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM first f, unnest(%4) WITH ORDINALITY AS i(%5, o) "
                          "ORDER BY i.o")
               .arg(t.second.name, joined(names), joined(picked), joined(arrays), joined(aliases)));
    if (t.focus) {
        // The row of an earlier run of this number goes before the new one
        // comes (the insert waits for the delete through its count).
        s.with(QStringLiteral("focus_gone"),
               QStringLiteral("DELETE FROM orbfocus WHERE ns IN (SELECT f.ns FROM first f) RETURNING 1"));
        if (run.focusLosses > 0)
            s.with(QStringLiteral("focus"),
                   QStringLiteral("INSERT INTO orbfocus (ns, losses, lostms) SELECT f.ns, %1, %2 FROM first f "
                                  "WHERE (SELECT count(*) FROM focus_gone) >= 0")
                       .arg(s.value(run.focusLosses, QStringLiteral("bigint")),
                            s.value(qint64(run.focusLostMs), QStringLiteral("bigint"))));
    }
    if (t.outbox)
        s.with(QStringLiteral("recorded"),
               QStringLiteral("INSERT INTO orboutbox (entry, ns, registered) SELECT %1, f.ns, %2 FROM first f")
                   .arg(s.value(entry, QStringLiteral("text")),
                        s.value(common::Clock::current().now(), QStringLiteral("timestamp"))));
}

ServerWrite writeOnce(db::PgConnection &c, const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry)
{
    const Tables t = lookUpTables(c, run, marker, !outboxEntry.isEmpty());
    RunStatement s;
    firstParts(s, t, run, marker, outboxEntry);
    secondParts(s, t, run, outboxEntry);
    const QString done = t.outbox ? QStringLiteral("(SELECT ns FROM prior)") : QStringLiteral("NULL::bigint");
    // A new row without a run number fails the statement, and with it the
    // whole registration (the text in the server's error names the cause);
    // the text depends on the new row, so that the server does not turn it
    // into a number already when it plans the statement.
    const QString select =
        QStringLiteral("SELECT %1 AS done, coalesce(%1, (SELECT ns FROM first), "
                       "int8('RTfirst gave the new row no run number in column 0' || "
                       "left((SELECT count(*) FROM first)::text, 0))) AS ns, %2 AS person, %3 AS focus")
            .arg(done, t.person ? QStringLiteral("(SELECT count(*) FROM person)") : QStringLiteral("1"),
                 t.focus ? QStringLiteral("TRUE") : QStringLiteral("to_regclass('orbfocus') IS NOT NULL"));
    const auto rs = c.queryNative(s.text(select), s.params());
    ServerWrite w;
    w.ns = rs->value(1).toLongLong();
    w.markerUnusable = t.markerUnusable;
    const bool written = rs->value(0).isNull();  // not recorded in ORBoutbox before
    w.examineeGone = written && t.person && rs->value(2).toInt() == 0;
    if (written && !t.focus && rs->value(3).toBool()) {
        // ORBfocus came after this station last looked: the row of an
        // earlier run of this number goes now, and the next run writes
        // the table in its own statement.
        focusTableMissing().remove(c.source());
        try {
            c.executeNative(QStringLiteral("DELETE FROM orbfocus WHERE ns = $1"), {w.ns});
        } catch (const db::DbError &e) {
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("run %1 registered in %2; ORBfocus, made meanwhile, not looked at: error %3: %4")
                       .arg(w.ns)
                       .arg(c.source())
                       .arg(e.number())
                       .arg(e.description());
        }
    }
    return w;
}

}  // namespace

ServerWrite WriteRunOnServer(db::PgConnection &c, const RunRecord &run, const MarkerStep &marker,
                             const QString &outboxEntry)
{
    try {
        return writeOnce(c, run, marker, outboxEntry);
    } catch (const db::DbError &e) {
        if (e.number() != db::err::NoSuchTable && e.number() != db::err::UnknownField)
            throw;
        // The layout this connection knew may be out of date (a table made
        // again by an administrator): nothing was written, and one more
        // try with the catalogue read afresh tells.
        qCDebug(lcRegistration).noquote()
            << QStringLiteral("%1: the catalogue is read again after: %2").arg(c.source(), e.description());
        c.forgetCatalogue();
        return writeOnce(c, run, marker, outboxEntry);
    }
}

}  // namespace orbita::admission
