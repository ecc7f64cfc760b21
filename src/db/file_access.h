#pragma once
// Why a file cannot be reached, in words staff can act on: the folder on
// the way that this user may not enter, a file this user may not read, a
// folder that is read-only, told apart from a file that does not exist.

#include <QString>

namespace orbita::db {

// The name of the user the process runs as ("uid 1001" when it has none).
QString currentUserName();

// Whether a folder on the way to `path` refuses this user: then "the user U
// may not enter the folder F" (the first such folder); empty when each
// folder may be entered (the file itself may still be missing).
QString folderRefusal(const QString &path);

// Why the existing file `path` cannot be opened for reading: "the user U
// may not read the file F", or the system's text; empty when it can.
QString readRefusal(const QString &path);

// Whether the folder holding `file` cannot be written: then why ("the folder
// F is on a read-only file system", "the user U may not write into the
// folder F"); empty when it can.
QString folderWriteRefusal(const QString &file);
// The same for the file itself ("the file F is on a read-only file system",
// "the user U may not write the file F").
QString fileWriteRefusal(const QString &file);

}  // namespace orbita::db
