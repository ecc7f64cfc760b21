/*
 * Leads an admin command from its options to an open system database, and holds two helpers for
 * its output. The path runs in order: journalPath picks the journal from the option or the
 * station's launch file, chooseSystem picks one entry of that journal, and openSystem opens it.
 * Failures that these steps recognise leave as AdminError, with ExitUsage when the choice of
 * system does not single out one entry and ExitFailure otherwise.
 */
#include "app/admin_target.h"

#include "app/command_line.h"
#include "db/station_settings.h"
#include "db/open_failure.h"
#include "db/pg_connection.h"
#include "startup/launch_file.h"

#include <QFileInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace orbita::app::admin {

namespace {

QString quotedNames(const std::vector<startup::JournalEntry> &entries)
{
    QStringList names;
    for (const startup::JournalEntry &e : entries)
        names << QStringLiteral("«%1»").arg(e.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

// The base class is initialised first, so message is copied into it before being moved into
// message_. what() therefore gives the message alone, and text() adds the detail.
AdminError::AdminError(int exitCode, QString message, QString detail)
    : std::runtime_error(message.toStdString()), exitCode_(exitCode), message_(std::move(message)),
      detail_(std::move(detail))
{
}

QString AdminError::text() const
{
    return detail_.isEmpty() ? message_ : message_ + QStringLiteral(": ") + detail_;
}

// Returns the error and does not throw it; the caller has to write the throw.
AdminError databaseFailure(const QString &message, const db::DbError &e)
{
    return AdminError(ExitFailure, message, QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()));
}

// The result has three states: launchFile empty when none was found, launchFile alone when the
// file gave no journal, and both set. journalPath tells its messages apart by them.
LaunchFileJournal stationLaunchFile()
{
    LaunchFileJournal found;
    found.launchFile = db::StationSettings::current().locate(startup::stationLaunchFileName());
    if (!found.launchFile.isEmpty())
        found.journal = startup::readLaunchFile(found.launchFile).journalPath;
    return found;
}

QString journalPath(const std::optional<QString> &given)
{
    // A PostgreSQL URI is passed on untouched, because absoluteFilePath would treat it as a file
    // name and put the current directory in front. A relative path is made absolute, so it no
    // longer depends on that directory.
    if (given)
        return db::isPostgresUri(*given) ? *given : QFileInfo(*given).absoluteFilePath();
    const LaunchFileJournal found = stationLaunchFile();
    if (found.launchFile.isEmpty())
        throw AdminError(ExitFailure,
                         QStringLiteral("Файл запуска станции %1 не найден; укажите журнал: --journal ПУТЬ")
                             .arg(startup::stationLaunchFileName()),
                         QStringLiteral("looked in %1").arg(db::StationSettings::current().folders().searched().join(
                             QStringLiteral(", "))));
    if (found.journal.isEmpty()) {
        // Read a second time because stationLaunchFile keeps only the journal's path; the full
        // content tells a file that cannot be opened from one that names no journal.
        const startup::LaunchFileContent content = startup::readLaunchFile(found.launchFile);
        if (!content.opened)
            throw AdminError(ExitFailure, QStringLiteral("Файл запуска %1 не читается").arg(found.launchFile),
                             QStringLiteral("error %1: %2").arg(content.errorNumber).arg(content.error));
        throw AdminError(ExitFailure,
                         QStringLiteral("В файле запуска %1 журнал не выбран; укажите журнал: --journal ПУТЬ "
                                        "(или запишите его: orbita-admin launch-file --write ЖУРНАЛ)")
                             .arg(found.launchFile));
    }
    return found.journal;
}

// Without a name, a journal's single entry is taken by itself; with several, the user must choose,
// and the message lists the names on offer.
startup::JournalEntry chooseSystem(const QString &journalPath, const std::optional<QString> &system)
{
    const startup::JournalList list = startup::readJournal(journalPath);
    // The messages show this form, as the path may be a URI with a password in it.
    const QString journal = db::withoutPassword(journalPath);
    // Where reading stopped matters only if nothing was read; entries read before that point can
    // still be chosen.
    if (list.entries.empty() && !list.stoppedBy.isEmpty())
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 не читается").arg(journal), list.stoppedBy);
    if (list.entries.empty())
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 не содержит ни одной системной базы данных").arg(journal));
    if (!system) {
        if (list.entries.size() == 1)
            return list.entries.front();
        throw AdminError(ExitUsage,
                         QStringLiteral("Журнал %1 содержит несколько системных баз данных; укажите одну: "
                                        "--system ИМЯ. В журнале: %2")
                             .arg(journal, quotedNames(list.entries)));
    }
    // Counted, not just found, so that two entries of the same name are refused and the first is
    // not taken silently. Names must match exactly, including letter case.
    const auto count = std::count_if(list.entries.begin(), list.entries.end(),
                                     [&](const startup::JournalEntry &e) { return e.name == *system; });
    if (count == 0)
        throw AdminError(ExitUsage, QStringLiteral("В журнале %1 нет системной базы данных «%2». В журнале: %3")
                                        .arg(journal, *system, quotedNames(list.entries)));
    if (count > 1)
        throw AdminError(ExitUsage,
                         QStringLiteral("В журнале %1 несколько записей с именем «%2»; оставьте одну "
                                        "(orbita-admin journal remove и add)")
                             .arg(journal, *system));
    // The count is exactly 1 here, so find_if cannot return end().
    return *std::find_if(list.entries.begin(), list.entries.end(),
                         [&](const startup::JournalEntry &e) { return e.name == *system; });
}

// The mode is the caller's choice. A DbError becomes an AdminError that names the entry as the
// journal does.
std::unique_ptr<db::Connection> openSystem(const startup::JournalEntry &entry, db::OpenMode mode)
{
    try {
        return db::Connection::open(entry.path, mode);
    } catch (const db::DbError &e) {
        throw AdminError(ExitFailure, QStringLiteral("Системная база данных «%1» не открывается").arg(entry.name),
                         db::describeOpenFailure(entry.path, e));
    }
}

QString operatorName()
{
    QString account;
    // The effective user is asked for, so under sudo this is the account the command acts as.
    // getpwuid returns storage that a later call may overwrite, hence the copy at once.
    if (const passwd *pw = getpwuid(geteuid()))
        account = QString::fromLocal8Bit(pw->pw_name);
    if (account.isEmpty())
        account = qEnvironmentVariable("USER");
    QString name = account + QLatin1Char('@') + QSysInfo::machineHostName();
    // Keeps the person behind sudo visible: root started by clerk on host pc7 gives "root@pc7
    // (sudo from clerk)".
    const QString sudoUser = qEnvironmentVariable("SUDO_USER");
    if (!sudoUser.isEmpty() && sudoUser != account)
        name += QStringLiteral(" (sudo from %1)").arg(sudoUser);
    return name;
}

QString textTable(const QStringList &header, const std::vector<QStringList> &rows)
{
    std::vector<qsizetype> widths(size_t(header.size()), 0);
    // Widths count QString's UTF-16 units. Cells beyond the header's columns are neither measured
    // nor printed.
    const auto measure = [&](const QStringList &row) {
        for (qsizetype i = 0; i < row.size() && i < header.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], row[i].size());
    };
    measure(header);
    for (const QStringList &row : rows)
        measure(row);
    QString out;
    const auto line = [&](const QStringList &row) {
        QString text;
        for (qsizetype i = 0; i < header.size(); ++i) {
            // value(i) gives an empty string past the end, so a row shorter than the header is
            // filled with blanks.
            const QString cell = row.value(i);
            // Each column but the last is padded to its widest cell plus two blanks: above a cell
            // "1234", the header "id" is followed by four.
            text += i + 1 < header.size() ? cell.leftJustified(widths[size_t(i)]) + QStringLiteral("  ") : cell;
        }
        // Blanks after an empty last column say nothing.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
    };
    line(header);
    for (const QStringList &row : rows)
        line(row);
    return out;
}

}  // namespace orbita::app::admin
