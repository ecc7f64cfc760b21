#pragma once
// The protocol file (module ORB_Testing): a plain-text account of the run
// the result screen shows, written on request into the protocol folder.
//
// The folder is the first line of the settings file named after the
// program's executable with ".prn" (looked up like every settings file; a
// Windows folder goes through the path map); without the file, or with an
// empty first line, the current directory. The file is named after the
// examinee, the day, the month's letter of "ABCDEFGHJKLMNOPRST" (no "I"),
// the hour and the minute ("АБВ21M95.txt"), holds 15 lines in the ANSI
// code page ended by CR LF, and replaces a file of that name. A name that
// holds a path separator or ".." is never used as a path: the file stays
// unwritten, so that no examinee's name writes outside the folder.

#include "engine/result_panel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orbita::engine {

struct ProtocolFile {
    QString name;       // the full name of the file, also when it was not written
    QStringList lines;  // the 15 lines
    bool written = false;
};

// The settings file's name: the executable's base name and ".prn".
QString protocolSettingsFileName();
// The folder protocol files go to (a local path).
QString protocolFolder();

// The 15 lines of a protocol for the examinee's name at `now`.
QStringList protocolLines(const ResultPanelCaptions &panel, const QString &examinee, const QDateTime &now);

// Writes the protocol of the run the panel shows. An empty CurrentFio
// becomes "Совет" first (and keeps it). No failure is reported: a folder
// that is missing or not writable, or a name that cannot be a file name,
// leaves the file unwritten (logged), and the name is returned all the
// same.
ProtocolFile WriteProtocolFile(const ResultPanelCaptions &panel);

}  // namespace orbita::engine
