/*
 * Turns the finished run into a RunRecord and stores it in the system database, or in the outbox
 * when that fails. RegisterResults takes one snapshot with CollectRun and passes it to WriteRun
 * until it is written, the failure is permanent or the attempts run out; the outbox then receives
 * the same snapshot. WriteRun checks the table layouts first and makes its changes inside
 * inWriteTransaction, so that a DbError from one step undoes the others too.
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

#include <QLocale>

namespace orbita::admission {

namespace {

// The SQL texts below spell this name out, so a change here must be made in them too.
const QString OutboxTable = QStringLiteral("ORBoutbox");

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
    if (int(columns.size()) < needed)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("%1 of %2 has %3 columns; registration writes columns 0 to %4")
                              .arg(table, c.source())
                              .arg(columns.size())
                              .arg(needed - 1));
    return columns;
}

// Case is ignored so that a table listed as "orboutbox" is still found and not created a second
// time.
bool hasTable(db::Connection &c, const QString &table)
{
    const QStringList names = c.tableNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString &n) { return n.compare(table, Qt::CaseInsensitive) == 0; });
}

// Whether BSTLevel4 has a marker column to empty; when it has not, the
// results are registered all the same and the reason is logged.
bool markerUsable(db::Connection &c)
{
    // The query meets no row and serves only to show the columns. A failure that may pass is
    // thrown on, so that the whole registration is retried; a permanent one costs only the
    // emptying of the marker.
    try {
        auto rs = c.query(QStringLiteral("select * from bstlevel4 where 1=0"));
        requireMarkerColumn(*rs, c.source());
        return true;
    } catch (const db::DbError &e) {
        if (!IsPermanentFailure(e))
            throw;
        qCWarning(lcRegistration).noquote() << "the in-testing marker cannot be emptied:" << e.description();
        return false;
    }
}

// The column's type decides the form, so one record suits tables of either layout: a DateTime
// column gets the date itself, another type gets its text.
QVariant dateValue(const db::Column &column, const QDate &date)
{
    if (column.type == db::FieldType::DateTime)
        return date;
    return engine::ShortSlashDateText(date);
}

QVariant durationValue(const db::Column &column, const QString &duration)
{
    const QTime t = QTime::fromString(duration, QStringLiteral("hh:mm:ss"));
    if (column.type == db::FieldType::DateTime && t.isValid())
        return QDateTime(QDate(1899, 12, 30), t);
    return StoredDuration(duration);
}

qint64 addFirstRow(db::Connection &c, const std::vector<db::Column> &columns, const RunRecord &run)
{
    // A condition no row meets gives an updatable set of RTfirst without
    // reading any of its rows.
    auto rs = c.query(QStringLiteral("select * from RTfirst where 1=0"), {}, db::Cursor::Static);
    rs->addNew();
    // Column 0 is left unset because the database numbers the row itself; the number is read back
    // after the update.
    rs->setValue(1, run.idNTZ);
    rs->setValue(2, run.idTest);
    rs->setValue(3, run.idST);
    rs->setValue(4, dateValue(columns[4], run.date));
    rs->setValue(5, durationValue(columns[5], run.duration));
    rs->setValue(6, run.passed);
    rs->setValue(7, run.gradeValue);
    rs->setValue(8, run.gradeMark);
    rs->setValue(9, run.rating);
    rs->setValue(10, run.gradeName);
    rs->update();
    const QVariant number = rs->value(0);
    rs->close();
    bool ok = false;
    const qint64 ns = number.toLongLong(&ok);
    // Without a run number the item rows could not be tied to this run, so the throw gives up the
    // transaction with the row just added.
    if (!ok)
        throw db::DbError(db::err::General,
                          QStringLiteral("RTfirst of %1 gave the new row no run number in column 0").arg(c.source()));
    return ns;
}

void addSecondRows(db::Connection &c, qint64 ns, const RunRecord &run)
{
    // One result set serves twice: it first yields the leftover rows for deletion, then takes the
    // new ones, so the deletion must come first. Its loop never moves on by itself and relies on
    // deleteCurrent to leave the next row current.
    auto rs = c.query(QStringLiteral("select * from RTsecond where ns=?"), {ns}, db::Cursor::Static);
    // Rows of an earlier run that had this number (its RTfirst row was
    // deleted and the number given again) do not belong to this run.
    while (!rs->eof())
        rs->deleteCurrent();
    for (size_t i = 0; i < run.items.size(); ++i) {
        const RegisteredItem &item = run.items[i];
        rs->addNew();
        rs->setValue(1, ns);
        rs->setValue(2, qint64(i + 1));
        rs->setValue(3, item.idtz);
        rs->setValue(4, item.verdict);
        if (item.hasAnswer) {
            rs->setValue(5, item.optionOrder);
            rs->setValue(6, item.secondOrder);
            rs->setValue(7, item.answer);
        }
        rs->update();
    }
    rs->close();
}

// The run number an outbox entry was registered under, when it was.
std::optional<qint64> registeredEntry(db::Connection &c, const QString &entry)
{
    // Before the first kept run is registered the table does not exist, and the select would fail
    // instead of finding nothing.
    if (!hasTable(c, OutboxTable))
        return std::nullopt;
    auto rs = c.query(QStringLiteral("select ns from ORBoutbox where entry=?"), {entry});
    if (rs->eof())
        return std::nullopt;
    return rs->value(0).toLongLong();
}

void recordEntry(db::Connection &c, const QString &entry, qint64 ns)
{
    if (!hasTable(c, OutboxTable))
        c.execute(QStringLiteral("CREATE TABLE ORBoutbox (entry VARCHAR(40) PRIMARY KEY, ns INTEGER, "
                                 "registered DATETIME)"));
    // The primary key on entry makes a second insert of the same id fail, which undoes the run
    // written beside it.
    c.execute(QStringLiteral("INSERT INTO ORBoutbox (entry, ns, registered) VALUES (?, ?, ?)"),
              {entry, ns, common::Clock::current().now()});
}

void emptyMarker(db::Connection &c, const RunRecord &run, const MarkerStep &marker)
{
    // Changed passes in silence: with onlyIf set, a marker that now holds another text is left as
    // it is.
    switch (clearMarkerIn(c, run.idST, marker.onlyIf)) {
    case MarkerCleared::Cleared:
    case MarkerCleared::Changed:
        break;
    case MarkerCleared::Gone:
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("examinee %1 has no BSTLevel4 row in %2; the results are registered all the same")
                   .arg(run.idST)
                   .arg(c.source());
        break;
    }
}

void tellKept()
{
    tell(text::registrationKept(), forms::msgbox::Exclamation, programTitle());
}

}  // namespace

QString StoredDuration(const QString &duration)
{
    // The duration is parsed as a time of day, so "25:00:00" is not valid and comes back
    // unchanged.
    const QTime t = QTime::fromString(duration, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? engine::LongTimeText(t) : duration;
}

RunRecord CollectRun(const QString &duration)
{
    // Both are shared state, and IdentifyExaminee resets parts of them for the next examinee, so
    // the record must be collected before that.
    const auto &st = startup::station();
    const auto &run = engine::testingRun();
    RunRecord r;
    r.idNTZ = st.IdNTZ;
    r.idTest = st.IdTest;
    r.idST = st.CurrentIdST;
    r.date = common::Clock::current().today();
    r.duration = duration;
    // Only the length of the text is tested: exactly five characters after trimming count as
    // passed, so rewording RunResult[0] can change this flag.
    r.passed = run.RunResult[0].trimmed().size() == 5;
    r.gradeValue = gradeNumber(run.RunResult[1]);
    r.gradeMark = run.RunResult[1];
    // RunResult holds the grade name at 2 and the rating at 3, the reverse of their order in
    // RTfirst.
    r.rating = run.RunResult[3];
    r.gradeName = run.RunResult[2];
    r.items.reserve(run.RunList.size());
    for (const engine::RunItem &row : run.RunList) {
        RegisteredItem item;
        item.idtz = row.Id;
        using engine::ResultMarker;
        item.verdict = engine::markerText(row.Result == ResultMarker::NotJudged ? ResultMarker::Skipped : row.Result);
        if (row.Result == ResultMarker::Wrong) {
            for (const engine::WrongAnswerRow &w : run.WrongAnswers) {
                // The loop goes on after a match, so that a later answer to the same item replaces
                // an earlier one. With no match hasAnswer stays false, and the item is stored as
                // wrong without an answer.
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

bool IsPermanentFailure(const db::DbError &e)
{
    // An unlisted error counts as one that may pass and is retried. markerUsable relies on this
    // list too: a number added here also lets results be registered with the marker left as it
    // was.
    switch (e.number()) {
    case db::err::ReadOnly:
    case db::err::NoSuchTable:
    case db::err::UnknownField:
    case db::err::NoPermission:
    case db::err::NotADatabase:
    case db::err::SyntaxError:
    case db::err::FileNotFound:
        return true;
    default:
        return false;
    }
}

qint64 WriteRun(db::Connection &sysDb, const RunRecord &run, const MarkerStep &marker, const QString &outboxEntry)
{
    if (sysDb.isReadOnly())
        throw db::DbError(db::err::ReadOnly,
                          QStringLiteral("Cannot register results: the database %1 is open read-only").arg(sysDb.source()));
    // The layouts are examined before the transaction begins, so that its write lock does not
    // cover this work.
    const std::vector<db::Column> first = requireColumns(sysDb, QStringLiteral("RTfirst"), FirstColumns);
    requireColumns(sysDb, QStringLiteral("RTsecond"), SecondColumns);
    const bool withMarker = markerUsable(sysDb);
    return inWriteTransaction(sysDb, [&]() -> qint64 {
        if (!outboxEntry.isEmpty()) {
            // The earlier run number is returned as if just written, which lets the caller count
            // the entry as done; neither the marker nor the result tables are touched again.
            if (const auto done = registeredEntry(sysDb, outboxEntry))
                return *done;
        }
        if (withMarker)
            emptyMarker(sysDb, run, marker);
        const qint64 ns = addFirstRow(sysDb, first, run);
        addSecondRows(sysDb, ns, run);
        if (!outboxEntry.isEmpty())
            recordEntry(sysDb, outboxEntry, ns);
        return ns;
    }, 1);  // a lock that stays goes to the retry rule
}

RegistrationOutcome RegisterResults(const QString &duration, const RetryNotice &retrying)
{
    auto &st = startup::station();
    // This refusal and the next one do not use the outbox: a kept run needs both a database path
    // and an examinee to be registered later.
    if (!st.SysDb) {
        qCWarning(lcRegistration) << "no system database is open: nothing registered";
        return RegistrationOutcome::NotRegistered;
    }
    if (st.CurrentIdST <= 0) {
        qCWarning(lcRegistration) << "no examinee is identified: nothing registered";
        return RegistrationOutcome::NotRegistered;
    }
    // Collected once, before the pauses: collecting again at each attempt could give another date
    // after midnight, or another examinee.
    const RunRecord run = CollectRun(duration);
    db::Connection &sysDb = *st.SysDb;
    for (int attempt = 1;; ++attempt) {
        try {
            const qint64 ns = WriteRun(sysDb, run);
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("run %1 of examinee %2 registered in %3").arg(ns).arg(run.idST).arg(sysDb.source());
            return RegistrationOutcome::Registered;
        } catch (const db::DbError &e) {
            qCWarning(lcRegistration).noquote()
                << QStringLiteral("registration in %1, attempt %2: error %3: %4")
                       .arg(sysDb.source())
                       .arg(attempt)
                       .arg(e.number())
                       .arg(e.description());
            // The last attempt breaks off without a pause, so 250 attempts have at most 249 pauses
            // of 1 to 6 s, roughly 4 to 25 minutes in all.
            if (IsPermanentFailure(e) || attempt >= MaxAttempts)
                break;
        }
        const int seconds = common::Random::current().between(1, 6);
        if (retrying)
            retrying(attempt, seconds);
        // Window code can run during this wait, while sysDb still refers to the station's
        // connection, so the connection must not be closed or replaced meanwhile.
        forms::letTimePass(seconds * 1000);
    }

    try {
        Outbox outbox;
        // The source is the key under which the entry is found when that database is opened again.
        // The marker text is kept with it because by then the examinee may be in another test,
        // whose marker must stay.
        const QString entry = outbox.keep(sysDb.source(), run, markerFor(st.TestName));
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("run of examinee %1 kept in the outbox %2 as %3 until %4 can be written")
                   .arg(run.idST)
                   .arg(outbox.path(), entry, sysDb.source());
    } catch (const db::DbError &e) {
        qCCritical(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 could not be kept in the outbox either: error %2: %3")
                   .arg(run.idST)
                   .arg(e.number())
                   .arg(e.description());
        // The run now exists only in memory, hence the request in the message to leave the results
        // window open.
        tell(text::registrationLost(), forms::msgbox::Critical, programTitle());
        return RegistrationOutcome::NotRegistered;
    }
    // Told only once keep has returned, when the run is really stored.
    tellKept();
    return RegistrationOutcome::Kept;
}

QString text::registrationKept()
{
    return QStringLiteral("Результат тестирования не удалось зарегистрировать в системной базе данных.") + CR + CR +
           QStringLiteral("Он сохранён на этой станции и будет зарегистрирован, когда системная база данных "
                          "будет открыта снова.") +
           CR + CR + QStringLiteral("Сообщите об этом администратору.");
}

QString text::registrationLost()
{
    return QStringLiteral("Результат тестирования не удалось зарегистрировать в системной базе данных и не удалось "
                          "сохранить на этой станции.") +
           CR + CR + QStringLiteral("Не закрывайте окно с результатами и сообщите об этом администратору.");
}

}  // namespace orbita::admission
