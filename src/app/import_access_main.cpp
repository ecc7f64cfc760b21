// orbita-import SRC DST. This program does the common case itself, an
// Access file into a new SQLite file, without Qt or the rest of the
// database layer, so that it starts as fast as mdbtools' own programs; every
// other request (a SQLite source, a PostgreSQL destination, --help, a
// destination that is taken, any malformed call) it hands on unchanged to
// orbita-import-full (beside it, or in libexec/orbita), the same program built on the database
// layer, which also words every refusal. Both write the copy under a
// temporary name and move it into place at the end.

#include "app/import_destination.h"
#include "app/import_summary.h"
#include "db/access_child.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &message, int status = 1)
{
    std::fprintf(stderr, "orbita-import: %s\n", message.c_str());
    std::exit(status);
}

// Hands the whole request to orbita-import-full: beside this program in a
// build, else in the installation's helper folder (bin/../libexec/orbita).
[[noreturn]] void handOn(char *argv[])
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string();
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    std::string full = folder + "/orbita-import-full";
    if (::access(full.c_str(), X_OK) != 0)
        full = folder + "/" ORBITA_HELPER_FROM_BIN "/orbita-import-full";
    ::execv(full.c_str(), argv);
    fail("cannot start " + full + ": " + std::strerror(errno));
}

bool isAccessFile(const char *path)
{
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[19];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n > 0 && orbita::db::access::isAccessHeader(head, std::size_t(n));
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A destination this program may write: a file name that is free, in a
// folder that exists.
bool isFreeFile(const char *path)
{
    if (std::strstr(path, "://"))
        return false;  // a database server
    struct stat st {};
    if (::lstat(path, &st) == 0 || errno != ENOENT)
        return false;
    return ::stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int importAccess(const std::string &src, const std::string &dst)
{
    orbita::app::holdInterruptingSignals();
    orbita::app::ImportDestination destination = [&] {
        try {
            return orbita::app::ImportDestination(dst);
        } catch (const orbita::app::DestinationError &e) {
            fail(e.what());
        }
    }();
    orbita::app::ImportProgress progress;
    // The temporary file is this program's own and is removed on failure;
    // the program ends right after the copy.
    namespace access = orbita::db::access;
    access::ConversionOptions options;
    options.flush = access::Flush::ToDisk;
    options.childEnd = access::ChildEnd::NotAwaited;
    options.target = access::Target::WrittenInPlace;
    options.progress = [&](long long bytes) { progress.written(bytes); };
    const access::Conversion done = access::convertAccessFile(src, destination.tempPath(), options);
    progress.done();
    if (!done.ok() || orbita::app::interrupted()) {
        destination.discard();
        if (orbita::app::interrupted())
            fail("interrupted; " + orbita::app::quotedPath(dst) + " was not created", 130);
        fail(done.description);
    }
    const orbita::app::ImportCount count = done.tables >= 0 ? orbita::app::ImportCount{done.tables, done.rows}
                                                            : orbita::app::countSqliteTables(destination.tempPath());
    try {
        destination.commit();
    } catch (const orbita::app::DestinationError &e) {
        fail(e.what());
    }
    orbita::app::printImportSummary(count, orbita::app::quotedPath(dst));
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && argv[1][0] != '-' && argv[2][0] != '-' && isAccessFile(argv[1]) && isFreeFile(argv[2]))
        return importAccess(argv[1], argv[2]);
    handOn(argv);
}
