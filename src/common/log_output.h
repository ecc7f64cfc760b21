#pragma once
// Where a program's log lines go, in a form an administrator can use: each
// line with its time, the program and its process id, the level and the
// category ("2026-03-05 10:00:00.123 orbita[4711] warning orbita.startup:
// ..."); QT_MESSAGE_PATTERN replaces that form. Lines go to standard error;
// when standard error is neither a terminal nor the systemd journal (a
// station started from the desktop's menu, whose standard error is the
// session's error file or nothing), they also go to the log file
// $XDG_STATE_HOME/orbita/orbita.log (default ~/.local/state/orbita/),
// which is rotated at MaxLogFileSize into orbita.log.1. Debug lines are off
// unless QT_LOGGING_RULES turns them on ("orbita.*.debug=true").

#include <QByteArray>
#include <QString>

namespace orbita::common {

// The size at which the log file is moved to orbita.log.1 and begun anew.
constexpr qint64 MaxLogFileSize = 1024 * 1024;

// The line form for a program: its time, name, process id, level, category.
QString defaultMessagePattern(const QString &program);

// Whether the file descriptor is a terminal or the systemd journal's stream
// (JOURNAL_STREAM holds "device:inode" of the journal's socket).
bool isTerminalOrJournal(int fd, const QByteArray &journalStream);

// The log file: $XDG_STATE_HOME/orbita/orbita.log.
QString defaultLogFilePath();

// A log file that many processes append to: each line one write, a file
// longer than maxSize moved to PATH.1 (unless another process moved it
// first) and begun anew; folder 0700, file 0600.
class LogFile {
public:
    LogFile(QString path, qint64 maxSize);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Appends one line (a line end is added).
    void append(const QByteArray &line);

private:
    void open();
    void rotateIfLong();

    QString path_;
    qint64 maxSize_;
    int fd_ = -1;
};

// Installs the message pattern, the default rules (no debug lines) and the
// handler that writes to standard error and, where it should, to the log
// file. For a program's main, after its command line is read.
void installLogOutput(const QString &program);

}  // namespace orbita::common
