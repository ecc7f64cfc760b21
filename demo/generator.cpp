/*
 * Builds a complete set of demo SQLite databases (a journal, a system database and item banks)
 * from one JSON text. The text is parsed first, then a generator collects picture ids, item ids
 * and bank paths, because the writing steps check references against them. Each database is filled
 * through a small writer that holds one transaction from the creation of the schema to the end of
 * the rows. Files are written under temporary names beside their targets and replace the old ones
 * only after the whole set is finished. Bad content ends the run with a std::runtime_error that
 * says where in the content the trouble is.
 */
#include "demo/generator.h"

#include "db/database.h"
#include "demo/pictures.h"
#include "demo/schema.h"
#include "items/coder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>

#include <map>
#include <memory>
#include <stdexcept>

namespace orbita::demo {
namespace {

using db::Connection;

// Ends the current operation by throwing; being noreturn, it lets functions such as elementOf end
// in a call to it without returning a value. Once writing has begun, the exception passes through
// the handler in Generator::run, which deletes the temporary files.
[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// ---------------------------------------------------------------------------
// Reading the content

QJsonObject parseContent(const QString &text)
{
    QJsonParseError error;
    const QByteArray bytes = text.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const int line = static_cast<int>(bytes.left(error.offset).count('\n')) + 1;
        fail(QStringLiteral("The demo content is not valid JSON (line %1): %2").arg(line).arg(error.errorString()));
    }
    // An array at the top level is valid JSON too, but object() would turn it into an empty object
    // and the later messages would complain of missing keys instead.
    if (!doc.isObject())
        fail(QStringLiteral("The demo content must be a JSON object"));
    return doc.object();
}

// Refuses only an absent key. An explicit null passes and is left to the type check of the caller.
// The text in where names the place in the content for the message.
QJsonValue required(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        fail(QStringLiteral("%1: \"%2\" is missing").arg(where, QLatin1String(key)));
    return v;
}

// An empty text is accepted here; callers that need more, such as finalPath or the look-up of a
// layout name, test for it themselves.
QString requiredString(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = required(o, key, where);
    if (!v.isString())
        fail(QStringLiteral("%1: \"%2\" must be a text").arg(where, QLatin1String(key)));
    return v.toString();
}

int requiredInt(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = required(o, key, where);
    // toInt() gives 0 for a number that is not whole or does not fit an int, so comparing it with
    // the double finds both: 2.5 is compared with 0 and refused, while 7 equals 7 and a real 0
    // equals 0.
    if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))
        fail(QStringLiteral("%1: \"%2\" must be a whole number").arg(where, QLatin1String(key)));
    return v.toInt();
}

// A JSON value as a database value: null stays Null.
QVariant nullable(const QJsonValue &v)
{
    // A key that is absent arrives as undefined, so optional settings can simply be left out of
    // the content and are stored as Null.
    if (v.isNull() || v.isUndefined())
        return QVariant();
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON has one number type. Whole values are handed on as integers, so 5 and 5.0 both
        // become the integer 5, while 2.5 stays a double.
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return static_cast<qint64>(d);
        return d;
    }
    return v.toString();
}

// A colour "#rrggbb" as the colour number the station stores (red in the
// low byte, blue in the high byte).
qint64 colourNumber(const QJsonValue &v, const QString &where)
{
    const QColor c = QColor::fromString(v.toString());
    if (!v.isString() || !c.isValid())
        fail(QStringLiteral("%1: \"%2\" is not a colour #rrggbb").arg(where, v.toString()));
    // For example "#ff8000" has red 255, green 128 and blue 0, which gives 255 + 256 * 128 + 0 =
    // 33023.
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

// A text or a reference to a picture: "text" or {"picture": id}.
struct Element {
    // Stays empty when the element is a picture.
    QString text;
    int picture = 0;  // 0: a text
    bool isPicture() const { return picture != 0; }
    // A picture counts as content even though its text is empty; only a text can be empty.
    bool isEmpty() const { return !isPicture() && text.isEmpty(); }
};

// Accepts the two forms an element may have and checks a picture id against the known pictures, so
// that no row can refer to a picture the content does not define.
Element elementOf(const QJsonValue &v, const QString &where, const QSet<int> &pictures)
{
    Element e;
    if (v.isString()) {
        e.text = v.toString();
        return e;
    }
    if (v.isObject() && v.toObject().value(QLatin1String("picture")).isDouble()) {
        e.picture = v.toObject().value(QLatin1String("picture")).toInt();
        // This also catches an id of 0, which toInt() gives for a fraction: readPictures takes
        // positive ids only, so a picture returned from here never looks like a text.
        if (!pictures.contains(e.picture))
            fail(QStringLiteral("%1: there is no picture %2").arg(where).arg(e.picture));
        return e;
    }
    fail(QStringLiteral("%1: expected a text or {\"picture\": id}").arg(where));
}

// ---------------------------------------------------------------------------
// Writing databases

// One database file being written, with the column lists of its tables.
class DbWriter {
public:
    // Creates the file and its tables. The transaction opened here stays open over the schema and
    // all rows until finish() commits it, which spares a separate commit for every insert and
    // leaves nothing committed if a check fails halfway.
    DbWriter(const QString &path, DbKind kind, bool coded) : path_(path), kind_(kind), coded_(coded)
    {
        conn_ = Connection::open(path, db::OpenMode::Create);
        conn_->beginTransaction();
        for (const QString &statement : schemaStatements(kind))
            conn_->execute(statement);
    }

    // Adds one row; values are given for every column in position order.
    // In a coded bank the values of short text columns are coded.
    void insert(const QString &table, QVariantList values)
    {
        // The statement below names no columns, so the values must stand in the order of the
        // table's columns. Comparing the counts here gives a message with the table and both
        // numbers as soon as the schema and a caller disagree.
        const std::vector<db::Column> &columns = columnsOf(table);
        if (values.size() != static_cast<qsizetype>(columns.size()))
            fail(QStringLiteral("%1: table %2 has %3 columns, %4 values given")
                     .arg(path_, table)
                     .arg(columns.size())
                     .arg(values.size()));
        if (coded_) {
            // Works on the list passed by value, so the caller's values stay as they were.
            // Numbers, dates, picture data and other columns that are not short text are stored
            // uncoded.
            for (size_t i = 0; i < columns.size(); ++i) {
                if (!columns[i].isShortText())
                    continue;
                QVariant &v = values[static_cast<qsizetype>(i)];
                // A caller that has no text for such a column must pass an empty text, not an
                // empty QVariant; textOf in writeItem does so for pictures.
                if (v.isNull())
                    fail(QStringLiteral("%1: the coded bank cannot hold Null in the short text column %2.%3; "
                                        "the station could not decode it")
                             .arg(path_, table, columns[i].name));
                v = items::EncodeText(v.toString());
            }
        }
        QStringList marks;
        for (size_t i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // The values are bound to the question marks. A table name cannot be bound in SQL and is
        // put into the statement itself, so it must be one of the fixed names used in this code.
        conn_->execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
    }

    // The id given to the latest inserted row. It must be read before the next insert, which would
    // replace it.
    qint64 lastId() { return conn_->lastInsertId(); }

    // Must be the last call on a writer: it commits, settles the journal mode and closes the file,
    // after which there is no connection left to insert through. The file has to be closed before
    // run() renames it.
    void finish()
    {
        // The commit comes first because SQLite does not switch a database out of WAL mode inside
        // a transaction.
        conn_->commit();
        // Banks and journals are only read, also from folders the station
        // cannot write: in rollback-journal mode a reader needs no -wal and
        // -shm files beside them. The system database stays in WAL mode, so
        // that stations sharing it read while one writes.
        if (kind_ != DbKind::System)
            conn_->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // When the last connection to a WAL database closes, SQLite moves the log into the main
        // file. The rename in run() moves the main file alone and depends on that.
        conn_->close();
        conn_.reset();
    }

private:
    // Asks the database for a table's columns once and keeps the answer, since insert needs it for
    // every row and the tables do not change after the constructor. References into a std::map
    // stay valid when other tables are added.
    const std::vector<db::Column> &columnsOf(const QString &table)
    {
        auto it = columns_.find(table);
        if (it == columns_.end())
            it = columns_.emplace(table, conn_->columns(table)).first;
        return it->second;
    }

    // The temporary path, not the final one; error messages about a row show this name.
    QString path_;
    // Kept for finish(), where it decides the journal mode.
    DbKind kind_;
    // Whether insert codes the short text columns.
    bool coded_;
    // Null once finish() has run.
    std::unique_ptr<Connection> conn_;
    std::map<QString, std::vector<db::Column>> columns_;
};

// SQLite keeps side files under the database's own name. An old log or rollback journal left
// behind could be taken for that of a new database put under the same name, so they go together
// with the main file. The result of the removal is not reported; callers that need the name to be
// free look for the main file afterwards.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// ---------------------------------------------------------------------------
// The content of the files

class Generator {
public:
    // Only stores its arguments. Checks and file work begin in run(), which is meant to be called
    // once for each object because it fills the members as it goes.
    Generator(const QString &outDir, const QDate &today, const QJsonObject &content)
        : dir_(outDir), today_(today), content_(content)
    {
    }

    // Goes from checks to paths, then to writing, then to renaming. Old files in the output folder
    // are left alone until the last of these steps, so an error in the content leaves the previous
    // demo set in place.
    DemoFiles run()
    {
        // Days in the content are offsets from this date, and adding days to an invalid date gives
        // another invalid one, which would end up in the schedule and the results.
        if (!today_.isValid())
            fail(QStringLiteral("No valid date given for the demo schedule"));
        if (!QDir().mkpath(dir_.absolutePath()))
            fail(QStringLiteral("The folder %1 cannot be created").arg(dir_.absolutePath()));

        // Both must run before any writer: readItems fills the ids that results and options are
        // checked against, readPictures the pictures that items may refer to.
        readPictures();
        readItems();

        const QJsonObject journal = content_.value(QLatin1String("journal")).toObject();
        const QJsonObject system = content_.value(QLatin1String("system")).toObject();
        const QJsonArray banks = content_.value(QLatin1String("banks")).toArray();
        if (banks.isEmpty())
            fail(QStringLiteral("The demo content has no \"banks\""));

        // The final paths are worked out before the first file is written, because the journal
        // stores the path of the system database and the system database stores the paths of the
        // banks.
        DemoFiles files;
        files.journal = finalPath(requiredString(journal, "file", QStringLiteral("journal")));
        files.systemDatabase = finalPath(requiredString(system, "file", QStringLiteral("system")));
        for (const QJsonValue &b : banks) {
            const QJsonObject bank = b.toObject();
            const QString where = QStringLiteral("bank \"%1\"").arg(bank.value(QLatin1String("key")).toString());
            const QString path = finalPath(requiredString(bank, "file", where));
            const bool coded = bank.value(QLatin1String("coded")).toBool();
            // The station tells a coded bank by the last character of its path.
            if (path.endsWith(QLatin1Char('q')) != coded)
                fail(QStringLiteral("%1: the path of a coded bank must end in a lower-case \"q\", "
                                    "and only a coded bank's path may: %2")
                         .arg(where, path));
            bankPaths_.insert(requiredInt(bank, "counter", where), path);
            (coded ? files.codedBank : files.plainBank) = path;
        }
        // Only the loop above sets these two paths, so an empty one means that no bank of that
        // kind was listed.
        if (files.codedBank.isEmpty() || files.plainBank.isEmpty())
            fail(QStringLiteral("The demo content needs one plain and one coded bank"));

        // The writers are local to the methods called here, so an exception has already destroyed
        // them when the handler below deletes their files.
        try {
            writeJournal(journal, files);
            writeSystem(system, banks, files);
            for (const QJsonValue &b : banks)
                writeBank(b.toObject());
            // Everything is written: put the files in place.
            for (auto it = temporary_.cbegin(); it != temporary_.cend(); ++it) {
                // QFile::rename does not overwrite an existing file, so the old database must go
                // first. Its side files go too, so that none is left beside the new one.
                removeDatabaseFiles(it.key());
                // The removal fails, for example, on a system that refuses to delete a file
                // another program holds open; this gives a clearer message than the failed rename
                // would.
                if (QFileInfo::exists(it.key()))
                    fail(QStringLiteral("The file %1 cannot be replaced").arg(it.key()));
                if (!QFile::rename(it.value(), it.key()))
                    fail(QStringLiteral("The file %1 cannot be renamed to %2").arg(it.value(), it.key()));
            }
        } catch (...) {
            // For files already renamed there is nothing left under the temporary name, so the
            // removal does nothing to them.
            for (const QString &tmp : std::as_const(temporary_))
                removeDatabaseFiles(tmp);
            // Passes the original exception on, so the caller sees the message of the check that
            // failed.
            throw;
        }
        return files;
    }

private:
    // Turns a file name from the content into an absolute path in the output folder; a name such
    // as "sub/a.db" is refused. These paths are also stored in the journal and in the system
    // database, so a finished set that is moved to another folder no longer matches its stored
    // paths.
    QString finalPath(const QString &fileName) const
    {
        if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
            fail(QStringLiteral("\"%1\" is not a plain file name").arg(fileName));
        return QDir::cleanPath(dir_.absoluteFilePath(fileName));
    }

    // A new database under a temporary name beside its final path.
    std::unique_ptr<DbWriter> startFile(const QString &finalPath, DbKind kind, bool coded)
    {
        const QFileInfo info(finalPath);
        // For "names.db" this gives ".names.db.new". Staying in the same folder keeps the later
        // rename within one file system.
        const QString tmp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new");
        // An interrupted run may have left a file of this name, in which the tables would exist
        // already.
        removeDatabaseFiles(tmp);
        if (QFileInfo::exists(tmp))
            fail(QStringLiteral("The temporary file %1 cannot be removed").arg(tmp));
        // Registered before the database is created, so that the handler in run() also cleans up
        // after a failure inside the DbWriter constructor.
        temporary_.insert(finalPath, tmp);
        // The coding is passed on explicitly, since the temporary name ends in ".new" and so does
        // not show it as the final path does.
        return std::make_unique<DbWriter>(tmp, kind, coded);
    }

    // Keeps each picture's description as it stands; drawing waits until writeBank, which needs
    // the image in a different format for each kind of bank.
    void readPictures()
    {
        for (const QJsonValue &v : content_.value(QLatin1String("pictures")).toArray()) {
            const QJsonObject p = v.toObject();
            const int id = requiredInt(p, "id", QStringLiteral("a picture"));
            // Zero cannot be an id because Element uses picture 0 to mean a text.
            if (id <= 0 || pictures_.contains(id))
                fail(QStringLiteral("picture %1: ids must be positive and distinct").arg(id));
            pictures_.insert(id, p);
        }
    }

    // Collects only the ids; the items themselves are read again from the content in writeBank and
    // checked there by writeItem.
    void readItems()
    {
        for (const QJsonValue &v : content_.value(QLatin1String("items")).toArray()) {
            const QJsonObject item = v.toObject();
            const int id = requiredInt(item, "id", QStringLiteral("an item"));
            // 9999 is kept free because writeOptions uses it for the default options row, which
            // would otherwise be mixed up with the options of a real item.
            if (id <= 0 || id == 9999 || itemIds_.contains(id))
                fail(QStringLiteral("item %1: ids must be positive, distinct and not 9999").arg(id));
            itemIds_.insert(id);
        }
        if (itemIds_.isEmpty())
            fail(QStringLiteral("The demo content has no \"items\""));
    }

    // -- journal -------------------------------------------------------------

    void writeJournal(const QJsonObject &journal, const DemoFiles &files)
    {
        auto w = startFile(files.journal, DbKind::Journal, false);
        const QJsonArray entries = journal.value(QLatin1String("entries")).toArray();
        if (entries.isEmpty())
            fail(QStringLiteral("The journal has no \"entries\""));
        for (const QJsonValue &v : entries) {
            const QJsonObject e = v.toObject();
            const QString where = QStringLiteral("journal entry \"%1\"").arg(e.value(QLatin1String("name")).toString());
            const QString database = requiredString(e, "database", where);
            // The word "system" stands for the system database, whose file name is set elsewhere
            // in the content. Any other value is taken as a file name in the output folder.
            const QString path = database == QLatin1String("system") ? files.systemDatabase : finalPath(database);
            w->insert(QStringLiteral("Spisok"),
                      {QVariant(), path, requiredString(e, "name", where), requiredString(e, "password", where)});
        }
        w->finish();
    }

    // -- system database -------------------------------------------------------

    void writeSystem(const QJsonObject &system, const QJsonArray &banks, const DemoFiles &files)
    {
        auto w = startFile(files.systemDatabase, DbKind::System, false);

        const QJsonObject lib = system.value(QLatin1String("library")).toObject();
        const QJsonArray levels = lib.value(QLatin1String("levels")).toArray();
        // The four captions are read by index just below and fill the last four columns of the
        // row.
        if (levels.size() != 4)
            fail(QStringLiteral("system library: \"levels\" must hold four captions"));
        const int structLevels = requiredInt(lib, "struct", QStringLiteral("system library"));
        if (structLevels < 1 || structLevels > 4)
            fail(QStringLiteral("system library: \"struct\" must be 1 to 4"));
        w->insert(QStringLiteral("BSTLevel0"),
                  {1, requiredString(lib, "name", QStringLiteral("system library")),
                   requiredString(lib, "name2", QStringLiteral("system library")), structLevels, levels[0].toString(),
                   levels[1].toString(), levels[2].toString(), levels[3].toString()});

        writeGroups(*w, system.value(QLatin1String("groups")).toArray());

        // Banks and their tests, then the schedule of those tests.
        struct LibraryTest {
            int counter;
            QJsonArray schedule;
        };
        // Gathered while the banks are written, so that the schedule rows can follow after all the
        // tests they refer to.
        QList<LibraryTest> libraryTests;
        // Test numbers run on over all banks: if the first bank has three tests they get 1 to 3,
        // and the next bank's first test gets 4. This number, not the bank's own idTest, links a
        // schedule entry to its test.
        int nextLibraryTest = 1;
        auto addBank = [&](const QJsonObject &bank, const QString &path) {
            const QString where = QStringLiteral("bank \"%1\"").arg(bank.value(QLatin1String("name")).toString());
            const int counter = requiredInt(bank, "counter", where);
            w->insert(QStringLiteral("RGBT"), {counter, requiredString(bank, "name", where), path});
            for (const QJsonValue &t : bank.value(QLatin1String("tests")).toArray()) {
                const QJsonObject test = t.toObject();
                const QString testWhere = QStringLiteral("%1, test \"%2\"").arg(where, test.value(QLatin1String("name")).toString());
                w->insert(QStringLiteral("bibliotest"), {nextLibraryTest, counter, requiredInt(test, "idTest", testWhere),
                                                         requiredString(test, "name", testWhere)});
                libraryTests.append({nextLibraryTest, test.value(QLatin1String("schedule")).toArray()});
                ++nextLibraryTest;
            }
        };
        for (const QJsonValue &b : banks) {
            const QJsonObject bank = b.toObject();
            // run() has already required a whole number as the counter and stored the path under
            // it, so the plain toInt() finds the same entry.
            addBank(bank, bankPaths_.value(bank.value(QLatin1String("counter")).toInt()));
        }
        // These banks are only listed in the library together with their tests; no file is created
        // for them.
        for (const QJsonValue &b : system.value(QLatin1String("otherBanks")).toArray()) {
            const QJsonObject bank = b.toObject();
            addBank(bank, finalPath(requiredString(bank, "file", QStringLiteral("an other bank"))));
        }
        // Each day is an offset from today_, so 0 is the given date, 1 the day after and -1 the
        // day before. A test with no schedule adds no rows.
        for (const LibraryTest &t : std::as_const(libraryTests))
            for (const QJsonValue &day : t.schedule)
                w->insert(QStringLiteral("grafik"), {QVariant(), today_.addDays(day.toInt()), t.counter});

        writeResults(*w, system.value(QLatin1String("results")).toArray());
        w->finish();
    }

    // Walks the nested groups down three levels to the persons. Each row below the top level ends
    // with the id of its parent, which is how the tree of the content is kept in flat tables.
    void writeGroups(DbWriter &w, const QJsonArray &level1)
    {
        // One set for each level, shared by the whole tree: two groups of the same level may not
        // share an id even under different parents, while a group and a person may have the same
        // number.
        QSet<int> seen[4];
        auto checkId = [&](int level, int id, const QString &where) {
            if (id <= 0 || id > 32767 || seen[level].contains(id))
                fail(QStringLiteral("%1: ids must be distinct, from 1 to 32767").arg(where));
            seen[level].insert(id);
        };
        for (const QJsonValue &v1 : level1) {
            const QJsonObject g1 = v1.toObject();
            const QString where1 = QStringLiteral("group \"%1\"").arg(g1.value(QLatin1String("shifr")).toString());
            const int id1 = requiredInt(g1, "id", where1);
            checkId(0, id1, where1);
            w.insert(QStringLiteral("BSTLevel1"), {id1, requiredString(g1, "shifr", where1)});
            for (const QJsonValue &v2 : g1.value(QLatin1String("children")).toArray()) {
                const QJsonObject g2 = v2.toObject();
                const QString where2 = QStringLiteral("%1 / \"%2\"").arg(where1, g2.value(QLatin1String("shifr")).toString());
                const int id2 = requiredInt(g2, "id", where2);
                checkId(1, id2, where2);
                w.insert(QStringLiteral("BSTLevel2"), {id2, requiredString(g2, "shifr", where2), id1});
                for (const QJsonValue &v3 : g2.value(QLatin1String("children")).toArray()) {
                    const QJsonObject g3 = v3.toObject();
                    const QString where3 = QStringLiteral("%1 / \"%2\"").arg(where2, g3.value(QLatin1String("shifr")).toString());
                    const int id3 = requiredInt(g3, "id", where3);
                    checkId(2, id3, where3);
                    w.insert(QStringLiteral("BSTLevel3"), {id3, requiredString(g3, "shifr", where3), id2});
                    for (const QJsonValue &vp : g3.value(QLatin1String("persons")).toArray()) {
                        const QJsonObject p = vp.toObject();
                        const QString wp = QStringLiteral("person \"%1\"").arg(p.value(QLatin1String("fio")).toString());
                        const int idst = requiredInt(p, "id", wp);
                        checkId(3, idst, wp);
                        const QDate dr = QDate::fromString(requiredString(p, "dr", wp), Qt::ISODate);
                        if (!dr.isValid())
                            fail(QStringLiteral("%1: \"dr\" must be a date yyyy-MM-dd").arg(wp));
                        // Stays Null for a person without a marker.
                        QVariant marker;
                        if (p.contains(QLatin1String("marker"))) {
                            const QJsonObject m = p.value(QLatin1String("marker")).toObject();
                            // The marker is one text: a short date, a hyphen and the test name.
                            // The date is formatted by the application's default locale, so the
                            // same content can give different markers under different locales.
                            marker = QLocale().toString(today_.addDays(m.value(QLatin1String("day")).toInt()),
                                                        QLocale::ShortFormat) +
                                     QLatin1Char('-') + requiredString(m, "test", wp);
                        }
                        w.insert(QStringLiteral("BSTLevel4"),
                                 {idst, requiredString(p, "fio", wp), dr, nullable(p.value(QLatin1String("code"))),
                                  marker, id3});
                    }
                }
            }
        }
    }

    // Writes each result as one RTfirst row followed by one RTsecond row for each of its items,
    // joined by the id the database gave to the first.
    void writeResults(DbWriter &w, const QJsonArray &results)
    {
        for (const QJsonValue &v : results) {
            const QJsonObject r = v.toObject();
            const QString where = QStringLiteral("a result of person %1").arg(r.value(QLatin1String("person")).toInt());
            const QString mark = requiredString(r, "mark", where);
            w.insert(QStringLiteral("RTfirst"),
                     {QVariant(), requiredInt(r, "bank", where), requiredInt(r, "test", where),
                      requiredInt(r, "person", where), today_.addDays(r.value(QLatin1String("day")).toInt()),
                      requiredString(r, "duration", where), r.value(QLatin1String("passed")).toBool(),
                      mark.toDouble(), mark, requiredString(r, "rating", where),
                      requiredString(r, "gradeName", where)});
            // Has to be read here, before the RTsecond rows are inserted and change the last id.
            const qint64 ns = w.lastId();
            int seq = 0;
            for (const QJsonValue &iv : r.value(QLatin1String("items")).toArray()) {
                const QJsonArray item = iv.toArray();
                // The length is tested first, so item[0] and item[1] exist when they are read.
                if (item.size() < 2 || !itemIds_.contains(item[0].toInt()))
                    fail(QStringLiteral("%1: each item is [idtz, verdict, ...] of an existing item").arg(where));
                // The item [12, "v", "a"] as the first of its result gives Null, ns, 1, 12, "v",
                // and then "a", Null, Null from the loop below, which fills up to three optional
                // places.
                QVariantList row{QVariant(), ns, ++seq, item[0].toInt(), item[1].toString()};
                for (int k = 2; k < 5; ++k)
                    row << (k < item.size() ? QVariant(item[k].toString()) : QVariant());
                w.insert(QStringLiteral("RTsecond"), row);
            }
        }
    }

    // -- item banks ----------------------------------------------------------

    void writeBank(const QJsonObject &bank)
    {
        // run() has read these values and compared the coding with the path before any bank is
        // written, so they are taken here without further checks.
        const bool coded = bank.value(QLatin1String("coded")).toBool();
        const int counter = bank.value(QLatin1String("counter")).toInt();
        const QString where = QStringLiteral("bank \"%1\"").arg(bank.value(QLatin1String("key")).toString());
        auto w = startFile(bankPaths_.value(counter), DbKind::Bank, coded);

        w->insert(QStringLiteral("RGBT"), {counter, requiredString(bank, "name", where)});

        // Made anew for each bank, so different banks may use the same test id.
        QSet<int> testIds;
        for (const QJsonValue &t : bank.value(QLatin1String("tests")).toArray())
            writeTest(*w, t.toObject(), where, testIds);

        const QJsonObject layouts = content_.value(QLatin1String("layouts")).toObject();
        for (const QJsonValue &v : content_.value(QLatin1String("items")).toArray())
            writeItem(*w, v.toObject(), layouts, coded);

        writeOptions(*w, bank.value(QLatin1String("options")).toArray(), where);

        // The map is ordered, so pictures go in by ascending id. Pictures that no item uses are
        // written as well.
        for (auto it = pictures_.cbegin(); it != pictures_.cend(); ++it) {
            const QImage image = drawPicture(it.value());
            const QString name = it.value().value(QLatin1String("name")).toString();
            // The picture table and its format follow the coding: PNG bytes in IMAGE for a coded
            // bank, a BMP wrapped as an OLE object in OLE for a plain one. writeItem makes the
            // same choice when it stores references to pictures.
            if (coded)
                w->insert(QStringLiteral("IMAGE"), {it.key(), pngFileBytes(image), name});
            else
                w->insert(QStringLiteral("OLE"), {it.key(), accessOlePBrushObject(bmpFileBytes(image)), name});
        }
        w->finish();
    }

    // Checks one test and writes its settings and its tree. The caller owns testIds, which carries
    // the ids already used from one test of the bank to the next.
    void writeTest(DbWriter &w, const QJsonObject &test, const QString &bankWhere, QSet<int> &testIds)
    {
        const QString where = QStringLiteral("%1, test \"%2\"").arg(bankWhere, test.value(QLatin1String("name")).toString());
        const int idTest = requiredInt(test, "idTest", where);
        if (idTest <= 0 || testIds.contains(idTest))
            fail(QStringLiteral("%1: test ids must be positive and distinct").arg(where));
        testIds.insert(idTest);

        // Kept as a text because the leading zeros count: "010" and "10" are different values, and
        // only the first is allowed.
        const QString control = requiredString(test, "control", where);
        // All combinations of three digits 0 and 1 except "000".
        static const QSet<QString> controls{QStringLiteral("100"), QStringLiteral("010"), QStringLiteral("001"),
                                            QStringLiteral("110"), QStringLiteral("101"), QStringLiteral("011"),
                                            QStringLiteral("111")};
        if (!controls.contains(control))
            fail(QStringLiteral("%1: \"control\" must be three digits 0/1 allowing at least one mode").arg(where));
        const int selection = requiredInt(test, "selection", where);
        if (selection < 1 || selection > 5)
            fail(QStringLiteral("%1: \"selection\" must be 1 to 5").arg(where));
        const int time = requiredInt(test, "time", where);
        if (time < 1 || time > 4)
            fail(QStringLiteral("%1: \"time\" must be 1 to 4").arg(where));
        const int scoring = requiredInt(test, "scoring", where);
        if (scoring < 1 || scoring > 3)
            fail(QStringLiteral("%1: \"scoring\" must be 1 to 3").arg(where));
        // The limit is stored whenever it is given, but only mode 2 demands it. A text that is not
        // a number counts as 0 in the test below and is refused there.
        const QVariant timeLimit = nullable(test.value(QLatin1String("timeLimit")));
        if (time == 2 && (timeLimit.isNull() || timeLimit.toDouble() <= 0))
            fail(QStringLiteral("%1: time mode 2 needs a positive \"timeLimit\" in minutes").arg(where));

        // The list follows the columns of Regim by position. The empty QVariants hold the places
        // of columns the content does not supply, so a new value has to go exactly into its own
        // place.
        w.insert(QStringLiteral("Regim"),
                 {QVariant(), idTest, control, selection, requiredString(test, "regime", where), time,
                  timeLimit.isNull() ? QVariant() : QVariant(timeLimit.toDouble()),
                  nullable(test.value(QLatin1String("showResult"))), nullable(test.value(QLatin1String("showClock"))),
                  nullable(test.value(QLatin1String("showCounter"))), requiredString(test, "resultDisplay", where),
                  QVariant(), QVariant(), QVariant(), scoring, nullable(test.value(QLatin1String("scale"))),
                  nullable(test.value(QLatin1String("passGrade"))), nullable(test.value(QLatin1String("keepOrder"))),
                  QVariant(), QVariant(), QVariant(), test.value(QLatin1String("useMera3")).toBool()});

        // Numbers the nodes from 1 in the order of the content, separately for each test.
        int order = 0;
        for (const QJsonValue &n : test.value(QLatin1String("tree")).toArray()) {
            const QJsonObject node = n.toObject();
            const QJsonArray topic = node.value(QLatin1String("topic")).toArray();
            if (topic.size() != 3)
                fail(QStringLiteral("%1: a tree node's \"topic\" is [id1, id2, id3]").arg(where));
            w.insert(QStringLiteral("TreeTest"), {QVariant(), idTest, topic[0].toInt(), topic[1].toInt(),
                                                  topic[2].toInt(), requiredInt(node, "count", where), ++order});
        }
    }

    // Writes the row common to all items and then the parts that its kind needs: content with
    // answers or options, elements to put in order, or pairs. Whatever a check refuses here has no
    // lasting effect, since the bank's transaction is committed only after the last item.
    void writeItem(DbWriter &w, const QJsonObject &item, const QJsonObject &layouts, bool coded)
    {
        const int id = item.value(QLatin1String("id")).toInt();
        const QString where = QStringLiteral("item %1").arg(id);
        // The four groups do not overlap, so exactly one flag is set after the check below. The
        // last branch of the method relies on this and takes whatever is left as a matching item.
        const int kind = requiredInt(item, "kind", where);
        const bool open = kind == 1 || kind == 2;
        const bool choice = kind >= 3 && kind <= 6;
        const bool ordering = kind >= 11 && kind <= 13;
        const bool matching = kind >= 21 && kind <= 23;
        if (!open && !choice && !ordering && !matching)
            fail(QStringLiteral("%1: \"kind\" must be 1-6, 11-13 or 21-23").arg(where));

        // Screen positions come from a named layout that many items can share.
        const QString layoutName = requiredString(item, "layout", where);
        if (!layouts.contains(layoutName))
            fail(QStringLiteral("%1: there is no layout \"%2\"").arg(where, layoutName));
        const QJsonObject layout = layouts.value(layoutName).toObject();
        const QJsonArray topic = required(item, "topic", where).toArray();
        const QJsonArray mera = required(item, "mera", where).toArray();
        if (topic.size() != 3 || mera.size() != 3)
            fail(QStringLiteral("%1: \"topic\" and \"mera\" hold three numbers each").arg(where));

        // Element cells of regions 0 and 1; unused regions are 0.
        QVariantList cells;
        const QJsonArray regions = layout.value(QLatin1String("elements")).toArray();
        for (int r = 0; r < 2; ++r) {
            // A region that is missing or does not hold exactly four values counts as unused. One
            // region [10, 20, 300, 40] gives the cells 10, 20, 300, 40, 0, 0, 0, 0.
            const QJsonArray rect = regions.size() > r ? regions[r].toArray() : QJsonArray();
            for (int k = 0; k < 4; ++k)
                cells << (rect.size() == 4 ? rect[k].toDouble() : 0.0);
        }
        QVariantList row{id,
                         topic[0].toInt(),
                         topic[1].toInt(),
                         topic[2].toInt(),
                         requiredString(item, "name", where),
                         kind,
                         item.value(QLatin1String("decisive")).toBool(),
                         nullable(item.value(QLatin1String("note"))),
                         item.value(QLatin1String("time")).toDouble(0),
                         requiredString(item, "fraza", where),
                         requiredString(layout, "scheme", layoutName)};
        // The eleven values above, eight cells and three measures make 22 values, which must match
        // the columns of TestZad.
        row << cells << mera[0].toDouble() << mera[1].toDouble() << mera[2].toDouble();
        w.insert(QStringLiteral("TestZad"), row);

        const QSet<int> pictureIds(pictures_.keyBegin(), pictures_.keyEnd());
        // A picture goes into the text column as its id in a plain bank and
        // into the picture column in a coded bank.
        auto textOf = [&](const Element &e) -> QVariant {
            // Picture 7 becomes the text "7" in a plain bank. In a coded bank it becomes an empty
            // text and not Null, because insert refuses Null in the short text columns there.
            return e.isPicture() ? (coded ? QString() : QString::number(e.picture)) : e.text;
        };
        auto pictureOf = [&](const Element &e) -> QVariant {
            // The counterpart of textOf: picture 7 gives 7 in a coded bank and Null in a plain
            // one, and a text gives Null in both.
            return coded && e.isPicture() ? QVariant(e.picture) : QVariant();
        };
        // Checks that an element is of the sort its kind calls for. An empty element passes, which
        // lets a pair leave one side blank; for content and options the callers refuse an empty
        // element themselves.
        auto expect = [&](const Element &e, bool picture, const QString &what) {
            if (!e.isEmpty() && e.isPicture() != picture)
                fail(QStringLiteral("%1: kind %2 needs %3 as %4").arg(where).arg(kind).arg(picture ? "a picture" : "a text", what));
        };

        if (open || choice) {
            const Element content = elementOf(required(item, "content", where), where + QStringLiteral(", content"), pictureIds);
            // Even kinds show a picture as content: 2, 4 and 6 need one, while 1, 3 and 5 need a
            // text.
            expect(content, kind % 2 == 0, QStringLiteral("content"));
            if (content.isEmpty())
                fail(QStringLiteral("%1: the content is empty").arg(where));
            const QJsonArray rect = required(layout, "content", layoutName).toArray();
            if (rect.size() != 4)
                fail(QStringLiteral("layout \"%1\": \"content\" is [left, top, width, height]").arg(layoutName));
            w.insert(QStringLiteral("OpenClose"),
                     {QVariant(), id, rect[0].toDouble(), rect[1].toDouble(), rect[2].toDouble(), rect[3].toDouble(),
                      textOf(content), item.value(QLatin1String("allRight")).toBool(), pictureOf(content)});
        }
        if (open) {
            const QJsonArray answers = required(item, "answers", where).toArray();
            if (answers.isEmpty())
                fail(QStringLiteral("%1: an open item needs \"answers\"").arg(where));
            for (const QJsonValue &a : answers) {
                if (!a.isString() || a.toString().isEmpty())
                    fail(QStringLiteral("%1: every answer is a non-empty text").arg(where));
                // One row for each answer listed, all tied to the item by its id.
                w.insert(QStringLiteral("OpenOtvet"), {QVariant(), id, a.toString()});
            }
        } else if (choice) {
            const QJsonArray options = required(item, "options", where).toArray();
            if (options.isEmpty() || options.size() > 20)
                fail(QStringLiteral("%1: a choice item has 1 to 20 options").arg(where));
            bool anyRight = false;
            for (int i = 0; i < options.size(); ++i) {
                const QJsonObject o = options[i].toObject();
                const QString ow = QStringLiteral("%1, option %2").arg(where).arg(i + 1);
                Element e;
                // An option carries its text or picture beside the "right" mark, so the picture is
                // wrapped again in the form elementOf reads. If both are given, the picture is
                // used.
                if (o.contains(QLatin1String("picture")))
                    e = elementOf(QJsonObject{{QStringLiteral("picture"), o.value(QLatin1String("picture"))}}, ow, pictureIds);
                else
                    e.text = requiredString(o, "text", ow);
                // Together with the content rule this gives four cases: kind 3 has text and text
                // options, 4 a picture and text options, 5 a text and picture options, 6 pictures
                // for both.
                expect(e, kind >= 5, QStringLiteral("option"));
                if (e.isEmpty())
                    fail(QStringLiteral("%1 is empty").arg(ow));
                const bool right = o.value(QLatin1String("right")).toBool();
                // More than one option may be right; the loop only remembers whether there was
                // any.
                anyRight = anyRight || right;
                w.insert(QStringLiteral("CloseOtvet"), {QVariant(), id, textOf(e), right, pictureOf(e)});
            }
            if (!anyRight)
                fail(QStringLiteral("%1: no option is marked right").arg(where));
        } else if (ordering) {
            const QJsonArray elements = required(item, "elements", where).toArray();
            if (elements.size() < 2 || elements.size() > 20)
                fail(QStringLiteral("%1: an ordering item has 2 to 20 elements").arg(where));
            for (int i = 0; i < elements.size(); ++i) {
                const Element e = elementOf(elements[i], QStringLiteral("%1, element %2").arg(where).arg(i + 1), pictureIds);
                if (e.isEmpty())
                    fail(QStringLiteral("%1, element %2 is empty").arg(where).arg(i + 1));
                // Texts and pictures may be mixed in one ordering item, so a column of 1 or 0 says
                // which it is; in a plain bank a picture's id could otherwise be taken for a text.
                // The number i + 1 keeps the order given in the content.
                w.insert(QStringLiteral("OrderAll"), {QVariant(), id, e.isPicture() ? 1 : 0, textOf(e), i + 1, pictureOf(e)});
            }
        } else {
            const QJsonArray pairs = required(item, "pairs", where).toArray();
            if (pairs.size() < 2 || pairs.size() > 10)
                fail(QStringLiteral("%1: a matching item has 2 to 10 pairs").arg(where));
            for (int i = 0; i < pairs.size(); ++i) {
                const QString pw = QStringLiteral("%1, pair %2").arg(where).arg(i + 1);
                const QJsonArray pair = pairs[i].toArray();
                if (pair.size() != 2)
                    fail(QStringLiteral("%1 is [left, right]").arg(pw));
                const Element left = elementOf(pair[0], pw, pictureIds);
                const Element right = elementOf(pair[1], pw, pictureIds);
                // One side may be blank, which leaves an element without a partner, but a pair
                // with both sides blank would hold nothing.
                if (left.isEmpty() && right.isEmpty())
                    fail(QStringLiteral("%1 has neither element").arg(pw));
                // Kind 21 pairs text with text, 22 picture with picture, and 23 a text on the left
                // with a picture on the right.
                expect(left, kind == 22, QStringLiteral("left element"));
                expect(right, kind != 21, QStringLiteral("right element"));
                w.insert(QStringLiteral("Sootvt"), {QVariant(), id, textOf(left), textOf(right), pictureOf(left), pictureOf(right)});
            }
        }
    }

    // The twelve values of one style group, following "base" styles.
    QVariantList styleValues(const QString &styleName, const QString &where)
    {
        // The loop goes from the named style towards its bases and adds only keys not yet set, so
        // the style nearest to the start wins. A style with size 14 whose base has size 10 and
        // bold true gives size 14 and bold true.
        const QJsonObject styles = content_.value(QLatin1String("styles")).toObject();
        QJsonObject merged;
        QString name = styleName;
        QSet<QString> visited;
        while (!name.isEmpty()) {
            // Remembering the visited names stops a chain that comes back to itself, which would
            // otherwise never end.
            if (!styles.contains(name) || visited.contains(name))
                fail(QStringLiteral("%1: no style \"%2\" (or its bases loop)").arg(where, name));
            visited.insert(name);
            const QJsonObject s = styles.value(name).toObject();
            for (auto it = s.begin(); it != s.end(); ++it)
                if (!merged.contains(it.key()))
                    merged.insert(it.key(), it.value());
            // A style without "base" gives an empty name here, which ends the loop.
            name = s.value(QLatin1String("base")).toString();
        }
        const QString sw = QStringLiteral("style \"%1\"").arg(styleName);
        // Looks in the merged style, so a key is reported as missing only if neither the style nor
        // any of its bases sets it.
        auto flag = [&](const char *key) { return QVariant(required(merged, key, sw).toBool()); };
        // The order is fixed: it is repeated three times in a row of ORBoptions and has to follow
        // the columns there.
        return {requiredString(merged, "font", sw), requiredInt(merged, "size", sw), flag("bold"), flag("italic"),
                flag("underline"), flag("strikethru"), colourNumber(required(merged, "color", sw), sw),
                requiredInt(merged, "backStyle", sw), colourNumber(required(merged, "backColor", sw), sw),
                flag("clip"), flag("border"), requiredInt(merged, "align", sw)};
    }

    // Writes one options row for each entry and insists on the default entry for 9999, which may
    // stand anywhere in the list. Items without an entry of their own are not an error.
    void writeOptions(DbWriter &w, const QJsonArray &options, const QString &bankWhere)
    {
        const QJsonObject sets = content_.value(QLatin1String("optionSets")).toObject();
        bool hasDefault = false;
        for (const QJsonValue &v : options) {
            const QJsonObject o = v.toObject();
            const int idtz = requiredInt(o, "idtz", bankWhere + QStringLiteral(", options"));
            const QString where = QStringLiteral("%1, options of item %2").arg(bankWhere).arg(idtz);
            if (idtz != 9999 && !itemIds_.contains(idtz))
                fail(QStringLiteral("%1: there is no such item").arg(where));
            hasDefault = hasDefault || idtz == 9999;
            const QString setName = requiredString(o, "set", where);
            if (!sets.contains(setName))
                fail(QStringLiteral("%1: there is no option set \"%2\"").arg(where, setName));
            const QJsonObject set = sets.value(setName).toObject();
            // The row has 2 leading values, three groups of 12 styles for the phrase, the content
            // and the elements, and the background: 2 + 36 + 1 = 39 values.
            QVariantList row{QVariant(), idtz};
            row << styleValues(requiredString(set, "fraza", setName), where)
                << styleValues(requiredString(set, "content", setName), where)
                << styleValues(requiredString(set, "elements", setName), where)
                << colourNumber(required(set, "background", setName), setName);
            w.insert(QStringLiteral("ORBoptions"), row);
        }
        if (!hasDefault)
            fail(QStringLiteral("%1: the options need the default row for item 9999").arg(bankWhere));
    }

    // The absolute output folder in which all files are placed.
    QDir dir_;
    // The day from which all day offsets in the content are counted.
    QDate today_;
    QJsonObject content_;
    // Filled in run() before the first file is written; writeSystem stores these paths and
    // writeBank writes to them.
    QHash<int, QString> bankPaths_;           // bank counter -> final path
    QMap<int, QJsonObject> pictures_;  // by id
    // Filled by readItems; results and options may refer only to ids in here.
    QSet<int> itemIds_;
    // startFile adds an entry for each file; run() uses the entries to rename the files at the end
    // or to delete them after an error.
    QMap<QString, QString> temporary_;  // final path -> temporary path
};

}  // namespace

// Returns the content compiled into the program as a Qt resource; the text can be passed on to
// writeDemoDatabases as it is.
QString builtInContent()
{
    QFile file(QStringLiteral(":/demo/content.json"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The built-in demo content :/demo/content.json is missing"));
    // The resource is read as UTF-8, the encoding parseContent turns the text back into.
    return QString::fromUtf8(file.readAll());
}

// Writes the whole set or throws, and returns the final paths. Databases of the same names in the
// folder are replaced.
DemoFiles writeDemoDatabases(const QString &outDir, const QDate &today, const QString &contentText)
{
    // Qt takes an empty path as the current folder, so a blank argument would put the files
    // wherever the program happens to run.
    if (outDir.trimmed().isEmpty())
        fail(QStringLiteral("No output folder given"));
    // The content is parsed before run() starts, so a JSON error is reported before the folder is
    // created or any file is touched.
    return Generator(QDir(outDir).absolutePath(), today, parseContent(contentText)).run();
}

}  // namespace orbita::demo
