#pragma once
// The part of the Access conversion that runs in the child process: it reads
// the Access file with libmdb and writes the SQLite file with the sqlite3 C
// API, and uses nothing else (no Qt), so that it is safe after fork().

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

// The stored text form "yyyy-MM-dd HH:mm:ss" of an Access date: `days` since
// 1899-12-30, the fraction being the time of day (for days before 1899-12-30
// too: -1.25 is 1899-12-29 06:00). Rounds to the second. Returns false, leaving
// `out` alone, when the date lies outside the years 100 to 9999.
bool formatAccessDateTime(double days, char out[20]);

}  // namespace orbita::db::access
