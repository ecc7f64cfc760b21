/*
 * Wraps the Qt-free conversion for Qt callers: paths go in as file system bytes, a failed result
 * comes out as a thrown DbError.
 */
#include "db/access_convert.h"

#include "db/access_child.h"
#include "db/database.h"

#include <QFile>

namespace orbita::db {

// A failure's number reaches DbError untranslated, so the two sets must stay equal.
static_assert(access::ErrFileNotFound == err::FileNotFound && access::ErrNoPermission == err::NoPermission &&
              access::ErrNotADatabase == err::NotADatabase && access::ErrGeneral == err::General);

void convertAccessToSqlite(const QString &accessPath, const QString &sqlitePath, bool flushToDisk)
{
    access::ConversionOptions options;
    // The other options keep their defaults: the child's end is awaited and the target replaced
    // once whole.
    options.flush = flushToDisk ? access::Flush::ToDisk : access::Flush::No;
    const access::Conversion done = access::convertAccessFile(QFile::encodeName(accessPath).toStdString(),
                                                              QFile::encodeName(sqlitePath).toStdString(), options);
    if (!done.ok())
        throw DbError(done.number, QString::fromStdString(done.description));
}

}  // namespace orbita::db
