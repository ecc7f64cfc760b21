/*
 * Finds, places and reads settings files. A lookup walks an ordered list of folders and stops at
 * the first one that has the name, so a file in an earlier folder hides those of the same name
 * further on; their contents are not merged. Reading is separate from the lookup: it takes a path,
 * and returns raw bytes up to a fixed limit.
 */
#include "db/config_files.h"

#include "common/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orbita::db {

// A file that does not exist gives nothing without a log line, while the other failures go through
// refuse(), which logs the reason.
std::optional<QByteArray> readSettingsFile(const QString &path)
{
    const auto refuse = [&](const QString &why) -> std::optional<QByteArray> {
        qCWarning(lcSettings, "The settings file %s is not read: %s", qPrintable(path), qPrintable(why));
        return std::nullopt;
    };
    // Opening without blocking keeps a FIFO with no writer from holding the
    // station; what was opened is then checked to be a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;  // no such setting: nothing to refuse
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // Examines the open descriptor, not the path, so the answer holds for the very file that is
    // read even if the path is replaced meanwhile. A folder can be opened read-only, so the open
    // alone does not rule it out.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("it is not a regular file"));
    }
    QByteArray bytes(MaxSettingsFileSize, Qt::Uninitialized);
    qint64 got = 0;
    // One read may return less than was asked for, so reading goes on until the end of the file or
    // the limit.
    while (got < MaxSettingsFileSize) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(MaxSettingsFileSize - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The error text is taken before close(), which may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return refuse(why);
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    // Drops the uninitialized tail of the buffer that no read has filled.
    bytes.truncate(got);
    if (st.st_size > MaxSettingsFileSize)
        qCWarning(lcSettings, "The settings file %s is longer than %lld bytes; the rest is ignored", qPrintable(path),
                  static_cast<long long>(MaxSettingsFileSize));
    return bytes;
}

// Qt knows the program's folder only once the application object exists; a call before that gets
// the current directory, so the answer can change during startup.
QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orbita");
}

QStringList configFolders()
{
    QStringList folders{programFolder(), userConfigFolder()};
    // The first of the standard locations is the user's own folder.
    const QStringList standard = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (qsizetype i = 1; i < standard.size(); ++i)
        folders << standard[i] + QStringLiteral("/orbita");
    // Keeps the first of equal entries, so the search order is preserved.
    folders.removeDuplicates();
    return folders;
}

// Decided by exclusion: a path in neither of the two writable candidates counts as a system file,
// wherever it lies.
bool isSystemConfigFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return QFileInfo(folder) != QFileInfo(programFolder()) && QFileInfo(folder) != QFileInfo(userConfigFolder());
}

QString findConfigFile(const QString &fileName)
{
    for (const QString &folder : configFolders()) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// Creates the user's folder when falling back to it, since opening a file for writing does not
// create its parent folders. The file itself is not created.
QString writableConfigPath(const QString &fileName)
{
    const QFileInfo folder(programFolder());
    if (folder.isDir() && folder.isWritable())
        return programFolder() + QLatin1Char('/') + fileName;
    QDir().mkpath(userConfigFolder());
    return userConfigFolder() + QLatin1Char('/') + fileName;
}

}  // namespace orbita::db
