#pragma once
// Small databases for the tests of the library tree and the bank connection:
// SQLite files made with the tables of demo/schema.sql, filled row by row.

#include "db/database.h"
#include "demo/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <memory>

namespace orbita::test {

// A new database of one kind at path, with every table of the schema.
// `without` names tables left out.
inline std::unique_ptr<db::Connection> createDatabase(const QString &path, demo::DbKind kind,
                                                      const QStringList &without = {})
{
    auto c = db::Connection::open(path, db::OpenMode::Create);
    for (const demo::SchemaTable &t : demo::schemaTables(kind))
        if (!without.contains(t.name, Qt::CaseInsensitive))
            c->execute(t.createStatement);
    return c;
}

// Adds one row, values in column order.
inline void insertRow(db::Connection &c, const QString &table, const QVariantList &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    c.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
}

// Every file of a folder with a digest of its bytes, to show that nothing
// was written. A reader of a WAL database leaves SQLite's shared-memory
// index and an empty write-ahead log beside it; those hold no data and are
// left out (a write-ahead log with content is not).
inline QMap<QString, QByteArray> folderDigest(const QString &folder)
{
    QMap<QString, QByteArray> digest;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        if (name.endsWith(QLatin1String("-shm")) || (name.endsWith(QLatin1String("-wal")) && f.size() == 0))
            continue;
        if (f.open(QIODevice::ReadOnly))
            digest.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        else
            digest.insert(name, QByteArray("unreadable"));
    }
    return digest;
}

}  // namespace orbita::test
