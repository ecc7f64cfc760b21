/*
 * Counts what a finished copy holds by querying the file itself, and reports to the user on two
 * streams: the summary on standard output, progress on standard error. A failed count travels as
 * -1 to printImportSummary, which then prints no figures. ImportProgress redraws a single line,
 * and its shown_ flag links written() to done(), so clearing happens only after something was
 * drawn.
 */
#include "app/import_summary.h"

#include <sqlite3.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace orbita::app {
namespace {

// The monotonic clock keeps the interval between redraws right when the system time is changed.
long long nowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Doubles inner quotes as SQL requires: a"b becomes "a""b".
std::string quotedName(const char *name)
{
    std::string q = "\"";
    for (const char *p = name; *p; ++p) {
        q += *p;
        if (*p == '"')
            q += '"';
    }
    return q + '"';
}

}  // namespace

ImportCount countSqliteTables(const std::string &path)
{
    ImportCount count;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle to release; closing null does nothing.
        sqlite3_close(db);
        return {-1, -1};
    }
    sqlite3_stmt *tables = nullptr;
    // The escape makes the underscore literal. Unescaped it would match any character, and a user
    // table named sqlites would be left out.
    const char *list = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    if (sqlite3_prepare_v2(db, list, -1, &tables, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {-1, -1};
    }
    while (sqlite3_step(tables) == SQLITE_ROW) {
        ++count.tables;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(tables, 0));
        sqlite3_stmt *rows = nullptr;
        const std::string sql = "SELECT count(*) FROM " + quotedName(name ? name : "");
        // A table whose rows cannot be counted still adds to tables, but nothing to rows.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) == SQLITE_OK && sqlite3_step(rows) == SQLITE_ROW)
            count.rows += sqlite3_column_int64(rows, 0);
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);
    return count;
}

void printImportSummary(const ImportCount &count, const std::string &destination)
{
    if (count.tables < 0)
        std::printf("orbita-import: copied into %s\n", destination.c_str());
    else
        std::printf("orbita-import: copied into %s: tables %lld, rows %lld\n", destination.c_str(), count.tables,
                    count.rows);
    std::fflush(stdout);
}

ImportProgress::ImportProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void ImportProgress::written(long long bytes)
{
    if (!terminal_)
        return;
    const long long now = nowMs();
    // Drawn at 1000 ms, a call at 1150 is skipped and one at 1200 draws. The first call, and the
    // first after done(), draws at once.
    if (shown_ && now - lastMs_ < 200)
        return;
    lastMs_ = now;
    shown_ = true;
    // \r returns to the line's start and \033[K erases the rest, so a shorter text leaves no
    // remains.
    std::fprintf(stderr, "\rorbita-import: %.1f MB written\033[K", double(bytes) / (1024.0 * 1024.0));
    std::fflush(stderr);
}

void ImportProgress::done()
{
    if (!shown_)
        return;
    shown_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace orbita::app
