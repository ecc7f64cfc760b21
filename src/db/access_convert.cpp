#include "db/access_convert.h"

#include "db/access_reader.h"
#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orbita::db {
namespace {

// A child that reports no progress for this long is taken to hang; the
// environment variable ORBITA_ACCESS_STALL_MS may set another time.
constexpr int kStallTimeoutMs = 15000;
// The memory the child may take beyond what it inherits: generous for any
// real file, but a damaged one that makes libmdb allocate without end fails
// soon instead of starving the machine.
constexpr rlim_t kMemoryBudget = rlim_t(1) << 30;
// How often the parent looks for a pending interruption while it waits.
constexpr int kPollSliceMs = 250;
// How often the child reports progress.
constexpr long kProgressIntervalNs = 100L * 1000 * 1000;

// Messages from the child: progress ticks, then either the success mark or an
// error text.
constexpr char kTick = '.';
constexpr char kDone = 'K';
constexpr char kError = 'E';

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// ---- the child --------------------------------------------------------------

struct ChildProgress {
    int fd;
    timespec last;
};

void writeAll(int fd, const char *data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void reportProgress(void *context)
{
    auto *p = static_cast<ChildProgress *>(context);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long elapsed = (now.tv_sec - p->last.tv_sec) * 1000000000LL + (now.tv_nsec - p->last.tv_nsec);
    if (elapsed < kProgressIntervalNs)
        return;
    p->last = now;
    writeAll(p->fd, &kTick, 1);
}

int stallTimeoutMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ORBITA_ACCESS_STALL_MS", &ok);
    return ok && ms > 0 ? ms : kStallTimeoutMs;
}

// The address space the child has now, read before it starts to allocate.
rlim_t currentAddressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[64] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    return static_cast<rlim_t>(std::strtoull(buf, nullptr, 10)) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void runChild(const char *accessPath, const char *sqlitePath, rlim_t fileSize, pid_t parent, int reportFd)
{
    // The conversion is of no use once the parent has gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(access::SourceUnreadable);
    // A crash here must stay quiet and leave no core file; libmdb's own
    // complaints about a damaged file are not for the user's terminal.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE, SIGTERM})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit memory{};
    if (::getrlimit(RLIMIT_AS, &memory) == 0) {
        const rlim_t wanted = currentAddressSpace() + kMemoryBudget + 4 * fileSize;
        if (memory.rlim_max == RLIM_INFINITY || wanted < memory.rlim_max) {
            memory.rlim_cur = wanted;
            ::setrlimit(RLIMIT_AS, &memory);
        }
    }
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }

    ChildProgress progress{reportFd, {}};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &progress.last);
    const access::Outcome outcome = access::copyAccessToSqlite(accessPath, sqlitePath, reportProgress, &progress);
    if (outcome.status == access::Ok) {
        writeAll(reportFd, &kDone, 1);
    } else {
        const std::string msg = kError + outcome.message;
        writeAll(reportFd, msg.data(), msg.size());
    }
    ::_exit(outcome.status);
}

// ---- the parent -------------------------------------------------------------

// The file the child writes: beside the target, removed unless it is renamed
// into place.
class PartFile {
public:
    explicit PartFile(const QString &target)
    {
        const QFileInfo info(target);
        QByteArray pattern =
            QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw DbError(err::General, QStringLiteral("Cannot create the SQLite file %1: %2")
                                            .arg(quoted(target), QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        path_ = pattern;
    }
    ~PartFile()
    {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    const QByteArray &path() const { return path_; }
    void moveTo(const QString &target)
    {
        if (::rename(path_.constData(), QFile::encodeName(target).constData()) != 0)
            throw DbError(err::General, QStringLiteral("Cannot create the SQLite file %1: %2")
                                            .arg(quoted(target), QString::fromLocal8Bit(std::strerror(errno))));
        path_.clear();
    }

private:
    QByteArray path_;
};

void checkSource(const QString &accessPath)
{
    const QFileInfo info(accessPath);
    if (!info.exists())
        throw DbError(err::FileNotFound, QStringLiteral("The database file %1 does not exist").arg(quoted(accessPath)));
    if (!info.isFile())
        throw DbError(err::FileNotFound, QStringLiteral("The path %1 is not a database file").arg(quoted(accessPath)));
    QFile file(accessPath);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(err::NoPermission,
                      QStringLiteral("The database file %1 cannot be read: %2").arg(quoted(accessPath), file.errorString()));
    const QByteArray head = file.read(19);
    const QByteArray tag = head.mid(4, 15);
    if (tag != "Standard Jet DB" && tag != "Standard ACE DB")
        throw DbError(err::NotADatabase, head.isEmpty()
                                             ? QStringLiteral("The database file %1 is empty").arg(quoted(accessPath))
                                             : QStringLiteral("The file %1 is not an Access database").arg(quoted(accessPath)));
}

// A caller that holds back interrupting signals (orbita-import does, to clean
// up first) has the conversion cut short when one arrives.
bool interruptPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0)
        return false;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (sigismember(&pending, sig))
            return true;
    return false;
}

struct ChildReport {
    bool done = false;
    bool stalled = false;
    std::string error;
    int waitStatus = 0;
    bool reaped = false;
};

ChildReport watchChild(pid_t pid, int fd, int stallMs)
{
    ChildReport report;
    std::string received;
    char buf[512];
    int silentMs = 0;
    for (;;) {
        if (interruptPending()) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kPollSliceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            silentMs += kPollSliceMs;
            if (silentMs >= stallMs) {
                report.stalled = true;
                ::kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        silentMs = 0;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the child has gone
        received.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t mark = received.find_first_not_of(kTick);
    if (mark != std::string::npos) {
        if (received[mark] == kDone)
            report.done = true;
        else if (received[mark] == kError)
            report.error = received.substr(mark + 1);
    }
    for (;;) {
        const pid_t r = ::waitpid(pid, &report.waitStatus, 0);
        if (r == pid) {
            report.reaped = true;
            break;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break;  // someone else reaped it; the report over the pipe decides
    }
    return report;
}

}  // namespace

void convertAccessToSqlite(const QString &accessPath, const QString &sqlitePath)
{
    checkSource(accessPath);
    PartFile part(sqlitePath);
    const QByteArray source = QFile::encodeName(accessPath);
    const rlim_t fileSize = static_cast<rlim_t>(QFileInfo(accessPath).size());
    const int stallMs = stallTimeoutMs();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw DbError(err::General, QStringLiteral("Cannot read %1: %2")
                                        .arg(quoted(accessPath), QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw DbError(err::General, QStringLiteral("Cannot read %1: %2")
                                        .arg(quoted(accessPath), QString::fromLocal8Bit(std::strerror(e))));
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(source.constData(), part.path().constData(), fileSize, parent, fds[1]);
    }
    ::close(fds[1]);
    const ChildReport report = watchChild(pid, fds[0], stallMs);
    ::close(fds[0]);

    const bool exitedOk = !report.reaped || (WIFEXITED(report.waitStatus) && WEXITSTATUS(report.waitStatus) == 0);
    if (report.done && exitedOk) {
        part.moveTo(sqlitePath);
        return;
    }
    const QString file = quoted(accessPath);
    if (report.stalled)
        throw DbError(err::NotADatabase,
                      QStringLiteral("The Access database %1 cannot be read: reading it stopped making progress "
                                     "(the file is probably damaged)")
                          .arg(file));
    const QString detail = QString::fromStdString(report.error);
    if (report.reaped && WIFEXITED(report.waitStatus) && WEXITSTATUS(report.waitStatus) == access::TargetFailed)
        throw DbError(err::General,
                      QStringLiteral("Cannot write the SQLite copy %1 of %2: %3").arg(quoted(sqlitePath), file, detail));
    if (!detail.isEmpty())
        throw DbError(err::NotADatabase,
                      QStringLiteral("The Access database %1 cannot be read: %2").arg(file, detail));
    if (report.reaped && WIFSIGNALED(report.waitStatus))
        throw DbError(err::NotADatabase, QStringLiteral("The Access database %1 cannot be read: libmdb failed on it "
                                                        "(signal %2; the file is probably damaged)")
                                             .arg(file)
                                             .arg(WTERMSIG(report.waitStatus)));
    throw DbError(err::NotADatabase,
                  QStringLiteral("The Access database %1 cannot be read (the file is probably damaged)").arg(file));
}

}  // namespace orbita::db
