#pragma once
// What orbita-import tells when it is done, and how it shows that it is
// working while a large file is copied. Plain C++ and SQLite, shared by
// orbita-import and orbita-import-full.

#include <string>

namespace orbita::app {

struct ImportCount {
    long long tables = 0;
    long long rows = 0;
};

// The user tables of a SQLite file and their rows; tables and rows -1 when
// the file cannot be read.
ImportCount countSqliteTables(const std::string &path);

// The summary line on standard output: "copied into DST: tables N, rows M".
void printImportSummary(const ImportCount &count, const std::string &destination);

// Progress on a terminal: while a copy is written, standard error shows the
// bytes written so far on one line, updated at most a few times a second;
// done() clears the line. Nothing is shown when standard error is no
// terminal (a script or a log keeps only the summary).
class ImportProgress {
public:
    ImportProgress();
    ~ImportProgress() { done(); }
    ImportProgress(const ImportProgress &) = delete;
    ImportProgress &operator=(const ImportProgress &) = delete;

    void written(long long bytes);
    void done();

private:
    bool terminal_;
    bool shown_ = false;
    long long lastMs_ = 0;
};

}  // namespace orbita::app
