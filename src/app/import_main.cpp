// orbita-import SRC DST: copies every user table of an Access or SQLite
// database into a new SQLite file, keeping table and column names, column
// order and kinds, Null, binary data and row order.

#include "app/import_destination.h"
#include "app/import_summary.h"
#include "app/command_line.h"
#include "db/access_convert.h"
#include "db/database.h"
#include "db/pg_connection.h"
#include "db/pg_copy.h"
#include "db/sqlite_copy.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using orbita::db::DbError;

// Tells the kind of SRC from its first bytes, then takes one of two routes by the form of DST. A
// PostgreSQL address goes to importIntoPostgres, which hands the whole copy to the db layer and
// prints what that reports. For a path, the copy is written to the temporary file a Destination
// holds, its rows are counted there, and commit() follows once no interruption is found. Errors
// caught on the way end in fail(), which leaves the process at once, so a failed or interrupted
// copy is discarded before that call.
const char *const kDescription =
    "Copies every user table of the database SRC into a new SQLite file DST\n"
    "(or a PostgreSQL database),\n"
    "keeping table and column names, column order and kinds, Null, binary data\n"
    "and row order.\n"
    "Exit codes: 0 copied, 1 the copy failed (DST is not created), 2 a wrong\n"
    "command line, 130 interrupted.";

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(path);
}

// std::exit runs no destructors of local objects, so cleanup that a caller's locals would do has
// to be done before the call. As it never returns, sourceKind and Destination::open may end on it
// without a return value.
[[noreturn]] void fail(const QString &message, int status = 1)
{
    fprintf(stderr, "orbita-import: %s\n", message.toLocal8Bit().constData());
    std::exit(status);
}

enum class SourceKind { Access, Sqlite };

SourceKind sourceKind(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("the source %1 does not exist").arg(quoted(path)));
    if (!info.isFile())
        fail(QStringLiteral("the source %1 is not a file").arg(quoted(path)));
    QFile file(path);
    // The two-argument arg() fills %1 and %2 in one pass, so a path that itself contains "%2" is
    // printed as it is.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the source %1 cannot be read: %2").arg(quoted(path), file.errorString()));
    const QByteArray head = file.read(32);
    if (head.isEmpty())
        fail(QStringLiteral("the source %1 is empty").arg(quoted(path)));
    // The \0 written in the literal counts, so 16 bytes must match: the 15 characters and the zero
    // byte after them.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return SourceKind::Sqlite;
    // Both tags are 15 characters long, so bytes 4 to 18 are compared. A file of 4 bytes or fewer
    // gives an empty tag and ends at the refusal below.
    const QByteArray tag = head.mid(4, 15);
    if (tag == "Standard Jet DB" || tag == "Standard ACE DB")
        return SourceKind::Access;
    fail(QStringLiteral("the source %1 is neither an Access nor a SQLite database").arg(quoted(path)));
}

// The copy's temporary file beside DST (app/import_destination.h), its
// failures told as this program's.
class Destination {
public:
    explicit Destination(const QString &path) : file_(open(path)) {}

    QString tempPath() const { return QFile::decodeName(QByteArray::fromStdString(file_.tempPath())); }
    void discard() { file_.discard(); }
    // Returns only on success, so nothing main prints after it appears when the commit failed.
    void commit()
    {
        try {
            file_.commit();
        } catch (const orbita::app::DestinationError &e) {
            fail(QString::fromLocal8Bit(e.what()));
        }
    }

private:
    // Lets an exception from the ImportDestination constructor end in fail() while file_ is being
    // initialized. The returned temporary is built directly in file_, without a copy or move.
    static orbita::app::ImportDestination open(const QString &path)
    {
        try {
            return orbita::app::ImportDestination(QFile::encodeName(path).toStdString());
        } catch (const orbita::app::DestinationError &e) {
            fail(QString::fromLocal8Bit(e.what()));
        }
    }

    orbita::app::ImportDestination file_;
};

// Into a server, in one transaction: the rows stream straight from the
// SQLite file, or from libmdb reading the Access file in a guarded child.
int importIntoPostgres(const QString &src, SourceKind kind, const QString &uri)
{
    // The error message and the summary name the server by this form; the copy call gets the full
    // uri.
    const QString target = orbita::db::postgresUriWithoutPassword(uri);
    orbita::db::PgImport done;
    try {
        done = kind == SourceKind::Access ? orbita::db::copyAccessToPostgres(src, uri)
                                          : orbita::db::copySqliteToPostgres(src, uri);
    } catch (const DbError &e) {
        fail(QStringLiteral("%1; nothing was written to %2").arg(e.description(), target));
    }
    for (const QString &note : done.notes)
        fprintf(stderr, "orbita-import: note: %s\n", note.toLocal8Bit().constData());
    orbita::app::printImportSummary({done.tables, done.rows}, target.toLocal8Bit().toStdString());
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbita-import"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addPositionalArgument(QStringLiteral("SRC"),
                                 QStringLiteral("An Access database (Jet 3 or Jet 4 .mdb/.adm, ACE .accdb) or a SQLite "
                                                "database; the kind is told by the file's contents, not its name."));
    parser.addPositionalArgument(QStringLiteral("DST"),
                                 QStringLiteral("The SQLite file to create; it must not exist yet. Or a PostgreSQL "
                                                "database without tables, postgresql://user@host:port/dbname (the "
                                                "password from PGPASSFILE or ~/.pgpass), filled in one transaction."));
    const QString name = QStringLiteral("orbita-import");
    // A value means the command line is already dealt with and is the exit status to return; an
    // empty optional lets main go on.
    if (const auto answered = orbita::app::parseCommandLine(parser, app.arguments(), name))
        return *answered;
    if (parser.positionalArguments().size() != 2)
        return orbita::app::usageError(parser, name, QStringLiteral("SRC and DST are required"));
    const QString src = parser.positionalArguments()[0];
    const QString dst = parser.positionalArguments()[1];

    // Done before DST is looked at, so an unusable source ends the run before a temporary file is
    // made or a server is contacted.
    const SourceKind kind = sourceKind(src);
    if (orbita::db::isPostgresUri(dst))
        return importIntoPostgres(src, kind, dst);
    // Comes before the Destination is made, so the hold is already in place when there is a
    // temporary file to discard.
    orbita::app::holdInterruptingSignals();
    Destination destination(dst);
    QStringList notes;
    try {
        if (kind == SourceKind::Access)
            orbita::db::convertAccessToSqlite(src, destination.tempPath());
        else
            notes = orbita::db::copySqliteTables(src, destination.tempPath());
    } catch (const DbError &e) {
        destination.discard();
        // Asked before the error is reported: if an interruption was noted, the user gets that
        // message and status 130 (128 plus 2, the number of SIGINT) in place of the database's
        // text.
        if (orbita::app::interrupted())
            fail(QStringLiteral("interrupted; %1 was not created").arg(quoted(dst)), 130);
        fail(e.description());
    }
    // The copy can also return normally although an interruption was noted meanwhile. main does
    // not ask again after this.
    if (orbita::app::interrupted()) {
        destination.discard();
        fail(QStringLiteral("interrupted; %1 was not created").arg(quoted(dst)), 130);
    }
    // Taken from the temporary file, ahead of commit(). A count of -1 does not stop the commit;
    // the summary then leaves out the figures.
    const orbita::app::ImportCount count = orbita::app::countSqliteTables(QFile::encodeName(destination.tempPath()).toStdString());
    destination.commit();
    // Filled by the SQLite route only; an Access source leaves the list empty.
    for (const QString &note : notes)
        fprintf(stderr, "orbita-import: note: %s\n", note.toLocal8Bit().constData());
    orbita::app::printImportSummary(count, quoted(dst).toLocal8Bit().toStdString());
    return 0;
}
