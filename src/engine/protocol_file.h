#pragma once
// The protocol file (module ORB_Testing): a plain-text account of the run
// the result screen shows, written on request into the protocol folder.
//
// The folder is the first line of the settings file named after the
// program's executable with ".prn" (looked up like every settings file; a
// Windows folder goes through the path map); without the file, or with an
// empty first line, the current directory. The file is named after the
// examinee, the day, the month's letter of "ABCDEFGHJKLMNOPRST" (no "I"),
// the hour and the minute ("АБВ21M95.txt") and holds ProtocolLineCount (15)
// lines in the ANSI code page ended by CR LF; a character the code page
// lacks is written "?".
//
// The file is always made new, never through a symbolic link and never over
// an entry of that name: when the name is taken (a namesake in the same
// minute), "-2", "-3", ... go before ".txt". In the examinee's part of the
// name control characters, "/" and "\" become "_", so the file stays in the
// folder; a name longer than the file system takes is cut there, at a
// character, keeping the time, the suffix and ".txt".

#include "engine/result_panel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orbita::engine {

// The lines of every protocol, as protocolLines builds them.
inline constexpr int ProtocolLineCount = 15;

struct ProtocolFile {
    QString name;       // the full name of the file written, or of the one tried
    QStringList lines;  // the ProtocolLineCount lines
    bool written = false;
};

// The settings file's name: the executable's base name and ".prn".
QString protocolSettingsFileName();
// The folder protocol files go to (a local path).
QString protocolFolder();

// The ProtocolLineCount lines of a protocol for the examinee's name at `now`.
QStringList protocolLines(const ResultPanelCaptions &panel, const QString &examinee, const QDateTime &now);

// Writes the protocol of the run the panel shows, for `examinee` (the name
// the station gives, StationState::examineeName: "Совет" when nobody was
// identified). No failure is reported: a folder
// that is missing or not writable, or a write that fails (a full disk),
// leaves no file (logged, category orbita.protocol), and the name it would
// have had is returned all the same. The file is on disk (fsync) when this
// returns.
ProtocolFile WriteProtocolFile(const ResultPanelCaptions &panel, const QString &examinee);

}  // namespace orbita::engine
