#include "db/access_child.h"

#include "db/access_reader.h"

#include <glib.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace orbita::db::access {
namespace {

// A child that reports no progress for this long is taken to hang; the
// environment variable ORBITA_ACCESS_STALL_MS may set another time.
constexpr int kStallTimeoutMs = 15000;
// The memory (address space) the child may take beyond what it inherits, in
// MiB: generous for any real file, which libmdb reads a page at a time, but a
// damaged one that makes libmdb allocate without end fails soon instead of
// starving the machine. ORBITA_ACCESS_MEMORY_MB may set another budget.
constexpr long kMemoryBudgetMb = 512;
// How often the parent looks for a pending interruption while it waits.
constexpr int kPollSliceMs = 250;
// How often the child reports progress.
constexpr long kProgressIntervalNs = 100L * 1000 * 1000;

// Messages from the child: progress ticks, then either the success mark with
// the tables and rows copied ("K3 120\n") or an error text to the end.
constexpr char kTick = '.';
constexpr char kDone = 'K';
constexpr char kEnd = '\n';
constexpr char kError = 'E';

std::string quoted(const std::string &path)
{
    return '"' + path + '"';
}

std::string outOfMemory(long budgetMb)
{
    return "reading it needs more memory than the limit of " + std::to_string(budgetMb) +
           " MB (ORBITA_ACCESS_MEMORY_MB); the file is probably damaged";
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

long memoryBudgetMb()
{
    const char *value = std::getenv("ORBITA_ACCESS_MEMORY_MB");
    if (!value || !*value)
        return kMemoryBudgetMb;
    char *end = nullptr;
    const long mb = std::strtol(value, &end, 10);
    return *end == '\0' && mb > 0 && mb <= (1L << 20) ? mb : kMemoryBudgetMb;
}

// The report fd and budget of the child, for the GLib writer below; the
// report is in frames when the child streams its tables.
int childReportFd = -1;
long childBudgetMb = 0;
bool childFramed = false;

// The bytes that report an error: the error mark and the text, or an Error
// frame.
std::string errorReport(const std::string &text)
{
    if (!childFramed)
        return kError + text;
    const std::size_t n = text.size();
    std::string out{frame::Error, char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    return out + text;
}

// GLib ends the process when an allocation fails (libmdb allocates through
// it); the child tells why first, so that the user reads of the memory limit
// rather than of a crash.
GLogWriterOutput reportGlibError(GLogLevelFlags level, const GLogField *fields, gsize count, gpointer)
{
    if (!(level & G_LOG_LEVEL_ERROR))
        return G_LOG_WRITER_HANDLED;
    const char *message = "";
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            message = static_cast<const char *>(fields[i].value);
    const std::string msg = errorReport(std::strstr(message, "failed to allocate")
                                            ? outOfMemory(childBudgetMb)
                                            : std::string("libmdb failed on it: ") + message);
    writeAll(childReportFd, msg.data(), msg.size());
    return G_LOG_WRITER_HANDLED;
}

int stallTimeoutMs()
{
    const char *value = std::getenv("ORBITA_ACCESS_STALL_MS");
    if (!value || !*value)
        return kStallTimeoutMs;
    char *end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return *end == '\0' && ms > 0 && ms <= INT_MAX ? int(ms) : kStallTimeoutMs;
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
    // Digits by hand: this runs in a signal handler too.
    rlim_t pages = 0;
    for (const char *p = buf; *p >= '0' && *p <= '9'; ++p)
        pages = pages * 10 + rlim_t(*p - '0');
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// How close to the limit a fault counts as the limit's: a quarter of the
// budget, at least this much.
constexpr rlim_t kFaultWindow = rlim_t(16) << 20;

// What the crash handler below tells, made before the copy starts.
std::string childMemoryReport;
rlim_t childMemoryLimit = 0;

// libmdb does not check every allocation: one refused under the limit can
// end the child by a fault. A fault with the address space close to the
// limit is told as the limit; any other ends the child as it would.
void onFault(int sig)
{
    const rlim_t used = currentAddressSpace();
    const rlim_t window = std::max(static_cast<rlim_t>(childBudgetMb) * 1024 * 1024 / 4, kFaultWindow);
    if (childMemoryLimit && used + window >= childMemoryLimit)
        writeAll(childReportFd, childMemoryReport.data(), childMemoryReport.size());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The handler's own stack: a fault may come from a stack that is used up.
alignas(16) char faultStack[64 * 1024];

// What every child does first: ends with its parent, stays quiet, runs
// under the memory limit, reports a refused allocation.
void prepareChild(pid_t parent, int reportFd, bool framed)
{
    // The conversion is of no use once the parent has gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(SourceUnreadable);
    // A crash here must stay quiet and leave no core file; libmdb's own
    // complaints about a damaged file are not for the user's terminal.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE, SIGTERM})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    childReportFd = reportFd;
    childFramed = framed;
    childBudgetMb = memoryBudgetMb();
    g_log_set_writer_func(reportGlibError, nullptr, nullptr);
    rlimit memory{};
    if (::getrlimit(RLIMIT_AS, &memory) == 0) {
        const rlim_t wanted = currentAddressSpace() + static_cast<rlim_t>(childBudgetMb) * 1024 * 1024;
        if (memory.rlim_max == RLIM_INFINITY || wanted < memory.rlim_max) {
            memory.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_AS, &memory) == 0) {
                childMemoryLimit = wanted;
                childMemoryReport = errorReport(outOfMemory(childBudgetMb));
                stack_t stack{};
                stack.ss_sp = faultStack;
                stack.ss_size = sizeof faultStack;
                ::sigaltstack(&stack, nullptr);
                struct sigaction fault {};
                fault.sa_handler = onFault;
                fault.sa_flags = SA_ONSTACK | SA_RESETHAND;
                sigemptyset(&fault.sa_mask);
                ::sigaction(SIGSEGV, &fault, nullptr);
                ::sigaction(SIGBUS, &fault, nullptr);
            }
        }
    }
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
}

[[noreturn]] void runChild(const char *accessPath, const char *sqlitePath, pid_t parent, int reportFd,
                          bool endUnawaited)
{
    prepareChild(parent, reportFd, false);
    ChildProgress progress{reportFd, {}};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &progress.last);
    const Outcome outcome = copyAccessToSqlite(accessPath, sqlitePath, reportProgress, &progress);
    if (outcome.status == Ok) {
        if (endUnawaited) {
            // All that is left is to exit: the parent, woken by the report,
            // may take this CPU at once instead of after this process's
            // teardown.
            sched_param none{};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
        }
        const std::string msg = kDone + std::to_string(outcome.tables) + ' ' + std::to_string(outcome.rows) + kEnd;
        writeAll(reportFd, msg.data(), msg.size());
    } else {
        // An allocation refused under the limit: the file asked for more
        // than any real one does.
        const bool memory = outcome.message.find("out of memory") != std::string::npos;
        const std::string msg = errorReport(memory ? outOfMemory(childBudgetMb) : outcome.message);
        writeAll(reportFd, msg.data(), msg.size());
    }
    ::_exit(outcome.status);
}

// ---- the parent -------------------------------------------------------------

// A failure to report: a Jet error number and its description.
struct Failure {
    int number;
    std::string description;
};

// The file the child writes: beside the target, removed unless it is renamed
// into place.
class PartFile {
public:
    explicit PartFile(const std::string &target)
    {
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = folder + "/." + name + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw Failure{ErrGeneral, "Cannot create the SQLite file " + quoted(target) + ": " + std::strerror(errno)};
        ::close(fd);
        path_ = pattern;
    }
    ~PartFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    const std::string &path() const { return path_; }
    void moveTo(const std::string &target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throw Failure{ErrGeneral, "Cannot create the SQLite file " + quoted(target) + ": " + std::strerror(errno)};
        path_.clear();
    }

private:
    std::string path_;
};

// The source's size; fails unless it is a readable Access file.
off_t checkSource(const std::string &accessPath)
{
    struct stat st {};
    if (::stat(accessPath.c_str(), &st) != 0)
        throw Failure{ErrFileNotFound, "The database file " + quoted(accessPath) + " does not exist"};
    if (!S_ISREG(st.st_mode))
        throw Failure{ErrFileNotFound, "The path " + quoted(accessPath) + " is not a database file"};
    const int fd = ::open(accessPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure{ErrNoPermission,
                      "The database file " + quoted(accessPath) + " cannot be read: " + std::strerror(errno)};
    char head[19] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n <= 0)
        throw Failure{ErrNotADatabase, "The database file " + quoted(accessPath) + " is empty"};
    if (!isAccessHeader(head, std::size_t(n)))
        throw Failure{ErrNotADatabase, "The file " + quoted(accessPath) + " is not an Access database"};
    return st.st_size;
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
    long long tables = -1;
    long long rows = -1;
    bool stalled = false;
    std::string error;
    int waitStatus = 0;
    bool reaped = false;
};

// Whether `received` holds the whole success mark; reads its counts.
bool parseDone(const std::string &received, ChildReport &report)
{
    const std::size_t mark = received.find_first_not_of(kTick);
    if (mark == std::string::npos || received[mark] != kDone || received.find(kEnd, mark) == std::string::npos)
        return false;
    if (std::sscanf(received.c_str() + mark + 1, "%lld %lld", &report.tables, &report.rows) != 2)
        report.tables = report.rows = -1;
    return true;
}

// Reads what the child reports until it is done (the success mark, without
// waiting for the child to end), has gone, or hangs.
void readReport(pid_t pid, int fd, int stallMs, const std::function<void()> &onProgress, ChildReport &report)
{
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
        if (parseDone(received, report)) {
            report.done = true;
            return;
        }
        if (onProgress)
            onProgress();
    }
    const std::size_t mark = received.find_first_not_of(kTick);
    if (mark != std::string::npos && received[mark] == kError)
        report.error = received.substr(mark + 1);
}

void reap(pid_t pid, ChildReport &report)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, &report.waitStatus, 0);
        if (r == pid) {
            report.reaped = true;
            return;
        }
        if (r < 0 && errno == EINTR)
            continue;
        return;  // someone else reaped it; the report over the pipe decides
    }
}

// Reaps the child if it has ended; whether it had.
bool reapIfEnded(pid_t pid, ChildReport &report)
{
    pid_t r;
    do
        r = ::waitpid(pid, &report.waitStatus, WNOHANG);
    while (r < 0 && errno == EINTR);
    report.reaped = r == pid;
    return report.reaped;
}

// The copy on disk before it takes its name, so that a crash cannot leave a
// file of that name with less in it.
void flushToDisk(const std::string &path, const std::string &what)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        const std::string why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw Failure{ErrGeneral, what + ": cannot flush the file to disk: " + why};
    }
    ::close(fd);
}

struct Copied {
    long long tables;
    long long rows;
};

Failure readFailure(const ChildReport &report, const std::string &file);

Copied convert(const std::string &accessPath, const std::string &sqlitePath, const ConversionOptions &options)
{
    checkSource(accessPath);
    std::optional<PartFile> part;
    if (options.target == Target::ReplacedWhenWhole)
        part.emplace(sqlitePath);
    const std::string &written = part ? part->path() : sqlitePath;
    const auto putInPlace = [&] {
        if (part)
            part->moveTo(sqlitePath);
    };
    const int stallMs = stallTimeoutMs();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Failure{ErrGeneral, "Cannot read " + quoted(accessPath) + ": " + std::strerror(errno)};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Failure{ErrGeneral, "Cannot read " + quoted(accessPath) + ": " + std::strerror(e)};
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(accessPath.c_str(), written.c_str(), parent, fds[1],
                 options.childEnd == ChildEnd::NotAwaited);
    }
    ::close(fds[1]);
    std::function<void()> onProgress;
    if (options.progress)
        onProgress = [&] {
            struct stat st {};
            if (::stat(written.c_str(), &st) == 0)
                options.progress(static_cast<long long>(st.st_size));
        };
    ChildReport report;
    readReport(pid, fds[0], stallMs, onProgress, report);
    ::close(fds[0]);
    const std::string file = quoted(accessPath);
    // The copy is whole once the child says so: it goes to disk while the
    // child ends.
    if (report.done && options.flush == Flush::ToDisk) {
        try {
            flushToDisk(written, "Cannot write the SQLite copy " + quoted(sqlitePath) + " of " + file);
        } catch (const Failure &) {
            reap(pid, report);
            throw;
        }
    }
    if (report.done && options.childEnd == ChildEnd::NotAwaited) {
        // Only _exit() is left for the child: if it has ended, it must have
        // ended well; if not, the system reaps it when this process ends.
        if (!reapIfEnded(pid, report) || (WIFEXITED(report.waitStatus) && WEXITSTATUS(report.waitStatus) == 0)) {
            putInPlace();
            return {report.tables, report.rows};
        }
    } else {
        reap(pid, report);
    }

    const bool exitedOk = !report.reaped || (WIFEXITED(report.waitStatus) && WEXITSTATUS(report.waitStatus) == 0);
    if (report.done && exitedOk) {
        putInPlace();
        return {report.tables, report.rows};
    }
    if (report.reaped && WIFEXITED(report.waitStatus) && WEXITSTATUS(report.waitStatus) == TargetFailed)
        throw Failure{ErrGeneral,
                      "Cannot write the SQLite copy " + quoted(sqlitePath) + " of " + file + ": " + report.error};
    throw readFailure(report, file);
}

// Why a child that did not finish failed to read the file `file` (quoted).
Failure readFailure(const ChildReport &report, const std::string &file)
{
    if (report.stalled)
        return Failure{ErrNotADatabase, "The Access database " + file +
                                            " cannot be read: reading it stopped making progress (the file is "
                                            "probably damaged)"};
    const std::string &detail = report.error;
    if (!detail.empty())
        return Failure{ErrNotADatabase, "The Access database " + file + " cannot be read: " + detail};
    if (report.reaped && WIFSIGNALED(report.waitStatus))
        return Failure{ErrNotADatabase, "The Access database " + file + " cannot be read: libmdb failed on it (signal " +
                                            std::to_string(WTERMSIG(report.waitStatus)) +
                                            "; the file is probably damaged)"};
    return Failure{ErrNotADatabase, "The Access database " + file + " cannot be read (the file is probably damaged)"};
}

}  // namespace

bool isAccessHeader(const char *head, std::size_t size)
{
    if (size < 19)
        return false;
    const std::string tag(head + 4, 15);
    return tag == "Standard Jet DB" || tag == "Standard ACE DB";
}

// ---- the table stream -------------------------------------------------------------

namespace {

void streamProgress(void *context)
{
    auto *p = static_cast<ChildProgress *>(context);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long elapsed = (now.tv_sec - p->last.tv_sec) * 1000000000LL + (now.tv_nsec - p->last.tv_nsec);
    if (elapsed < kProgressIntervalNs)
        return;
    p->last = now;
    writeFrame(p->fd, frame::Progress, nullptr, 0);
}

[[noreturn]] void runStreamChild(const char *accessPath, pid_t parent, int fd)
{
    prepareChild(parent, fd, true);
    ChildProgress progress{fd, {}};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &progress.last);
    const Outcome outcome = streamAccessTables(accessPath, fd, streamProgress, &progress);
    if (outcome.status == Ok) {
        const std::string counts = std::to_string(outcome.tables) + ' ' + std::to_string(outcome.rows);
        writeFrame(fd, frame::Done, counts.data(), counts.size());
    } else {
        const bool memory = outcome.message.find("out of memory") != std::string::npos;
        const std::string msg = errorReport(memory ? outOfMemory(childBudgetMb) : outcome.message);
        writeAll(fd, msg.data(), msg.size());
    }
    ::_exit(outcome.status);
}

}  // namespace

TableStream::TableStream(const std::string &accessPath) : file_(quoted(accessPath)), stallMs_(stallTimeoutMs())
{
    try {
        checkSource(accessPath);
    } catch (const Failure &f) {
        throw StreamError(f.number, f.description);
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw StreamError(ErrGeneral, "Cannot read " + file_ + ": " + std::strerror(errno));
    // Room for a piece of rows or two, so that reading and writing overlap.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw StreamError(ErrGeneral, "Cannot read " + file_ + ": " + std::strerror(e));
    }
    if (pid_ == 0) {
        ::close(fds[0]);
        runStreamChild(accessPath.c_str(), parent, fds[1]);
    }
    ::close(fds[1]);
    fd_ = fds[0];
}

TableStream::~TableStream()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Reads `n` bytes; false at the end of the stream. Fails when the child
// shows no sign of life for the stall time, or the caller is interrupted.
bool TableStream::readExactly(char *into, std::size_t n)
{
    int silentMs = 0;
    while (n > 0) {
        if (interruptPending()) {
            ::kill(pid_, SIGKILL);
            throw StreamError(ErrGeneral, "Reading " + file_ + " was interrupted");
        }
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kPollSliceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            silentMs += kPollSliceMs;
            if (silentMs >= stallMs_) {
                ::kill(pid_, SIGKILL);
                fail(true);
            }
            continue;
        }
        silentMs = 0;
        const ssize_t got = ::read(fd_, into, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void TableStream::fail(bool stalled, const std::string &error)
{
    ChildReport report;
    report.stalled = stalled;
    report.error = error;
    reap(pid_, report);
    reaped_ = true;
    const Failure f = readFailure(report, file_);
    throw StreamError(f.number, f.description);
}

const TableStream::Frame &TableStream::next()
{
    for (;;) {
        unsigned char header[frame::HeaderSize];
        if (!readExactly(reinterpret_cast<char *>(header), sizeof header))
            fail(false);  // the child has gone without a word
        const std::size_t size = std::size_t(header[1]) | std::size_t(header[2]) << 8 | std::size_t(header[3]) << 16 |
                                 std::size_t(header[4]) << 24;
        frame_.type = static_cast<char>(header[0]);
        frame_.data.resize(size);
        if (size > 0 && !readExactly(frame_.data.data(), size))
            fail(false);
        switch (frame_.type) {
        case frame::Progress: continue;
        case frame::Error: fail(false, frame_.data);
        case frame::Done: {
            ChildReport report;
            reap(pid_, report);
            reaped_ = true;
            if (!WIFEXITED(report.waitStatus) || WEXITSTATUS(report.waitStatus) != 0)
                throw StreamError(ErrNotADatabase, readFailure(report, file_).description);
            return frame_;
        }
        default: return frame_;
        }
    }
}

Conversion convertAccessFile(const std::string &accessPath, const std::string &sqlitePath,
                             const ConversionOptions &options)
{
    try {
        const Copied copied = convert(accessPath, sqlitePath, options);
        return {0, {}, copied.tables, copied.rows};
    } catch (const Failure &f) {
        return {f.number, f.description};
    } catch (const std::bad_alloc &) {
        return {ErrGeneral, "Cannot read " + quoted(accessPath) + ": out of memory"};
    }
}

}  // namespace orbita::db::access
