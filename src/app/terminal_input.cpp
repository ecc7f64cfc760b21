/*
 * Reads lines and passwords from standard input. The hidden and the new-password readers both go
 * through readInputLine and so share its trimming and its end-of-input result, while prompts go to
 * standard error.
 */
#include "app/terminal_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace orbita::app {

bool inputIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

bool readInputLine(std::string *line)
{
    if (!std::getline(std::cin, *line))
        return false;
    // Input piped with CRLF line ends keeps the carriage return after getline; "abc\r" becomes
    // "abc".
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool readHiddenLine(const char *prompt, std::string *line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old {};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input not yet read, so keys typed while echo was still on do not
        // enter the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readInputLine(line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputs("\n", stderr);
    }
    return ok;
}

NewPassword readNewPassword()
{
    // Starts as Missing, which both early returns at the end of input hand back unchanged.
    NewPassword result;
    result.fromTerminal = inputIsTerminal();
    std::string password;
    if (result.fromTerminal) {
        std::string again;
        if (!readHiddenLine("Password: ", &password) || !readHiddenLine("Again: ", &again))
            return result;
        if (password != again) {
            result.status = NewPassword::Differ;
            return result;
        }
    } else if (!readInputLine(&password)) {
        return result;
    }
    result.status = NewPassword::Given;
    result.password = QString::fromStdString(password);
    return result;
}

}  // namespace orbita::app
