/*
 * Walks through what a station needs in order to start and show its tests, and collects one row
 * per finding in a report that can be printed as a text table. A run goes down a chain: settings
 * files, launch file, journal, each system database with its tables, then the schedule and the
 * banks the schedule uses. Each link supplies the path or data for the next, so a failure ends
 * that branch, while sibling databases and banks are still checked. Database errors met while
 * probing mostly become rows instead of ending the run. The finished rows decide the verdict and
 * are made printable only when the table is built.
 */
#include "app/station_check.h"

#include "db/database.h"
#include "db/open_failure.h"
#include "db/path_map.h"
#include "startup/journal.h"
#include "startup/launch_file.h"
#include "startup/regional_formats.h"
#include "db/station_settings.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace orbita::app {
namespace {

// A table the station reads: the columns it reads by position (so at least
// that many) and those it reads by name.
struct TableNeed {
    const char *table;
    // A minimum: a table with more columns passes, since reads by position only need the leading
    // ones to exist.
    int columns;
    // table() compares these names without regard to case.
    QStringList named;
};

const std::vector<TableNeed> &systemTables()
{
    // Built once, on the first call, and then shared by every database checked. An empty name list
    // means that only the column count matters.
    static const std::vector<TableNeed> tables{
        {"BSTLevel0", 8, {}},
        {"BSTLevel1", 2, {QStringLiteral("shifr")}},
        {"BSTLevel2", 3, {QStringLiteral("shifr"), QStringLiteral("id1")}},
        {"BSTLevel3", 3, {QStringLiteral("shifr"), QStringLiteral("id2")}},
        {"BSTLevel4", 6, {QStringLiteral("idst"), QStringLiteral("fio"), QStringLiteral("id3")}},
        {"RGBT", 3, {QStringLiteral("NTZname"), QStringLiteral("dbName")}},
        {"bibliotest", 4, {QStringLiteral("field01")}},
        {"grafik", 3, {QStringLiteral("field01")}},
        {"RTfirst", 11, {QStringLiteral("idNTZ"), QStringLiteral("idTest"), QStringLiteral("idST")}},
        {"RTsecond", 8, {}},
    };
    return tables;
}

const std::vector<TableNeed> &bankTables()
{
    // The same kind of list for a bank. A minimum of 1 asks for little more than that the table
    // can be found.
    static const std::vector<TableNeed> tables{
        {"RGBT", 2, {QStringLiteral("counter"), QStringLiteral("NTZname")}},
        {"Regim", 22, {QStringLiteral("idTest")}},
        {"TreeTest", 7, {QStringLiteral("idtest")}},
        {"TestZad", 22, {QStringLiteral("idtz")}},
        {"OpenClose", 1, {}},
        {"OpenOtvet", 1, {}},
        {"CloseOtvet", 1, {}},
        {"OrderAll", 1, {}},
        {"Sootvt", 1, {}},
        {"ORBoptions", 1, {}},
    };
    return tables;
}

// Gives the form of a stored path that rows show and that identifies a database. Anything
// containing "://" is taken as a server address, which the path map does not apply to, and loses
// its password. Everything else goes through the current path map.
QString localOf(const QString &stored)
{
    if (stored.contains(QLatin1String("://")))
        return db::withoutPassword(stored);
    return db::PathMap::current().resolve(stored);
}

QString errorText(const db::DbError &e)
{
    // The description is put in last, so a "%1" inside a driver's message stays as it is and is
    // not taken for a placeholder.
    return QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
}

// Holds the state of a single check. Use an object for one run() only: run() moves the report out,
// and the tables of databases already checked are not reset.
class Checker {
public:
    explicit Checker(const CheckOptions &options) : options_(options) {}

    CheckReport run()
    {
        settingsFiles();
        QString journal;
        // A journal given in the options takes the place of the launch file, which then is not
        // read and gets no row. Otherwise launchFile() fills in the path, and a failure there ends
        // the run, as there is no journal to go on with.
        if (options_.journal)
            journal = *options_.journal;
        else if (!launchFile(journal))
            return std::move(report_);
        const startup::JournalList list = startup::readJournal(journal);
        // A journal that opens but lists nothing is as much a dead end as one that does not open.
        // The reason from the reader is preferred, and the fixed text is used only when it gave
        // none.
        if (!list.opened || list.entries.empty()) {
            add(QStringLiteral("journal"), CheckStatus::Failed, journal,
                list.stoppedBy.isEmpty() ? QStringLiteral("Spisok lists no system database") : list.stoppedBy);
            return std::move(report_);
        }
        // Reading may have stopped part way. The journal row is then Failed, but the entries read
        // before the stop are still checked below, so one run reports as much as it can.
        add(QStringLiteral("journal"), list.stoppedBy.isEmpty() ? CheckStatus::Ok : CheckStatus::Failed, journal,
            list.stoppedBy.isEmpty()
                ? QStringLiteral("%1 system databases").arg(list.entries.size())
                : QStringLiteral("Spisok stops after %1 entries: %2").arg(list.entries.size()).arg(list.stoppedBy));
        for (const startup::JournalEntry &entry : list.entries)
            systemDatabase(entry);
        return std::move(report_);
    }

private:
    // Adds a row and returns a reference to it. The reference is good only until the next row is
    // added, because the vector may then move its elements. The password is taken out of the
    // stored path here, so callers can pass the path as the journal or the bank list holds it.
    CheckRow &add(const QString &what, CheckStatus status, const QString &stored, const QString &detail)
    {
        CheckRow row;
        row.what = what;
        row.status = status;
        row.stored = db::withoutPassword(stored);
        row.local = stored.isEmpty() ? QString() : localOf(stored);
        row.detail = detail;
        report_.rows.push_back(std::move(row));
        return report_.rows.back();
    }

    // The settings files in use, each where it was found (the launch file
    // has a row of its own).
    void settingsFiles()
    {
        const db::StationSettings &settings = db::StationSettings::current();
        for (const db::SettingsFile file : db::AllSettingsFiles) {
            if (file == db::SettingsFile::LaunchFile)
                continue;
            CheckRow row;
            row.what = QStringLiteral("setting ") + db::settingsFileName(file);
            row.stored = row.local = settings.path(file);
            // An empty path means the setting is not in use, which is no fault, so the status
            // keeps its default. A file that was found but could not be read is a Warning and does
            // not make the whole check fail.
            if (row.stored.isEmpty()) {
                row.detail = QStringLiteral("none");
            } else if (!settings.contents(file)) {
                row.status = CheckStatus::Warning;
                row.detail = QStringLiteral("cannot be read, not used");
            }
            // The locale row also tells which regional formats are in effect, whether or not a
            // file was found. With no file the detail reads "none, regional formats ...".
            if (file == db::SettingsFile::Locale)
                row.detail += (row.detail.isEmpty() ? QString() : QStringLiteral(", "))
                              + QStringLiteral("regional formats %1").arg(startup::stationLocale().name());
            report_.rows.push_back(std::move(row));
        }
    }

    // Adds the launch file's row and hands back the journal path it holds. Returns false when the
    // row is Failed, and the path must not be used then.
    bool launchFile(QString &journal)
    {
        const QString file = options_.launchFile.isEmpty() ? startup::launchFilePath() : options_.launchFile;
        const startup::LaunchFileContent content = startup::readLaunchFile(file);
        CheckRow row;
        row.what = QStringLiteral("launch file");
        row.stored = file;
        row.local = file;
        // The order of the tests matters: whether the content is encoded means something only once
        // the file has opened, and an empty path counts as "not recorded yet" only when the
        // encoding was right.
        if (!content.opened) {
            row.status = CheckStatus::Failed;
            row.detail = QStringLiteral("error %1: %2").arg(content.errorNumber).arg(content.error);
        } else if (!content.encoded) {
            row.status = CheckStatus::Failed;
            row.detail = QStringLiteral("does not hold a journal path in the launch file's format (%1); write it "
                                        "with orbita-admin launch-file --write JOURNAL")
                             .arg(startup::launchFileFormat());
        } else if (content.journalPath.isEmpty()) {
            row.status = CheckStatus::Failed;
            row.detail = QStringLiteral("no journal recorded yet (the first start asks for one)");
        } else {
            row.detail = QStringLiteral("names the journal %1").arg(content.journalPath);
        }
        // Copied, not moved, because the status is read again for the return value.
        report_.rows.push_back(row);
        journal = content.journalPath;
        return row.status != CheckStatus::Failed;
    }

    // Whether the table is there with the columns the station reads.
    bool table(db::Connection &c, const TableNeed &need)
    {
        const QString name = QString::fromLatin1(need.table);
        const QString what = QStringLiteral("  table ") + name;
        std::vector<db::Column> columns;
        // Asking for the columns doubles as the test for existence: a DbError here is reported as
        // a missing table, with the error's own text added.
        try {
            columns = c.columns(name);
        } catch (const db::DbError &e) {
            add(what, CheckStatus::Failed, QString(), QStringLiteral("missing (%1)").arg(errorText(e)));
            return false;
        }
        // Problems are gathered and not reported one at a time, so a table gets a single row
        // naming everything wrong with it, such as "2 columns, the station reads 3; no column
        // id1".
        QStringList problems;
        if (int(columns.size()) < need.columns)
            problems << QStringLiteral("%1 columns, the station reads %2").arg(columns.size()).arg(need.columns);
        for (const QString &named : need.named)
            if (std::none_of(columns.begin(), columns.end(),
                             [&](const db::Column &col) { return col.name.compare(named, Qt::CaseInsensitive) == 0; }))
                problems << QStringLiteral("no column %1").arg(named);
        add(what, problems.isEmpty() ? CheckStatus::Ok : CheckStatus::Failed, QString(),
            problems.isEmpty() ? QStringLiteral("%1 columns").arg(columns.size()) : problems.join(QStringLiteral("; ")));
        return problems.isEmpty();
    }

    // Whether results can be written: a write that changes nothing, rolled back.
    void writable(db::Connection &c)
    {
        const QString what = QStringLiteral("  results writable");
        // Asked first, so that a read-only database gets a detail saying what to do about it and
        // not just the error of a refused write.
        if (c.isReadOnly()) {
            add(what, CheckStatus::Failed, QString(),
                QStringLiteral("read-only (an Access file is read only: import it with orbita-import)"));
            return;
        }
        try {
            c.beginTransaction();
            // The statement needs RTfirst and its ns column, so a database lacking either fails
            // here too. Should a row with ns -1 exist, the rollback brings it back.
            c.execute(QStringLiteral("DELETE FROM RTfirst WHERE ns=?"), {-1});
            c.rollback();
            add(what, CheckStatus::Ok, QString(), QStringLiteral("yes"));
        } catch (const db::DbError &e) {
            // The failure may have come before or after the transaction began. Rolling back covers
            // the second case, and the inner catch covers the first, so that the original error is
            // the one reported.
            try {
                c.rollback();
            } catch (const db::DbError &) {
                // No transaction was begun.
            }
            add(what, CheckStatus::Failed, QString(), errorText(e));
        }
    }

    void systemDatabase(const startup::JournalEntry &entry)
    {
        const QString what = QStringLiteral("system database «%1»").arg(entry.name);
        const QString local = localOf(entry.path);
        // Two journal entries can lead to the same database. The later one gets a single row
        // repeating the first one's result, instead of a second full check.
        if (checked_.contains(local)) {
            add(what, checked_.value(local), entry.path, QStringLiteral("the same file as «%1» above").arg(names_.value(local)));
            return;
        }
        names_.insert(local, entry.name);
        // An index and not a reference, since the vector grows during the check. The rows from
        // here on are those of this database, its tables, schedule and banks.
        const std::size_t first = report_.rows.size();
        checkSystemDatabase(what, entry);
        CheckStatus worst = CheckStatus::Ok;
        // The worst row stands for the whole database: rows of Ok, Warning, Ok give Warning. This
        // relies on CheckStatus declaring its values from mildest to gravest.
        for (std::size_t i = first; i < report_.rows.size(); ++i)
            worst = std::max(worst, report_.rows[i].status);
        checked_.insert(local, worst);
    }

    // Opens the database for reading and writing, as results go into it, and runs the checks in
    // order. If it does not open, the one Failed row is all it gets.
    void checkSystemDatabase(const QString &what, const startup::JournalEntry &entry)
    {
        std::unique_ptr<db::Connection> c;
        try {
            c = db::Connection::open(entry.path, db::OpenMode::ReadWrite);
        } catch (const db::DbError &e) {
            add(what, CheckStatus::Failed, entry.path, errorText(e));
            return;
        }
        add(what, CheckStatus::Ok, entry.path, QStringLiteral("opens"));
        bool tablesOk = true;
        for (const TableNeed &need : systemTables())
            tablesOk = table(*c, need) && tablesOk;
        writable(*c);
        // The schedule is read by column position, so it is looked at only when every table has
        // the columns expected. The outcome of the write test does not hold this back.
        if (tablesOk)
            banks(*c);
        c->close();
    }

    // One library test with its schedule entries summed up. schedule() fills it by position, so
    // the order of the fields must match the braces there.
    struct ScheduledTest {
        qint64 bank = 0;
        QString testId;  // bibliotest.field02: Regim.idTest in the bank
        QString name;
        bool today = false;
        bool current = false;  // scheduled today or later
    };

    // The library tests of every schedule entry, marked when scheduled today.
    std::vector<ScheduledTest> schedule(db::Connection &c)
    {
        struct When {
            bool today = false;
            bool current = false;
        };
        QHash<qint64, When> scheduled;  // bibliotest.counter -> when
        auto entries = c.query(QStringLiteral("grafik"));
        for (; !entries->eof(); entries->moveNext()) {
            bool ok = false;
            const qint64 id = entries->value(2).toLongLong(&ok);
            if (!ok)
                continue;
            const QDate day = entries->value(1).toDate();
            // A test may have several entries, so the flags only ever go from false to true. With
            // today the 10th, entries for the 3rd and the 10th give today and current; one for the
            // 3rd alone gives neither, and the test counts as past.
            When &when = scheduled[id];
            when.today = when.today || day == options_.today;
            when.current = when.current || day >= options_.today;
        }
        std::vector<ScheduledTest> tests;
        auto library = c.query(QStringLiteral("bibliotest"));
        for (; !library->eof(); library->moveNext()) {
            const qint64 id = library->value(0).toLongLong();
            // Library tests that no schedule entry names are left out, so their banks are not
            // opened on their account.
            if (!scheduled.contains(id))
                continue;
            const When when = scheduled.value(id);
            tests.push_back({library->value(1).toLongLong(), library->value(2).toString(), library->value(3).toString(),
                             when.today, when.current});
        }
        return tests;
    }

    void banks(db::Connection &c)
    {
        std::vector<ScheduledTest> tests;
        try {
            tests = schedule(c);
        } catch (const db::DbError &e) {
            add(QStringLiteral("  schedule"), CheckStatus::Failed, QString(), errorText(e));
            return;
        }
        const auto today = std::count_if(tests.begin(), tests.end(), [](const ScheduledTest &t) { return t.today; });
        // Having nothing scheduled today is a Warning only, since the station itself may be in
        // order. The first number includes tests of past and later days.
        add(QStringLiteral("  schedule"), today > 0 ? CheckStatus::Ok : CheckStatus::Warning, QString(),
            QStringLiteral("%1 tests scheduled, %2 of them today").arg(tests.size()).arg(today));
        auto rows = c.query(QStringLiteral("RGBT"));
        for (; !rows->eof(); rows->moveNext()) {
            const qint64 id = rows->value(0).toLongLong();
            std::vector<ScheduledTest> ofBank;
            std::copy_if(tests.begin(), tests.end(), std::back_inserter(ofBank),
                         [&](const ScheduledTest &t) { return t.bank == id; });
            // A bank without scheduled tests is passed over: it is not opened and gets no row.
            if (!ofBank.empty())
                bank(rows->value(1).toString(), rows->value(2).toString(), ofBank);
        }
    }

    // A bank of today's schedule that fails fails the check; one that only
    // other days name is a warning (the station shows today's tests only).
    void bank(const QString &name, const QString &path, const std::vector<ScheduledTest> &tests)
    {
        const bool today = std::any_of(tests.begin(), tests.end(), [](const ScheduledTest &t) { return t.today; });
        const bool later = std::any_of(tests.begin(), tests.end(), [](const ScheduledTest &t) { return t.current; });
        const CheckStatus failed = today ? CheckStatus::Failed : CheckStatus::Warning;
        // Tells why a bank's trouble is only a warning. One test today leaves the mark out;
        // otherwise one later test gives "(not today)", and only a bank whose tests all lie behind
        // gets "(past)".
        const QString when = today ? QString() : later ? QStringLiteral(" (not today)") : QStringLiteral(" (past)");
        // Both values go into one arg call, so a bank name that happens to contain "%2" is not
        // filled in by mistake.
        const QString what = QStringLiteral("  bank «%1»%2").arg(name, when);
        std::unique_ptr<db::Connection> c;
        try {
            c = db::Connection::open(path, db::OpenMode::ReadOnly);
            auto header = c->query(QStringLiteral("select counter,NTZname from RGBT"));
            if (header->eof())
                throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("RGBT has no row"));
        } catch (const db::DbError &e) {
            add(what, failed, path, errorText(e));
            return;
        }
        QStringList problems;
        for (const TableNeed &need : bankTables()) {
            try {
                const std::vector<db::Column> columns = c->columns(QString::fromLatin1(need.table));
                if (int(columns.size()) < need.columns)
                    problems << QStringLiteral("%1 has %2 columns, the station reads %3")
                                    .arg(QLatin1String(need.table))
                                    .arg(columns.size())
                                    .arg(need.columns);
            } catch (const db::DbError &) {
                problems << QStringLiteral("no table %1").arg(QLatin1String(need.table));
            }
        }
        QStringList missing;
        // Regimes are looked up only in a bank whose tables passed. Otherwise a missing Regim
        // table would be reported again for every test.
        if (problems.isEmpty()) {
            for (const ScheduledTest &t : tests) {
                // Caught for each test, so that one failing lookup is listed with its error and
                // the others are still tried.
                try {
                    auto regime = c->query(QStringLiteral("select * from Regim where idTest=?"), {t.testId.toLongLong()});
                    if (regime->eof())
                        missing << QStringLiteral("%1 «%2»").arg(t.testId, t.name);
                } catch (const db::DbError &e) {
                    missing << QStringLiteral("%1 (%2)").arg(t.testId, errorText(e));
                }
            }
            if (!missing.isEmpty())
                problems << QStringLiteral("no regime of the tests ") + missing.join(QStringLiteral(", "));
        }
        c->close();
        add(what, problems.isEmpty() ? CheckStatus::Ok : failed, path,
            problems.isEmpty() ? QStringLiteral("%1 scheduled tests present").arg(tests.size())
                               : problems.join(QStringLiteral("; ")));
    }

    // Only a reference, so the options must outlive the checker.
    const CheckOptions &options_;
    CheckReport report_;
    QHash<QString, CheckStatus> checked_;  // local path of a system database checked -> its worst row
    QHash<QString, QString> names_;        // local path -> the journal name it was first checked under
};

QString statusWord(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Ok: return QStringLiteral("ok");
    case CheckStatus::Warning: return QStringLiteral("warning");
    case CheckStatus::Failed: return QStringLiteral("FAILED");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

// A cell as shown: line breaks and tabs (a server's message of two lines) as
// a blank, other control characters (a NUL a launch file decoded to) as
// \xNN, so that every row stays one line and nothing cuts the table short.
QString visible(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) {
            // A run of breaks becomes one blank: in "a\r\nb" the carriage return adds it and the
            // line feed finds it there already, giving "a b".
            if (!out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Two hexadecimal digits, padded with a zero: a NUL comes out as \x00 and a DEL as
            // \x7f.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool CheckReport::allWell() const
{
    // Warnings do not count against the station, and a report without rows passes.
    return std::none_of(rows.begin(), rows.end(), [](const CheckRow &r) { return r.status == CheckStatus::Failed; });
}

QString CheckReport::table() const
{
    // Starts at the length of the heading "what". Widths are taken from the visible() form, as an
    // escape such as \x00 takes four places where the raw text has one.
    qsizetype whatWidth = 4;
    for (const CheckRow &r : rows)
        whatWidth = std::max(whatWidth, visible(r.what).size());
    QString text;
    const auto line = [&](const QString &what, const QString &status, const QString &rest) {
        // Two blanks part the first column from the second. The 9 is the longest status word,
        // "warning", plus two.
        text += what.leftJustified(whatWidth + 2) + status.leftJustified(9) + rest + QLatin1Char('\n');
    };
    line(QStringLiteral("what"), QStringLiteral("status"), QStringLiteral("path / detail"));
    for (const CheckRow &r : rows) {
        QString rest;
        // The local path is shown only when it differs from the stored one, as in "stored ->
        // local: detail". A row with neither path shows its detail alone, without the colon.
        if (!r.stored.isEmpty())
            rest = r.local == r.stored ? r.stored : r.stored + QStringLiteral(" -> ") + r.local;
        if (!r.detail.isEmpty())
            rest += (rest.isEmpty() ? QString() : QStringLiteral(": ")) + r.detail;
        line(visible(r.what), statusWord(r.status), visible(rest));
    }
    const db::PathMap &map = db::PathMap::current();
    text += QStringLiteral("path map: %1\n")
                .arg(map.sourceFile().isEmpty() ? QStringLiteral("none") : map.sourceFile());
    text += allWell() ? QStringLiteral("all well\n") : QStringLiteral("NOT all well\n");
    return text;
}

CheckReport checkStation(const CheckOptions &options)
{
    // The temporary checker lives until the end of this statement, and the caller's options
    // outlive it, so the reference it keeps stays valid throughout.
    return Checker(options).run();
}

}  // namespace orbita::app
