/*
 * Writes a finished test run into its system database as one RTfirst row and one RTsecond row per
 * item, with extra notes in tables it makes itself. RegisterResults collects the run, keeps it in
 * the outbox, and then repeats the write until it goes through, fails for good or spends its
 * retries. The outbox entry's id travels with each write, so a repeated attempt finds a run
 * already stored instead of adding it twice. The admitted run, the depth of registrations under
 * way and the set of tables known to exist are statics shared by the whole process.
 */
#include "admission/registration.h"

#include "admission/in_testing.h"
#include "common/basic_conversions.h"
#include "admission/messages.h"
#include "admission/outbox.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/random.h"
#include "engine/formats.h"
#include "engine/run_state.h"
#include "forms/modal.h"
#include "startup/station_state.h"

#include "admission/registration_pg.h"
#include "db/pg_connection.h"

#include <QLocale>
#include <QHash>
#include <QSet>
#include <QSysInfo>

#include <utility>

namespace orbita::admission {

namespace {

// These names are also the tail of the keys in outboxTableKnown (source, newline, table), so
// lookups, inserts and removals must all use the same spelling.
const QString OutboxTable = QStringLiteral("ORBoutbox");
const QString StationsTable = QStringLiteral("ORBstations");
const QString FocusTable = QStringLiteral("ORBfocus");

// The grade mark as a number: the regional form ("4,5"), else the plain
// one ("4.5"); Null for a mark that is no number ("зачтено").
QVariant gradeNumber(const QString &mark)
{
    const std::optional<double> v = common::TextNumber(mark);
    return v ? QVariant(*v) : QVariant();
}

// Throws DbError unless the table has at least `needed` columns; the
// columns are returned by position.
std::vector<db::Column> requireColumns(db::Connection &c, const QString &table, int needed)
{
    std::vector<db::Column> columns = c.columns(table);
    // Fields are written by position, so only the number of columns is checked and their names
    // play no part. A table that is too short is refused here, before the write transaction opens.
    if (int(columns.size()) < needed)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("%1 of %2 has %3 columns; registration writes columns 0 to %4")
                              .arg(table, c.source())
                              .arg(columns.size())
                              .arg(needed - 1));
    return columns;
}

bool hasTable(db::Connection &c, const QString &table)
{
    // A server is asked for that one table, which its connection then
    // knows, rather than for the layout of every table.
    if (auto *server = dynamic_cast<db::PgConnection *>(&c))
        return server->nativeTables({table}).front().has_value();
    // SQLite ignores case in table names, so the comparison has to ignore it too; otherwise a
    // table spelled differently would look missing and CREATE would fail on it.
    const QStringList names = c.tableNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &n) { return n.compare(table, Qt::CaseInsensitive) == 0; });
}

// Whether BSTLevel4 has a marker column to empty; when it has not, the
// results are registered all the same and the reason is logged.
bool markerUsable(db::Connection &c)
{
    try {
        // The condition meets no row: the query serves only to look at the columns.
        auto rs = c.query(QStringLiteral("select * from bstlevel4 where 1=0"));
        requireMarkerColumn(*rs, c.source());
        return true;
    } catch (const db::DbError &e) {
        // Only a missing table or column means that there is no marker to empty. Other errors,
        // such as a lock, go on to the caller, so that the retry rule sees them and the run is not
        // written with its marker left behind.
        if (e.number() != db::err::NoSuchTable && e.number() != db::err::UnknownField)
            throw;
        qCWarning(lcRegistration).noquote() << "the in-testing marker cannot be emptied:" << e.description();
        return false;
    }
}

qint64 addFirstRow(db::Connection &c, const std::vector<db::Column> &columns, const RunRecord &run)
{
    // A condition no row meets gives an updatable set of RTfirst without
    // reading any of its rows.
    auto rs = c.query(QStringLiteral("select * from RTfirst where 1=0"), {}, db::Cursor::Static);
    rs->addNew();
    rs->setValue(1, run.idNTZ);
    rs->setValue(2, run.idTest);
    rs->setValue(3, run.idST);
    // The column's own type decides between a date value and text, so both kinds of database
    // layout take the same run.
    rs->setValue(4, DateValue(columns[4].type, run.date));
    rs->setValue(5, DurationValue(columns[5].type, run.duration));
    rs->setValue(6, run.passed);
    rs->setValue(7, run.gradeValue);
    rs->setValue(8, run.gradeMark);
    rs->setValue(9, run.rating);
    rs->setValue(10, run.gradeName);
    rs->update();
    // Column 0 is not set above: the database gives the run number when the row is stored, so it
    // can be read only after update().
    const QVariant number = rs->value(0);
    rs->close();
    bool ok = false;
    const qint64 ns = number.toLongLong(&ok);
    // Without a number the RTsecond rows could not be tied to this run, so the write stops before
    // any of them is added.
    if (!ok)
        throw db::DbError(db::err::General,
                          QStringLiteral("RTfirst of %1 gave the new row no run number in column 0").arg(c.source()));
    return ns;
}

void addSecondRows(db::Connection &c, qint64 ns, const RunRecord &run)
{
    // The same set first gives the old rows to delete and then takes the new ones. The loop has no
    // move of its own and depends on deleteCurrent leaving the cursor on the next row or at the
    // end.
    auto rs = c.query(QStringLiteral("select * from RTsecond where ns=?"), {ns}, db::Cursor::Static);
    // Rows of an earlier run that had this number (its RTfirst row was
    // deleted and the number given again) do not belong to this run.
    while (!rs->eof())
        rs->deleteCurrent();
    for (size_t i = 0; i < run.items.size(); ++i) {
        const RegisteredItem &item = run.items[i];
        rs->addNew();
        rs->setValue(1, ns);
        // Items are numbered from 1 in run order: run.items[0] is stored as 1, run.items[1] as 2.
        rs->setValue(2, qint64(i + 1));
        rs->setValue(3, item.idtz);
        rs->setValue(4, item.verdict);
        // Columns 5 to 7 are left unset for an item without a recorded answer; CollectRun gives
        // one only to items judged wrong.
        if (item.hasAnswer) {
            rs->setValue(5, item.optionOrder);
            rs->setValue(6, item.secondOrder);
            rs->setValue(7, item.answer);
        }
        rs->update();
    }
    rs->close();
}

// Sources whose ORBoutbox table is known to exist, so that each
// registration does not ask the catalogue again.
QSet<QString> &outboxTableKnown()
{
    // The set also holds ORBstations and ORBfocus, each under its own key, and lives as long as
    // the process. WriteRun takes the ORBoutbox and ORBfocus keys out again when a table turns out
    // to be missing.
    static QSet<QString> known;
    return known;
}

// Makes a table of ours when missing, outside any transaction (a failed
// statement would spoil it on PostgreSQL). Another station making it at the
// same moment makes CREATE fail; the table is there all the same then.
void ensureTable(db::Connection &c, const QString &table, const QString &create)
{
    const QString key = c.source() + QLatin1Char('\n') + table;
    if (outboxTableKnown().contains(key))
        return;
    if (!hasTable(c, table)) {
        try {
            c.execute(create);
        } catch (const db::DbError &e) {
            if (!hasTable(c, table))
                throw;
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("%1 of %2 was made by another station meanwhile (%3)").arg(table, c.source(), e.description());
        }
    }
    // Reached only once the table was found or made; a failure that is thrown leaves no key, so
    // the next call looks again.
    outboxTableKnown().insert(key);
}

void ensureOutboxTable(db::Connection &c)
{
    // The primary key on entry lets one id be recorded only once: a second INSERT of the same id
    // fails, and with it the transaction that would have stored the run again.
    ensureTable(c, OutboxTable,
                QStringLiteral("CREATE TABLE ORBoutbox (entry VARCHAR(40) PRIMARY KEY, ns INTEGER, registered DATETIME)"));
}

// No row means that the entry was not registered here. WriteRun asks this inside its transaction,
// RegisteredAs asks it after a failure.
std::optional<qint64> registeredEntry(db::Connection &c, const QString &entry)
{
    auto rs = c.query(QStringLiteral("select ns from ORBoutbox where entry=?"), {entry});
    if (rs->eof())
        return std::nullopt;
    return rs->value(0).toLongLong();
}

void recordEntry(db::Connection &c, const QString &entry, qint64 ns)
{
    c.execute(QStringLiteral("INSERT INTO ORBoutbox (entry, ns, registered) VALUES (?, ?, ?)"),
              {entry, ns, common::Clock::current().now()});
}

// Whether ORBfocus is to be written for the run: made when the run lost the
// focus; when it did not, only a table already there is touched (a row of
// an earlier run of the same number goes).
bool focusTableInUse(db::Connection &c, const RunRecord &run)
{
    const QString key = c.source() + QLatin1Char('\n') + FocusTable;
    if (run.focusLosses > 0) {
        ensureTable(c, FocusTable,
                    QStringLiteral("CREATE TABLE ORBfocus (ns INTEGER PRIMARY KEY, losses INTEGER, lostMs INTEGER)"));
        return true;
    }
    if (outboxTableKnown().contains(key))
        return true;
    // That the table is absent is not remembered, since another station may make it at any time; a
    // run without focus losses asks again until the table is there.
    if (!hasTable(c, FocusTable))
        return false;
    outboxTableKnown().insert(key);
    return true;
}

void writeFocus(db::Connection &c, qint64 ns, const RunRecord &run)
{
    // ns is the primary key, so a row left under a number given again would make the INSERT fail.
    // For a run without losses the DELETE is the whole work.
    c.execute(QStringLiteral("DELETE FROM ORBfocus WHERE ns=?"), {ns});
    if (run.focusLosses > 0)
        c.execute(QStringLiteral("INSERT INTO ORBfocus (ns, losses, lostMs) VALUES (?, ?, ?)"),
                  {ns, run.focusLosses, qint64(run.focusLostMs)});
}

// The focus losses of the run for its log line, or nothing without any.
QString focusNote(const RunRecord &run)
{
    if (run.focusLosses <= 0)
        return QString();
    // With 3 losses and 12340 ms the note ends in "3, 12.3 s in all".
    return QStringLiteral("; focus losses of the run: %1, %2 s in all")
        .arg(run.focusLosses)
        .arg(QString::number(double(run.focusLostMs) / 1000, 'f', 1));
}

void logExamineeGone(const RunRecord &run, const QString &source)
{
    qCWarning(lcRegistration).noquote()
        << QStringLiteral("examinee %1 has no BSTLevel4 row in %2; the results are registered all the same")
               .arg(run.idST)
               .arg(source);
}

void emptyMarker(db::Connection &c, const RunRecord &run, const MarkerStep &marker)
{
    if (marker.leaveAlone)
        return;
    // No outcome here stops the registration: a marker that was changed meanwhile passes silently,
    // and an examinee whose row is gone is only logged.
    switch (clearMarkerIn(c, run.idST, marker.onlyIf)) {
    case MarkerCleared::Cleared:
    case MarkerCleared::Changed:
        break;
    case MarkerCleared::Gone:
        logExamineeGone(run, c.source());
        break;
    }
}

void tellKept()
{
    tell(text::registrationKept(), forms::msgbox::Exclamation, programTitle());
}

}  // namespace

QVariant DateValue(db::FieldType columnType, const QDate &date)
{
    if (columnType == db::FieldType::DateTime)
        return date;
    return engine::ShortSlashDateText(date);
}

QVariant DurationValue(db::FieldType columnType, const QString &duration)
{
    const QTime t = QTime::fromString(duration, QStringLiteral("hh:mm:ss"));
    // A date-time column gets the time on 30 December 1899, the zero day of OLE dates: "00:07:30"
    // becomes 1899-12-30 00:07:30. A text that is no time of day, such as "25:00:00", falls
    // through to StoredDuration, which returns it unchanged.
    if (columnType == db::FieldType::DateTime && t.isValid())
        return QDateTime(QDate(1899, 12, 30), t);
    return StoredDuration(duration);
}

QString StoredDuration(const QString &duration)
{
    const QTime t = QTime::fromString(duration, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? engine::LongTimeText(t) : duration;
}

// Takes the ids from the station state and the results from the run, so it has to be called while
// the station still names the examinee and test of this run. The record is a full copy that later
// attempts and the outbox can use without either.
RunRecord CollectRun(const engine::TestingRun &run, const QString &duration)
{
    const auto &st = startup::station();
    RunRecord r;
    r.idNTZ = st.IdNTZ;
    r.idTest = st.IdTest;
    r.idST = st.CurrentIdST;
    r.date = common::Clock::current().today();
    r.duration = duration;
    // The pass flag rests on the length of the first result text alone: exactly five characters
    // after trimming count as passed. Rewording that text can therefore change what is registered.
    r.passed = run.RunResult[0].trimmed().size() == 5;
    r.gradeValue = gradeNumber(run.RunResult[1]);
    r.gradeMark = run.RunResult[1];
    r.rating = run.RunResult[3];
    r.gradeName = run.RunResult[2];
    r.focusLosses = run.FocusLosses;
    r.focusLostMs = run.FocusLostMs;
    r.items.reserve(run.RunList.size());
    for (const engine::RunItem &row : run.RunList) {
        RegisteredItem item;
        item.idtz = row.Id;
        using engine::ResultMarker;
        // An item never judged is stored as skipped, so each item of the run gets its RTsecond row
        // and the numbering has no gaps.
        item.verdict = engine::markerText(row.Result == ResultMarker::NotJudged ? ResultMarker::Skipped : row.Result);
        if (row.Result == ResultMarker::Wrong) {
            for (const engine::WrongAnswerRow &w : run.WrongAnswers) {
                // WrongAnswers names its item as text, so the id is compared in that form: 17
                // matches "17" but not "017". The search does not stop at the first match, so the
                // last row for an item wins.
                if (w[0] != QString::number(row.Id))
                    continue;
                item.hasAnswer = true;
                item.optionOrder = w[1];
                item.secondOrder = w[2];
                item.answer = w[3];
            }
        }
        r.items.push_back(std::move(item));
    }
    return r;
}

bool IsRetryable(const db::DbError &e)
{
    // Just a lock and an unreachable server are worth waiting for. With any other error
    // RegisterResults leaves its loop after that attempt, and the run stays in the outbox if it
    // could be kept there.
    return e.number() == db::err::Locked || e.number() == db::err::ServerUnavailable;
}

std::optional<qint64> RegisteredAs(db::Connection &sysDb, const QString &outboxEntry)
{
    if (outboxEntry.isEmpty())
        return std::nullopt;
    try {
        if (!outboxTableKnown().contains(sysDb.source() + QLatin1Char('\n') + OutboxTable) &&
            !hasTable(sysDb, OutboxTable))
            return std::nullopt;
        return registeredEntry(sysDb, outboxEntry);
    } catch (const db::DbError &) {
        // A failure to ask is answered like "not registered", so that the caller reports its own,
        // earlier error. Nothing is lost by that: the next write looks for the id again.
        return std::nullopt;
    }
}

qint64 WriteRun(db::Connection &sysDb, const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry)
{
    // Refused before any statement runs, and with this error number, because
    // SystemDatabaseWriter::write looks for ReadOnly to decide whether to open the file again.
    if (sysDb.isReadOnly())
        throw db::DbError(db::err::ReadOnly,
                          QStringLiteral("Cannot register results: the database %1 is open read-only").arg(sysDb.source()));
    // A PostgreSQL connection takes a path of its own; what is left to do here is to log what it
    // reports about the marker and the examinee.
    if (auto *server = dynamic_cast<db::PgConnection *>(&sysDb)) {
        const ServerWrite w = WriteRunOnServer(*server, run, marker, outboxEntry);
        if (!w.markerUnusable.isEmpty())
            qCWarning(lcRegistration).noquote() << "the in-testing marker cannot be emptied:" << w.markerUnusable;
        if (w.examineeGone)
            logExamineeGone(run, sysDb.source());
        return w.ns;
    }
    // Layout checks and the making of tables all come before inWriteTransaction, so that the
    // transaction holds only the run's own reads and writes.
    const std::vector<db::Column> first = requireColumns(sysDb, QStringLiteral("RTfirst"), FirstColumns);
    requireColumns(sysDb, QStringLiteral("RTsecond"), SecondColumns);
    const bool withMarker = !marker.leaveAlone && markerUsable(sysDb);
    if (!outboxEntry.isEmpty())
        ensureOutboxTable(sysDb);
    const bool withFocus = focusTableInUse(sysDb, run);
    try {
        return inWriteTransaction(sysDb, [&]() -> qint64 {
            if (!outboxEntry.isEmpty()) {
                // An entry already recorded gives back its old number and nothing is written. If
                // an earlier COMMIT stored the run as 41 but its answer was lost, the repeat
                // returns 41 and leaves the marker alone, since that transaction dealt with it.
                if (const auto done = registeredEntry(sysDb, outboxEntry))
                    return *done;
            }
            if (withMarker)
                emptyMarker(sysDb, run, marker);
            const qint64 ns = addFirstRow(sysDb, first, run);
            addSecondRows(sysDb, ns, run);
            if (withFocus)
                writeFocus(sysDb, ns, run);
            if (!outboxEntry.isEmpty())
                recordEntry(sysDb, outboxEntry, ns);
            return ns;
        }, 1);  // a lock that stays goes to the retry rule
    } catch (const db::DbError &e) {
        // A missing table shows that the remembered keys are out of date, for instance when the
        // database file was replaced. Once they are forgotten, the next attempt makes the tables
        // again.
        if (e.number() == db::err::NoSuchTable) {
            outboxTableKnown().remove(sysDb.source() + QLatin1Char('\n') + OutboxTable);
            outboxTableKnown().remove(sysDb.source() + QLatin1Char('\n') + FocusTable);
        }
        throw;
    }
}

// Turns the exception into a value: the result holds either a run number or an error. The callers
// depend on this when they read error after registered() was false.
WriteAttempt SystemDatabaseWriter::once(db::Connection &c, const RunRecord &run, const MarkerStep &marker,
                                        const QString &outboxEntry)
{
    try {
        return WriteAttempt{WriteRun(c, run, marker, outboxEntry), std::nullopt};
    } catch (const db::DbError &e) {
        // A COMMIT whose answer was lost may have gone through.
        if (const auto ns = RegisteredAs(c, outboxEntry))
            return WriteAttempt{*ns, std::nullopt};
        return WriteAttempt{std::nullopt, e};
    }
}

WriteAttempt SystemDatabaseWriter::write(const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry)
{
    WriteAttempt attempt = once(target(), run, marker, outboxEntry);
    // The order of the tests matters, as error may be read only when the attempt did not register.
    // Only a ReadOnly failure of a SQLite file goes on to the second try.
    if (attempt.registered() || attempt.error->number() != db::err::ReadOnly || db::isPostgresUri(sysDb_.source()))
        return attempt;
    // A SQLite file that could not be written when it was opened stays
    // read-only on that connection: a new one writes it once it can be.
    try {
        auto fresh = db::Connection::open(sysDb_.source(), db::OpenMode::ReadWrite);
        WriteAttempt again = once(*fresh, run, marker, outboxEntry);
        // The new connection is kept even if its write failed for another reason, such as a lock,
        // because it did get past the read-only state. One that is read-only again is dropped.
        if (again.registered() || again.error->number() != db::err::ReadOnly)
            reopened_ = std::move(fresh);
        return again;
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("%1 cannot be opened again for writing: error %2: %3")
                   .arg(sysDb_.source())
                   .arg(e.number())
                   .arg(e.description());
        // When the file cannot be opened again, the caller gets the first attempt's ReadOnly
        // error, and the reason for the failed opening is only in the log.
        return attempt;
    }
}

QString StationName()
{
    // Host and account together name the station, so two accounts on one machine get separate
    // rows: "lab-3/exam" and "lab-3/admin". Without USER the name ends in the slash.
    return QSysInfo::machineHostName() + QLatin1Char('/') + QString::fromLocal8Bit(qgetenv("USER"));
}

void ReportStation(db::Connection &sysDb, int keptRuns, bool force)
{
    // What was told last, per system database: a station that keeps nothing
    // and told so already does not write again every minute.
    static QHash<QString, int> told;
    const auto last = told.constFind(sysDb.source());
    // Only a zero after a zero is skipped. For the counts 2, 0, 0 the first two are written and
    // the third is not; a count above zero is written at each call, which also renews lastDrained.
    if (!force && keptRuns == 0 && last != told.constEnd() && *last == 0)
        return;
    try {
        if (sysDb.isReadOnly())
            return;
        ensureTable(sysDb, StationsTable,
                    QStringLiteral("CREATE TABLE ORBstations (station VARCHAR(255) PRIMARY KEY, host VARCHAR(255), "
                                   "account VARCHAR(255), keptRuns INTEGER, lastDrained DATETIME)"));
        const QString station = StationName();
        const QDateTime now = common::Clock::current().now();
        // UPDATE comes first, and its count of changed rows tells whether the station has a row
        // yet; zero leads to the INSERT.
        if (sysDb.execute(QStringLiteral("UPDATE ORBstations SET keptRuns=?, lastDrained=? WHERE station=?"),
                          {keptRuns, now, station}) == 0)
            sysDb.execute(QStringLiteral("INSERT INTO ORBstations (station, host, account, keptRuns, lastDrained) "
                                         "VALUES (?, ?, ?, ?, ?)"),
                          {station, QSysInfo::machineHostName(), QString::fromLocal8Bit(qgetenv("USER")), keptRuns, now});
        // Noted only after the write went through, so a report that failed is tried again at the
        // next call even when the count is zero.
        told.insert(sysDb.source(), keptRuns);
    } catch (const db::DbError &e) {
        qCInfo(lcRegistration).noquote() << QStringLiteral("what this station keeps cannot be told to %1: error %2: %3")
                                                .arg(sysDb.source())
                                                .arg(e.number())
                                                .arg(e.description());
    }
}

AdmittedRun &admittedRun()
{
    // One record for the whole process. RecordRunProgress reads its journal row during the run,
    // and RegisterResults takes the record away at the end.
    static AdmittedRun admitted;
    return admitted;
}

void RecordRunProgress(const engine::TestingRun &run)
{
    const AdmittedRun &admitted = admittedRun();
    if (admitted.journalRow <= 0)
        return;
    QString answers;
    // The text is built anew from the whole run at each call, so a changed verdict replaces the
    // old one. With items 12 and 15 judged and 13 not yet, it holds an entry for 12 and one for
    // 15, each closed by "#".
    for (const engine::RunItem &row : run.RunList)
        if (row.Result != engine::ResultMarker::NotJudged)
            answers += QString::number(row.Id) + QLatin1Char(':') + engine::markerText(row.Result) + QLatin1Char('#');
    try {
        Outbox().progress(admitted.journalRow, answers);
    } catch (const db::DbError &e) {
        // A journal that cannot be written is only logged, so the examinee's run goes on.
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the journal of the run cannot follow its answers: error %1: %2")
                   .arg(e.number())
                   .arg(e.description());
    }
}

namespace {
int &underWay()
{
    // A depth and not a flag: with guards nested, RegistrationUnderWay stays true until the
    // outermost one is gone.
    static int depth = 0;
    return depth;
}
}  // namespace

RegistrationGuard::RegistrationGuard() { ++underWay(); }
RegistrationGuard::~RegistrationGuard() { --underWay(); }
bool RegistrationUnderWay() { return underWay() > 0; }

namespace {

// Keeps the run in the outbox before it is first sent; the entry's id, or
// "" when the outbox cannot take it (logged).
QString keepFirst(Outbox &outbox, const QString &systemDatabase, const RunRecord &run, const AdmittedRun &admitted)
{
    // The admitted record counts only if it is for the same examinee. Otherwise its marker and
    // journal row are left out, and the marker is worked out from the station's test name.
    const bool ours = admitted.idST == run.idST;
    const QString marker = ours && !admitted.marker.isEmpty() ? admitted.marker : markerFor(startup::station().TestName);
    try {
        // The marker is noted as not pending in one case: the record is this examinee's and says
        // that no marker was set. The MarkerStep in RegisterResults follows the same rule, so the
        // direct write and a later one from the outbox treat the marker alike.
        const QString entry = outbox.keep(systemDatabase, run, marker, !ours || admitted.marked,
                                          ours ? admitted.journalRow : 0);
        qCInfo(lcRegistration).noquote() << QStringLiteral("run of examinee %1 kept in the outbox %2 as %3")
                                                .arg(run.idST)
                                                .arg(outbox.path(), entry);
        return entry;
    } catch (const db::DbError &e) {
        qCCritical(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 cannot be kept in the outbox %2: error %3: %4")
                   .arg(run.idST)
                   .arg(outbox.path())
                   .arg(e.number())
                   .arg(e.description());
        return QString();
    }
}

void logFailure(const QString &source, int attempt, const db::DbError &e)
{
    qCWarning(lcRegistration).noquote() << QStringLiteral("registration in %1, attempt %2: error %3: %4")
                                               .arg(source)
                                               .arg(attempt)
                                               .arg(e.number())
                                               .arg(e.description());
}

// Whether the retry rule is spent: attempts or time.
bool retriesSpent(int attempt, std::int64_t startMs)
{
    // Whichever limit is reached first ends the retries. The time is checked only before a wait,
    // so the last wait and the attempt after it may run past the window.
    return attempt >= MaxAttempts || common::Clock::current().elapsedMs() - startMs >= RetryWindowSeconds * 1000LL;
}

}  // namespace

RegistrationOutcome RegisterResults(const engine::TestingRun &finished, const QString &duration,
                                    const RetryNotice &retrying)
{
    auto &st = startup::station();
    if (!st.SysDb) {
        qCWarning(lcRegistration) << "no system database is open: nothing registered";
        return RegistrationOutcome::NotRegistered;
    }
    if (st.CurrentIdST <= 0) {
        qCWarning(lcRegistration) << "no examinee is identified: nothing registered";
        return RegistrationOutcome::NotRegistered;
    }
    // Held until the function returns, waits between attempts included, so code that runs
    // meanwhile can tell from RegistrationUnderWay that a run is being written.
    const RegistrationGuard guard;
    const RunRecord run = CollectRun(finished, duration);
    // Taken out and reset in one step, so that the next run cannot inherit this one's marker or
    // journal row.
    const AdmittedRun admitted = std::exchange(admittedRun(), AdmittedRun{});
    const QString source = st.SysDb->source();
    Outbox outbox;
    const QString entry = keepFirst(outbox, source, run, admitted);
    // A run that never set its marker must not empty one, as the marker now there would not be its
    // own.
    const MarkerStep marker = admitted.idST == run.idST && !admitted.marked ? MarkerStep::leave() : MarkerStep{};

    SystemDatabaseWriter writer(*st.SysDb);
    const std::int64_t startMs = common::Clock::current().elapsedMs();
    WriteAttempt result;
    int attempt = 1;
    for (;; ++attempt) {
        qCDebug(lcRegistration).noquote()
            << QStringLiteral("registration of examinee %1 in %2: attempt %3").arg(run.idST).arg(source).arg(attempt);
        result = writer.write(run, marker, entry);
        if (result.registered()) {
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("run %1 of examinee %2 registered in %3").arg(*result.ns).arg(run.idST).arg(source) +
                       focusNote(run);
            if (!entry.isEmpty()) {
                // The run counts as registered even if this mark fails. The entry then stays in
                // the outbox, and its next write finds the id in ORBoutbox and adds nothing.
                try {
                    outbox.markRegistered(entry, *result.ns);
                } catch (const db::DbError &e) {
                    qCWarning(lcRegistration).noquote()
                        << QStringLiteral("run %1 is registered but not marked so in the outbox: error %2: %3")
                               .arg(entry)
                               .arg(e.number())
                               .arg(e.description());
                }
            }
            // The database answers again: what this station kept for it
            // before goes now.
            RegisterKeptRuns(writer.connection(), outbox);
            return RegistrationOutcome::Registered;
        }
        logFailure(source, attempt, *result.error);
        if (!IsRetryable(*result.error) || retriesSpent(attempt, startMs))
            break;
        // A random wait keeps stations that met the same lock from all coming back at the same
        // moment.
        const int seconds = common::Random::current().between(1, 6);
        if (retrying)
            retrying(attempt, seconds);
        forms::letTimePass(seconds * 1000);
    }

    // Neither the database nor the outbox has the run, so this is the only outcome that warns of a
    // loss.
    if (entry.isEmpty()) {
        tell(text::registrationLost(), forms::msgbox::Critical, programTitle());
        return RegistrationOutcome::NotRegistered;
    }
    // The loop is left by break, so attempt still equals the number of failed tries: after three
    // failures, 3 is added to the entry.
    outbox.noteFailure(entry, *result.error, attempt);
    qCWarning(lcRegistration).noquote()
        << QStringLiteral("run of examinee %1 stays in the outbox %2 as %3 until %4 can be written")
               .arg(run.idST)
               .arg(outbox.path(), entry, source) +
               focusNote(run);
    tellKept();
    return RegistrationOutcome::Kept;
}

QString text::registrationKept()
{
    return QStringLiteral("Результат тестирования не удалось зарегистрировать в системной базе данных.") + CR + CR +
           QStringLiteral("Он сохранён на этой станции и будет зарегистрирован, как только системная база данных "
                          "станет доступна.") +
           CR + CR + QStringLiteral("Сообщите об этом администратору.");
}

QString text::registrationLost()
{
    // Staff are asked to leave the results window open because at this point the results are
    // stored nowhere else.
    return QStringLiteral("Результат тестирования не удалось зарегистрировать в системной базе данных и не удалось "
                          "сохранить на этой станции.") +
           CR + CR + QStringLiteral("Не закрывайте окно с результатами и сообщите об этом администратору.");
}

}  // namespace orbita::admission
