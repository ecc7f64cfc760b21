// orbita-passwd: makes a password hash for the journal's password column, so
// that a journal need not hold a system database's password in plain text.
// The password is read from the terminal without echo (asked twice), or as
// the first line of standard input when that is not a terminal; the hash
// goes to standard output. The password itself is never printed.
#include "app/command_line.h"
#include "startup/password.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace orbita;

namespace {

// One line of standard input without its line end; false at the end of input.
bool readLine(std::string *line)
{
    if (!std::getline(std::cin, *line))
        return false;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool readHidden(const char *prompt, std::string *line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old {};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readLine(line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputs("\n", stderr);
    }
    return ok;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbita-passwd"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes a password hash (pbkdf2-sha256$iterations$salt$hash) for the password column of a journal.\n"
        "The password is asked without echo, or read as the first line of standard input.\n"
        "Exit codes: 0 the hash was printed, 1 no password or the two differ, 2 a wrong command line."));
    const QCommandLineOption iterations(QStringLiteral("iterations"),
                                        QStringLiteral("PBKDF2 iterations (default %1).")
                                            .arg(startup::DefaultHashIterations),
                                        QStringLiteral("n"), QString::number(startup::DefaultHashIterations));
    parser.addOption(iterations);
    if (const auto answered = app::parseCommandLine(parser, QCoreApplication::arguments(), QStringLiteral("orbita-passwd")))
        return *answered;
    if (!parser.positionalArguments().isEmpty())
        return app::usageError(parser, QStringLiteral("orbita-passwd"), QStringLiteral("no arguments are taken"));

    bool ok = false;
    const int n = parser.value(iterations).toInt(&ok);
    if (!ok || n < 1 || n > startup::MaxHashIterations)
        return app::usageError(parser, QStringLiteral("orbita-passwd"),
                               QStringLiteral("the iterations must be a whole number from 1 to %1")
                                   .arg(startup::MaxHashIterations));

    std::string password;
    if (isatty(STDIN_FILENO)) {
        std::string again;
        if (!readHidden("Password: ", &password) || !readHidden("Again: ", &again)) {
            std::cerr << "orbita-passwd: no password given\n";
            return 1;
        }
        if (password != again) {
            std::cerr << "orbita-passwd: the two passwords differ\n";
            return 1;
        }
    } else if (!readLine(&password)) {
        std::cerr << "orbita-passwd: no password on standard input\n";
        return 1;
    }

    const QString hash = startup::makePasswordHash(QString::fromStdString(password), n);
    std::cout << hash.toStdString() << "\n";
    return 0;
}
