// orbita-import SRC DST: copies every user table of an Access or SQLite
// database into a new SQLite file, keeping table and column names, column
// order and kinds, Null, binary data and row order.

#include "db/access_convert.h"
#include "db/database.h"
#include "db/pg_connection.h"
#include "db/pg_copy.h"
#include "db/sqlite_copy.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using orbita::db::DbError;

const char *const kUsage =
    "Usage: orbita-import SRC DST\n"
    "\n"
    "Copies every user table of the database SRC into a new SQLite file DST,\n"
    "keeping table and column names, column order and kinds, Null, binary data\n"
    "and row order.\n"
    "\n"
    "SRC  an Access database (Jet 3 or Jet 4 .mdb/.adm, ACE .accdb) or a SQLite\n"
    "     database; the kind is told by the file's contents, not its name.\n"
    "DST  the SQLite file to create; it must not exist yet. Or a PostgreSQL\n"
    "     database without tables, postgresql://user@host:port/dbname (the\n"
    "     password from PGPASSFILE or ~/.pgpass), filled in one transaction.\n";

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(path);
}

[[noreturn]] void fail(const QString &message, int status = 1)
{
    fprintf(stderr, "orbita-import: %s\n", message.toLocal8Bit().constData());
    std::exit(status);
}

// Interrupting signals are held back while the copy is written, so that an
// interrupted run still removes its temporary file; the copy's own child
// process keeps the default actions and ends at once.
sigset_t interruptingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, sig);
    return set;
}

bool interrupted()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (sigismember(&pending, sig))
            return true;
    return false;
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
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the source %1 cannot be read: %2").arg(quoted(path), file.errorString()));
    const QByteArray head = file.read(32);
    if (head.isEmpty())
        fail(QStringLiteral("the source %1 is empty").arg(quoted(path)));
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return SourceKind::Sqlite;
    const QByteArray tag = head.mid(4, 15);
    if (tag == "Standard Jet DB" || tag == "Standard ACE DB")
        return SourceKind::Access;
    fail(QStringLiteral("the source %1 is neither an Access nor a SQLite database").arg(quoted(path)));
}

// The copy is written under a temporary name beside DST and moved into place
// at the end, never over a file that appeared in the meantime. The name holds
// the writing process's id (".DST.import-PID-XXXXXX"; the Access reader's
// own part file adds ".XXXXXX" and a leading "."), so that what a run killed
// outright left behind is recognised and removed by the next run there.
class Destination {
public:
    explicit Destination(const QString &path) : path_(path)
    {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            fail(QStringLiteral("the destination %1 already exists").arg(quoted(path)));
        if (!info.absoluteDir().exists())
            fail(QStringLiteral("the folder of the destination %1 does not exist").arg(quoted(path)));
        removeStaleFiles(info.absolutePath());
        QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                               QStringLiteral(".import-%1-XXXXXX").arg(::getpid()));
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            fail(QStringLiteral("cannot create the destination %1: %2")
                     .arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        temp_ = pattern;
    }
    ~Destination() { discard(); }

    QString tempPath() const { return QFile::decodeName(temp_); }

    void discard()
    {
        if (!temp_.isEmpty())
            ::unlink(temp_.constData());
        temp_.clear();
    }

    void commit()
    {
        // Temporary files are private; the copy gets the usual permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.constData(), 0666 & ~mask);
        const QByteArray target = QFile::encodeName(path_);
        int rc = ::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // The file system cannot rename without replacing: a hard link
            // fails just as well when the name is taken.
            rc = ::link(temp_.constData(), target.constData());
        }
        if (rc != 0) {
            const int e = errno;
            discard();
            fail(e == EEXIST ? QStringLiteral("the destination %1 already exists").arg(quoted(path_))
                             : QStringLiteral("cannot create the destination %1: %2")
                                   .arg(quoted(path_), QString::fromLocal8Bit(std::strerror(e))));
        }
        discard();
    }

private:
    // Whether pid is a running orbita-import (another program that took the
    // id since does not count).
    static bool importRunning(qint64 pid)
    {
        if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            return false;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
            return false;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            return true;  // cannot tell: keep its files
        return comm.readAll().trimmed() == "orbita-import";
    }

    static void removeStaleFiles(const QString &folder)
    {
        static const QRegularExpression name(
            QStringLiteral(R"(^\.\.?.+\.import-(\d+)-[A-Za-z0-9]{6}(\.[A-Za-z0-9]{6})?$)"));
        const QDir dir(folder);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = name.match(entry.fileName());
            if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid() ||
                importRunning(m.captured(1).toLongLong()))
                continue;
            if (::unlink(QFile::encodeName(entry.absoluteFilePath()).constData()) == 0)
                fprintf(stderr, "orbita-import: removed %s, left by an earlier run that was killed\n",
                        QFile::encodeName(entry.absoluteFilePath()).constData());
        }
    }

    QString path_;
    QByteArray temp_;
};

// The source goes first into a private SQLite copy by the same path as a
// SQLite import, and from there into the server in one transaction.
int importIntoPostgres(const QString &src, SourceKind kind, const QString &uri)
{
    const QString target = orbita::db::postgresUriWithoutPassword(uri);
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder: %1").arg(folder.errorString()));
    const QString copy = folder.filePath(QStringLiteral("import.db"));
    QStringList notes;
    try {
        if (kind == SourceKind::Access)
            orbita::db::convertAccessToSqlite(src, copy);
        else
            notes = orbita::db::copySqliteTables(src, copy);
        notes += orbita::db::copySqliteToPostgres(copy, uri);
    } catch (const DbError &e) {
        fail(QStringLiteral("%1; nothing was written to %2").arg(e.description(), target));
    }
    for (const QString &note : notes)
        fprintf(stderr, "orbita-import: note: %s\n", note.toLocal8Bit().constData());
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 2 || args[0].startsWith(QLatin1Char('-')) || args[1].startsWith(QLatin1Char('-'))) {
        fputs(kUsage, stderr);
        return 2;
    }
    const QString src = args[0];
    const QString dst = args[1];

    const SourceKind kind = sourceKind(src);
    if (orbita::db::isPostgresUri(dst))
        return importIntoPostgres(src, kind, dst);
    const sigset_t held = interruptingSignals();
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    Destination destination(dst);
    QStringList notes;
    try {
        if (kind == SourceKind::Access)
            orbita::db::convertAccessToSqlite(src, destination.tempPath());
        else
            notes = orbita::db::copySqliteTables(src, destination.tempPath());
    } catch (const DbError &e) {
        destination.discard();
        if (interrupted())
            fail(QStringLiteral("interrupted; %1 was not created").arg(quoted(dst)), 130);
        fail(e.description());
    }
    if (interrupted()) {
        destination.discard();
        fail(QStringLiteral("interrupted; %1 was not created").arg(quoted(dst)), 130);
    }
    destination.commit();
    for (const QString &note : notes)
        fprintf(stderr, "orbita-import: note: %s\n", note.toLocal8Bit().constData());
    return 0;
}
