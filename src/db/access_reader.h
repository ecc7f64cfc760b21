#pragma once
// The part of the Access conversion that runs in the child process: it reads
// the Access file with libmdb and writes the SQLite file with the sqlite3 C
// API, and uses nothing else (no Qt), so that it is safe after fork().

#include <cstddef>
#include <string>

namespace orbita::db::access {

// Exit statuses of the child.
enum Status : int {
    Ok = 0,
    SourceUnreadable = 2,  // libmdb cannot read the Access file
    TargetFailed = 3,      // the SQLite file cannot be written
};

struct Outcome {
    Status status = Ok;
    std::string message;  // what went wrong, without the file names
    long long tables = 0; // what was copied, when the status is Ok
    long long rows = 0;
};

// Called now and then while rows are copied, so that the caller can tell a
// slow conversion from a hung one.
using ProgressFn = void (*)(void *context);

// Copies every user table of the Access file into the SQLite file (which must
// not exist or be empty) as convertAccessToSqlite() describes.
Outcome copyAccessToSqlite(const char *accessPath, const char *sqlitePath, ProgressFn progress, void *context);

// The frames of a table stream (streamAccessTables): a type byte, the length
// of what follows (4 bytes, little-endian), and that. A table comes as Table,
// Rows..., TableEnd, then its Index frames; Again instead of TableEnd means
// that its autonumber turned out not to rise in table order, what came of
// the table is void, and it comes again from Table on, its autonumber no
// key. Progress frames may come between any two. The child's last frame is
// Done or Error.
namespace frame {
constexpr char Table = 'T';     // name NUL, then for each column: name NUL, declared type NUL, role
constexpr char Rows = 'D';      // whole rows in COPY's text form (db/copy_text.h)
constexpr char TableEnd = 'E';  // "ROWS HIGHEST": rows, and the highest autonumber (0: none)
constexpr char Again = 'R';
constexpr char Index = 'I';     // '1' unique or '0', then each key column's name followed by NUL
constexpr char Progress = '.';
constexpr char Done = 'Z';      // "TABLES ROWS"
constexpr char Error = 'X';     // what went wrong, without the file's name
constexpr std::size_t HeaderSize = 5;
// The role of a column in a Table frame.
constexpr char PlainColumn = '0';
constexpr char AutonumberKey = '1';   // the row identity, rising in table order
constexpr char AutonumberOnly = '2';  // an autonumber that is not the key
}  // namespace frame

// Streams every user table of the Access file into `fd` as frames, in the
// order and with the checks of copyAccessToSqlite(), for a reader that writes
// them into a database server. The caller writes the last frame (Done, or
// Error with the outcome's message).
Outcome streamAccessTables(const char *accessPath, int fd, ProgressFn progress, void *context);

// Writes one frame to `fd`, whole (false when the reader has gone).
bool writeFrame(int fd, char type, const char *data, std::size_t size);

// The stored text form "yyyy-MM-dd HH:mm:ss" of an Access date: `days` since
// 1899-12-30, the fraction being the time of day (for days before 1899-12-30
// too: -1.25 is 1899-12-29 06:00). Rounds to the second. Returns false, leaving
// `out` alone, when the date lies outside the years 100 to 9999.
bool formatAccessDateTime(double days, char out[20]);

}  // namespace orbita::db::access
