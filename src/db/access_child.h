#pragma once
// The guarded conversion of an Access file into a SQLite file, without Qt:
// libmdb runs in a child process (access_reader.h) that this process
// watches. orbita-import's Access path uses it alone, so that it starts
// without Qt; the database layer wraps it as convertAccessToSqlite().

#include <cstddef>
#include <functional>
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

}  // namespace orbita::db::access
