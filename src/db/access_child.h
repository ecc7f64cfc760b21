#pragma once
// The guarded conversion of an Access file into a SQLite file, without Qt:
// libmdb runs in a child process (access_reader.h) that this process
// watches. orbita-import's Access path uses it alone, so that it starts
// without Qt; the database layer wraps it as convertAccessToSqlite().

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace orbita::db::access {

// The Jet error numbers of its failures (those of db/database.h).
constexpr int ErrFileNotFound = 52;
constexpr int ErrNoPermission = 3051;
constexpr int ErrNotADatabase = 3343;
constexpr int ErrGeneral = 3000;

struct Conversion {
    int number = 0;           // 0: done; else one of the numbers above
    std::string description;  // what failed, naming the file
    long long tables = -1;    // what was copied, when done (-1: not known)
    long long rows = -1;
    bool ok() const { return number == 0; }
};

// Whether the first bytes of a file are those of an Access database (Jet 3,
// Jet 4 or ACE); `size` bytes of `head`, at least 19 needed.
bool isAccessHeader(const char *head, std::size_t size);

// Whether the copy is flushed to disk before it takes its name: a file kept
// for later use is; a private copy read at once and removed after need not.
enum class Flush { ToDisk, No };

// Whether the conversion returns only once the child has ended (it is then
// reaped), or as soon as the child has reported the copy whole, when all it
// has left to do is exit: a program that ends right after the copy need not
// wait for that; the system reaps the child when the program ends.
enum class ChildEnd { Awaited, NotAwaited };

// Where the copy is written: into a part file beside the target that takes
// the target's name once the copy is whole (the target is left as it was on
// failure), or straight into the target, an empty file of the caller's own
// that the caller removes on failure (orbita-import's temporary file).
enum class Target { ReplacedWhenWhole, WrittenInPlace };

// `progress`, when given, is told the bytes of the copy written so far each
// time the child shows progress.
using CopyProgress = std::function<void(long long bytesWritten)>;

struct ConversionOptions {
    Flush flush = Flush::ToDisk;
    ChildEnd childEnd = ChildEnd::Awaited;
    Target target = Target::ReplacedWhenWhole;
    CopyProgress progress;
};

// Converts as convertAccessToSqlite() (db/access_convert.h) describes; the
// paths are the file system's bytes.
Conversion convertAccessFile(const std::string &accessPath, const std::string &sqlitePath,
                             const ConversionOptions &options = {});

// A failure of a table stream: a Jet error number (above) and a description
// naming the file.
class StreamError : public std::runtime_error {
public:
    StreamError(int number, const std::string &description) : std::runtime_error(description), number(number) {}
    int number;
};

// The user tables of an Access file, read by libmdb in a child process under
// the same guard as convertAccessFile() (memory limit, stall time, a pending
// interruption ends it), handed over as the frames of db/access_reader.h:
// table definitions, rows in COPY's text form, indexes. For a copy into a
// database server without a file in between: the child writes no faster
// than the caller reads.
class TableStream {
public:
    struct Frame {
        char type = 0;
        std::string data;
    };

    // Starts the child. Throws StreamError when the file is missing, cannot
    // be read or is no Access file.
    explicit TableStream(const std::string &accessPath);
    // Ends a child that has not finished.
    ~TableStream();
    TableStream(const TableStream &) = delete;
    TableStream &operator=(const TableStream &) = delete;

    // The next frame (never Progress), valid until the next call; Done
    // comes once the child has ended well. Throws StreamError naming the
    // file when the child reports an error, crashes, stalls or is
    // interrupted, and when it ends without Done.
    const Frame &next();

private:
    bool readExactly(char *into, std::size_t n);
    // Reaps the child and throws why it failed: it stalled, reported
    // `error`, or ended otherwise.
    [[noreturn]] void fail(bool stalled, const std::string &error = {});

    std::string file_;  // quoted, for messages
    int stallMs_;
    int fd_ = -1;
    int pid_ = -1;
    bool reaped_ = false;
    Frame frame_;
};

}  // namespace orbita::db::access
