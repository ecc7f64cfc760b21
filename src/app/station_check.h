#pragma once
// `orbita --check`: walks what a station needs before the first examinee
// sits down, the way the station itself would reach it: the launch file,
// the journal, every system database the journal lists (its tables, the
// columns at the positions the station reads, whether results can be
// written) and every item bank of today's and all other schedules (opens,
// the scheduled tests present). Nothing is written; no password is shown.

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace orbita::app {

enum class CheckStatus { Ok, Warning, Failed };

struct CheckRow {
    QString what;      // "journal", "system database «name»", "  table grafik", ...
    CheckStatus status = CheckStatus::Ok;
    QString stored;    // the path as stored (launch file, journal, RGBT.dbName); may be empty
    QString local;     // the local file the path map made of it
    QString detail;    // what was found, or why it fails
};

struct CheckReport {
    std::vector<CheckRow> rows;
    // No row failed (warnings allowed).
    bool allWell() const;
    // The rows as an aligned text table, one row a line.
    QString table() const;
};

struct CheckOptions {
    // The journal to check instead of the launch file's.
    std::optional<QString> journal;
    // The launch file; empty: the station's own (startup::launchFilePath()).
    QString launchFile;
    // The day whose schedule is "today".
    QDate today;
};

CheckReport checkStation(const CheckOptions &options);

// The exit codes of `orbita --check`.
enum CheckExit { CheckAllWell = 0, CheckFailed = 1 };

}  // namespace orbita::app
