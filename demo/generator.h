#pragma once
// The demo databases: a journal, a system database and two item banks (one
// plain, one coded), made from the readable content demo/content.json and
// the tables of demo/schema.sql, with the testing schedule for a given day.

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orbita::demo {

struct DemoFiles {
    QString journal;         // the journal, table Spisok
    QString systemDatabase;  // the system database it lists
    QString plainBank;       // item bank with OLE pictures
    QString codedBank;       // item bank with coded texts and images; its path ends in "q"
};

// The text of the built-in content file (":/demo/content.json").
QString builtInContent();

// Writes the demo databases into outDir (created when missing), replacing
// files of the same names: every file is first written under a temporary
// name and put in place only when all of them are complete, so a failure
// leaves earlier demo files as they were. Stored paths are the absolute
// local paths of the files in outDir. The schedule, markers and results are
// placed relative to `today`; dates shown as text use the default QLocale's
// short date format.
//
// Throws std::runtime_error (or orbita::db::DbError) with a message naming
// the file or content entry concerned.
DemoFiles writeDemoDatabases(const QString &outDir, const QDate &today = QDate::currentDate(),
                             const QString &contentText = builtInContent());

}  // namespace orbita::demo
