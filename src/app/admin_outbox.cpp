/*
 * Builds listings of what a station's outbox keeps and of the rows in ORBstations, and drives the
 * registration of the kept runs. Data moves from the outbox or the database into plain structs
 * (OutboxListing, SentRun, RoomListing), and each struct has one formatter for text and one for
 * JSON that touch neither source. sendOutbox starts from the same filtered listing that listOutbox
 * gives a viewer, then lets admission::RegisterKeptRuns do the writing and records each result it
 * reports back. System database sources go through db::withoutPassword before they enter a table
 * cell or a JSON field, while filtering and opening use them unchanged.
 */
#include "app/admin_outbox.h"

#include "app/admin_target.h"
#include "db/open_failure.h"

#include <QJsonArray>

#include <algorithm>

namespace orbita::app::admin {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
// A QDateTime that is not valid turns into an empty string in toString, so a time that was never
// set shows as a blank cell, or as "" in JSON.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The text table shows the start of an entry's id; JSON the whole.
constexpr int ShortEntryId = 8;

// idNTZ 3 and idTest 12 give "3/12", the same notation that parseTestFilter reads.
QString testOf(std::int32_t idNTZ, std::int32_t idTest)
{
    return QStringLiteral("%1/%2").arg(idNTZ).arg(idTest);
}

// The description goes in with the last arg(), so a "%1" inside a database's own message is left
// as it is and not taken for a place to fill.
QString describe(const db::DbError &e)
{
    return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
}

// Shared by outboxJson and sentJson; the latter adds the outcome keys to the object returned here,
// so a key added here shows up in both outputs.
QJsonObject entryJson(const admission::Outbox::Entry &e)
{
    QJsonObject o{{QStringLiteral("entry"), e.id},
                  {QStringLiteral("systemDatabase"), db::withoutPassword(e.systemDatabase)},
                  {QStringLiteral("idST"), e.run.idST},
                  {QStringLiteral("idNTZ"), e.run.idNTZ},
                  {QStringLiteral("idTest"), e.run.idTest},
                  {QStringLiteral("date"), e.run.date.toString(DateFormat)},
                  {QStringLiteral("keptAt"), e.keptAt.toString(TimeFormat)},
                  {QStringLiteral("attempts"), e.attempts},
                  {QStringLiteral("lastError"), e.lastError}};
    // The key is present only for an entry with a reason, so a reader can test for "setAside"
    // itself and need not compare it with an empty string.
    if (!e.setAsideReason.isEmpty())
        o.insert(QStringLiteral("setAside"), e.setAsideReason);
    return o;
}

// The cells must stay in the order of the headers in entriesTable, since textTable matches them by
// position alone. The caller passes the last cell because its source differs between waiting and
// set-aside entries.
QStringList entryRow(const admission::Outbox::Entry &e, const QString &why)
{
    return {e.id.left(ShortEntryId),
            db::withoutPassword(e.systemDatabase),
            QString::number(e.run.idST),
            testOf(e.run.idNTZ, e.run.idTest),
            e.run.date.toString(DateFormat),
            e.keptAt.toString(TimeFormat),
            QString::number(e.attempts),
            why};
}

// One layout serves both lists; setAside switches the last column's header and its content
// together, from the last error to the reason for setting aside.
QString entriesTable(const std::vector<admission::Outbox::Entry> &entries, bool setAside)
{
    std::vector<QStringList> rows;
    for (const admission::Outbox::Entry &e : entries)
        rows.push_back(entryRow(e, setAside ? e.setAsideReason : e.lastError));
    return textTable({QStringLiteral("entry"), QStringLiteral("system database"), QStringLiteral("examinee"),
                      QStringLiteral("test"), QStringLiteral("date"), QStringLiteral("kept at"),
                      QStringLiteral("attempts"), setAside ? QStringLiteral("set aside because") : QStringLiteral("why kept")},
                     rows);
}

// These words go into the JSON as well as the table, so changing one changes what a program
// reading the JSON sees.
QString outcomeName(SendOutcome outcome)
{
    // Without a default branch, a compiler can warn when an enumerator is added to SendOutcome and
    // has no word here; the empty string after the switch is for a value outside the enumeration.
    switch (outcome) {
    case SendOutcome::Registered: return QStringLiteral("registered");
    case SendOutcome::Kept: return QStringLiteral("kept");
    case SendOutcome::NotTried: return QStringLiteral("not tried");
    case SendOutcome::NotOpened: return QStringLiteral("not opened");
    }
    return QString();
}

// The outcome keeps its default, NotTried, with no error text. That is how a run ends up reported
// when no later step of sendOutbox reaches it.
SentRun sentRunOf(const admission::Outbox::Entry &e)
{
    SentRun s;
    s.entry = e;
    return s;
}

// Takes the vector by value, so the temporaries returned by the outbox are moved in and not
// copied. The items kept stay in their order, which preserves the outbox's own ordering of
// entries.
template <class T, class Keep>
std::vector<T> only(std::vector<T> items, Keep keep)
{
    // remove_if drops what its predicate accepts, hence the negation of keep.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const T &t) { return !keep(t); }), items.end());
    return items;
}

}  // namespace

OutboxListing listOutbox(admission::Outbox &outbox, const std::optional<QString> &systemDatabase)
{
    OutboxListing listing;
    listing.path = outbox.path();
    // Generic because the lists hold two types, Entry and RunInProgress, that share only the
    // member's name. The comparison is exact, including letter case, and without a filter every
    // item passes.
    const auto belongs = [&](const auto &item) { return !systemDatabase || item.systemDatabase == *systemDatabase; };
    // The waiting entries are read before the set-aside ones, so an entry that the first read sets
    // aside can still appear in the second list of the same listing.
    listing.pending = only(outbox.entries(), belongs);
    listing.setAside = only(outbox.setAsideEntries(), belongs);
    listing.unfinished = only(outbox.unfinishedRuns(), belongs);
    return listing;
}

// The three headings with their counts are printed even at 0, so an empty outbox still answers
// each question; a table follows only where there are rows.
QString outboxText(const OutboxListing &listing)
{
    QString out = QStringLiteral("outbox %1\n").arg(listing.path);
    out += QStringLiteral("\nwaiting to be registered: %1\n").arg(listing.pending.size());
    if (!listing.pending.empty())
        out += entriesTable(listing.pending, false);
    out += QStringLiteral("\nset aside (no longer tried): %1\n").arg(listing.setAside.size());
    if (!listing.setAside.empty())
        out += entriesTable(listing.setAside, true);
    out += QStringLiteral("\nruns that never ended: %1\n").arg(listing.unfinished.size());
    if (!listing.unfinished.empty()) {
        std::vector<QStringList> rows;
        // The two-argument arg(testOf(...), testName) fills both places in one pass, so a "%" in a
        // test's name cannot disturb the text. The cells follow the order of the headers below.
        for (const admission::RunInProgress &r : listing.unfinished)
            rows.push_back({QString::number(r.id), db::withoutPassword(r.systemDatabase),
                            QStringLiteral("%1 %2").arg(r.idST).arg(r.examinee),
                            QStringLiteral("%1 %2").arg(testOf(r.idNTZ, r.idTest), r.testName),
                            r.startedAt.toString(TimeFormat), r.marker});
        out += textTable({QStringLiteral("run"), QStringLiteral("system database"), QStringLiteral("examinee"),
                          QStringLiteral("test"), QStringLiteral("begun"), QStringLiteral("marker")},
                         rows);
    }
    return out;
}

// All three arrays are present even when empty, so a reader need not check for missing keys.
QJsonObject outboxJson(const OutboxListing &listing)
{
    QJsonArray pending, setAside, unfinished;
    for (const admission::Outbox::Entry &e : listing.pending)
        pending.append(entryJson(e));
    for (const admission::Outbox::Entry &e : listing.setAside)
        setAside.append(entryJson(e));
    for (const admission::RunInProgress &r : listing.unfinished)
        unfinished.append(QJsonObject{{QStringLiteral("run"), r.id},
                                      {QStringLiteral("systemDatabase"), db::withoutPassword(r.systemDatabase)},
                                      {QStringLiteral("idST"), r.idST},
                                      {QStringLiteral("examinee"), r.examinee},
                                      {QStringLiteral("idNTZ"), r.idNTZ},
                                      {QStringLiteral("idTest"), r.idTest},
                                      {QStringLiteral("testName"), r.testName},
                                      {QStringLiteral("startedAt"), r.startedAt.toString(TimeFormat)},
                                      {QStringLiteral("marker"), r.marker}});
    return QJsonObject{{QStringLiteral("outbox"), listing.path},
                       {QStringLiteral("pending"), pending},
                       {QStringLiteral("setAside"), setAside},
                       {QStringLiteral("unfinished"), unfinished}};
}

// Works in three steps: list the waiting runs as NotTried, open each distinct system database
// once, and let the callback overwrite the outcome of each run that is attempted. The result keeps
// the order of the listing, with runs that turned up during the work at the end.
std::vector<SentRun> sendOutbox(admission::Outbox &outbox, const OpenSystemDatabase &open,
                                const std::optional<QString> &systemDatabase)
{
    std::vector<SentRun> sent;
    QStringList sources;
    // The loop runs over a member of a temporary listing; binding directly to that member keeps
    // the whole listing alive until the loop ends. Passing it through another function call here
    // would lose that guarantee under language standards before C++23.
    for (const admission::Outbox::Entry &e : listOutbox(outbox, systemDatabase).pending) {
        sent.push_back(sentRunOf(e));
        // Each source is kept once, in order of first appearance, so three runs of two databases
        // lead to two opens.
        if (!sources.contains(e.systemDatabase))
            sources << e.systemDatabase;
    }
    // Finds the result by entry id and returns a reference into sent. The push_back below may move
    // the vector's storage, so a reference is good only until the next call; the callback fetches
    // a new one each time.
    const auto runOf = [&](const admission::Outbox::Entry &e) -> SentRun & {
        const auto hit = std::find_if(sent.begin(), sent.end(), [&](const SentRun &s) { return s.entry.id == e.id; });
        if (hit != sent.end())
            return *hit;
        // Kept by the station meanwhile: reported all the same.
        sent.push_back(sentRunOf(e));
        return sent.back();
    };
    for (const QString &source : sources) {
        std::unique_ptr<db::Connection> sysDb;
        try {
            sysDb = open(source);
        } catch (const db::DbError &e) {
            // A database that does not open affects only its own runs: they are marked NotOpened
            // with the same text, and the loop goes on to the next source.
            for (SentRun &s : sent)
                if (s.entry.systemDatabase == source) {
                    s.outcome = SendOutcome::NotOpened;
                    s.error = db::describeOpenFailure(source, e);
                }
            continue;
        }
        // The callback is called while sysDb is open and captures sent by reference through runOf,
        // so outcomes are in place as soon as the call returns. A run it is not called for stays
        // NotTried.
        admission::RegisterKeptRuns(*sysDb, outbox, [&](const admission::Outbox::Entry &e, const admission::WriteAttempt &attempt) {
            SentRun &s = runOf(e);
            // The attempt's ns is read only when it is registered and its error only otherwise,
            // since each is dereferenced without a further check.
            if (attempt.registered()) {
                s.outcome = SendOutcome::Registered;
                s.ns = *attempt.ns;
            } else {
                s.outcome = SendOutcome::Kept;
                s.error = describe(*attempt.error);
            }
        });
    }
    return sent;
}

QString sentText(const std::vector<SentRun> &sent)
{
    if (sent.empty())
        return QStringLiteral("the outbox keeps no run to register\n");
    std::vector<QStringList> rows;
    int registered = 0;
    for (const SentRun &s : sent) {
        // The comparison adds 1 or 0.
        registered += s.outcome == SendOutcome::Registered;
        // The detail column holds the run number or the error. A run that was not tried has no
        // error text, so its detail is blank and the outcome column alone tells what happened.
        rows.push_back({s.entry.id.left(ShortEntryId), db::withoutPassword(s.entry.systemDatabase),
                        QString::number(s.entry.run.idST), testOf(s.entry.run.idNTZ, s.entry.run.idTest),
                        outcomeName(s.outcome),
                        s.outcome == SendOutcome::Registered ? QStringLiteral("run %1").arg(s.ns) : s.error});
    }
    return textTable({QStringLiteral("entry"), QStringLiteral("system database"), QStringLiteral("examinee"),
                      QStringLiteral("test"), QStringLiteral("outcome"), QStringLiteral("detail")},
                     rows) +
           QStringLiteral("registered %1 of %2\n").arg(registered).arg(sent.size());
}

QJsonObject sentJson(const std::vector<SentRun> &sent)
{
    QJsonArray runs;
    int registered = 0;
    for (const SentRun &s : sent) {
        registered += s.outcome == SendOutcome::Registered;
        QJsonObject o = entryJson(s.entry);
        o.insert(QStringLiteral("outcome"), outcomeName(s.outcome));
        // Exactly one of "ns" and "error" is present; for a run that was not tried "error" is an
        // empty string.
        if (s.outcome == SendOutcome::Registered)
            o.insert(QStringLiteral("ns"), s.ns);
        else
            o.insert(QStringLiteral("error"), s.error);
        runs.append(o);
    }
    // "left" takes in the kept, not tried and not opened runs alike: 5 runs with 3 registered give
    // 2. The cast avoids mixing the unsigned size with an int.
    return QJsonObject{{QStringLiteral("runs"), runs},
                       {QStringLiteral("registered"), registered},
                       {QStringLiteral("left"), int(sent.size()) - registered}};
}

// Counts stations, not runs: stations with 0, 4 and 2 kept runs give 2.
int RoomListing::holding() const
{
    return int(std::count_if(stations.begin(), stations.end(), [](const StationRow &s) { return s.keptRuns > 0; }));
}

RoomListing listRoom(db::Connection &sysDb)
{
    RoomListing room;
    // The table is looked for first so that a database where it does not exist yet yields reported
    // = false and not a DbError from the query.
    const QStringList tables = sysDb.tableNames();
    // Letter case is ignored because databases differ in how they fold an unquoted table name;
    // PostgreSQL, for one, stores it in lower case.
    room.reported = std::any_of(tables.begin(), tables.end(), [](const QString &t) {
        return t.compare(QStringLiteral("ORBstations"), Qt::CaseInsensitive) == 0;
    });
    if (!room.reported)
        return room;
    auto rs = sysDb.query(QStringLiteral("select * from ORBstations order by station"));
    // Values are fetched by column name, so the table's column order does not matter, but
    // StationRow is filled by position: reordering its members means reordering these values.
    for (; !rs->eof(); rs->moveNext())
        room.stations.push_back(StationRow{rs->value(QStringLiteral("station")).toString(),
                                           rs->value(QStringLiteral("host")).toString(),
                                           rs->value(QStringLiteral("account")).toString(),
                                           rs->value(QStringLiteral("keptRuns")).toInt(),
                                           rs->value(QStringLiteral("lastDrained")).toDateTime()});
    return room;
}

// Keeps two situations apart that would both show no rows: the table is missing, or it is there
// and no station holds a run.
QString roomText(const RoomListing &room)
{
    if (!room.reported)
        return QStringLiteral("no station has reported yet\n");
    std::vector<QStringList> rows;
    for (const StationRow &s : room.stations)
        rows.push_back({s.station, s.host, s.account, QString::number(s.keptRuns), s.lastDrained.toString(TimeFormat)});
    // With three stations of which two hold runs the line ends in "2 of 3"; with none holding, it
    // still says how many reported, so that silence from a station can be noticed.
    const QString summary = room.holding() == 0
                                ? QStringLiteral("no station holds runs (%1 reported)\n").arg(room.stations.size())
                                : QStringLiteral("stations still holding runs: %1 of %2\n")
                                      .arg(room.holding())
                                      .arg(room.stations.size());
    return textTable({QStringLiteral("station"), QStringLiteral("host"), QStringLiteral("account"),
                      QStringLiteral("kept runs"), QStringLiteral("last drained")},
                     rows) +
           summary;
}

// "reported" lets a reader tell a missing table from an empty one, as both give an empty
// "stations" array and a "holding" of 0.
QJsonObject roomJson(const QString &systemName, const RoomListing &room)
{
    QJsonArray stations;
    for (const StationRow &s : room.stations)
        stations.append(QJsonObject{{QStringLiteral("station"), s.station},
                                    {QStringLiteral("host"), s.host},
                                    {QStringLiteral("account"), s.account},
                                    {QStringLiteral("keptRuns"), s.keptRuns},
                                    {QStringLiteral("lastDrained"), s.lastDrained.toString(TimeFormat)}});
    return QJsonObject{{QStringLiteral("systemDatabase"), systemName},
                       {QStringLiteral("reported"), room.reported},
                       {QStringLiteral("stations"), stations},
                       {QStringLiteral("holding"), room.holding()}};
}

}  // namespace orbita::app::admin
