#pragma once
// The station's logging categories (a few more live beside their one user:
// orbita.db.postgresql, orbita.protocol, orbita.translation). Staff read them
// on standard error or in the log file (common/log_output.h), each line with
// its time, process and level; debug lines are off unless QT_LOGGING_RULES
// turns them on ("orbita.*.debug=true"). Lines never carry a password.

#include <QLoggingCategory>

namespace orbita {

// The launch file, the journal and the opening of a system database.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
// The library: today's schedule that cannot be read; item banks: opening a bank, reading its header.
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)
// Items that cannot be loaded from their bank (a run passes them over, the
// review shows none): which item of which bank, and why; parts of an item
// left out of its layout (a picture that cannot be read), an item's error
// mark that cannot be written.
Q_DECLARE_LOGGING_CATEGORY(lcItems)
// The database layer and the details of data-access errors.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
// Settings files: which file was read, and why one was passed over.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// Results registration, its retries and the local outbox.
Q_DECLARE_LOGGING_CATEGORY(lcRegistration)
// The windows: close requests a window ignored.
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
// orbita-admin: what staff changed (markers released, journal entries), by whom.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)
// Exam integrity: the keyboard and pointer held during a run, the focus lost.
Q_DECLARE_LOGGING_CATEGORY(lcKiosk)

}  // namespace orbita
