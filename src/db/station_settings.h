#pragma once
// The station's settings files, found and read once at start.
//
// They are looked up, in order, in the user's folder ($XDG_CONFIG_HOME/orbita,
// default ~/.config/orbita), then in each system folder ($XDG_CONFIG_DIRS,
// default /etc/xdg, each with /orbita), so that a whole lab is configured once
// in /etc/xdg/orbita and a user may override it. Beside the program they are
// read only in a build tree (a program that runs from an installation never
// reads its own folder: /usr/bin holds other programs, /usr/bin/locale among
// them), and there only under names no program has. What the station writes
// goes to the user's folder only, never into a system folder or beside the
// program.

#include "common/service.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orbita::db {

// The settings files of the station.
enum class SettingsFile {
    LaunchFile,      // <program>.inf: the journal's path
    ProtocolFolder,  // <program>.prn: the folder of protocol files
    PathMap,         // pathmap: Windows paths to local ones
    Locale,          // locale: the regional formats
    Calculator,      // Calc.inf: the testing window's calculator
    CoderAlphabet,   // coder.alphabet: the alphabet of coded banks
    Kiosk,           // kiosk: how a run holds the keyboard and pointer
};
inline constexpr std::array AllSettingsFiles{SettingsFile::LaunchFile, SettingsFile::ProtocolFolder,
                                             SettingsFile::PathMap,    SettingsFile::Locale,
                                             SettingsFile::Calculator, SettingsFile::CoderAlphabet,
                                             SettingsFile::Kiosk};

// The file name of a settings file. The launch file and the protocol-folder
// file carry the program's name ("orbita.inf" for a program started as
// "orbita"), so that each program of a folder may have its own.
QString settingsFileName(SettingsFile file);
// The program's name those two take: the executable's base name, "orbita"
// when there is none.
QString programBaseName();

// The most of a settings file that is read; the rest of a longer file is
// ignored.
constexpr qint64 MaxSettingsFileSize = 64 * 1024;

// The contents of the settings file `path`, up to MaxSettingsFileSize bytes,
// or nothing when it is missing (quietly) or cannot be read or is not a
// regular file (with a log line saying why): a FIFO, a device or a folder is
// refused without waiting on it.
std::optional<QByteArray> readSettingsFile(const QString &path);

// The folder of the running program (its real location, links resolved).
QString programFolder();
// Whether a program in that folder runs from a build tree: the folder's
// parent holds CMake's CMakeCache.txt. An installed program (/usr/bin,
// /usr/local/bin, /usr/libexec/orbita, any other prefix) is not.
bool isBuildTree(const QString &programFolder);

// Where settings are looked up and written.
struct SettingsFolders {
    QString user;          // read first; the only folder the station writes
    QStringList system;    // read next, in order
    QString program;       // read last, and only when not empty (a build tree)

    // The folders of the environment: $XDG_CONFIG_HOME/orbita, each of
    // $XDG_CONFIG_DIRS + /orbita, and `programFolder` when it is a build tree.
    static SettingsFolders ofEnvironment(const QString &programFolder);
    // The folders searched, in order.
    QStringList searched() const;
};

// The settings of one process: each file located (and, but for the launch
// file, read) when the object is made. The program makes one at start, a
// test one over folders of its own (no environment changed); everything
// else asks StationSettings::current(), which without one installed is made
// from the environment on first use and kept.
class StationSettings : public common::Service<StationSettings> {
public:
    explicit StationSettings(SettingsFolders folders);

    const SettingsFolders &folders() const { return folders_; }

    // The path of the settings file in use, or empty when there is none.
    QString path(SettingsFile file) const;
    // Its contents as read when this object was made (up to
    // MaxSettingsFileSize bytes); nothing when there is none or it could not
    // be read (logged then). The launch file is read by who opens it
    // (startup::readLaunchFile), since the station also writes it.
    const std::optional<QByteArray> &contents(SettingsFile file) const;
    // Where the station writes that file: in the user's folder, which is made
    // when missing (mode 0700, as XDG asks).
    QString writePath(SettingsFile file) const;
    // Whether a path lies in one of the system folders, which the station
    // reads but never writes.
    bool isSystemFile(const QString &path) const;
    // The first file of that name in the folders, looked up now as the
    // station looks its settings up: for a tool that reads another
    // program's settings (orbita-admin, the station's "orbita.inf").
    QString locate(const QString &fileName) const;

    static StationSettings &fallback();

private:
    struct Found {
        QString path;
        std::optional<QByteArray> contents;
    };
    Found &slot(SettingsFile file) { return found_[static_cast<std::size_t>(file)]; }
    const Found &slot(SettingsFile file) const { return found_[static_cast<std::size_t>(file)]; }
    QStringList searchedFor(const QString &fileName) const;

    SettingsFolders folders_;
    std::array<Found, AllSettingsFiles.size()> found_;
};

}  // namespace orbita::db
