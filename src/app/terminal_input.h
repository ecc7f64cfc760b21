#pragma once
// What the command-line tools read from the person at the keyboard: a line,
// a line typed without echo, a new password asked twice. On a terminal the
// prompt goes to standard error; without one a line is read from standard
// input as it comes, so that scripts and tests can pipe the answer in.

#include <QString>

#include <string>

namespace orbita::app {

// Whether standard input is a terminal.
bool inputIsTerminal();

// One line of standard input without its line end; false at the end of input.
bool readInputLine(std::string *line);

// The prompt on standard error and one line read with the terminal's echo
// off (when standard input is a terminal); false at the end of input.
bool readHiddenLine(const char *prompt, std::string *line);

// A new password: on a terminal asked twice without echo, else the first
// line of standard input. The password itself is never printed.
struct NewPassword {
    enum Status {
        Given,    // `password` holds it
        Missing,  // no password (the end of input)
        Differ,   // the two typed passwords differ
    };
    Status status = Missing;
    QString password;
    bool fromTerminal = false;
};
NewPassword readNewPassword();

}  // namespace orbita::app
