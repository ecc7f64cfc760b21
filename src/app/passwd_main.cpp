// orbita-passwd: makes a password hash for the journal's password column, so
// that a journal need not hold a system database's password in plain text.
// The password is read from the terminal without echo (asked twice), or as
// the first line of standard input when that is not a terminal; the hash
// goes to standard output. The password itself is never printed.
#include "app/command_line.h"
#include "app/terminal_input.h"
#include "startup/password.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <iostream>

using namespace orbita;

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

    const app::NewPassword input = app::readNewPassword();
    if (input.status == app::NewPassword::Differ) {
        std::cerr << "orbita-passwd: the two passwords differ\n";
        return 1;
    }
    if (input.status == app::NewPassword::Missing) {
        std::cerr << (input.fromTerminal ? "orbita-passwd: no password given\n"
                                         : "orbita-passwd: no password on standard input\n");
        return 1;
    }

    const QString hash = startup::makePasswordHash(input.password, n);
    std::cout << hash.toStdString() << "\n";
    return 0;
}
