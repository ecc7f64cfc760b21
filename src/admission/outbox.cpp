/*
 * Keeps finished runs in a local SQLite file and registers them in the system database later. keep
 * stores a run with its items in one transaction; RegisterKeptRuns reads the entries of one system
 * database, writes each with WriteRun and then removes it from the file. The methods share one
 * connection, opened at first use and held by the object. An entry leaves the file only after its
 * write has succeeded, so a failure leaves it for a later call.
 */
#include "admission/outbox.h"

#include "admission/in_testing.h"
#include "common/clock.h"
#include "common/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace orbita::admission {

namespace {

// IF NOT EXISTS leaves a table already in the file as it is, so a column added here does not reach
// existing outboxes. The column names are also used by keep and runOf and must agree with them.
const QString RunsTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, entry VARCHAR(40) NOT NULL UNIQUE, "
    "systemDatabase LONGTEXT NOT NULL, keptAt DATETIME, marker LONGTEXT, idNTZ INTEGER, idTest INTEGER, "
    "idST INTEGER, dataTest DATETIME, duration LONGTEXT, passed BOOLEAN, gradeValue DOUBLE, gradeMark LONGTEXT, "
    "rating LONGTEXT, gradeName LONGTEXT, itemCount INTEGER)");
const QString ItemsTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS items (run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, idtz INTEGER, verdict VARCHAR(1), hasAnswer BOOLEAN, optionOrder LONGTEXT, "
    "secondOrder LONGTEXT, answer LONGTEXT)");
// Serves the query in read, which takes the items of one run in order of position.
const QString ItemsIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS items_run ON items (run, position)");

// Needs a recordset standing on a row. It leaves the items empty; read adds them.
RunRecord runOf(const db::Recordset &rs)
{
    RunRecord r;
    r.idNTZ = rs.value(QStringLiteral("idNTZ")).toInt();
    r.idTest = rs.value(QStringLiteral("idTest")).toInt();
    r.idST = rs.value(QStringLiteral("idST")).toInt();
    r.date = rs.value(QStringLiteral("dataTest")).toDateTime().date();
    r.duration = rs.value(QStringLiteral("duration")).toString();
    r.passed = rs.value(QStringLiteral("passed")).toBool();
    const QVariant grade = rs.value(QStringLiteral("gradeValue"));
    r.gradeValue = grade.isNull() ? QVariant() : QVariant(grade.toDouble());
    r.gradeMark = rs.value(QStringLiteral("gradeMark")).toString();
    r.rating = rs.value(QStringLiteral("rating")).toString();
    r.gradeName = rs.value(QStringLiteral("gradeName")).toString();
    return r;
}

}  // namespace

QString Outbox::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orbita/outbox.sqlite");
}

Outbox::Outbox(QString path) : path_(std::move(path)) {}

// With create false, a missing file gives nullptr, so that merely looking for kept runs does not
// leave an empty outbox behind. With create true, the result is never null: failures are thrown.
// Once open, the connection is returned whatever create says.
db::Connection *Outbox::connection(bool create)
{
    if (db_)
        return db_.get();
    if (!create && !QFileInfo::exists(path_))
        return nullptr;
    // mkpath also succeeds when the folder is already there.
    if (create && !QDir().mkpath(QFileInfo(path_).absolutePath()))
        throw db::DbError(db::err::FileNotFound,
                          QStringLiteral("The folder of the outbox %1 cannot be made").arg(path_));
    db_ = db::Connection::open(path_, db::OpenMode::Create);
    db_->execute(RunsTable);
    db_->execute(ItemsTable);
    db_->execute(ItemsIndex);
    return db_.get();
}

// Returns the new entry's id, the one remove takes. systemDatabase must be the same text that
// source() gives for that database later, because entriesFor compares the two exactly.
QString Outbox::keep(const QString &systemDatabase, const RunRecord &run, const QString &marker)
{
    db::Connection &c = *connection(true);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One transaction for the run and its items, so a failure midway leaves no run with part of
    // its answers.
    inWriteTransaction(c, [&] {
        c.execute(QStringLiteral("INSERT INTO runs (entry, systemDatabase, keptAt, marker, idNTZ, idTest, idST, "
                                 "dataTest, duration, passed, gradeValue, gradeMark, rating, gradeName, itemCount) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, systemDatabase, common::Clock::current().now(), marker, run.idNTZ, run.idTest, run.idST,
                   run.date, run.duration, run.passed, run.gradeValue, run.gradeMark, run.rating, run.gradeName,
                   qint64(run.items.size())});
        // Read before the items are inserted, as each of those inserts changes the last id.
        const qint64 runId = c.lastInsertId();
        for (size_t i = 0; i < run.items.size(); ++i) {
            const RegisteredItem &item = run.items[i];
            // Positions count from 1: the item at index 0 is stored as position 1. The order of
            // run.items comes back through them.
            c.execute(QStringLiteral("INSERT INTO items (run, position, idtz, verdict, hasAnswer, optionOrder, "
                                     "secondOrder, answer) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {runId, qint64(i + 1), item.idtz, item.verdict, item.hasAnswer, item.optionOrder,
                       item.secondOrder, item.answer});
        }
        // inWriteTransaction stores what the body returns, so the body cannot be void; the value
        // itself is not used.
        return 0;
    });
    return id;
}

// A null systemDatabase means the entries of all databases. No outbox file gives an empty list,
// not an error.
std::vector<Outbox::Entry> Outbox::read(const QString *systemDatabase)
{
    std::vector<Entry> out;
    db::Connection *c = connection(false);
    if (!c)
        return out;
    // Ordered by id, so runs kept earlier come first and are registered first.
    auto runs = systemDatabase
                    ? c->query(QStringLiteral("select * from runs where systemDatabase=? order by id"), {*systemDatabase})
                    : c->query(QStringLiteral("select * from runs order by id"));
    for (; !runs->eof(); runs->moveNext()) {
        Entry e;
        e.id = runs->value(QStringLiteral("entry")).toString();
        e.systemDatabase = runs->value(QStringLiteral("systemDatabase")).toString();
        e.marker = runs->value(QStringLiteral("marker")).toString();
        e.run = runOf(*runs);
        auto items = c->query(QStringLiteral("select * from items where run=? order by position"),
                              {runs->value(QStringLiteral("id"))});
        for (; !items->eof(); items->moveNext()) {
            RegisteredItem item;
            item.idtz = items->value(QStringLiteral("idtz")).toInt();
            item.verdict = items->value(QStringLiteral("verdict")).toString();
            item.hasAnswer = items->value(QStringLiteral("hasAnswer")).toBool();
            item.optionOrder = items->value(QStringLiteral("optionOrder")).toString();
            item.secondOrder = items->value(QStringLiteral("secondOrder")).toString();
            item.answer = items->value(QStringLiteral("answer")).toString();
            e.run.items.push_back(std::move(item));
        }
        // itemCount was stored with the run, so lost item rows show up here: 19 rows for a count
        // of 20 throw. The exception ends the whole read, and no entry is returned, not even those
        // read before it.
        const qint64 expected = runs->value(QStringLiteral("itemCount")).toLongLong();
        if (qint64(e.run.items.size()) != expected)
            throw db::DbError(db::err::General, QStringLiteral("The outbox %1 holds %2 of the %3 items of entry %4")
                                                    .arg(path_)
                                                    .arg(e.run.items.size())
                                                    .arg(expected)
                                                    .arg(e.id));
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Outbox::Entry> Outbox::entriesFor(const QString &systemDatabase) { return read(&systemDatabase); }

std::vector<Outbox::Entry> Outbox::entries() { return read(nullptr); }

// An unknown id or a missing file is no error: nothing is deleted.
void Outbox::remove(const QString &id)
{
    db::Connection *c = connection(false);
    if (!c)
        return;
    inWriteTransaction(*c, [&] {
        // Items go first, because the subselect finds them through the run's row. Deleting them by
        // hand also works where SQLite does not enforce foreign keys and the cascade does nothing.
        c->execute(QStringLiteral("DELETE FROM items WHERE run IN (SELECT id FROM runs WHERE entry=?)"), {id});
        return c->execute(QStringLiteral("DELETE FROM runs WHERE entry=?"), {id});
    });
}

// Returns how many entries were both written and removed. Database errors are logged and not
// thrown, so trouble with kept runs does not stop the caller.
int RegisterKeptRuns(db::Connection &sysDb, Outbox &outbox)
{
    std::vector<Outbox::Entry> kept;
    try {
        kept = outbox.entriesFor(sysDb.source());
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the outbox %1 cannot be read: error %2: %3").arg(outbox.path()).arg(e.number()).arg(e.description());
        return 0;
    }
    int registered = 0;
    for (const Outbox::Entry &entry : kept) {
        try {
            // The write comes before the removal: the other way round, a failed write would lose
            // the run. If the removal fails, the entry stays and a later call passes WriteRun the
            // same entry id again.
            const qint64 ns = WriteRun(sysDb, entry.run, MarkerStep{entry.marker}, entry.id);
            outbox.remove(entry.id);
            ++registered;
            qCInfo(lcRegistration).noquote() << QStringLiteral("kept run %1 registered in %2 as run %3")
                                                    .arg(entry.id, sysDb.source())
                                                    .arg(ns);
        } catch (const db::DbError &e) {
            qCWarning(lcRegistration).noquote()
                << QStringLiteral("kept run %1 stays in the outbox: %2 cannot be written: error %3: %4")
                       .arg(entry.id, sysDb.source())
                       .arg(e.number())
                       .arg(e.description());
            // The others would meet the same database (a lock would cost
            // each its busy wait at login): they wait for the next time.
            break;
        }
    }
    // With three kept runs and a failure at the second, this is 1, and the second and third stay
    // in the outbox.
    return registered;
}

// The outbox built here lives for this call alone, and its connection closes with it.
int RegisterKeptRuns(db::Connection &sysDb)
{
    Outbox outbox;
    return RegisterKeptRuns(sysDb, outbox);
}

}  // namespace orbita::admission
