/*
 * Sends the program's Qt messages to standard error and, when that is neither a terminal nor the
 * system journal, also to a log file. installLogOutput sets the pattern and rules, opens the file
 * and then installs handleMessage, which formats each message and writes it under one mutex.
 * LogFile appends lines and moves a long file aside, allowing for other processes that write to
 * the same path.
 */
#include "common/log_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace orbita::common {
namespace {

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Holds null until installLogOutput stores an opened file; handleMessage reads it under
// logMutex().
std::unique_ptr<LogFile> &logFile()
{
    static std::unique_ptr<LogFile> file;
    return file;
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal may interrupt the write before any byte went out, so it is tried again; other
        // failures drop the rest of the line.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    const QMutexLocker lock(&logMutex());
    writeAll(STDERR_FILENO, line);
    // append adds its own line end, so the one already in line is taken off.
    if (logFile())
        logFile()->append(line.chopped(1));
}

}  // namespace

QString defaultMessagePattern(const QString &program)
{
    return QStringLiteral("%{time yyyy-MM-dd HH:mm:ss.zzz} ") + program +
           QStringLiteral("[%{pid}] %{type} %{if-category}%{category}: %{endif}%{message}");
}

bool isTerminalOrJournal(int fd, const QByteArray &journalStream)
{
    if (::isatty(fd))
        return true;
    struct stat st {};
    if (journalStream.isEmpty() || ::fstat(fd, &st) != 0)
        return false;
    // The variable holds "device:inode" and may be inherited after standard error was redirected,
    // so both numbers must match the descriptor: "8:1234" counts only if fstat gives device 8 and
    // inode 1234.
    const QList<QByteArray> parts = journalStream.split(':');
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = parts.value(0).toULongLong(&deviceOk);
    const qulonglong inode = parts.value(1).toULongLong(&inodeOk);
    return parts.size() == 2 && deviceOk && inodeOk && device == qulonglong(st.st_dev) && inode == qulonglong(st.st_ino);
}

QString defaultLogFilePath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as it would make the log's place depend on the working
    // directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/orbita/orbita.log");
}

LogFile::LogFile(QString path, qint64 maxSize) : path_(std::move(path)), maxSize_(maxSize)
{
    open();
}

LogFile::~LogFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LogFile::open()
{
    const QString folder = QFileInfo(path_).absolutePath();
    // Only a folder created here is narrowed to its owner; an existing one keeps its permissions.
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    // O_APPEND puts each write at the current end even with several processes writing, and
    // O_NOFOLLOW makes the open fail if the name is a symbolic link. After a failure fd_ is
    // negative and append does nothing.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void LogFile::append(const QByteArray &line)
{
    if (fd_ < 0)
        return;
    writeAll(fd_, line + '\n');
    rotateIfLong();
}

void LogFile::rotateIfLong()
{
    // Checked after the write, so a file can pass maxSize_ by its last line before it is moved.
    struct stat mine {};
    if (::fstat(fd_, &mine) != 0 || mine.st_size < maxSize_)
        return;
    // Another process may have moved the file already: then only follow it.
    const QByteArray name = QFile::encodeName(path_);
    struct stat current {};
    if (::stat(name.constData(), &current) == 0 && current.st_dev == mine.st_dev && current.st_ino == mine.st_ino)
        ::rename(name.constData(), QFile::encodeName(path_ + QStringLiteral(".1")).constData());
    ::close(fd_);
    // Creates a fresh file after the rename, or joins the one another process has already started.
    // The rename replaces an earlier ".1", so one old file is kept.
    open();
}

void installLogOutput(const QString &program)
{
    qSetMessagePattern(defaultMessagePattern(program));  // QT_MESSAGE_PATTERN, when set, wins
    // QT_LOGGING_RULES, read after these, turns debug lines back on.
    QLoggingCategory::setFilterRules(QStringLiteral("orbita.*.debug=false"));
    if (!isTerminalOrJournal(STDERR_FILENO, qgetenv("JOURNAL_STREAM"))) {
        auto file = std::make_unique<LogFile>(defaultLogFilePath(), MaxLogFileSize);
        if (file->isOpen())
            logFile() = std::move(file);
    }
    // Installed last, so that the file is in place before the first message reaches the handler.
    qInstallMessageHandler(handleMessage);
}

}  // namespace orbita::common
