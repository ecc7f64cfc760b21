/*
 * Lists and edits a journal, the table Spisok naming system databases, and writes the launch file
 * that points a station at a journal. Listing goes through startup::readJournal; adding and
 * removing first check the file and the listing, then make the change through editJournal(), which
 * wraps it in one transaction and restores the file's journal mode. The launch file is written
 * only for a journal with at least one readable entry, is swapped in by a rename and is then read
 * back. Failures are thrown as AdminError.
 */
#include "app/admin_journal.h"

#include "admission/in_testing.h"
#include "app/admin_target.h"
#include "app/command_line.h"
#include "common/log.h"
#include "db/access_child.h"
#include "db/station_settings.h"
#include "db/database.h"
#include "db/open_failure.h"
#include "db/path_map.h"
#include "db/pg_connection.h"
#include "startup/journal.h"
#include "startup/launch_file.h"
#include "startup/password.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orbita::app::admin {

namespace {

// Spisok's positions.
enum JournalColumn { PathColumn = 1, NameColumn = 2, PasswordColumn = 3, JournalColumns = 4 };

// Tells only the form of a stored password, so that a listing can show it without carrying the
// password itself.
QString passwordKind(const QString &stored)
{
    if (stored.isEmpty())
        return QStringLiteral("none");
    return startup::isPasswordHash(stored) ? QStringLiteral("hash") : QStringLiteral("plain");
}

}  // namespace

// Checks from the cheapest fact to the most specific, each with its own message: a PostgreSQL URI
// has no file to look at, then the file must exist, open and carry the SQLite signature. An Access
// file is recognised before the signature test so that the operator is told how to convert it.
void requireWritableJournal(const QString &journal)
{
    if (db::isPostgresUri(journal))
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 — не файл SQLite; изменять можно только журнал SQLite")
                                          .arg(db::withoutPassword(journal)));
    // Messages name the journal as the operator gave it; the file actually looked for goes into
    // the detail.
    const QString local = db::PathMap::current().resolve(journal);
    QFile file(local);
    if (!file.exists())
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 не найден").arg(journal), local);
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 не читается").arg(journal), file.errorString());
    // The file may be shorter than 32 bytes, so the header check below gets the number of bytes
    // really read.
    const QByteArray head = file.read(32);
    if (db::access::isAccessHeader(head.constData(), std::size_t(head.size())))
        throw AdminError(ExitFailure,
                         QStringLiteral("Журнал %1 — файл Access, а файлы Access станция только читает. Перенесите его "
                                        "в журнал SQLite: orbita-import %1 НОВЫЙ_ЖУРНАЛ, и укажите его станциям: "
                                        "orbita-admin launch-file --write НОВЫЙ_ЖУРНАЛ")
                             .arg(journal));
    // The literal is 16 bytes long, its closing zero byte included, which is the full SQLite
    // signature. An empty file fails here too.
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 — не база данных SQLite").arg(journal));
}

namespace {

// The journal modes SQLite knows, as the statements that set them: no text
// read from the file becomes SQL.
QString journalModeStatement(const QString &mode)
{
    static const QStringList known{QStringLiteral("delete"), QStringLiteral("truncate"), QStringLiteral("persist"),
                                   QStringLiteral("memory"), QStringLiteral("off")};
    const QString m = mode.toLower();
    return known.contains(m) ? QStringLiteral("PRAGMA journal_mode=%1").arg(known[known.indexOf(m)]) : QString();
}

// Runs edit on the journal opened for writing, in one transaction. Opening
// for writing puts a SQLite file into write-ahead-log mode; a journal that
// was not in it is put back into its own mode afterwards, because stations
// read journals from folders they may not write, where a WAL file cannot
// be read.
template <class F>
auto editJournal(const QString &journal, F &&edit)
{
    // The mode has to be read before the file is opened for writing, since that opening changes
    // it. Database errors from the three stages, reading, opening and editing, become separate
    // AdminErrors.
    requireWritableJournal(journal);
    QString mode;
    try {
        // Lives only inside this block: SQLite leaves write-ahead logging only when no other
        // connection holds the file, so the reader must be gone before the mode is restored.
        auto reader = db::Connection::open(journal, db::OpenMode::ReadOnly);
        auto rs = reader->query(QStringLiteral("PRAGMA journal_mode"));
        mode = rs->eof() ? QString() : rs->value(0).toString();
    } catch (const db::DbError &e) {
        throw databaseFailure(QStringLiteral("Журнал %1 не читается").arg(journal), e);
    }
    std::unique_ptr<db::Connection> c;
    try {
        c = db::Connection::open(journal, db::OpenMode::ReadWrite);
    } catch (const db::DbError &e) {
        throw databaseFailure(QStringLiteral("Журнал %1 не открывается для записи").arg(journal), e);
    }
    try {
        // The mode is restored after the transaction has ended, because SQLite cannot leave
        // write-ahead logging inside one.
        auto result = admission::inWriteTransaction(*c, [&] { return edit(*c); });
        if (const QString restore = journalModeStatement(mode); !restore.isEmpty())
            c->query(restore);
        c->close();
        return result;
    } catch (const db::DbError &e) {
        throw databaseFailure(QStringLiteral("Журнал %1 не изменён").arg(journal), e);
    }
}

// Columns are addressed by position, so their number is checked before a row is touched: with
// three columns, position 3, the password, would not exist. The DbError thrown here is turned into
// an AdminError by editJournal().
std::unique_ptr<db::Recordset> journalRows(db::Connection &c)
{
    auto rs = c.query(QStringLiteral("select * from Spisok"), {}, db::Cursor::Static);
    if (rs->fieldCount() < JournalColumns)
        throw db::DbError(db::err::UnknownField, QStringLiteral("Spisok of %1 has %2 columns; a journal has %3")
                                                     .arg(c.source())
                                                     .arg(rs->fieldCount())
                                                     .arg(int(JournalColumns)));
    return rs;
}

// Writes all of `bytes` to fd; false with errno set otherwise.
bool writeAll(int fd, const QByteArray &bytes)
{
    // write() may take only part of the data: if 60 of 100 bytes go out, the next call starts at
    // offset 60 with 40 left. An interrupted call is repeated; a call that writes nothing counts
    // as failure, which keeps the loop from spinning.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A rename changes the folder, not the file, so the folder is flushed as well to make the new name
// survive a power failure. Errors are ignored, because the file is already in place by then.
void syncFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Puts `bytes` at `path` whole or not at all: a temporary file in the same
// folder, flushed and made read-only, renamed over the old file.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    // The temporary file must share the target's folder, since rename() works only within one file
    // system.
    const QString folder = QFileInfo(path).absolutePath();
    // mkostemp() writes the name it chose over the XXXXXX in this buffer, so temp afterwards holds
    // the real path for the rename and the unlink.
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.orbita.inf.XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw AdminError(ExitFailure, QStringLiteral("Файл запуска %1 не записан").arg(path),
                         QString::fromLocal8Bit(std::strerror(errno)));
    // The data is flushed before the rename, so that after a crash the final name does not stand
    // for missing contents. mkostemp() creates the file for its owner alone; 0444 lets stations
    // run by other users read it.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0 && ::fchmod(fd, 0444) == 0;
    // Saved at once, because close() may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    // After a failed write the rename is not attempted and the old file stays as it was.
    if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        // Picks the error of the step that failed, and does so before unlink() can change errno.
        const int error = written ? errno : writeError;
        ::unlink(temp.constData());
        throw AdminError(ExitFailure, QStringLiteral("Файл запуска %1 не записан").arg(path),
                         QString::fromLocal8Bit(std::strerror(error)));
    }
    syncFolder(folder);
}

}  // namespace

// A journal that breaks off after some entries is still listed, with the reason in stoppedBy; an
// empty one that reads without trouble gives a listing without rows. Passwords inside database
// URIs are removed, and the stored ones are reduced to their kind.
JournalListing listJournal(const QString &journal)
{
    const startup::JournalList list = startup::readJournal(journal);
    // A journal the station can list nothing of is one it cannot read.
    if (list.entries.empty() && !list.stoppedBy.isEmpty())
        throw AdminError(ExitFailure, QStringLiteral("Журнал %1 не читается").arg(db::withoutPassword(journal)),
                         list.stoppedBy);
    JournalListing listing;
    listing.journal = db::withoutPassword(journal);
    listing.stoppedBy = list.stoppedBy;
    for (const startup::JournalEntry &e : list.entries)
        listing.rows.push_back({e.name, db::withoutPassword(e.path), passwordKind(e.password)});
    return listing;
}

// Lays the listing out as text; the line saying where reading stopped comes after the entries read
// up to that point.
QString journalText(const JournalListing &listing)
{
    std::vector<QStringList> rows;
    for (const JournalRow &r : listing.rows)
        rows.push_back({r.name, r.path, r.password});
    QString out = QStringLiteral("journal %1\n").arg(listing.journal);
    out += listing.rows.empty() ? QStringLiteral("no system database is listed\n")
                                : textTable({QStringLiteral("name"), QStringLiteral("system database"),
                                             QStringLiteral("password")},
                                            rows);
    if (!listing.stoppedBy.isEmpty())
        out += QStringLiteral("the station stops reading here: %1\n").arg(listing.stoppedBy);
    return out;
}

// Gives the path in the form to be stored. A relative path would mean another file to a process
// started in another folder, so "sys.db" given in /srv/data becomes "/srv/data/sys.db". PostgreSQL
// URIs, paths starting with a drive letter or two backslashes, and anything else with a backslash
// are kept as given, because making them absolute here would put a local folder in front.
QString storedSystemPath(const QString &given)
{
    static const QRegularExpression windowsPath(QStringLiteral("^([A-Za-z]:|\\\\\\\\)"));
    if (db::isPostgresUri(given) || windowsPath.match(given).hasMatch() || given.contains(QLatin1Char('\\')))
        return given;
    return QFileInfo(given).absoluteFilePath();
}

// Names are compared exactly, case included. An unreadable journal throws from listJournal()
// rather than counting as one without the entry.
bool journalHasEntry(const QString &journal, const QString &name)
{
    const std::vector<JournalRow> rows = listJournal(journal).rows;
    return std::any_of(rows.begin(), rows.end(), [&](const JournalRow &r) { return r.name == name; });
}

// Returns the error instead of throwing it, so that both checks in addJournalEntry() report a
// taken name in the same words.
AdminError entryExists(const QString &journal, const QString &name)
{
    return AdminError(ExitFailure, QStringLiteral("В журнале %1 уже есть запись «%2»; сначала удалите её: "
                                                  "orbita-admin journal remove")
                                       .arg(journal, name));
}

// Adds one row under a name not yet in use. The path and the hash are stored as passed: neither is
// converted or checked here, so the caller must supply their final form.
void addJournalEntry(const QString &journal, const QString &name, const QString &systemPath,
                     const QString &passwordHash)
{
    // Refused on reading, the journal is not opened for writing at all
    // (which touches its header); the check inside the transaction holds
    // against another editor meanwhile.
    requireWritableJournal(journal);
    if (journalHasEntry(journal, name))
        throw entryExists(journal, name);
    // The result is false when the name turned up inside the transaction; nothing has been written
    // then, and the error is raised after the journal's mode has been restored.
    const bool added = editJournal(journal, [&](db::Connection &c) {
        auto rs = journalRows(c);
        for (; !rs->eof(); rs->moveNext())
            if (rs->value(NameColumn).toString() == name)
                return false;
        // The values belong to a new row that is stored only by update(); Spisok's first column,
        // position 0, is not set here.
        rs->addNew();
        rs->setValue(PathColumn, systemPath);
        rs->setValue(NameColumn, name);
        rs->setValue(PasswordColumn, passwordHash);
        rs->update();
        return true;
    });
    if (!added)
        throw entryExists(journal, name);
    // The log gets the path without its password, and the hash is not mentioned.
    qCInfo(lcAdmin).noquote() << QStringLiteral("%1 added the entry \"%2\" (%3) to the journal %4")
                                     .arg(operatorName(), name, db::withoutPassword(systemPath), journal);
}

// Removes every row with the name, duplicates included, and returns how many there were, at least
// 1. As in adding, the first check avoids opening the journal for writing when there is nothing to
// do.
int removeJournalEntries(const QString &journal, const QString &name)
{
    requireWritableJournal(journal);
    if (!journalHasEntry(journal, name))
        throw AdminError(ExitFailure, QStringLiteral("В журнале %1 нет записи «%2»").arg(journal, name));
    const int removed = editJournal(journal, [&](db::Connection &c) {
        int n = 0;
        auto rs = journalRows(c);
        // Steps on only past a row that is kept, relying on deleteCurrent() to leave the recordset
        // at the row after the deleted one. With rows A, B, B, C, a moveNext() after deleting the
        // first B would pass over the second.
        while (!rs->eof()) {
            if (rs->value(NameColumn).toString() == name) {
                rs->deleteCurrent();
                ++n;
            } else {
                rs->moveNext();
            }
        }
        return n;
    });
    // Reached when another editor removed the entry between the check above and the transaction.
    if (removed == 0)
        throw AdminError(ExitFailure, QStringLiteral("В журнале %1 нет записи «%2»").arg(journal, name));
    qCInfo(lcAdmin).noquote() << QStringLiteral("%1 removed %2 entries \"%3\" from the journal %4")
                                     .arg(operatorName())
                                     .arg(removed)
                                     .arg(name, journal);
    return removed;
}

// For the system choice the first of the configured system folders is taken, and the fixed path
// only when there are none.
QString launchFolder(LaunchFolder folder)
{
    const db::SettingsFolders &folders = db::StationSettings::current().folders();
    if (folder == LaunchFolder::User)
        return folders.user;
    return folders.system.value(0, QStringLiteral("/etc/xdg/orbita"));
}

// The journal and its encoded path are checked before the disk is touched, so a refusal at either
// point leaves an existing launch file as it was.
LaunchFileWritten writeStationLaunchFile(LaunchFolder folder, const QString &journal)
{
    const startup::JournalList list = startup::readJournal(journal);
    // One readable entry is enough; a journal that breaks off later is accepted.
    if (list.entries.empty())
        throw AdminError(ExitFailure,
                         QStringLiteral("Журнал %1 не записан в файл запуска: он не читается или пуст, и станция "
                                        "завершалась бы при каждом запуске")
                             .arg(journal),
                         list.stoppedBy);
    const common::Result<QByteArray> line = startup::encodeLaunchLine(journal);
    if (!line)
        throw AdminError(ExitFailure, QStringLiteral("Путь журнала %1 нельзя записать в файл запуска").arg(journal),
                         line.failure().detail);
    LaunchFileWritten written;
    const QString dir = launchFolder(folder);
    written.file = dir + QLatin1Char('/') + startup::stationLaunchFileName();
    if (!QDir().mkpath(dir))
        throw AdminError(ExitFailure, QStringLiteral("Папка %1 не создаётся").arg(dir),
                         folder == LaunchFolder::System ? QStringLiteral("the system folder needs root (sudo)")
                                                        : QString());
    // An earlier launch file being read-only does not hinder this: a rename needs write permission
    // on the folder, not on the file it replaces.
    replaceFile(written.file, line.value() + "\r\n");
    // Read back with the reader from startup, so a path that does not survive encoding and
    // decoding unchanged is reported now and not at a station's next start.
    const startup::LaunchFileContent back = startup::readLaunchFile(written.file);
    if (back.journalPath != journal)
        throw AdminError(ExitFailure, QStringLiteral("Файл запуска %1 записан, но читается иначе").arg(written.file),
                         QStringLiteral("it names \"%1\"").arg(back.journalPath));
    // The file that the settings lookup finds under this name. It need not be the one just
    // written, since another folder may hold one too, so both paths are returned for the caller to
    // compare.
    written.foundByStation = db::StationSettings::current().locate(startup::stationLaunchFileName());
    qCInfo(lcAdmin).noquote() << QStringLiteral("%1 wrote the launch file %2 naming the journal %3")
                                     .arg(operatorName(), written.file, journal);
    return written;
}

}  // namespace orbita::app::admin
