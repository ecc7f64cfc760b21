// orbita-import's SQLite copy on any bytes as the source: a clean copy or a
// DbError, nothing else, and no file written but the target.

#include "db/database.h"
#include "db/sqlite_copy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("input.sqlite"));
    const QString target = folder.filePath(QStringLiteral("output.db"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    }
    QFile::remove(target);
    try {
        orbita::db::copySqliteTables(source, target);
    } catch (const orbita::db::DbError &) {
    }
    QFile::remove(target);
    return 0;
}
