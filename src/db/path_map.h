#pragma once
// Paths stored in databases are Windows paths ("C:\Tests\Jur.adm",
// "\\server\share\bank.mdb"). The path map resolves them to local files.
//
// The map is a text file `pathmap` (UTF-8), one rule a line:
//     C:\Tests = /srv/orbita/tests
//     \\server\share = /mnt/share
// Blank lines and lines starting with "#" are ignored. The longest matching
// prefix wins (compared without regard to case and slash direction); the rest
// of the path has its backslashes turned into slashes, and each element that
// does not exist as written is matched without regard to case.

#include <QList>
#include <QPair>
#include <QString>

namespace orbita::db {

class PathMap {
public:
    PathMap() = default;
    // Reads rules from text in the format above; malformed lines are skipped.
    static PathMap fromText(const QString &text);
    // The map of the `pathmap` settings file, or an empty map when there is none.
    static PathMap fromSettings();
    // The settings file the map was read from; empty for a map made otherwise.
    const QString &sourceFile() const { return sourceFile_; }

    void addRule(const QString &windowsPrefix, const QString &localFolder);
    // The local path of a stored path. A path that exists as it is stays as it is.
    QString resolve(const QString &stored) const;

    // The map used by Connection::open: the settings file's, unless set.
    static const PathMap &current();
    static void setCurrent(const PathMap &map);

private:
    QList<QPair<QString, QString>> rules_;  // normalised prefix, local folder
    QString sourceFile_;
};

// Finds each element of a local path without regard to case where the exact
// one is missing; returns the path unchanged when nothing matches.
QString matchPathCaseInsensitive(const QString &path);

}  // namespace orbita::db
