#include "app/import_destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orbita::app {
namespace {

std::string absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + path : path;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether pid is a running orbita-import or orbita-import-full (another
// program that took the id since does not count).
bool importRunning(const std::string &digits)
{
    errno = 0;
    char *end = nullptr;
    const long long pid = std::strtoll(digits.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || pid <= 0 || pid > INT_MAX)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const std::string commPath = "/proc/" + digits + "/comm";
    FILE *comm = std::fopen(commPath.c_str(), "re");
    if (!comm)
        return true;  // cannot tell: keep its files
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    return !read || std::strncmp(name, "orbita-import", 13) == 0;
}

bool alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool alnumRun(const std::string &s, std::size_t at, std::size_t n)
{
    if (at + n > s.size())
        return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (!alnum(s[i]))
            return false;
    return true;
}

// The process id in the name of a temporary file of an import
// (".NAME.import-PID-XXXXXX", or the Access reader's part file
// "..NAME.import-PID-XXXXXX.YYYYYY"), or "" for any other name.
std::string importPid(const std::string &f)
{
    static const std::string marker = ".import-";
    for (std::size_t at = f.rfind(marker); at != std::string::npos; at = at ? f.rfind(marker, at - 1) : std::string::npos) {
        if (f[0] != '.' || at < 2)
            continue;  // NAME is not empty
        const std::size_t digits = at + marker.size();
        std::size_t d = digits;
        while (d < f.size() && f[d] >= '0' && f[d] <= '9')
            ++d;
        const std::size_t rest = f.size() - d;
        if (d == digits || (rest != 7 && rest != 14) || f[d] != '-' || !alnumRun(f, d + 1, 6))
            continue;
        if (rest == 14 && (f[d + 7] != '.' || !alnumRun(f, d + 8, 6)))
            continue;
        return f.substr(digits, d - digits);
    }
    return {};
}

// Flushes a folder's entries to disk; 0, or the error. A file system that
// cannot flush a folder (EINVAL) keeps its names as it can.
int flushFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return rc;
}

void removeStaleFiles(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const std::string pid = importPid(file);
        if (pid.empty())
            continue;
        const std::string full = folder + '/' + file;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || importRunning(pid))
            continue;
        if (::unlink(full.c_str()) == 0)
            std::fprintf(stderr, "orbita-import: removed %s, left by an earlier run that was killed\n", full.c_str());
    }
    ::closedir(dir);
}

}  // namespace

std::string quotedPath(const std::string &path)
{
    return '"' + path + '"';
}

ImportDestination::ImportDestination(const std::string &path) : path_(path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        throw DestinationError("the destination " + quotedPath(path) + " already exists");
    const std::string folder = folderOf(absolute(path));
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw DestinationError("the folder of the destination " + quotedPath(path) + " does not exist");
    removeStaleFiles(folder);
    std::string pattern = folder + "/." + fileNameOf(path) + ".import-" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw DestinationError("cannot create the destination " + quotedPath(path) + ": " + std::strerror(errno));
    ::close(fd);
    temp_ = pattern;
}

ImportDestination::~ImportDestination() { discard(); }

ImportDestination::ImportDestination(ImportDestination &&other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_))
{
    other.temp_.clear();
}

void ImportDestination::discard()
{
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

void ImportDestination::commit()
{
    // Temporary files are private; the copy gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_.c_str(), 0666 & ~mask);
    int rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    const bool linked = rc != 0 && errno == EINVAL;
    if (linked) {
        // The file system cannot rename without replacing: a hard link
        // fails just as well when the name is taken.
        rc = ::link(temp_.c_str(), path_.c_str());
    }
    if (rc != 0) {
        const int e = errno;
        discard();
        throw DestinationError(e == EEXIST ? "the destination " + quotedPath(path_) + " already exists"
                                           : "cannot create the destination " + quotedPath(path_) + ": " +
                                                 std::strerror(e));
    }
    if (linked)
        discard();  // the temporary name as well
    else
        temp_.clear();
    // The new name goes to disk as the copy did: a crash after the import has
    // said it is done must not lose it.
    const int e = flushFolder(folderOf(absolute(path_)));
    if (e != 0) {
        ::unlink(path_.c_str());
        throw DestinationError("cannot create the destination " + quotedPath(path_) +
                               ": its folder cannot be flushed to disk: " + std::strerror(e));
    }
}

namespace {

constexpr int InterruptingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void holdInterruptingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : InterruptingSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool interrupted()
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (int sig : InterruptingSignals)
        if (sigismember(&pending, sig))
            return true;
    return false;
}

}  // namespace orbita::app
