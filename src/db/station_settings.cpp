/*
 * Finds settings files in an ordered list of folders and keeps each one's path and bytes in a
 * StationSettings object. ofEnvironment() builds the folder list, searched() puts it in order,
 * searchedFor() narrows it for one file name, and locate() takes the first folder with an entry of
 * that name. The constructor runs this for each SettingsFile and reads what it finds, except the
 * launch file, so path() and contents() answer from memory, while locate() and writePath() go to
 * the file system on each call.
 */
#include "db/station_settings.h"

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
namespace {

// Whether a settings file may be read beside the program of a build tree:
// not under a name that a program of the system has ("locale" is glibc's).
bool readBesideProgram(const QString &fileName)
{
    return fileName != QLatin1String("locale");
}

}  // namespace

QString programBaseName()
{
    // completeBaseName() cuts at the last dot only: an executable "orbita-1.2" gives "orbita-1",
    // and so the launch file "orbita-1.inf".
    QString base;
    if (QCoreApplication::instance())
        base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("orbita");
    return base;
}

QString settingsFileName(SettingsFile file)
{
    switch (file) {
    case SettingsFile::LaunchFile: return programBaseName() + QStringLiteral(".inf");
    case SettingsFile::ProtocolFolder: return programBaseName() + QStringLiteral(".prn");
    case SettingsFile::PathMap: return QStringLiteral("pathmap");
    case SettingsFile::Locale: return QStringLiteral("locale");
    case SettingsFile::Calculator: return QStringLiteral("Calc.inf");
    case SettingsFile::CoderAlphabet: return QStringLiteral("coder.alphabet");
    case SettingsFile::Kiosk: return QStringLiteral("kiosk");
    }
    return QString();
}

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
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("it is not a regular file"));
    }
    // The buffer starts uninitialized at the full limit; only the first `got` bytes are
    // meaningful, and the truncate() after the loop drops the rest.
    QByteArray bytes(MaxSettingsFileSize, Qt::Uninitialized);
    qint64 got = 0;
    // One read() may return fewer bytes than asked, so reading goes on until the end of the file
    // or the limit. A file of 70000 bytes stops at 65536.
    while (got < MaxSettingsFileSize) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(MaxSettingsFileSize - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The text is taken before close(), which may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return refuse(why);
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    if (st.st_size > MaxSettingsFileSize)
        qCWarning(lcSettings, "The settings file %s is longer than %lld bytes; the rest is ignored", qPrintable(path),
                  static_cast<long long>(MaxSettingsFileSize));
    // An empty file gives an empty array, not nullopt, so callers can tell it from a missing one.
    return bytes;
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application exists: the kernel's name of the executable.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

bool isBuildTree(const QString &programFolder)
{
    // Without the first test an empty folder would become "/../CMakeCache.txt" and look in the
    // root folder.
    return !programFolder.isEmpty() && QFileInfo::exists(programFolder + QStringLiteral("/../CMakeCache.txt"));
}

SettingsFolders SettingsFolders::ofEnvironment(const QString &programFolder)
{
    SettingsFolders folders;
    const QString orbita = QStringLiteral("/orbita");
    folders.user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + orbita;
    // The first of the standard locations is the user's own folder.
    const QStringList standard = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // Repeated folders are taken once, and the user's folder is kept out of `system`, since
    // isSystemFile() would otherwise claim the files written there.
    for (qsizetype i = 1; i < standard.size(); ++i)
        if (standard[i] + orbita != folders.user && !folders.system.contains(standard[i] + orbita))
            folders.system << standard[i] + orbita;
    if (isBuildTree(programFolder))
        folders.program = programFolder;
    return folders;
}

StationSettings::StationSettings(SettingsFolders folders) : folders_(std::move(folders))
{
    // A folder that cannot be entered may hide settings: say so, and go on.
    for (const QString &folder : folders_.searched())
        if (!folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), X_OK) != 0 && errno != ENOENT &&
            errno != ENOTDIR)
            qCWarning(lcSettings, "The settings folder %s cannot be searched: %s", qPrintable(folder),
                      std::strerror(errno));
    for (const SettingsFile file : AllSettingsFiles) {
        // slot() uses the enumerator's value as the index, and found_ is as long as
        // AllSettingsFiles (Kiosk is index 6 of 7), so a new enumerator must be added to that
        // array too.
        Found &found = slot(file);
        found.path = locate(settingsFileName(file));
        if (found.path.isEmpty()) {
            qCDebug(lcSettings, "no settings file %s in %s", qPrintable(settingsFileName(file)),
                    qPrintable(searchedFor(settingsFileName(file)).join(QStringLiteral(", "))));
            continue;
        }
        qCDebug(lcSettings, "the settings file %s is used", qPrintable(found.path));
        if (file != SettingsFile::LaunchFile)
            found.contents = readSettingsFile(found.path);
    }
}

QStringList SettingsFolders::searched() const
{
    QStringList folders{user};
    folders << system;
    if (!program.isEmpty())
        folders << program;
    return folders;
}

QStringList StationSettings::searchedFor(const QString &fileName) const
{
    QStringList folders = folders_.searched();
    if (!folders_.program.isEmpty() && !readBesideProgram(fileName))
        folders.removeAll(folders_.program);
    // An empty folder would make locate() try "/" plus the file name, in the root folder.
    folders.removeAll(QString());
    return folders;
}

QString StationSettings::locate(const QString &fileName) const
{
    for (const QString &folder : searchedFor(fileName)) {
        const QString path = folder + QLatin1Char('/') + fileName;
        struct stat st {};
        // lstat() does not follow links, so a dangling link or a folder of that name also ends the
        // search and hides the same name in later folders.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            return path;
    }
    return QString();
}

QString StationSettings::path(SettingsFile file) const
{
    return slot(file).path;
}

const std::optional<QByteArray> &StationSettings::contents(SettingsFile file) const
{
    return slot(file).contents;
}

QString StationSettings::writePath(SettingsFile file) const
{
    // The mode is set only on a folder made here; an existing one keeps its own.
    if (!QFileInfo(folders_.user).isDir() && QDir().mkpath(folders_.user))
        QFile::setPermissions(folders_.user, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folders_.user + QLatin1Char('/') + settingsFileName(file);
}

bool StationSettings::isSystemFile(const QString &path) const
{
    // Only the file's direct parent counts: with /etc/xdg/orbita as a system folder, a file in a
    // subfolder of it gives false.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    for (const QString &system : folders_.system)
        if (folder == QFileInfo(system))
            return true;
    return false;
}

StationSettings &StationSettings::fallback()
{
    // Built on the first call and kept, so later changes to the environment are not seen.
    static StationSettings settings(SettingsFolders::ofEnvironment(programFolder()));
    return settings;
}

}  // namespace orbita::db
