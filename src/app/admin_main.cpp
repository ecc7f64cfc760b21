// orbita-admin: a school administrator's upkeep of a room of stations, on
// the databases the stations use: in-testing markers left by runs that
// died, the runs this station's outbox keeps, the day's results, the
// journal's entries and the station's launch file. Each command is an
// operation of the admin library (app/admin_*.h); here the command line is
// read, confirmations asked and the outcome printed.
#include "app/admin_journal.h"
#include "app/admin_markers.h"
#include "app/admin_outbox.h"
#include "app/admin_results.h"
#include "app/admin_target.h"
#include "app/command_line.h"
#include "app/terminal_input.h"
#include "common/clock.h"
#include "db/open_failure.h"
#include "db/pg_connection.h"
#include "startup/launch_file.h"
#include "startup/password.h"
#include "startup/regional_formats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace orbita;
using namespace orbita::app::admin;

namespace {

// Names the program in three places: the application name Qt is given, the prefix of each message
// on stderr, and the usage errors main returns.
const QString Program = QStringLiteral("orbita-admin");

// UTF-8 bytes, which main turns into a QString with fromUtf8 for the parser's help. The command
// list is written by hand, so a command or option added to allowedOptions has to be added here as
// well.
const char *const Description =
    "Орбита: обслуживание станций класса. The room's upkeep for staff, on the databases the stations use.\n"
    "\n"
    "Commands:\n"
    "  markers                       examinees marked as in testing (today or stale)\n"
    "  release IDST...               empties those examinees' in-testing markers (asks first; --yes)\n"
    "  outbox                        the runs this station's outbox keeps\n"
    "  outbox --send                 registers them now, one by one\n"
    "  outbox --room                 which stations of the system database still hold runs\n"
    "  results [--date D] [--test T] the runs registered on a day (default today); --csv for a spreadsheet\n"
    "  journal list                  the journal's entries (no password is shown)\n"
    "  journal add NAME PATH         adds an entry; the password is asked twice, stored as a hash\n"
    "  journal remove NAME           removes the entries of that name\n"
    "  launch-file                   the launch file the station finds and its journal\n"
    "  launch-file --write JOURNAL   writes the station's launch file (--system-wide: for every account)\n"
    "\n"
    "The journal is --journal, else the one the station's launch file names; the system database is\n"
    "--system NAME, which may be left out when the journal lists one. No password is asked: the journal's\n"
    "password is the station's login gate, not the database's.\n"
    "Exit codes: 0 done, 1 a failure it names (a Russian message and the detail), 2 a wrong command line.";

// The command line's options, built once in main. The same objects are registered with the parser
// and later used by Admin to ask for their values, so an option's spelling stands in one place.
struct Options {
    QCommandLineOption journal{QStringLiteral("journal"),
                               QStringLiteral("The journal of system databases, instead of the launch file's."),
                               QStringLiteral("path")};
    QCommandLineOption system{QStringLiteral("system"),
                              QStringLiteral("The system database: its name in the journal."), QStringLiteral("name")};
    // Built without a value name, which makes it a flag: in "release --yes 12" the 12 stays a
    // positional argument and reaches examineeIds.
    QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("release: do not ask for confirmation.")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("markers, outbox: JSON on standard output.")};
    QCommandLineOption send{QStringLiteral("send"), QStringLiteral("outbox: register the kept runs now.")};
    QCommandLineOption room{QStringLiteral("room"),
                            QStringLiteral("outbox: the stations of the system database and the runs they keep.")};
    QCommandLineOption date{QStringLiteral("date"), QStringLiteral("results: the day (default today)."),
                            QStringLiteral("yyyy-mm-dd")};
    QCommandLineOption test{QStringLiteral("test"),
                            QStringLiteral("results: only this test, TEST or BANK/TEST (idNTZ/idTest)."),
                            QStringLiteral("id")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("results: CSV (UTF-8 with a byte-order mark) with a header line.")};
    // A flag too, although its help mentions JOURNAL: in "launch-file --write room.db" the path is
    // the command's one positional argument, which launchFile takes from args.
    QCommandLineOption write{QStringLiteral("write"), QStringLiteral("launch-file: write it, naming JOURNAL.")};
    QCommandLineOption systemWide{
        QStringLiteral("system-wide"),
        QStringLiteral("launch-file --write: into the first $XDG_CONFIG_DIRS folder (default /etc/xdg/orbita) "
                       "instead of $XDG_CONFIG_HOME/orbita.")};

    // Drives two loops in main, the one that registers the options and the one that refuses those
    // foreign to the command. An option left out here would be neither known to the parser nor
    // checked.
    std::vector<const QCommandLineOption *> all() const
    {
        return {&journal, &system, &yes, &json, &send, &room, &date, &test, &csv, &write, &systemWide};
    }
};

// The options each command takes.
const std::map<QString, QStringList> &allowedOptions()
{
    // Its keys are also the list of known commands: main refuses a command it does not find here.
    // The strings must equal the first name of each option, since main compares names().front()
    // with them.
    static const std::map<QString, QStringList> allowed{
        {QStringLiteral("markers"), {"journal", "system", "json"}},
        {QStringLiteral("release"), {"journal", "system", "yes"}},
        {QStringLiteral("outbox"), {"journal", "system", "json", "send", "room"}},
        {QStringLiteral("results"), {"journal", "system", "date", "test", "csv"}},
        {QStringLiteral("journal"), {"journal"}},
        {QStringLiteral("launch-file"), {"write", "system-wide"}},
    };
    return allowed;
}

// A wrong command line found after parsing (exit 2).
struct UsageError {
    // Thrown by Admin's methods and caught in main, which hands the message to usageError.
    // Failures met while doing the work travel as AdminError instead and carry their own exit
    // code.
    QString message;
};

// Runs one command on an already parsed command line. Each command checks its arguments before it
// opens a database, and turns a DbError into an AdminError with a message of its own, because main
// catches no DbError.
class Admin {
public:
    Admin(const QCommandLineParser &parser, const Options &o) : parser_(parser), o_(o) {}

    int run(const QString &command, const QStringList &args)
    {
        if (command == QLatin1String("markers"))
            return markers(args);
        if (command == QLatin1String("release"))
            return release(args);
        if (command == QLatin1String("outbox"))
            return outbox(args);
        if (command == QLatin1String("results"))
            return results(args);
        if (command == QLatin1String("journal"))
            return journal(args);
        // Reached for launch-file alone, since main has refused every command that is not in
        // allowedOptions. A new command put into that table without a branch above would end up
        // here.
        return launchFile(args);
    }

private:
    // Keeps an option that was not given apart from one given with an empty value: the first is
    // nullopt, the second an empty string.
    std::optional<QString> value(const QCommandLineOption &option) const
    {
        return parser_.isSet(option) ? std::optional<QString>(parser_.value(option)) : std::nullopt;
    }
    static void noArguments(const QString &command, const QStringList &args)
    {
        // Names the first surplus argument: "markers 5 6" is refused because of "5".
        if (!args.isEmpty())
            throw UsageError{QStringLiteral("%1 takes no argument \"%2\"").arg(command, args.front())};
    }
    // Finds the journal first and then the entry in it, by --system if given. Both steps can throw
    // AdminError, so callers do this before they open anything.
    startup::JournalEntry system() const { return chooseSystem(journalPath(value(o_.journal)), value(o_.system)); }
    static void print(const QString &text) { std::fputs(text.toUtf8().constData(), stdout); }
    static void printJson(const QJsonObject &json) { std::fputs(QJsonDocument(json).toJson().constData(), stdout); }
    // Messages go to stderr, so that standard output carries the listing, JSON or CSV alone and
    // can be redirected to a file.
    static void tell(const QString &text) { std::fprintf(stderr, "%s: %s\n", qPrintable(Program), text.toUtf8().constData()); }

    int markers(const QStringList &args)
    {
        noArguments(QStringLiteral("markers"), args);
        const startup::JournalEntry entry = system();
        const auto sysDb = openSystem(entry, db::OpenMode::ReadOnly);
        std::vector<MarkedExaminee> marked;
        // The database is open by now; what can still fail is the reading. The DbError is reworded
        // with the entry's name, and main prints it as an AdminError.
        try {
            marked = markedExaminees(*sysDb);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Отметки тестируемых в «%1» не прочитаны").arg(entry.name), e);
        }
        parser_.isSet(o_.json) ? printJson(markersJson(entry.name, marked)) : print(markersText(marked));
        return app::ExitOk;
    }

    // Converts all the ids before the database is touched, so one bad word refuses the whole
    // command and no marker is released. "0", "32768" and "12a" are refused; "1" and "32767" are
    // the ends of the range.
    static std::vector<int> examineeIds(const QStringList &args)
    {
        if (args.isEmpty())
            throw UsageError{QStringLiteral("release needs the ids of the examinees (IDST...)")};
        std::vector<int> ids;
        for (const QString &a : args) {
            bool ok = false;
            const int id = a.toInt(&ok);
            if (!ok || id < 1 || id > 32767)
                throw UsageError{QStringLiteral("\"%1\" is no examinee id (a whole number from 1 to 32767)").arg(a)};
            ids.push_back(id);
        }
        return ids;
    }

    // Shows the markers about to be emptied and asks on stderr, which leaves standard output to
    // the "released" lines. When no line can be read, the answer counts as a refusal.
    static bool confirmed(const std::vector<MarkedExaminee> &marked)
    {
        std::fputs(markersText(marked).toUtf8().constData(), stderr);
        std::fputs("Снять эти отметки? [да/нет]: ", stderr);
        std::fflush(stderr);
        std::string answer;
        if (!app::readInputLine(&answer))
            return false;
        // Spaces and letter case do not matter: " YES " becomes "yes" and confirms. An empty line
        // does not.
        const QString a = QString::fromStdString(answer).trimmed().toLower();
        return a == QLatin1String("да") || a == QLatin1String("д") || a == QLatin1String("yes") ||
               a == QLatin1String("y");
    }

    // Works in two phases: planRelease reads which examinees are marked, then, after the
    // confirmation, releaseMarker takes each one in its own transaction. Time may pass at the
    // prompt, so the second phase compares the marker again with the one shown.
    int release(const QStringList &args)
    {
        const std::vector<int> ids = examineeIds(args);
        const bool ask = !parser_.isSet(o_.yes);
        // Checked before the journal and the database are opened: a script without a terminal gets
        // a usage error at once instead of a question nobody can answer.
        if (ask && !app::inputIsTerminal())
            throw UsageError{QStringLiteral("release asks for confirmation on a terminal; without one give --yes")};
        const startup::JournalEntry entry = system();
        const auto sysDb = openSystem(entry, db::OpenMode::ReadWrite);
        // A connection asked for as ReadWrite can still turn out read-only. Finding this out here
        // spares the operator a confirmation that could lead to nothing.
        if (sysDb->isReadOnly())
            throw AdminError(app::ExitFailure,
                             QStringLiteral("Системная база данных «%1» открыта только для чтения: отметки не снять. "
                                            "Файл Access перенесите в базу, которую станции могут писать: "
                                            "orbita-import")
                                 .arg(entry.name),
                             sysDb->source());
        ReleasePlan plan;
        try {
            plan = planRelease(*sysDb, ids);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Отметки тестируемых в «%1» не прочитаны").arg(entry.name), e);
        }
        // Counts the ids that were not released, whatever the cause. With ids 5, 7 and 9 of which
        // 7 is unmarked, 7 is reported, 5 and 9 go on to the question, and the exit code is 1 even
        // if both are released.
        int failures = 0;
        for (const Release &r : plan.refused) {
            tell(refusalText(r));
            ++failures;
        }
        // There is at least one id, and planRelease puts an id either here or among the refused,
        // so an empty list means that the loop above has already told the reasons.
        if (plan.marked.empty())
            return app::ExitFailure;
        // A declined question ends with the failure code as well, so a caller can tell it from a
        // finished release.
        if (ask && !confirmed(plan.marked)) {
            tell(QStringLiteral("Ничего не изменено"));
            return app::ExitFailure;
        }
        for (const MarkedExaminee &m : plan.marked) {
            // The try block stands inside the loop so that a database error on one examinee does
            // not stop the rest. Markers released before it stay released.
            try {
                const Release r = releaseMarker(*sysDb, m);
                if (r.outcome == ReleaseOutcome::Released) {
                    // Name and marker are filled in by one arg call, so a "%3" inside a name is
                    // printed as it is and not taken for a placeholder.
                    print(QStringLiteral("released %1 %2: \"%3\"\n").arg(m.idst).arg(m.name, m.marker));
                    continue;
                }
                tell(refusalText(r));
            } catch (const db::DbError &e) {
                tell(databaseFailure(QStringLiteral("Отметка тестируемого %1 не снята").arg(m.idst), e).text());
            }
            // Reached after a refusal and after a database error alike; a successful release has
            // left through continue.
            ++failures;
        }
        return failures ? app::ExitFailure : app::ExitOk;
    }

    // The source under which the outbox keeps a journal entry's runs.
    static QString sourceOf(const QString &path)
    {
        // Serves as the key in journalPaths and as the filter given to listOutbox and sendOutbox.
        // A PostgreSQL URI loses its password here; other paths pass unchanged.
        return db::isPostgresUri(path) ? db::postgresUriWithoutPassword(path) : path;
    }

    int outbox(const QStringList &args)
    {
        noArguments(QStringLiteral("outbox"), args);
        if (parser_.isSet(o_.send) && parser_.isSet(o_.room))
            throw UsageError{QStringLiteral("--send and --room are two commands; give one")};
        if (parser_.isSet(o_.room))
            return room();
        // Left empty, it means the runs of all system databases. The journal is consulted here
        // only when --system is given, so a plain listing works on a station without one.
        std::optional<QString> only;
        if (parser_.isSet(o_.system))
            only = sourceOf(system().path);
        admission::Outbox box;
        if (parser_.isSet(o_.send))
            return send(box, only);
        OutboxListing listing;
        try {
            listing = listOutbox(box, only);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Хранилище прогонов станции %1 не читается").arg(box.path()), e);
        }
        parser_.isSet(o_.json) ? printJson(outboxJson(listing)) : print(outboxText(listing));
        return app::ExitOk;
    }

    // The journal's paths by source, so that a system database is opened
    // as the journal names it (a URI with its password, where it holds one).
    std::map<QString, QString> journalPaths() const
    {
        // Maps the source without a password to the path as the journal holds it. emplace keeps
        // the first entry of a source: of two URIs that differ in the password alone, the earlier
        // one in the journal is used.
        std::map<QString, QString> paths;
        try {
            for (const startup::JournalEntry &e : startup::readJournal(journalPath(value(o_.journal))).entries)
                paths.emplace(sourceOf(e.path), e.path);
        } catch (const AdminError &) {
            // No journal: each database is opened by the source the outbox names.
        }
        return paths;
    }

    // Passes sendOutbox a function that opens a run's database from the source stored with the
    // run. The outcome of each run comes back in the list, and whatever was not registered makes
    // the exit code 1.
    int send(admission::Outbox &box, const std::optional<QString> &only)
    {
        const std::map<QString, QString> paths = journalPaths();
        std::vector<SentRun> sent;
        try {
            sent = sendOutbox(box, [&](const QString &source) {
                // The outbox's source has no password, so it is looked up among the journal's
                // paths to get the full URI back. A source the journal does not list is opened as
                // it stands.
                const auto known = paths.find(source);
                return db::Connection::open(known == paths.end() ? source : known->second, db::OpenMode::ReadWrite);
            }, only);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Хранилище прогонов станции %1 не читается").arg(box.path()), e);
        }
        parser_.isSet(o_.json) ? printJson(sentJson(sent)) : print(sentText(sent));
        // Counts every outcome other than Registered: of five runs with three registered, two are
        // left and the command fails. An empty list leaves zero and succeeds.
        const auto left = std::count_if(sent.begin(), sent.end(),
                                        [](const SentRun &s) { return s.outcome != SendOutcome::Registered; });
        if (left == 0)
            return app::ExitOk;
        tell(QStringLiteral("Зарегистрированы не все сохранённые прогоны: осталось %1; они сохранены и будут "
                            "отправлены позже")
                 .arg(left));
        return app::ExitFailure;
    }

    // Unlike the other forms of outbox, this one reads the system database and not the station's
    // own store. It therefore needs an entry chosen by system(), even when --system is left out.
    int room()
    {
        const startup::JournalEntry entry = system();
        const auto sysDb = openSystem(entry, db::OpenMode::ReadOnly);
        RoomListing listing;
        try {
            listing = listRoom(*sysDb);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Таблица станций ORBstations в «%1» не читается").arg(entry.name), e);
        }
        parser_.isSet(o_.json) ? printJson(roomJson(entry.name, listing)) : print(roomText(listing));
        return app::ExitOk;
    }

    int results(const QStringList &args)
    {
        noArguments(QStringLiteral("results"), args);
        // The day comes from the program's own clock and is replaced only when --date is given.
        QDate day = common::Clock::current().today();
        if (parser_.isSet(o_.date)) {
            // A day that does not exist, such as 2024-02-30, gives an invalid QDate and so a usage
            // error, not an empty list of results.
            day = QDate::fromString(parser_.value(o_.date), QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                throw UsageError{QStringLiteral("--date \"%1\" is no date yyyy-mm-dd").arg(parser_.value(o_.date))};
        }
        // Stays empty when no --test is given, which asks dayResults for every test. A value that
        // cannot be parsed must therefore be refused below; passed on empty, it would list the
        // whole day.
        std::optional<TestFilter> test;
        if (parser_.isSet(o_.test)) {
            test = parseTestFilter(parser_.value(o_.test));
            if (!test)
                throw UsageError{QStringLiteral("--test \"%1\" is no test: TEST or BANK/TEST").arg(parser_.value(o_.test))};
        }
        const startup::JournalEntry entry = system();
        const auto sysDb = openSystem(entry, db::OpenMode::ReadOnly);
        std::vector<ResultRow> rows;
        try {
            rows = dayResults(*sysDb, day, test);
        } catch (const db::DbError &e) {
            throw databaseFailure(QStringLiteral("Результаты в «%1» не прочитаны").arg(entry.name), e);
        }
        if (parser_.isSet(o_.csv)) {
            const QByteArray csv = resultsCsv(rows);
            // Written as bytes with their length, so the array resultsCsv made goes out unchanged,
            // without a pass through QString or a stop at a zero byte.
            std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
        } else {
            print(resultsText(rows));
        }
        return app::ExitOk;
    }

    int journal(const QStringList &args)
    {
        // value(0) gives an empty string when there are no arguments, where front() would be
        // undefined. The empty string matches no subcommand and ends in the usage error below.
        const QString sub = args.value(0);
        // The count includes the subcommand itself: "add NAME PATH" is 3, "remove NAME" is 2,
        // "list" is 1. -1 marks an unknown word. Once the size is compared with it, args[1] and
        // args[2] below can be indexed.
        const qsizetype expected = sub == QLatin1String("list") ? 1 : sub == QLatin1String("add") ? 3
                                                                  : sub == QLatin1String("remove") ? 2 : -1;
        if (expected < 0)
            throw UsageError{QStringLiteral("journal needs list, add NAME PATH or remove NAME")};
        if (args.size() != expected)
            throw UsageError{QStringLiteral("journal %1 takes %2").arg(sub, sub == QLatin1String("add")
                                                                               ? QStringLiteral("NAME PATH")
                                                                           : sub == QLatin1String("remove")
                                                                               ? QStringLiteral("NAME")
                                                                               : QStringLiteral("no argument"))};
        const QString path = journalPath(value(o_.journal));
        if (sub == QLatin1String("list")) {
            print(journalText(listJournal(path)));
            return app::ExitOk;
        }
        if (sub == QLatin1String("remove")) {
            // Several entries may share a name and go together, hence the count. A name with no
            // entry throws, so the line below reports at least one.
            const int n = removeJournalEntries(path, args[1]);
            print(QStringLiteral("removed %1 entries «%2» from the journal %3\n").arg(n).arg(args[1], path));
            return app::ExitOk;
        }
        // The path is brought to its stored form here, so the trial opening, the journal and the
        // printed line all use the same string.
        return addEntry(path, args[1], storedSystemPath(args[2]));
    }

    // Everything that can refuse the entry without the password is tried first, then the password
    // is read, then the database is tried, and the journal is written last. A failure before that
    // last step leaves the journal as it was.
    int addEntry(const QString &journal, const QString &name, const QString &systemPath)
    {
        // Refused before the password is asked for nothing.
        requireWritableJournal(journal);
        // Trimming serves the test alone: a name of blanks is refused, while " A " is stored with
        // its spaces.
        if (name.trimmed().isEmpty())
            throw UsageError{QStringLiteral("the entry's name is empty")};
        // addJournalEntry refuses a taken name too; asking here spares the operator typing a
        // password twice in vain.
        if (journalHasEntry(journal, name))
            throw entryExists(journal, name);
        const app::NewPassword input = app::readNewPassword();
        // Both statuses must be ruled out before input.password is used. Otherwise a mistyped or
        // absent password would be hashed and stored.
        if (input.status == app::NewPassword::Differ)
            throw AdminError(app::ExitFailure, QStringLiteral("Введённые пароли не совпадают; запись не добавлена"));
        if (input.status == app::NewPassword::Missing)
            throw AdminError(app::ExitFailure, QStringLiteral("Пароль не введён; запись не добавлена"));
        // A trial opening, read-only and closed at once. Its failure gives a note and no more,
        // because the database may be reachable from the stations though not from this machine.
        try {
            db::Connection::open(systemPath, db::OpenMode::ReadOnly)->close();
        } catch (const db::DbError &e) {
            tell(QStringLiteral("note: the system database %1 does not open here (error %2: %3); the entry is "
                                "added all the same")
                     .arg(db::withoutPassword(systemPath))
                     .arg(e.number())
                     .arg(e.description()));
        }
        // The typed password goes no further than this call: the journal receives its hash.
        addJournalEntry(journal, name, systemPath, startup::makePasswordHash(input.password));
        print(QStringLiteral("added «%1» (%2) to the journal %3\n").arg(name, db::withoutPassword(systemPath), journal));
        return app::ExitOk;
    }

    // Without --write it reports which launch file the station finds and changes nothing; with it,
    // a new file is written. The arguments differ as well: none for the report, exactly one for
    // writing.
    int launchFile(const QStringList &args)
    {
        if (!parser_.isSet(o_.write)) {
            // Refused rather than ignored, so that nobody takes the report for a system-wide
            // write.
            if (parser_.isSet(o_.systemWide))
                throw UsageError{QStringLiteral("--system-wide goes with --write")};
            noArguments(QStringLiteral("launch-file"), args);
            // Two cases are told apart: no launch file at all, and a launch file that chooses no
            // journal, printed as "(none chosen)".
            const LaunchFileJournal found = stationLaunchFile();
            if (found.launchFile.isEmpty())
                print(QStringLiteral("the station finds no launch file %1\n").arg(startup::stationLaunchFileName()));
            else
                print(QStringLiteral("launch file %1\njournal %2\n")
                          .arg(found.launchFile, found.journal.isEmpty() ? QStringLiteral("(none chosen)") : found.journal));
            return app::ExitOk;
        }
        if (args.size() != 1)
            throw UsageError{QStringLiteral("launch-file --write needs the JOURNAL")};
        // The launch file is read later by a station started from some other folder, so a relative
        // path is resolved against the current one now: "room.db" given in /srv becomes
        // /srv/room.db.
        const QString journal = QFileInfo(args[0]).absoluteFilePath();
        const LaunchFileWritten written =
            writeStationLaunchFile(parser_.isSet(o_.systemWide) ? LaunchFolder::System : LaunchFolder::User, journal);
        print(QStringLiteral("wrote %1 naming the journal %2\n").arg(written.file, journal));
        // The file has been written, so this is a note and the exit code stays 0. The station will
        // go on using the other file's journal as long as that one is found first.
        if (written.foundByStation != written.file)
            tell(QStringLiteral("note: the station finds the launch file %1 first, which hides this one")
                     .arg(written.foundByStation));
        return app::ExitOk;
    }

    // Both are references to locals of main, which outlive the temporary Admin created there.
    const QCommandLineParser &parser_;
    const Options &o_;
};

}  // namespace

// Settles the command line completely before a command runs: parse, command name, options of that
// command. What is left, such as the number of arguments, is checked by the command and comes back
// as UsageError.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Program);
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    const Options options;
    for (const QCommandLineOption *option : options.all())
        parser.addOption(*option);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("markers, release, outbox, results, journal or launch-file."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // A value here means that the parsing has already settled the run; it is the exit code to
    // return.
    if (const auto answered = app::parseCommandLine(parser, QCoreApplication::arguments(), Program))
        return *answered;
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return app::usageError(parser, Program, QStringLiteral("a command is needed: markers, release, outbox, "
                                                               "results, journal or launch-file"));
    const QString command = positional.front();
    const auto allowed = allowedOptions().find(command);
    if (allowed == allowedOptions().end())
        return app::usageError(parser, Program, QStringLiteral("unknown command \"%1\"").arg(command));
    // An option that belongs to another command is refused, not ignored: "markers --send" ends
    // with "--send is no option of markers". Otherwise the operator could believe that something
    // was sent.
    for (const QCommandLineOption *option : options.all())
        if (parser.isSet(*option) && !allowed->second.contains(option->names().front()))
            return app::usageError(parser, Program, QStringLiteral("--%1 is no option of %2")
                                                        .arg(option->names().front(), command));

    startup::useStationLocale();
    try {
        // The command word is cut off, so args holds its own arguments alone: "journal remove A"
        // arrives as "remove", "A".
        return Admin(parser, options).run(command, positional.mid(1));
    } catch (const UsageError &e) {
        return app::usageError(parser, Program, e.message);
    } catch (const AdminError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(Program), e.text().toUtf8().constData());
        return e.exitCode();
    }
}
