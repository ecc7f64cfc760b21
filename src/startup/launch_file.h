#pragma once
// The launch file, one of the station's settings files: the executable's
// name with the extension ".inf" (a program started as "orbita" reads "orbita.inf"). It
// holds one line ended by CR LF with the journal's full path, character by
// character: for each character a blank, its code in the ANSI code page in
// decimal, and a point. "C:\J.adm" is stored as
// " 67. 58. 92. 74. 46. 97. 100. 109.".
//
// A line that is empty or holds only blanks means that no journal has been
// chosen yet. After the station writes the file it makes it read-only.

#include "common/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbita::startup {

// The ANSI code page of the launch file: the environment variable
// ORBITA_ANSI_CODEPAGE when it is set, else "windows-1251". Any single-byte
// code page the platform's converters know may be named ("windows-1252",
// "koi8-r", ...).
QString ansiCodePage();
// Replaces the code page in use (an empty name puts the default back).
void setAnsiCodePage(const QString &name);

// Text read from bytes in the ANSI code page, and text written in it; where
// the code page is unknown, the local 8-bit encoding stands in. Characters
// the code page lacks come out as replacement characters (reading) or
// the code page's substitute byte (writing).
QString fromAnsi(QByteArrayView bytes);
QByteArray toAnsi(const QString &text);

// The launch file's name: the executable's file name without extension, ".inf".
QString launchFileName();
// The launch file of the station itself, "orbita.inf", for the tools beside
// it (orbita-admin) that look the station's journal up as the station does
// (db::StationSettings::locate).
QString stationLaunchFileName();
// Where the launch file is: the first found of the station's settings
// (db::StationSettings); when there is none yet, where the station would
// write it.
QString launchFilePath();
// Where the station records a journal chosen on a first start: always the
// user's own folder (for root too), never a system folder (a lab's shared
// settings) nor the program's folder.
QString launchFileWritePath();

// Decodes a launch-file line into the journal path. The line is cut at each
// point; each piece (up to and including its point) is read as a decimal
// number (leading blanks skipped, reading stops at the first character that
// cannot continue a number, no digits read as 0), taken as a whole number,
// and the character with that code appended. Text after the last point is
// ignored; an empty or all-blank line gives an empty path. A code outside
// 0..255, or one the code page does not map to a character, adds nothing.
QString decodeLaunchLine(const QString &line);

// Whether a line is in the launch file's format: blanks, and codes each
// ended by a point (an empty or all-blank line is, and names no journal). A
// plain path written by hand is not, though it decodes to something.
bool isEncodedLaunchLine(const QString &line);
// The format in words, with an example, for messages to staff.
QString launchFileFormat();

// Encodes a journal path as a launch-file line (without the line end).
// Fails, saying why, when the code page is unknown or a character of the
// path has no single-byte code in it.
common::Result<QByteArray> encodeLaunchLine(const QString &path);

struct LaunchFileContent {
    bool opened = false;   // false: the file is missing or cannot be read
    int errorNumber = 0;   // 53 the file is missing, 75 it cannot be read
    QString error;         // why it could not be read (for the log)
    QString line;          // the first line, without its line end
    QString journalPath;   // the decoded line; empty when no journal is chosen yet
    bool encoded = true;   // the line is in the launch file's format (isEncodedLaunchLine)
};

// Reads the first line of a launch file and decodes it; a line not in the
// format is decoded all the same and logged (orbita.startup).
LaunchFileContent readLaunchFile(const QString &filePath);

// Writes the launch file anew: exactly one line with the encoded journal
// path, ended by CR LF; then the file is made read-only (Linux has no hidden
// attribute). A read-only file is made writable for the time of writing. The
// new content replaces the old one only once it is complete. Fails, saying
// why, when the path cannot be encoded or the file cannot be written (the
// old file is then left as it was), or cannot be made read-only once written.
common::Result<void> writeLaunchFile(const QString &filePath, const QString &journalPath);

}  // namespace orbita::startup
