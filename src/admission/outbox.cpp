/*
 * Holds finished test runs in a private SQLite file on the station until the system database has
 * taken them, and journals the runs still in progress. A run enters the journal through begin(),
 * is kept current by progress() and markBegun(), and leaves it through end() or in the same
 * transaction in which keep() stores its result. RegisterKeptRuns() later reads the pending
 * entries of one system database in order of id, hands them to the writer, and marks each
 * attempted one as registered or notes its failure. The methods of Outbox share one connection,
 * db_, opened at first use; a file that proves unusable is renamed aside and a new one takes its
 * place.
 */
#include "admission/outbox.h"

#include "admission/in_testing.h"
#include "common/clock.h"
#include "common/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbita::admission {

namespace {

// itemCount repeats the number of rows in items, so that readFrom() can tell an entry that has
// lost some of them. The columns of AddedRunColumns are not listed here: a new file gets them from
// addMissingColumns() as an old one does.
const QString RunsTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY, entry VARCHAR(40) NOT NULL UNIQUE, "
    "systemDatabase LONGTEXT NOT NULL, keptAt DATETIME, marker LONGTEXT, idNTZ INTEGER, idTest INTEGER, "
    "idST INTEGER, dataTest DATETIME, duration LONGTEXT, passed BOOLEAN, gradeValue DOUBLE, gradeMark LONGTEXT, "
    "rating LONGTEXT, gradeName LONGTEXT, itemCount INTEGER)");
// SQLite honours the cascade only while foreign keys are switched on for the connection; remove()
// deletes the items itself and does not depend on it.
const QString ItemsTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS items (run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, idtz INTEGER, verdict VARCHAR(1), hasAnswer BOOLEAN, optionOrder LONGTEXT, "
    "secondOrder LONGTEXT, answer LONGTEXT)");
// Serves the query of readFrom(), which takes the items of one run in the order of position.
const QString ItemsIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS items_run ON items (run, position)");
// One row for each run in progress. The column unstarted stands here and in AddedJournalColumns: a
// new file has it from the start, an older one gets it by ALTER TABLE.
const QString JournalTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY, systemDatabase LONGTEXT, startedAt DATETIME, "
    "idNTZ INTEGER, idTest INTEGER, idST INTEGER, examinee LONGTEXT, testName LONGTEXT, marker LONGTEXT, "
    "answers LONGTEXT, updatedAt DATETIME, reported BOOLEAN, unstarted BOOLEAN)");

// Columns of `runs` that outboxes of earlier versions lack.
struct AddedColumn {
    // Put into the ALTER TABLE statement without quoting, so it must be a plain identifier.
    const char *name;
    const char *type;
};
// A column added here must allow Null and be read with Null in mind, since rows already in the
// file have no value for it. It also has to be added to the INSERT of keep() if it is to be filled
// when a run is kept.
constexpr AddedColumn AddedRunColumns[] = {
    {"markerPending", "BOOLEAN"},    // Null in old entries: the marker is theirs to empty
    {"registeredAt", "DATETIME"},
    {"ns", "INTEGER"},
    {"setAside", "LONGTEXT"},        // why the entry is no longer tried
    {"attempts", "INTEGER"},         // failed attempts so far
    {"lastError", "LONGTEXT"},       // why the last attempt failed
    {"focusLosses", "INTEGER"},      // the testing window lost the focus so often (Null in old entries: never)
    {"focusLostMs", "INTEGER"},      // for so long in all
};
// Columns of `journal` that outboxes of earlier versions lack.
constexpr AddedColumn AddedJournalColumns[] = {
    {"unstarted", "BOOLEAN"},  // the testing window has not shown yet (Null in old rows: it has)
};

// N is deduced from the array, so a column added to one of the lists above is picked up without a
// count to maintain.
template <std::size_t N>
void addMissingColumns(db::Connection &c, const QString &table, const AddedColumn (&added)[N])
{
    const std::vector<db::Column> have = c.columns(table);
    for (const AddedColumn &column : added) {
        const QString name = QString::fromLatin1(column.name);
        // SQLite takes column names without regard to case, so a case-sensitive comparison could
        // miss a column that is there, and ALTER TABLE would then fail on the duplicate name.
        const bool present = std::any_of(have.begin(), have.end(), [&](const db::Column &col) {
            return col.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(table, name, QString::fromLatin1(column.type)));
    }
}

// Failures of a database file or its layout as a whole rather than of one
// row: missing, unreadable, not a database, read-only, tables missing or
// laid out otherwise.
bool failsTheWholeDatabase(const db::DbError &e)
{
    // A number not listed counts as trouble with one statement or row: connection(), withHealing()
    // and read() pass such an error on and leave the file where it is. Adding a passing condition
    // to this list would make them rename a good outbox aside.
    switch (e.number()) {
    case db::err::NotADatabase:
    case db::err::FileNotFound:
    case db::err::NoPermission:
    case db::err::ReadOnly:
    case db::err::NoSuchTable:
    case db::err::UnknownField:
        return true;
    default:
        return false;
    }
}

// Failures that say the file is no usable outbox, so that it is put aside
// rather than losing the run about to be kept.
bool isDamage(const db::DbError &e) { return failsTheWholeDatabase(e); }

// Makes the folder when missing and keeps it private.
void makePrivateFolder(const QString &folder)
{
    // mkpath() also succeeds when the folder exists, so the mode below is set at each opening, on
    // an existing folder too. The outbox therefore needs a folder of its own, not one shared with
    // other users.
    if (!QDir().mkpath(folder))
        throw db::DbError(db::err::FileNotFound, QStringLiteral("The folder of the outbox %1 cannot be made").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// Creates an empty private file unless something stands at the path; the
// folder is flushed, so that the new file's name outlives a power cut.
void createPrivateFile(const QString &path)
{
    // O_EXCL leaves an existing outbox untouched and O_CREAT with it does not follow a symbolic
    // link. Giving the mode at creation means there is no moment at which others could open the
    // file. SQLite takes an empty file for a new database.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // An existing file is the usual case here; other failures come to light when the database is
    // opened.
    if (fd < 0)
        return;
    ::close(fd);
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Whether the path holds a regular file (not following a symbolic link);
// false when nothing is there.
enum class PathKind { Missing, RegularFile, Other };
// A symbolic link gives Other even when it leads to a regular file. A failure of lstat for
// whatever reason gives Missing.
PathKind kindOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

// Fills everything but the items, which lie in their own table; readFrom() adds them,
// setAsideEntries() does not.
RunRecord runOf(const db::Recordset &rs)
{
    RunRecord r;
    r.idNTZ = rs.value(QStringLiteral("idNTZ")).toInt();
    r.idTest = rs.value(QStringLiteral("idTest")).toInt();
    r.idST = rs.value(QStringLiteral("idST")).toInt();
    r.date = rs.value(QStringLiteral("dataTest")).toDateTime().date();
    r.duration = rs.value(QStringLiteral("duration")).toString();
    r.passed = rs.value(QStringLiteral("passed")).toBool();
    // Null stays an invalid QVariant, so that a run without a grade value differs from one graded
    // 0.
    const QVariant grade = rs.value(QStringLiteral("gradeValue"));
    r.gradeValue = grade.isNull() ? QVariant() : QVariant(grade.toDouble());
    r.gradeMark = rs.value(QStringLiteral("gradeMark")).toString();
    r.rating = rs.value(QStringLiteral("rating")).toString();
    r.gradeName = rs.value(QStringLiteral("gradeName")).toString();
    // In entries older than these two columns the values are Null, which converts to 0.
    r.focusLosses = rs.value(QStringLiteral("focusLosses")).toInt();
    r.focusLostMs = rs.value(QStringLiteral("focusLostMs")).toLongLong();
    return r;
}

// The position is not carried over: the order of the rows, and so of the vector, stands for it.
RegisteredItem itemOf(const db::Recordset &rs)
{
    RegisteredItem item;
    item.idtz = rs.value(QStringLiteral("idtz")).toInt();
    item.verdict = rs.value(QStringLiteral("verdict")).toString();
    item.hasAnswer = rs.value(QStringLiteral("hasAnswer")).toBool();
    item.optionOrder = rs.value(QStringLiteral("optionOrder")).toString();
    item.secondOrder = rs.value(QStringLiteral("secondOrder")).toString();
    item.answer = rs.value(QStringLiteral("answer")).toString();
    return item;
}

// What staff are shown of a kept run: when it was kept, its failures.
void notesOf(const db::Recordset &rs, Outbox::Entry &e)
{
    // A Null in attempts reads as 0, and a Null in lastError or setAside as an empty string.
    e.keptAt = rs.value(QStringLiteral("keptAt")).toDateTime();
    e.attempts = rs.value(QStringLiteral("attempts")).toInt();
    e.lastError = rs.value(QStringLiteral("lastError")).toString();
    e.setAsideReason = rs.value(QStringLiteral("setAside")).toString();
}

// This text goes to the log, into lastError of a kept run, and into the reason for which a file is
// put aside.
QString describe(const db::DbError &e) { return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()); }

}  // namespace

QString Outbox::defaultPath()
{
    // The generic location holds no application name, so programs run by the same user arrive at
    // the same file, on Linux commonly ~/.local/share/orbita/outbox.sqlite.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orbita/outbox.sqlite");
}

// Touches nothing on the disk; the file is opened by the first method that needs it.
Outbox::Outbox(QString path) : path_(std::move(path)) {}

// db_ is set only in the last line. If a step before it throws, the half-prepared connection is
// closed and db_ stays empty, so that connection() can put the file aside and call this again.
void Outbox::openFile()
{
    makePrivateFolder(QFileInfo(path_).absolutePath());
    if (kindOf(path_) == PathKind::Other)
        putFileAside(QStringLiteral("it is not a regular file"));
    // Asked anew, because the step before may just have renamed what stood here. The orphans must
    // go before SQLite opens the path, as it looks for journal files by the name of the database.
    if (kindOf(path_) == PathKind::Missing)
        setOrphansAside();
    createPrivateFile(path_);
    // Files of earlier versions were made with the default mode.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        ::chmod(QFile::encodeName(path_ + suffix).constData(), 0600);
    // The file exists by now with its private mode, so SQLite does not have to create it with the
    // default one.
    auto c = db::Connection::open(path_, db::OpenMode::Create);
    // A kept run is on the disk when keep() returns, not merely in the
    // system's cache.
    c->query(QStringLiteral("PRAGMA synchronous=FULL"));
    c->execute(RunsTable);
    c->execute(ItemsTable);
    c->execute(ItemsIndex);
    c->execute(JournalTable);
    // Comes after the CREATE statements, so that the tables are there to be altered. On an
    // up-to-date file nothing is executed.
    addMissingColumns(*c, QStringLiteral("runs"), AddedRunColumns);
    addMissingColumns(*c, QStringLiteral("journal"), AddedJournalColumns);
    db_ = std::move(c);
}

void Outbox::putFileAside(const QString &reason)
{
    // Closes the connection before the file is renamed under it. References obtained from
    // connection() or existing() are invalid from here on, so callers must fetch the connection
    // again.
    db_.reset();
    const QString stamp = common::Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".damaged-") + stamp;
    // rename() would silently replace an earlier file of the same name. Two files put aside within
    // one second become, for example, .damaged-20300102-101500 and .damaged-20300102-101500-2.
    for (int n = 2; kindOf(aside) != PathKind::Missing; ++n)
        aside = path_ + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // Without a successful rename a new outbox cannot be made, as the next opening would meet the
    // same file again; hence the exception rather than a warning.
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) != 0) {
        qCCritical(lcRegistration).noquote()
            << QStringLiteral("the outbox %1 cannot be used (%2) and cannot be renamed aside: %3")
                   .arg(path_, reason, QString::fromLocal8Bit(strerror(errno)));
        throw db::DbError(db::err::FileNotFound,
                          QStringLiteral("The outbox %1 cannot be used (%2) nor renamed aside").arg(path_, reason));
    }
    // The journal files belong to the file put aside, not to the new one.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (kindOf(path_ + suffix) != PathKind::Missing)
            ::rename(QFile::encodeName(path_ + suffix).constData(), QFile::encodeName(aside + suffix).constData());
    setAsideFiles_ << aside;
    qCCritical(lcRegistration).noquote()
        << QStringLiteral("the outbox %1 cannot be used (%2): put aside as %3; a new outbox is made")
               .arg(path_, reason, aside);
}

// The journal files of an outbox that is gone (a station stopped between
// renaming a damaged outbox and its journal files) belong to that one: a
// new outbox must not take them for its own.
void Outbox::setOrphansAside()
{
    const QString stamp = common::Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString orphan = path_ + suffix;
        if (kindOf(orphan) == PathKind::Missing)
            continue;
        // The suffix stays at the end, giving for example
        // outbox.sqlite.orphan-20300102-101500-wal.
        const QString aside = path_ + QStringLiteral(".orphan-") + stamp + suffix;
        if (::rename(QFile::encodeName(orphan).constData(), QFile::encodeName(aside).constData()) == 0)
            qCWarning(lcRegistration).noquote()
                << QStringLiteral("%1 without its outbox is put aside as %2").arg(orphan, aside);
    }
}

// Returns the open connection or opens the file, with one second try on a fresh file if the first
// shows damage. A failure of the second try goes to the caller. The reference holds only until
// putFileAside() is called.
db::Connection &Outbox::connection()
{
    if (db_)
        return *db_;
    try {
        openFile();
    } catch (const db::DbError &e) {
        if (!isDamage(e))
            throw;
        putFileAside(describe(e));
        openFile();
    }
    return *db_;
}

// For reading and deleting: where no file exists there is nothing to find, and asking must not
// create one. Callers take nullptr for an empty outbox.
db::Connection *Outbox::existing()
{
    if (db_)
        return db_.get();
    if (kindOf(path_) == PathKind::Missing)
        return nullptr;
    return &connection();
}

// Runs body on the outbox; when the file turns out to be damaged on the way,
// it is put aside and body runs once more on a new outbox.
template <class F>
auto Outbox::withHealing(F &&body)
{
    // The body may run twice, the second time on an empty database, so it must not rely on rows
    // written earlier or change anything outside the connection that a repetition would spoil.
    try {
        return body(connection());
    } catch (const db::DbError &e) {
        if (!isDamage(e))
            throw;
        putFileAside(describe(e));
    }
    // Outside the try block: a second failure reaches the caller instead of putting file after
    // file aside.
    return body(connection());
}

QString Outbox::keep(const QString &systemDatabase, const RunRecord &run, const QString &marker, bool markerPending,
                     qint64 inProgress)
{
    // Made outside the body, so that a repetition on a new outbox keeps the same id.
    // RegisterKeptRuns() passes it to the writer with the run, and it is what a later drain
    // recognises the run by.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    withHealing([&](db::Connection &c) {
        // The run, its items and the removal from the journal succeed or fail together. A station
        // that stops midway finds the run still in the journal or fully kept, not lost between the
        // two.
        return inWriteTransaction(c, [&] {
            c.execute(QStringLiteral("INSERT INTO runs (entry, systemDatabase, keptAt, marker, markerPending, idNTZ, "
                                     "idTest, idST, dataTest, duration, passed, gradeValue, gradeMark, rating, "
                                     "gradeName, itemCount, focusLosses, focusLostMs) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, systemDatabase, common::Clock::current().now(), marker, markerPending, run.idNTZ,
                       run.idTest, run.idST, run.date, run.duration, run.passed, run.gradeValue, run.gradeMark,
                       run.rating, run.gradeName, qint64(run.items.size()), run.focusLosses,
                       qint64(run.focusLostMs)});
            // Must be read before the items are inserted, since each of those inserts changes the
            // last id.
            const qint64 runId = c.lastInsertId();
            for (size_t i = 0; i < run.items.size(); ++i) {
                const RegisteredItem &item = run.items[i];
                // Positions count from 1: the item at index 0 is stored as position 1.
                c.execute(QStringLiteral("INSERT INTO items (run, position, idtz, verdict, hasAnswer, optionOrder, "
                                         "secondOrder, answer) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {runId, qint64(i + 1), item.idtz, item.verdict, item.hasAnswer, item.optionOrder,
                           item.secondOrder, item.answer});
            }
            // Zero or less means that the run has no row in the journal. After a repetition on a
            // new outbox the DELETE finds no row, which does no harm.
            if (inProgress > 0)
                c.execute(QStringLiteral("DELETE FROM journal WHERE id=?"), {inProgress});
            return 0;
        });
    });
    return id;
}

// The row in runs stays as a record of the registration, while the bulky items go. From then on
// registeredAt keeps the entry out of readFrom(), so its itemCount, which no longer matches, is
// not checked.
void Outbox::markRegistered(const QString &id, qint64 ns)
{
    db::Connection &c = connection();
    inWriteTransaction(c, [&] {
        c.execute(QStringLiteral("DELETE FROM items WHERE run IN (SELECT id FROM runs WHERE entry=?)"), {id});
        return c.execute(QStringLiteral("UPDATE runs SET registeredAt=?, ns=? WHERE entry=?"),
                         {common::Clock::current().now(), ns, id});
    });
}

void Outbox::noteFailure(const QString &id, const db::DbError &error, int attempts)
{
    try {
        // Null plus a number is Null in SQL; coalesce makes the first failure of an old entry
        // count as 0 + 1 = 1.
        connection().execute(QStringLiteral("UPDATE runs SET attempts=coalesce(attempts, 0)+?, lastError=? WHERE entry=?"),
                             {attempts, describe(error), id});
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the failure of kept run %1 cannot be noted in the outbox: %2").arg(id, describe(e));
    }
}

void Outbox::setEntryAside(const QString &id, const QString &reason)
{
    // Logged before the update, so that the reason is on record even if the outbox cannot be
    // written.
    qCCritical(lcRegistration).noquote()
        << QStringLiteral("kept run %1 of the outbox %2 is set aside: %3").arg(id, path_, reason);
    db::Connection &c = connection();
    c.execute(QStringLiteral("UPDATE runs SET setAside=? WHERE entry=?"), {reason, id});
}

// A null systemDatabase asks for the pending runs of all system databases. Both forms may write as
// well as read: entries with missing items are set aside on the way.
std::vector<Outbox::Entry> Outbox::read(const QString *systemDatabase)
{
    db::Connection *c = existing();
    if (!c)
        return {};
    try {
        return readFrom(*c, systemDatabase);
    } catch (const db::DbError &e) {
        if (!isDamage(e))
            throw;
        // What cannot be read is no outbox: the file stays aside for staff
        // and new runs go to a new one.
        putFileAside(describe(e));
        return {};
    }
}

std::vector<Outbox::Entry> Outbox::readFrom(db::Connection &connection, const QString *systemDatabase)
{
    std::vector<Entry> out;
    db::Connection *c = &connection;
    // Registered entries are done and those set aside wait for staff, so neither is offered for
    // writing again.
    const QString pending = QStringLiteral("registeredAt IS NULL AND setAside IS NULL");
    auto runs = systemDatabase ? c->query(QStringLiteral("select * from runs where systemDatabase=? and ") + pending +
                                              QStringLiteral(" order by id"),
                                          {*systemDatabase}, db::Cursor::Static)
                               : c->query(QStringLiteral("select * from runs where ") + pending +
                                              QStringLiteral(" order by id"),
                                          {}, db::Cursor::Static);
    // Only collected during the loop: setEntryAside() updates the table that the open recordset is
    // reading, so it has to wait until that is closed.
    std::vector<std::pair<QString, QString>> damaged;
    for (; !runs->eof(); runs->moveNext()) {
        Entry e;
        e.id = runs->value(QStringLiteral("entry")).toString();
        e.systemDatabase = runs->value(QStringLiteral("systemDatabase")).toString();
        e.marker = runs->value(QStringLiteral("marker")).toString();
        const QVariant pendingMarker = runs->value(QStringLiteral("markerPending"));
        // Null comes from entries older than the column and counts as true, so their marker is
        // still emptied.
        e.markerPending = pendingMarker.isNull() || pendingMarker.toBool();
        e.run = runOf(*runs);
        notesOf(*runs, e);
        auto items = c->query(QStringLiteral("select * from items where run=? order by position"),
                              {runs->value(QStringLiteral("id"))});
        for (; !items->eof(); items->moveNext())
            e.run.items.push_back(itemOf(*items));
        const qint64 expected = runs->value(QStringLiteral("itemCount")).toLongLong();
        // A run must not be registered in part. If 40 items were kept and 38 are found, the entry
        // is set aside with the reason "it holds 38 of its 40 items" and left out of the result.
        if (qint64(e.run.items.size()) != expected) {
            damaged.emplace_back(e.id, QStringLiteral("it holds %1 of its %2 items").arg(e.run.items.size()).arg(expected));
            continue;
        }
        out.push_back(std::move(e));
    }
    runs->close();
    for (const auto &[id, reason] : damaged)
        setEntryAside(id, reason);
    return out;
}

std::vector<Outbox::Entry> Outbox::entriesFor(const QString &systemDatabase) { return read(&systemDatabase); }

std::vector<Outbox::Entry> Outbox::entries() { return read(nullptr); }

// Gives the id and the reason of each entry set aside. Unlike read(), it leaves a damaged file in
// place and lets the error through.
std::vector<std::pair<QString, QString>> Outbox::setAside()
{
    std::vector<std::pair<QString, QString>> out;
    db::Connection *c = existing();
    if (!c)
        return out;
    auto rs = c->query(QStringLiteral("select entry, setAside from runs where setAside IS NOT NULL order by id"));
    for (; !rs->eof(); rs->moveNext())
        out.emplace_back(rs->value(0).toString(), rs->value(1).toString());
    return out;
}

// Meant for showing: run.items stays empty and markerPending is not read from the row, so these
// entries do not hold enough to be registered.
std::vector<Outbox::Entry> Outbox::setAsideEntries()
{
    std::vector<Entry> out;
    db::Connection *c = existing();
    if (!c)
        return out;
    auto rs = c->query(QStringLiteral("select * from runs where setAside IS NOT NULL order by id"), {},
                       db::Cursor::Static);
    for (; !rs->eof(); rs->moveNext()) {
        Entry e;
        e.id = rs->value(QStringLiteral("entry")).toString();
        e.systemDatabase = rs->value(QStringLiteral("systemDatabase")).toString();
        e.marker = rs->value(QStringLiteral("marker")).toString();
        e.run = runOf(*rs);
        notesOf(*rs, e);
        out.push_back(std::move(e));
    }
    return out;
}

void Outbox::remove(const QString &id)
{
    db::Connection *c = existing();
    if (!c)
        return;
    inWriteTransaction(*c, [&] {
        // The items go first, because they are found through the row in runs that the second
        // statement deletes. An unknown id deletes nothing and is no error.
        c->execute(QStringLiteral("DELETE FROM items WHERE run IN (SELECT id FROM runs WHERE entry=?)"), {id});
        return c->execute(QStringLiteral("DELETE FROM runs WHERE entry=?"), {id});
    });
}

// The returned id is the one that progress(), markBegun(), end() and the inProgress argument of
// keep() expect. The row starts as unstarted and stays so until markBegun().
qint64 Outbox::begin(const RunInProgress &run)
{
    return withHealing([&](db::Connection &c) {
        const QDateTime now = common::Clock::current().now();
        c.execute(QStringLiteral("INSERT INTO journal (systemDatabase, startedAt, idNTZ, idTest, idST, examinee, "
                                 "testName, marker, answers, updatedAt, reported, unstarted) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {run.systemDatabase, run.startedAt.isValid() ? run.startedAt : now, run.idNTZ, run.idTest, run.idST,
                   run.examinee, run.testName, run.marker, run.answers, now, false, true});
        return c.lastInsertId();
    });
}

// Replaces the whole text of the answers, so the caller passes all of them each time and not just
// the latest.
void Outbox::progress(qint64 id, const QString &answers)
{
    connection().execute(QStringLiteral("UPDATE journal SET answers=?, updatedAt=? WHERE id=?"),
                         {answers, common::Clock::current().now(), id});
}

void Outbox::end(qint64 id)
{
    // Without a file there is no row to delete, and none is created for it.
    if (db::Connection *c = existing())
        c->execute(QStringLiteral("DELETE FROM journal WHERE id=?"), {id});
}

// Has to be called once testing has begun: as long as the row counts as unstarted,
// releaseUnstartedMarkers() may empty the marker of an examinee who is being tested.
void Outbox::markBegun(qint64 id)
{
    connection().execute(QStringLiteral("UPDATE journal SET unstarted=?, updatedAt=? WHERE id=?"),
                         {false, common::Clock::current().now(), id});
}

std::vector<RunInProgress> Outbox::unfinishedRuns()
{
    std::vector<RunInProgress> out;
    db::Connection *c = existing();
    if (!c)
        return out;
    auto rs = c->query(QStringLiteral("select * from journal order by id"));
    for (; !rs->eof(); rs->moveNext()) {
        RunInProgress r;
        r.id = rs->value(QStringLiteral("id")).toLongLong();
        r.systemDatabase = rs->value(QStringLiteral("systemDatabase")).toString();
        r.startedAt = rs->value(QStringLiteral("startedAt")).toDateTime();
        r.idNTZ = rs->value(QStringLiteral("idNTZ")).toInt();
        r.idTest = rs->value(QStringLiteral("idTest")).toInt();
        r.idST = rs->value(QStringLiteral("idST")).toInt();
        r.examinee = rs->value(QStringLiteral("examinee")).toString();
        r.testName = rs->value(QStringLiteral("testName")).toString();
        r.marker = rs->value(QStringLiteral("marker")).toString();
        r.answers = rs->value(QStringLiteral("answers")).toString();
        // Null in old rows reads as false, so such a run counts as begun and its marker is not
        // released automatically.
        r.unstarted = rs->value(QStringLiteral("unstarted")).toBool();
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

// Failures of the system database itself rather than of one run: the runs
// after it would meet the same, so they wait for the next time.
bool failsEveryRun(const db::DbError &e) { return IsRetryable(e) || failsTheWholeDatabase(e); }

// The marker is touched only while it is still this entry's to empty; otherwise the writer is told
// to leave it.
MarkerStep markerStepOf(const Outbox::Entry &entry)
{
    if (!entry.markerPending)
        return MarkerStep::leave();
    return MarkerStep{entry.marker};
}

}  // namespace

// Returns false only when the system database fails, which tells the caller to stop. A marker that
// was no longer there counts as success.
bool ReleaseUnstartedMarker(db::Connection &sysDb, const RunInProgress &run, Outbox &outbox)
{
    try {
        const MarkerCleared cleared =
            inWriteTransaction(sysDb, [&] { return clearMarkerIn(sysDb, run.idST, run.marker); });
        qCInfo(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 did not begin; his in-testing marker \"%2\" %3")
                   .arg(run.idST)
                   .arg(run.marker, cleared == MarkerCleared::Cleared ? QStringLiteral("is emptied")
                                                                      : QStringLiteral("was no longer there"));
    } catch (const db::DbError &e) {
        qCCritical(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 did not begin, but his in-testing marker \"%2\" cannot be "
                              "emptied now: %3; it is tried again when %4 is opened and while the station waits, "
                              "or orbita-admin release empties it")
                   .arg(run.idST)
                   .arg(run.marker, describe(e), sysDb.source());
        // The journal row is left in place, since it is what the next attempt finds the marker by.
        return false;
    }
    // A failure here still ends in true, as the system database has done its part. The row left
    // behind is met again next time.
    try {
        outbox.end(run.id);
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 that did not begin stays in the journal of runs: %2")
                   .arg(run.idST)
                   .arg(describe(e));
    }
    return true;
}

namespace {

// The markers of runs of this system database that never began (their
// marker could not be emptied then, or the station stopped before the
// testing window showed): emptied now, each while it still holds its run's
// marker.
void releaseUnstartedMarkers(db::Connection &sysDb, Outbox &outbox)
{
    std::vector<RunInProgress> runs;
    try {
        runs = outbox.unfinishedRuns();
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the journal of runs cannot be read: %1").arg(describe(e));
        return;
    }
    // The source is compared as text, so the journal must hold the same spelling that source()
    // gives. The order of the conditions matters: the release, which writes to the database, runs
    // only for unstarted runs of this database.
    for (const RunInProgress &run : runs)
        if (run.unstarted && run.systemDatabase == sysDb.source() && !ReleaseUnstartedMarker(sysDb, run, outbox))
            return;  // the database fails: the others wait for the next time
}

}  // namespace

// Returns how many runs were registered in this call. A failure to read the outbox or to write a
// run is logged and does not leave as a DbError.
int RegisterKeptRuns(db::Connection &sysDb, Outbox &outbox, const KeptRunNotice &notice)
{
    releaseUnstartedMarkers(sysDb, outbox);
    std::vector<Outbox::Entry> kept;
    try {
        kept = outbox.entriesFor(sysDb.source());
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the outbox %1 cannot be read: %2").arg(outbox.path(), describe(e));
        // How many runs are waiting is unknown here, so nothing is reported for the station.
        return 0;
    }
    qCDebug(lcRegistration).noquote()
        << QStringLiteral("the outbox %1 keeps %2 runs for %3").arg(outbox.path()).arg(kept.size()).arg(sysDb.source());
    if (kept.empty()) {
        ReportStation(sysDb, 0);
        return 0;
    }
    // Lives until the function returns and so spans all the writes and the final report.
    const RegistrationGuard guard;
    SystemDatabaseWriter writer(sysDb);
    int registered = 0;
    for (const Outbox::Entry &entry : kept) {
        // Passing the entry's id lets the writer recognise a run that was registered earlier but
        // could not be marked in the outbox.
        const WriteAttempt attempt = writer.write(entry.run, markerStepOf(entry), entry.id);
        // Called for failures as well as successes, and before the outbox is updated, so the entry
        // it sees does not yet show the outcome of this attempt.
        if (notice)
            notice(entry, attempt);
        if (attempt.registered()) {
            ++registered;
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("kept run %1 registered in %2 as run %3").arg(entry.id, sysDb.source()).arg(*attempt.ns);
            try {
                outbox.markRegistered(entry.id, *attempt.ns);
            } catch (const db::DbError &e) {
                // ORBoutbox holds the id: the next drain recognises the run.
                qCWarning(lcRegistration).noquote()
                    << QStringLiteral("kept run %1 is registered but not marked so in the outbox: %2")
                           .arg(entry.id, describe(e));
            }
            continue;
        }
        qCWarning(lcRegistration).noquote() << QStringLiteral("kept run %1 stays in the outbox: %2 cannot be written: %3")
                                                   .arg(entry.id, sysDb.source(), describe(*attempt.error));
        outbox.noteFailure(entry.id, *attempt.error);
        // An error of one run lets the loop go on to the next. One that the others would meet too
        // ends it, which also spares them a failed attempt in their count.
        if (failsEveryRun(*attempt.error))
            break;
    }
    // Runs not tried count as waiting too: with 5 kept, 2 registered and the third ending the
    // loop, 3 are reported.
    ReportStation(writer.connection(), int(kept.size()) - registered);
    return registered;
}

// For callers that hold no outbox and need no notice of the single runs; the outbox is closed
// again on return.
int RegisterKeptRuns(db::Connection &sysDb)
{
    Outbox outbox;
    return RegisterKeptRuns(sysDb, outbox);
}

// Only logs: the rows stay in the journal, so a run is named again at each call until its row is
// deleted.
void ReportUnfinishedRuns()
{
    try {
        Outbox outbox;
        for (const RunInProgress &r : outbox.unfinishedRuns())
            qCCritical(lcRegistration).noquote()
                << QStringLiteral("a run did not end on this station: examinee %1 (%2), test %3 (bank %4, test id %5) "
                                  "in %6, begun %7, marker \"%8\", answers so far \"%9\"; the marker may still be set")
                       .arg(r.idST)
                       .arg(r.examinee, r.testName)
                       .arg(r.idNTZ)
                       .arg(r.idTest)
                       .arg(r.systemDatabase, r.startedAt.toString(Qt::ISODate), r.marker, r.answers);
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote() << QStringLiteral("the journal of runs cannot be read: %1").arg(describe(e));
    }
}

}  // namespace orbita::admission
