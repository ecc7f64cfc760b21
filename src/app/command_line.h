#pragma once
// The command line of every executable: --help and --version through
// QCommandLineParser, and the exit codes they all share.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orbita::app {

// The exit codes of the executables (the README lists them per program).
enum ExitCode {
    ExitOk = 0,       // done; also --help and --version
    ExitFailure = 1,  // the work failed (the message says why)
    ExitUsage = 2,    // a wrong command line: unknown option, missing or extra argument
};

// The version of the station, "major.minor.patch".
QString versionText();

// Adds --help and --version and parses. Answers --help and --version on
// standard output and a wrong command line on standard error (with a hint
// to --help); returns the exit code then, and nothing when the program goes
// on with the parsed options, after installing its log output
// (common::installLogOutput).
std::optional<int> parseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &programName);

// Lets the parser accept the options every Qt GUI application takes
// (-platform NAME, -display, -style, -reverse, ...), hidden from --help, so
// that a command line can be checked before the application exists.
void acceptQtOptions(QCommandLineParser &parser);

// A wrong command line found after parsing: the message, the usage line and
// the hint to --help on standard error, and ExitUsage.
int usageError(const QCommandLineParser &parser, const QString &programName, const QString &message);

// The value of a --seed option: a whole number from 0 to 2^64 - 1 written in
// decimal digits alone; nothing for any other text (no sign, no blanks).
std::optional<std::uint64_t> parseSeed(const QString &text);

}  // namespace orbita::app
