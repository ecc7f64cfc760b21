#pragma once
// Settings files live beside the program first, then in the user's
// configuration folder ($XDG_CONFIG_HOME/orbita), then in the system's
// ($XDG_CONFIG_DIRS, default /etc/xdg, each with /orbita), so that a whole lab
// is configured once. What the station writes goes beside the program when
// that folder is writable, else to the user's configuration folder; it never
// writes into a system folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbita::db {

// The path of an existing settings file of that name, or an empty string.
QString findConfigFile(const QString &fileName);
// Where the station writes a settings file of that name.
QString writableConfigPath(const QString &fileName);
// The most of a settings file that is read; the rest of a longer file is
// ignored.
constexpr qint64 MaxSettingsFileSize = 64 * 1024;

// The contents of the settings file `path`, up to MaxSettingsFileSize bytes,
// or nothing (with a log line saying why) when it cannot be opened or is not a
// regular file: a FIFO, a device or a folder is refused without waiting on it.
std::optional<QByteArray> readSettingsFile(const QString &path);

// The program's folder and the user's configuration folder of the station.
QString programFolder();
QString userConfigFolder();
// The folders searched for settings files, in order.
QStringList configFolders();
// Whether a settings file found by findConfigFile lies in a system folder
// (one the station reads but does not write).
bool isSystemConfigFile(const QString &path);

}  // namespace orbita::db
