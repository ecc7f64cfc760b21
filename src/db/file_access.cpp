/*
 * Puts into words why the system refuses a file or folder, for messages that people read. The
 * refusal functions ask the system at the moment of the call and return an empty string when they
 * find nothing to report, so callers test for emptiness. An answer may be outdated as soon as
 * rights or files change.
 */
#include "db/file_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orbita::db {

QString currentUserName()
{
    // The effective user is the one whose rights count when a file is opened; without a passwd
    // entry its number stands in for the name.
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

QString folderRefusal(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Each folder from the root down: the first that may not be searched.
    QString folder;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last part is the file itself and is left out: for /data/lab/bank.db, /data and then
    // /data/lab are checked.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += QLatin1Char('/') + parts[i];
        const QByteArray name = QFile::encodeName(folder);
        struct stat st {};
        // EACCES from stat means the folder above may not be searched, hence the parent's path in
        // the message.
        if (::stat(name.constData(), &st) != 0)
            return errno == EACCES ? QStringLiteral("the user %1 may not enter the folder %2")
                                         .arg(currentUserName(), QFileInfo(folder).absolutePath())
                                   : QString();  // missing from here on: not a refusal
        if (!S_ISDIR(st.st_mode))
            return QString();
        if (::access(name.constData(), X_OK) != 0 && errno == EACCES)
            return QStringLiteral("the user %1 may not enter the folder %2").arg(currentUserName(), folder);
    }
    return QString();
}

QString readRefusal(const QString &path)
{
    // A real open gets the system's own verdict. O_NONBLOCK keeps a FIFO without a writer from
    // holding up the caller, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    if (errno == EACCES || errno == EPERM)
        return QStringLiteral("the user %1 may not read the file %2").arg(currentUserName(), path);
    return QString::fromLocal8Bit(std::strerror(errno));
}

namespace {

// Why this process may not write `path` (a folder or a file): empty when it may.
QString writeRefusal(const QString &path, const QString &what)
{
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return QString();
    // Kept apart from missing rights, since changing permissions would not help here.
    if (errno == EROFS)
        return QStringLiteral("the %1 %2 is on a read-only file system").arg(what, path);
    if (errno == EACCES || errno == EPERM)
        return QStringLiteral("the user %1 may not write %2 %3")
            .arg(currentUserName(), what == QLatin1String("folder") ? QStringLiteral("into the folder")
                                                                    : QStringLiteral("the file"),
                 path);
    return QStringLiteral("the %1 %2 cannot be written: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString folderWriteRefusal(const QString &file)
{
    // The file need not exist, as only the folder that holds it is asked about.
    return writeRefusal(QFileInfo(file).absolutePath(), QStringLiteral("folder"));
}

QString fileWriteRefusal(const QString &file)
{
    return writeRefusal(file, QStringLiteral("file"));
}

}  // namespace orbita::db
