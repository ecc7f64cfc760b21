#pragma once
// Settings files live beside the program first, then in the user's
// configuration folder ($XDG_CONFIG_HOME/orbita). What the station writes goes
// beside the program when that folder is writable, else to the configuration
// folder.

#include <QString>

namespace orbita::db {

// The path of an existing settings file of that name, or an empty string.
QString findConfigFile(const QString &fileName);
// Where the station writes a settings file of that name.
QString writableConfigPath(const QString &fileName);
// The program's folder and the user's configuration folder of the station.
QString programFolder();
QString userConfigFolder();

}  // namespace orbita::db
