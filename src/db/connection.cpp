/*
 * Turns a path or URI into an open connection of the fitting backend, and supplies the behaviour
 * of Connection and RowStream that backends share. A path is first resolved to a local file and
 * then judged by its leading bytes; the extension plays no part in that choice. An Access file is
 * converted into a temporary SQLite copy and served from there. Rows travel through RowStream: by
 * default stream() runs query() and walks the Recordset it gets, and readValues() gathers a stream
 * into a ValueTable.
 */
#include "db/database.h"

#include "db/access_convert.h"
#include "db/db_log.h"
#include "db/file_access.h"
#include "db/path_map.h"
#include "db/pg_connection.h"
#include "db/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace orbita::db {
namespace {

// open() indexes its kindNames by these values, so the names there must keep this order.
enum class FileKind { Empty, Sqlite, Access, Foreign };

FileKind sniff(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(err::NoPermission,
                      QStringLiteral("Permission denied: the database file %1 cannot be opened for reading: %2")
                          .arg(path, readRefusal(path)),
                      path);
    const QByteArray head = file.read(32);
    if (head.isEmpty())
        return FileKind::Empty;
    // The NUL written in the literal counts, so all 16 bytes of the SQLite header are compared.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // The 15-character engine name follows four leading bytes, so offsets 4 to 18 are compared; a
    // file shorter than 19 bytes cannot match.
    const QByteArray tag = head.mid(4, 15);
    if (tag == "Standard Jet DB" || tag == "Standard ACE DB")
        return FileKind::Access;
    return FileKind::Foreign;
}

// The temporary folder of an Access file's converted copy; it must exist
// before the SQLite connection opens the copy, hence a base of its own.
struct ConvertedCopy {
    explicit ConvertedCopy(const QString &accessFile)
    {
        if (!folder.isValid())
            throw DbError(err::General, QStringLiteral("No temporary folder for reading %1: %2")
                                            .arg(accessFile, folder.errorString()));
        file = folder.filePath(QStringLiteral("copy.db"));
        // If the conversion throws, folder is already built, so its destructor still removes a
        // half-made copy.
        convertAccessToSqlite(accessFile, file, false);  // removed with the connection
    }
    QTemporaryDir folder;
    QString file;
};

// An Access file: read whole into a private SQLite copy, and read-only.
class AccessConnection : private ConvertedCopy, public SqliteConnection {
public:
    // Bases are built in declared order and destroyed in reverse: the conversion ends before
    // SQLite opens the copy, and the SQLite connection is gone before the folder is deleted.
    AccessConnection(const QString &accessFile, const QString &source)
        : ConvertedCopy(accessFile), SqliteConnection(file, OpenMode::ReadOnly, source)
    {
    }
};

// The stream of a backend that fetches a statement's rows when it runs.
class RecordsetStream final : public RowStream {
public:
    // The base is initialised ahead of the members, so the columns are read from *rows before the
    // pointer moves into rows_.
    explicit RecordsetStream(std::unique_ptr<Recordset> rows) : RowStream(columnsOf(*rows)), rows_(std::move(rows)) {}
    bool next() override
    {
        // A new Recordset already stands on its first row, so the first call must not move or that
        // row would be lost. At the end, further calls keep answering false without moving.
        if (started_ && !rows_->eof())
            rows_->moveNext();
        started_ = true;
        return !rows_->eof();
    }
    QVariant value(int index) const override { return rows_->value(index); }

private:
    static std::vector<Column> columnsOf(const Recordset &rows)
    {
        std::vector<Column> columns;
        for (int i = 0; i < rows.fieldCount(); ++i)
            columns.push_back(rows.column(i));
        return columns;
    }
    std::unique_ptr<Recordset> rows_;
    bool started_ = false;
};

}  // namespace

int RowStream::indexOf(const QString &name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::optional<qint64> RowStream::whole(int index) const
{
    // The type is compared exactly, without conversion: a double 3.0, a bool or the text "3" gives
    // nothing.
    const QVariant v = value(index);
    if (v.metaType() == QMetaType::fromType<int>())
        return *static_cast<const int *>(v.constData());
    if (v.metaType() == QMetaType::fromType<qlonglong>())
        return *static_cast<const qlonglong *>(v.constData());
    return std::nullopt;
}

QString RowStream::text(int index) const { return value(index).toString(); }

std::unique_ptr<RowStream> Connection::stream(const QString &statement, const QVariantList &params)
{
    return std::make_unique<RecordsetStream>(query(statement, params, Cursor::ForwardOnly));
}

void Connection::requireWritable() const
{
    if (readOnly_)
        throw DbError(err::ReadOnly,
                      QStringLiteral("Cannot update: the database %1 is open read-only").arg(source_), source_);
}

std::shared_ptr<const ValueTable> Connection::readValues(const QString &statement, const QVariantList &params)
{
    const auto rows = stream(statement, params);
    auto table = std::make_shared<ValueTable>(rows->fieldCount());
    // ValueTable finds a row by its offset, so values go in left to right, row by row: with three
    // columns, the second row starts at place 3.
    while (rows->next())
        for (int i = 0; i < rows->fieldCount(); ++i)
            table->append(rows->value(i));
    table->shrink();
    return table;
}

std::unique_ptr<Connection> Connection::open(const QString &pathOrUri, OpenMode mode)
{
    // Tested before any path handling, so a PostgreSQL URI never reaches the path map or the file
    // checks.
    if (isPostgresUri(pathOrUri))
        return std::make_unique<PgConnection>(pathOrUri, mode);
    if (pathOrUri.trimmed().isEmpty())
        throw DbError(err::FileNotFound, QStringLiteral("No database path given"));

    // The file system is reached through local, while messages and the connection's source keep
    // pathOrUri as the caller gave it.
    const QString local = PathMap::current().resolve(pathOrUri);
    const QFileInfo info(local);
    if (!info.exists()) {
        // A folder on the way that may not be entered hides the file: that
        // is no missing file, and staff must know which folder it is.
        if (const QString refusal = folderRefusal(local); !refusal.isEmpty())
            throw DbError(err::NoPermission,
                          QStringLiteral("Permission denied: %1, so the database file %2 cannot be reached")
                              .arg(refusal, pathOrUri),
                          pathOrUri);
        if (mode == OpenMode::Create)
            return std::make_unique<SqliteConnection>(local, mode, pathOrUri);
        throw DbError(err::FileNotFound, QStringLiteral("The database file %1 does not exist").arg(pathOrUri),
                      pathOrUri);
    }
    // This must come before sniff(), whose plain open could wait without end on a FIFO.
    if (!info.isFile())
        throw DbError(err::FileNotFound, QStringLiteral("The path %1 is not a database file").arg(pathOrUri),
                      pathOrUri);

    const FileKind kind = sniff(local);
    static const char *const kindNames[] = {"empty", "SQLite", "Access", "foreign"};
    qCDebug(lcDb, "opening \"%s\" (local \"%s\", %s file) %s", qPrintable(pathOrUri), qPrintable(local),
            kindNames[int(kind)], mode == OpenMode::ReadOnly ? "read-only" : "read-write");
    switch (kind) {
    case FileKind::Empty:
        // Create treats an empty file like a missing one and may fill it; the other modes refuse
        // it.
        if (mode == OpenMode::Create)
            return std::make_unique<SqliteConnection>(local, mode, pathOrUri);
        throw DbError(err::NotADatabase, QStringLiteral("The database file %1 is empty").arg(pathOrUri),
                          pathOrUri);
    case FileKind::Sqlite: return std::make_unique<SqliteConnection>(local, mode, pathOrUri);
    // The mode is not passed on: ReadWrite and Create also succeed here, but yield a read-only
    // connection.
    case FileKind::Access: return std::make_unique<AccessConnection>(local, pathOrUri);
    case FileKind::Foreign: break;
    }
    throw DbError(err::NotADatabase,
                  QStringLiteral("The file %1 is neither a SQLite nor an Access database").arg(pathOrUri), pathOrUri);
}

}  // namespace orbita::db
