#include "db/sqlite_copy.h"

#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace orbita::db {
namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

std::string quoteIdentifier(const std::string &name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

struct SchemaEntry {
    std::string type;
    std::string name;
    std::string sql;
};

class Copier {
public:
    Copier(const QString &source, const QString &target) : source_(source), target_(target) {}
    ~Copier()
    {
        if (db_)
            sqlite3_close(db_);
    }

    void run()
    {
        const QByteArray targetName = QFile::encodeName(target_);
        if (sqlite3_open_v2(targetName.constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
            failWrite();
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");

        // The source is attached read-only, through a URI so that it says so.
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(source_).absoluteFilePath(), "/") +
                               "?mode=ro";
        sqlite3_stmt *attach = prepare("ATTACH DATABASE ? AS src");
        sqlite3_bind_text(attach, 1, uri.constData(), uri.size(), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            failRead();

        const std::vector<SchemaEntry> schema = readSchema();
        exec("BEGIN");
        for (const SchemaEntry &e : schema) {
            if (e.type != "table" || e.name.rfind("sqlite_", 0) == 0)
                continue;
            if (e.sql.rfind("CREATE VIRTUAL", 0) == 0)
                continue;  // a module's table: its module may be missing here
            exec(e.sql);
            const std::string table = quoteIdentifier(e.name);
            exec("INSERT INTO main." + table + " SELECT * FROM src." + table +
                 (hasRowId(table) ? " ORDER BY rowid" : ""));
        }
        if (has(schema, "table", "sqlite_sequence") && targetHasSequence())
            exec("DELETE FROM main.sqlite_sequence; INSERT INTO main.sqlite_sequence SELECT * FROM src.sqlite_sequence");
        for (const SchemaEntry &e : schema) {
            if (e.type == "index" || e.type == "view" || e.type == "trigger")
                exec(e.sql);
        }
        exec("COMMIT");
        exec("DETACH DATABASE src");
        if (sqlite3_close(db_) != SQLITE_OK)
            failWrite();
        db_ = nullptr;

        const int fd = ::open(targetName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            throw DbError(err::General, QStringLiteral("Cannot write the SQLite file %1: %2").arg(quoted(target_), why));
        }
        ::close(fd);
    }

private:
    std::vector<SchemaEntry> readSchema()
    {
        std::vector<SchemaEntry> schema;
        sqlite3_stmt *stmt =
            prepare("SELECT type, name, sql FROM src.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto text = [stmt](int i) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                return std::string(p ? p : "");
            };
            schema.push_back({text(0), text(1), text(2)});
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            failRead();
        return schema;
    }

    static bool has(const std::vector<SchemaEntry> &schema, const char *type, const char *name)
    {
        for (const SchemaEntry &e : schema)
            if (e.type == type && e.name == name)
                return true;
        return false;
    }

    bool hasRowId(const std::string &table)
    {
        sqlite3_stmt *stmt = nullptr;
        const std::string sql = "SELECT rowid FROM src." + table + " LIMIT 0";
        const bool ok = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
        sqlite3_finalize(stmt);
        return ok;
    }

    bool targetHasSequence()
    {
        sqlite3_stmt *stmt = prepare("SELECT 1 FROM main.sqlite_master WHERE name = 'sqlite_sequence'");
        const bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return found;
    }

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        return stmt;
    }

    void exec(const std::string &sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }

    // A damaged or foreign source is the source's fault; anything else is
    // taken to be the target's.
    [[noreturn]] void fail()
    {
        const int code = sqlite3_extended_errcode(db_) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            failRead();
        failWrite();
    }
    [[noreturn]] void failRead()
    {
        throw DbError(err::NotADatabase, QStringLiteral("The SQLite database %1 cannot be read: %2")
                                             .arg(quoted(source_), QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    [[noreturn]] void failWrite()
    {
        throw DbError(err::General, QStringLiteral("Cannot copy the SQLite database %1 into %2: %3")
                                        .arg(quoted(source_), quoted(target_),
                                             QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory")));
    }

    QString source_;
    QString target_;
    sqlite3 *db_ = nullptr;
};

}  // namespace

void copySqliteTables(const QString &sourcePath, const QString &targetPath)
{
    if (!QFileInfo::exists(sourcePath))
        throw DbError(err::FileNotFound, QStringLiteral("The database file %1 does not exist").arg(quoted(sourcePath)));
    Copier(sourcePath, targetPath).run();
}

}  // namespace orbita::db
