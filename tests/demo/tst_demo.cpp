// The demo databases: made by the generator into a temporary folder, then
// opened through the database layer and checked against the schema file and
// against what the station needs of them.

#include "db/column_types.h"
#include "db/database.h"
#include "db/jet_sql.h"
#include "demo/generator.h"
#include "demo/schema.h"
#include "items/coder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace orbita;
using demo::DbKind;

namespace {

// A whole result set held in memory: rows[r][c] belongs to columns[c], in the order the statement
// gave them. It does not depend on the result set it was read from, so a test can run further
// statements while it walks the rows.
struct Table {
    std::vector<db::Column> columns;
    std::vector<QVariantList> rows;
    // Gives the position of the first column with that name, whatever its case, or -1 when there
    // is none. Callers index a row with the result directly, so they must ask only for columns the
    // schema has.
    int pos(const QString &name) const
    {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }
};

// Copies everything a statement returns. The statement may be a full SELECT or a bare table name,
// as in readRows(conn, "grafik"), and params fill its question marks in order. Columns are taken
// before the rows, so an empty result still has its column list.
Table readRows(db::Connection &conn, const QString &statement, const QVariantList &params = {})
{
    Table t;
    const auto rs = conn.query(statement, params);
    for (int i = 0; i < rs->fieldCount(); ++i)
        t.columns.push_back(rs->column(i));
    // The result set stands on its first row once opened, so the end is tested before the first
    // move. Moving first would lose a row.
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row << rs->value(i);
        t.rows.push_back(row);
    }
    return t;
}

// Opens read-only because most tests share one set of files, and one test must not change what
// another reads. The caller owns the connection, which closes when the pointer goes out of scope.
std::unique_ptr<db::Connection> openDb(const QString &path)
{
    return db::Connection::open(path, db::OpenMode::ReadOnly);
}

// A Jet date literal has the month first whatever the locale is: 5 March 2026 becomes #3/5/2026#.
QString jetDate(const QDate &d)
{
    return QStringLiteral("#%1/%2/%3#").arg(d.month()).arg(d.day()).arg(d.year());
}

// A file that cannot be opened gives the same empty array as an empty file. Compared with earlier
// non-empty bytes, a file that has vanished therefore counts as changed.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of an OLE object field that Access writes around a PBrush picture.
struct OleObject {
    // Empty when the whole field was read. Otherwise the members after the point of failure are
    // unset, so callers check this first.
    QString error;
    QByteArray accessHeader;  // up to and including the class name
    // The first two come from the Access header, the third from the OLE 1.0 data behind it. They
    // are stored separately and differ for the same picture: className is "Paint.Picture" where
    // oleClass is "PBrush".
    QString objectName, className, oleClass;
    // The embedded file itself, here a complete BMP that starts with "BM".
    QByteArray native;
    QByteArray rest;  // presentation header and trailer
};

// Walks the field from front to back: Access header, OLE 1.0 version and format, three
// length-prefixed names, the native size, the native bytes, and whatever is left. Each size read
// from the data is checked against the array before it is used, and the first mismatch ends the
// walk with an error.
OleObject parseOle(const QByteArray &b)
{
    OleObject o;
    // These readers do no bounds check, so every use has to follow a size test. The numbers are
    // little-endian in the file, whatever the machine's own byte order.
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    // Twenty bytes cover the fixed fields read below, the last of which ends at byte 16. The size
    // test stands first so that a shorter array is never read.
    if (b.size() < 20 || u16(0) != 0x1C15) {
        o.error = QStringLiteral("no Access OLE header");
        return o;
    }
    // The header size counts from the start of the field, so it is also the offset at which the
    // OLE 1.0 data begins.
    const quint16 headerSize = u16(2);
    const quint16 ibName = u16(12), ibClass = u16(14), cchName = u16(8), cchClass = u16(10);
    // The 16-bit values are added as int, so a sum such as 65535 + 65535 does not wrap round and
    // slip under the limit.
    if (headerSize > b.size() || ibName + cchName > headerSize || ibClass + cchClass > headerSize) {
        o.error = QStringLiteral("header sizes out of range");
        return o;
    }
    o.accessHeader = b.left(headerSize);
    // The stored counts include the closing zero, hence the minus one: "Bitmap Image" has 12
    // characters and a count of 13.
    o.objectName = QString::fromLatin1(b.mid(ibName, cchName - 1));
    o.className = QString::fromLatin1(b.mid(ibClass, cchClass - 1));
    qsizetype p = headerSize;
    // Twelve bytes must be left: the version, the format and the length of the first name, four
    // each. Format 2 marks an embedded object, the only kind that carries native data in the place
    // read below.
    if (p + 12 > b.size() || u32(p) != 0x0501 || u32(p + 4) != 2) {
        o.error = QStringLiteral("no embedded OLE 1.0 object");
        return o;
    }
    // A length-prefixed field; false when it runs past the end.
    auto skip = [&](qsizetype &at, QByteArray *content) {
        // The length itself must fit before it can be read. The position moves only on success, so
        // after a failure it still points at the offending field.
        if (at + 4 > b.size())
            return false;
        const qsizetype n = u32(at);
        // The length is compared with what is left, not added to the position first, so a huge
        // value cannot disturb the test. The check above keeps the right-hand side from going
        // negative.
        if (n > b.size() - at - 4)
            return false;
        // Callers pass null for a field they only need to step over.
        if (content)
            *content = b.mid(at + 4, n);
        at += 4 + n;
        return true;
    };
    // Past the version and the format, both checked above, to the length of the class name.
    p += 8;
    QByteArray oleClass;
    // The order matters, as each call moves p to the start of the next field: the class name,
    // which is kept, then two names that are only passed over. The last test leaves room for the
    // native size read after them.
    if (!skip(p, &oleClass) || !skip(p, nullptr) || !skip(p, nullptr) || p + 4 > b.size()) {
        o.error = QStringLiteral("OLE 1.0 names out of range");
        return o;
    }
    // The length counts a closing zero. It is cut off only when present, so the name comes out the
    // same with or without one.
    o.oleClass = QString::fromLatin1(oleClass.chopped(oleClass.endsWith('\0') ? 1 : 0));
    const quint32 nativeSize = u32(p);
    p += 4;
    // A native size of zero passes and gives an empty array. A size larger than what is left is an
    // error rather than a shortened picture.
    if (p + static_cast<qsizetype>(nativeSize) > b.size()) {
        o.error = QStringLiteral("native data beyond the end");
        return o;
    }
    o.native = b.mid(p, nativeSize);
    // In the demo pictures this is 12 bytes: 8 of presentation header and 4 of trailer.
    o.rest = b.mid(p + nativeSize);
    return o;
}

// Measures a level band takes in (BETWEEN is inclusive at both ends).
bool inBand(double m, double lo, double hi) { return m >= lo && m <= hi; }

// A copy of the built-in content changed by a function.
QString changedContent(const std::function<void(QJsonObject &)> &change)
{
    // The text is parsed anew on each call, so a change made for one test row cannot leak into the
    // next.
    QJsonObject o = QJsonDocument::fromJson(demo::builtInContent().toUtf8()).object();
    change(o);
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

}  // namespace

// Qt Test calls initTestCase first and then the other slots in the order they are declared; a slot
// ending in _data supplies the rows for the slot of the same name. The files made in initTestCase
// are shared and only read. Tests that write use a temporary folder of their own, so they cannot
// spoil the shared set.
class TestDemo : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Paths of the four shared files, set once by initTestCase.
    demo::DemoFiles files_;
    // The day the shared files are made for. It is read once and kept, so that a run that passes
    // midnight still asks for the day the schedule was written for.
    QDate today_;
    // The built-in content as parsed JSON, against which item texts and item counts in the banks
    // are measured.
    QJsonObject content_;

    // Pairs each file with the schema section it must follow; the two banks share one. The paths
    // are the map's keys, so a loop goes through them in path order, not in the order listed here.
    std::map<QString, DbKind> databases() const
    {
        return {{files_.journal, DbKind::Journal},
                {files_.systemDatabase, DbKind::System},
                {files_.plainBank, DbKind::Bank},
                {files_.codedBank, DbKind::Bank}};
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip all other slots, which would have no files to read.
    void initTestCase()
    {
        // DecodeText takes only the text, so the alphabet has to be set beforehand. It is set
        // before the databases are written, since one of them is coded.
        items::setCoderAlphabet(items::defaultCoderAlphabet());
        QVERIFY(dir_.isValid());
        today_ = QDate::currentDate();
        files_ = demo::writeDemoDatabases(dir_.path(), today_);
        content_ = QJsonDocument::fromJson(demo::builtInContent().toUtf8()).object();
        // A text that is not valid JSON also ends up as an empty object, so this catches a parse
        // failure too.
        QVERIFY(!content_.isEmpty());
    }

    // -- the schema file ------------------------------------------------------

    void schemaFileSections()
    {
        // This counts statements, not tables, so an index added to the journal section would fail
        // here as well.
        QCOMPARE(demo::schemaStatements(DbKind::Journal).size(), 1);
        QStringList system, bank;
        for (const auto &t : demo::schemaTables(DbKind::System))
            system << t.name;
        for (const auto &t : demo::schemaTables(DbKind::Bank))
            bank << t.name;
        // The lists are compared in order, so moving a table within its section fails the test
        // too. RGBT is in both sections but with different columns: the one in the system database
        // also has dbName, the path of a bank.
        QCOMPARE(system, (QStringList{"BSTLevel0", "BSTLevel1", "BSTLevel2", "BSTLevel3", "BSTLevel4", "RGBT",
                                      "bibliotest", "grafik", "RTfirst", "RTsecond"}));
        QCOMPARE(bank, (QStringList{"RGBT", "Regim", "TreeTest", "TestZad", "OpenClose", "OpenOtvet", "CloseOtvet",
                                    "OrderAll", "Sootvt", "ORBoptions", "OLE", "IMAGE"}));
        // Every declared type is one the layer knows.
        for (DbKind kind : {DbKind::Journal, DbKind::System, DbKind::Bank})
            for (const auto &t : demo::schemaTables(kind))
                for (const auto &c : t.columns)
                    QVERIFY2(db::fieldTypeFromDeclared(c.declaredType) != db::FieldType::Other,
                             qPrintable(t.name + "." + c.name + " " + c.declaredType));
    }

    // Each row is a schema text that must be refused when the journal section is asked for, and a
    // piece of the error message to expect.
    void schemaFileErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no closing semicolon") << "-- database: journal\nCREATE TABLE a (x INTEGER)\n"
                                              << "no closing";
        QTest::newRow("next section before the end")
            << "-- database: journal\nCREATE TABLE a (x INTEGER)\n-- database: bank\nCREATE TABLE b (y INTEGER);\n"
            << "line 2";
        // A proper journal section follows here, yet the text is still refused: a statement ahead
        // of every marker belongs to no database.
        QTest::newRow("statement before a marker") << "CREATE TABLE a (x INTEGER);\n-- database: journal\n"
                                                   << "before the first";
        // The text is well formed and only lacks the section asked for, so the message must name
        // the missing marker.
        QTest::newRow("no such section") << "-- database: system\nCREATE TABLE a (x INTEGER);\n"
                                         << "no section \"-- database: journal\"";
    }

    // QFAIL leaves the function when nothing was thrown. Only std::runtime_error is caught, so an
    // exception of another kind fails the test as well.
    void schemaFileErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            demo::schemaStatements(DbKind::Journal, text);
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            // Only a fragment is looked for, so the wording around it can change. The full message
            // is shown on failure.
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
    }

    // Tries what could mislead a splitter that looks only for semicolons and double dashes: a
    // semicolon inside a comment, on a line of its own or behind a column, and a double dash
    // inside a quoted default.
    void schemaCommentsAndQuotes()
    {
        const QStringList s = demo::schemaStatements(
            DbKind::Bank,
            "-- database: bank\n-- a comment; with a semicolon\nCREATE TABLE t (\n  a VARCHAR(5) DEFAULT '--x', -- c\n"
            "  b INTEGER -- d;\n);\n");
        // Line breaks stay, while comments, indentation and the closing semicolon go: "  b INTEGER
        // -- d;" becomes "b INTEGER". The quoted '--x' must come through whole.
        QCOMPARE(s, QStringList{"CREATE TABLE t (\na VARCHAR(5) DEFAULT '--x',\nb INTEGER\n)"});
    }

    // Every table of the schema file is in its database, with the same
    // columns at the same positions and of the same kinds, and nothing else.
    void databasesFollowTheSchema()
    {
        for (const auto &[path, kind] : databases()) {
            const auto conn = openDb(path);
            // Filled in the order of the schema file, then compared as a list at the end, so a
            // missing table, an extra one and a different order all show.
            QStringList expected;
            for (const demo::SchemaTable &t : demo::schemaTables(kind)) {
                expected << t.name;
                const std::vector<db::Column> cols = conn->columns(t.name);
                // Must come before the loop, which uses one index for both lists.
                QCOMPARE(cols.size(), t.columns.size());
                for (size_t i = 0; i < cols.size(); ++i) {
                    const QString where = QStringLiteral("%1: %2 position %3").arg(path, t.name).arg(i);
                    // The names must agree in case too, unlike in Table::pos.
                    QVERIFY2(cols[i].name == t.columns[i].name, qPrintable(where + " " + cols[i].name));
                    // Declared anew for each column, so a declaration that sets no length is
                    // compared as 0 and not with the length of the column before.
                    int size = 0;
                    QVERIFY2(cols[i].type == db::fieldTypeFromDeclared(t.columns[i].declaredType, &size),
                             qPrintable(where));
                    QCOMPARE(cols[i].size, size);
                }
            }
            QCOMPARE(conn->tableNames(), expected);
        }
    }

    // Each statement the station runs to find rows of a system database or a
    // bank finds them through a key or an index of the schema: SQLite's plan
    // for it reads no table whole.
    void stationStatementsUseIndexes_data()
    {
        // The kind travels as an int and is turned back into a DbKind in the test, which spares
        // registering the enum with Qt's meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("params");
        const auto S = int(DbKind::System), B = int(DbKind::Bank);
        // Any day will do, and likewise any id in the rows below: only the plan is asked for, so
        // no row has to match.
        const QDate day(2026, 3, 5);
        // Fixes the type of every column of the data row. Qt Test checks the types streamed in
        // against those declared by addColumn, so a bare string literal must become a QString
        // first.
        auto row = [](const char *name, int kind, const char *statement, QVariantList params) {
            QTest::newRow(name) << kind << QString::fromUtf8(statement) << params;
        };
        row("grafik of today", S, "SELECT * FROM grafik Where field01=?", {day});
        row("schedule of today", S, "SELECT \"field02\" FROM grafik Where field01=?", {day});
        // Both levels have to be searched by key: grafik by field01 within the subquery, and
        // bibliotest by counter outside it.
        row("tests of today", S,
            "SELECT * FROM bibliotest WHERE \"counter\" IN (SELECT \"field02\" FROM grafik WHERE field01=?)", {day});
        row("tests of a bank", S, "select * from bibliotest where field01=?", {1});
        row("groups of level 2", S, "select * from BSTLevel2 where id1=? order by shifr", {1});
        row("groups of level 3", S, "select * from BSTLevel3 where id2=? order by shifr", {1});
        row("persons of a group", S, "select * from BSTLevel4 where id3=? order by fio", {1});
        // The table name is in lower case here, unlike in the schema; names in SQL do not depend
        // on case.
        row("person", S, "Select * from bstlevel4 where idst=?", {1});
        // The day is given as a half-open range, from its midnight up to but not including the
        // next, so a result stored with any time of that day is found. No function is applied to
        // dataTest, which would keep an index on it from being used.
        row("retake check", S,
            "select * from RTfirst where idNTZ=? and idTest=? and idST=? and dataTest>=? and dataTest<?",
            {1, 1, 1, day, day.addDays(1)});
        row("items of a run", S, "select * from RTsecond where ns=?", {1});
        row("regime", B, "select * from Regim where idTest=?", {1});
        row("test structure", B, "select * from TreeTest where idtest = ? ORDER BY NodesOrder", {1});
        row("items of a topic", B, "SELECT * FROM TestZad  WHERE id1=? AND id2=? AND id3=?", {1, 1, 1});
        // Only the three topic ids need to lead to the rows; the band on mera3 may be a filter on
        // those already found.
        row("items of a topic in a band", B,
            "SELECT * FROM TestZad  WHERE id1=? AND id2=? AND id3=? AND mera3 BETWEEN 0.8 and 1", {1, 1, 1});
        row("item", B, "SELECT * FROM TestZad WHERE idtz=?", {1});
        row("content", B, "SELECT * FROM OpenClose WHERE idTZ=?", {1});
        row("answers", B, "select * from OpenOtvet where idtz=?", {1});
        row("options", B, "select * from CloseOtvet where idtz=?", {1});
        row("elements", B, "Select * from OrderAll where idtz=?", {1});
        row("pairs", B, "Select * from Sootvt where idtz=?", {1});
        // 9999 is the idtz of the default options row, so the statement fetches an item's own
        // options and the default ones together.
        row("display options", B, "SELECT * FROM ORBoptions WHERE idtz=? OR idtz=?", {1, 9999});
        row("OLE picture", B, "SELECT object FROM OLE WHERE idOle=?", {1});
        row("image", B, "SELECT image FROM IMAGE WHERE idImage=?", {1});
    }
    void stationStatementsUseIndexes()
    {
        QFETCH(int, kind);
        QFETCH(QString, statement);
        QFETCH(QVariantList, params);
        // Every kind other than System is asked of the plain bank.
        const auto conn = openDb(DbKind(kind) == DbKind::System ? files_.systemDatabase : files_.plainBank);
        // The station's statements are in Jet's dialect. They are translated first so that
        // SQLite's EXPLAIN prefix stands before finished SQLite SQL, which is also what a failure
        // shows.
        const QString sql = db::translateJetStatement(statement, false).sql;
        auto plan = conn->query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
        QStringList steps;
        // Each row of the plan is one step, described in words in the column named detail.
        for (; !plan->eof(); plan->moveNext())
            steps << plan->value(QStringLiteral("detail")).toString();
        // Without steps the loop below would check nothing and pass.
        QVERIFY2(!steps.isEmpty(), qPrintable(sql));
        // SQLite begins a step that reads a table or an index from end to end with SCAN, and one
        // that goes in by key with SEARCH. Other steps, such as the temporary B-tree for an ORDER
        // BY, are let through, so sorting the rows found is allowed.
        for (const QString &step : steps)
            QVERIFY2(!step.startsWith(QLatin1String("SCAN ")), qPrintable(sql + " | " + steps.join(QLatin1String("; "))));
    }

    // The columns the station reads by position or by name, with the kind of
    // column it relies on (short text where a coded bank codes the value).
    void stationReadsItsColumns_data()
    {
        using db::FieldType;
        // Positions count from 0, as in Table and in the schema's column list.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");  // empty: the station reads it by position only
        QTest::addColumn<int>("type");

        // The table name and the position make up the row's tag, so a failure names the column at
        // once. The field type is passed as an int, like the kind.
        auto row = [](DbKind k, const char *table, int pos, const char *name, FieldType type) {
            QTest::addRow("%s.%d", table, pos) << int(k) << QString(table) << pos << QString(name) << int(type);
        };
        // One-letter aliases for this list only, so that each row below reads as database, table,
        // position, name, type.
        const auto J = DbKind::Journal, S = DbKind::System, B = DbKind::Bank;
        const auto T = FieldType::ShortText, I = FieldType::Integer, D = FieldType::Double,
                   DT = FieldType::DateTime, Bo = FieldType::Boolean, Bin = FieldType::Binary;
        row(J, "Spisok", 1, "", T);
        row(J, "Spisok", 2, "", T);
        row(J, "Spisok", 3, "", T);
        row(S, "BSTLevel0", 1, "", T);
        row(S, "BSTLevel0", 2, "", T);
        row(S, "BSTLevel0", 3, "struct", I);
        // The four level names follow struct at position 3, so level1 is at 4 and level4 at 7.
        for (int i = 1; i <= 4; ++i)
            QTest::addRow("BSTLevel0.level%d", i)
                << int(S) << QStringLiteral("BSTLevel0") << 3 + i << QStringLiteral("level%1").arg(i) << int(T);
        row(S, "BSTLevel1", 0, "", I);
        row(S, "BSTLevel2", 2, "id1", I);
        row(S, "BSTLevel3", 2, "id2", I);
        row(S, "BSTLevel4", 0, "idst", I);
        row(S, "BSTLevel4", 1, "fio", T);
        row(S, "BSTLevel4", 2, "dr", DT);
        row(S, "BSTLevel4", 3, "", T);
        row(S, "BSTLevel4", 4, "", T);
        row(S, "BSTLevel4", 5, "id3", I);
        row(S, "RGBT", 0, "", I);
        row(S, "RGBT", 1, "NTZname", T);
        row(S, "RGBT", 2, "dbName", T);
        row(S, "bibliotest", 0, "", I);
        row(S, "bibliotest", 1, "field01", I);
        row(S, "bibliotest", 2, "", I);
        row(S, "bibliotest", 3, "", T);
        row(S, "grafik", 1, "field01", DT);
        row(S, "grafik", 2, "", I);
        row(S, "RTfirst", 0, "", I);
        row(S, "RTfirst", 1, "idNTZ", I);
        row(S, "RTfirst", 2, "idTest", I);
        row(S, "RTfirst", 3, "idST", I);
        row(S, "RTfirst", 4, "dataTest", DT);
        row(S, "RTfirst", 6, "", Bo);
        row(S, "RTfirst", 7, "", D);
        row(S, "RTsecond", 1, "ns", I);
        row(B, "RGBT", 0, "counter", I);
        row(B, "RGBT", 1, "NTZname", T);
        row(B, "Regim", 1, "idTest", I);
        row(B, "Regim", 2, "", T);
        row(B, "Regim", 3, "", I);
        row(B, "Regim", 5, "", I);
        row(B, "Regim", 6, "", D);
        row(B, "Regim", 7, "", I);
        row(B, "Regim", 8, "", I);
        row(B, "Regim", 9, "", I);
        row(B, "Regim", 10, "", T);
        row(B, "Regim", 14, "", I);
        row(B, "Regim", 15, "", T);
        row(B, "Regim", 16, "", I);
        row(B, "Regim", 17, "", Bo);
        row(B, "Regim", 21, "", Bo);
        // The spelling is compared with its case, and the tables differ in it: idtest here but
        // idTest in Regim, and idTZ in OpenClose but idtz in TestZad.
        row(B, "TreeTest", 1, "idtest", I);
        row(B, "TreeTest", 2, "", I);
        row(B, "TreeTest", 5, "", I);
        row(B, "TreeTest", 6, "NodesOrder", I);
        row(B, "TestZad", 0, "idtz", I);
        row(B, "TestZad", 1, "id1", I);
        row(B, "TestZad", 2, "id2", I);
        row(B, "TestZad", 3, "id3", I);
        row(B, "TestZad", 4, "nametz", T);
        row(B, "TestZad", 5, "", I);
        row(B, "TestZad", 6, "", Bo);
        row(B, "TestZad", 8, "", D);
        row(B, "TestZad", 9, "", T);
        row(B, "TestZad", 10, "", T);
        row(B, "TestZad", 11, "", D);
        row(B, "TestZad", 18, "", D);
        row(B, "TestZad", 19, "mera1", D);
        // everyTestDrawsEnoughItems reads the measures by number, 20 for mera2 and 21 for mera3,
        // so moving these columns would break it as well.
        row(B, "TestZad", 20, "mera2", D);
        row(B, "TestZad", 21, "mera3", D);
        row(B, "OpenClose", 1, "idTZ", I);
        row(B, "OpenClose", 2, "", D);
        row(B, "OpenClose", 5, "", D);
        row(B, "OpenClose", 6, "", T);
        row(B, "OpenClose", 7, "", Bo);
        row(B, "OpenClose", 8, "", I);
        row(B, "OpenOtvet", 1, "idtz", I);
        row(B, "OpenOtvet", 2, "", T);
        row(B, "CloseOtvet", 0, "", I);
        row(B, "CloseOtvet", 1, "idtz", I);
        row(B, "CloseOtvet", 2, "", T);
        row(B, "CloseOtvet", 3, "", Bo);
        row(B, "CloseOtvet", 4, "", I);
        row(B, "OrderAll", 1, "idtz", I);
        row(B, "OrderAll", 2, "", I);
        row(B, "OrderAll", 3, "", T);
        row(B, "OrderAll", 4, "", I);
        row(B, "OrderAll", 5, "", I);
        row(B, "Sootvt", 1, "idtz", I);
        row(B, "Sootvt", 2, "", T);
        row(B, "Sootvt", 3, "", T);
        row(B, "Sootvt", 4, "", I);
        row(B, "Sootvt", 5, "", I);
        row(B, "ORBoptions", 1, "idtz", I);
        // ORBoptions has three groups of twelve columns with the same types in the same order.
        // They begin at positions 2, 14 and 26, and the last ends at 37, right before the single
        // column at 38 checked below.
        for (int g = 0; g < 3; ++g) {
            const int base = 2 + 12 * g;
            // The text that opens the first group, at position 2, is a font name:
            // codedBankDecodesToTheText expects "Arial" there in the default row.
            const FieldType types[12] = {T, I, Bo, Bo, Bo, Bo, I, I, I, Bo, Bo, I};
            for (int k = 0; k < 12; ++k)
                QTest::addRow("ORBoptions.%d", base + k)
                    << int(B) << QStringLiteral("ORBoptions") << base + k << QString() << int(types[k]);
        }
        row(B, "ORBoptions", 38, "", I);
        row(B, "OLE", 0, "idOle", I);
        row(B, "OLE", 1, "object", Bin);
        row(B, "IMAGE", 0, "idImage", I);
        row(B, "IMAGE", 1, "image", Bin);
    }

    // Checks the schema file alone and opens no database. That the databases have the same columns
    // in the same places is the business of databasesFollowTheSchema, and the two together cover
    // the real files.
    void stationReadsItsColumns()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(int, type);
        for (const demo::SchemaTable &t : demo::schemaTables(DbKind(kind))) {
            if (t.name != table)
                continue;
            // Guards the index used on the next line.
            QVERIFY(position < static_cast<int>(t.columns.size()));
            const demo::SchemaColumn &c = t.columns[static_cast<size_t>(position)];
            // An empty name means that only the type at this position matters, so a rename is not
            // reported.
            if (!name.isEmpty())
                QCOMPARE(c.name, name);
            QCOMPARE(int(db::fieldTypeFromDeclared(c.declaredType)), type);
            // Returning at the matching table leaves the failure below for names that no table
            // has.
            return;
        }
        QFAIL("no such table in the schema file");
    }

    // -- the journal and the system database ---------------------------------

    void journalListsTheSystemDatabase()
    {
        const auto conn = openDb(files_.journal);
        const Table t = readRows(*conn, QStringLiteral("Spisok"));
        // Both entries point to the same system database and differ in the text of column 3.
        QCOMPARE(t.rows.size(), size_t(2));
        QCOMPARE(t.rows[0][2].toString(), QStringLiteral("Демонстрационная СБД"));
        QCOMPARE(t.rows[0][3].toString(), QStringLiteral("demo"));
        QCOMPARE(t.rows[1][3].toString(), QString());
        // Null and an empty string both read as an empty QString, so the line above cannot tell
        // them apart. The value must be an empty string.
        QVERIFY(!t.rows[1][3].isNull());
        for (const QVariantList &r : t.rows) {
            QCOMPARE(r[1].toString(), files_.systemDatabase);
            QVERIFY(QFileInfo(r[1].toString()).isAbsolute());
            // Opened only to show that the path leads to a database; the connection closes again
            // at once.
            openDb(r[1].toString());
        }
        QCOMPARE(QFileInfo(files_.journal).fileName(), QStringLiteral("Jur.adm"));
    }

    void todaysSchedule()
    {
        const auto conn = openDb(files_.systemDatabase);
        // The day is written into the statement as a Jet literal instead of being bound, so the
        // handling of such literals is tried as well.
        const Table today = readRows(*conn, QStringLiteral("SELECT * FROM grafik Where field01=") + jetDate(today_));
        QVERIFY(!today.rows.empty());
        // Today's entries name library tests of the two demo banks, each of
        // which is a test of its bank's Regim.
        QSet<int> banksToday;
        // A set, so a library test that is scheduled twice counts once. That is how ten tests can
        // come from the eleven entries of a day that regeneratesForAnotherDay counts.
        QSet<int> libraryTests;
        for (const QVariantList &g : today.rows) {
            libraryTests.insert(g[2].toInt());
            // Follows one schedule entry through to its bank: column 2 of grafik is a counter in
            // bibliotest, whose column 1 is a counter in RGBT and whose column 2 is an idTest in
            // that bank. Every step must give exactly one row.
            const Table bt = readRows(*conn, QStringLiteral("select * from bibliotest where counter=?"), {g[2]});
            QCOMPARE(bt.rows.size(), size_t(1));
            const int bank = bt.rows[0][1].toInt();
            banksToday.insert(bank);
            const Table rg = readRows(*conn, QStringLiteral("select * from RGBT where counter=?"), {bank});
            QCOMPARE(rg.rows.size(), size_t(1));
            // Column 2 of RGBT is the bank's path. Plain and coded banks are opened alike, as
            // idTest is a number and is not coded.
            const auto bankConn = openDb(rg.rows[0][2].toString());
            const Table regim = readRows(*bankConn, QStringLiteral("select * from Regim where idTest=") +
                                                        QString::number(bt.rows[0][2].toInt()));
            QCOMPARE(regim.rows.size(), size_t(1));
        }
        // Bank 3 is the archive, so it must not turn up among today's banks.
        QCOMPARE(banksToday, (QSet<int>{1, 2}));
        QCOMPARE(libraryTests.size(), qsizetype(10));
        // Entries for other days exist and do not count today; the archive
        // bank has tests but none today.
        const Table all = readRows(*conn, QStringLiteral("grafik"));
        QVERIFY(all.rows.size() > today.rows.size());
        const Table tomorrow =
            readRows(*conn, QStringLiteral("SELECT * FROM grafik Where field01=") + jetDate(today_.addDays(1)));
        QVERIFY(!tomorrow.rows.empty());
        const Table archive = readRows(*conn, QStringLiteral("select * from bibliotest where field01=3"));
        QVERIFY(!archive.rows.empty());
        for (const QVariantList &r : archive.rows)
            QVERIFY(!libraryTests.contains(r[0].toInt()));
    }

    void systemDatabaseContent()
    {
        const auto conn = openDb(files_.systemDatabase);
        const Table head = readRows(*conn, QStringLiteral("BSTLevel0"));
        QCOMPARE(head.rows.size(), size_t(1));
        // Four levels in use, one for each of the names level1 to level4 checked next.
        QCOMPARE(head.rows[0][head.pos("struct")].toInt(), 4);
        for (const char *level : {"level1", "level2", "level3", "level4"})
            QVERIFY(!head.rows[0][head.pos(level)].toString().isEmpty());
        QVERIFY(head.rows[0][1] != head.rows[0][2]);

        const Table l1 = readRows(*conn, QStringLiteral("Select * from BSTLevel1 order by shifr"));
        const Table l2 = readRows(*conn, QStringLiteral("select * from BSTLevel2  order by shifr"));
        const Table l3 = readRows(*conn, QStringLiteral("select * from BSTLevel3 order by shifr"));
        const Table l4 = readRows(*conn, QStringLiteral("select * from BSTLevel4 order by fio"));
        QVERIFY(l1.rows.size() >= 2 && l2.rows.size() >= 2 && l3.rows.size() >= 2 && !l4.rows.empty());
        // Collects the keys in column 0, so that a reference from the level below can be looked
        // up.
        auto ids = [](const Table &t) {
            QSet<int> s;
            for (const auto &r : t.rows)
                s.insert(r[0].toInt());
            return s;
        };
        // Every group must hang under an existing one: id1 of level 2 names a row of level 1, and
        // the next loop does the same for id2 and level 2.
        for (const auto &r : l2.rows)
            QVERIFY(ids(l1).contains(r[l2.pos("id1")].toInt()));
        for (const auto &r : l3.rows)
            QVERIFY(ids(l2).contains(r[l3.pos("id2")].toInt()));

        int withCode = 0, withoutCode = 0, namesakes = 0;
        // The persons are sorted by name, so people with the same name are neighbours and a look
        // at the previous row is enough.
        for (size_t i = 0; i < l4.rows.size(); ++i) {
            const QVariantList &p = l4.rows[i];
            QVERIFY(ids(l3).contains(p[l4.pos("id3")].toInt()));
            // The number must be positive and fit a signed 16-bit integer.
            QVERIFY(p[0].toInt() >= 1 && p[0].toInt() <= 32767);
            (p[3].toString().trimmed().isEmpty() ? withoutCode : withCode)++;
            // Persons who share a name must differ in column 2, the date called dr, or they could
            // not be told apart in a list.
            if (i > 0 && l4.rows[i - 1][1] == p[1]) {
                ++namesakes;
                QVERIFY(l4.rows[i - 1][2] != p[2]);
                QCOMPARE(l4.rows[i - 1][5], p[5]);  // in the same group, so they follow each other
            }
        }
        QVERIFY(withCode >= 2);
        QVERIFY(withoutCode >= 2);
        QCOMPARE(namesakes, 1);
        // A Null code and a blank one both mean "no code".
        bool nullCode = false, blankCode = false;
        // isNull has to be asked as well, because a Null also reads as an empty string and would
        // pass for a blank code.
        for (const auto &p : l4.rows) {
            nullCode = nullCode || p[3].isNull();
            blankCode = blankCode || (!p[3].isNull() && p[3].toString().trimmed().isEmpty());
        }
        QVERIFY(nullCode && blankCode);

        // The banks of the library: the plain and the coded bank by their
        // absolute paths, the coded one ending in a lower-case q.
        const Table rgbt = readRows(*conn, QStringLiteral("RGBT"));
        QStringList paths;
        for (const auto &r : rgbt.rows)
            paths << r[rgbt.pos("dbName")].toString();
        QVERIFY(paths.contains(files_.plainBank));
        QVERIFY(paths.contains(files_.codedBank));
        // The last letter of the file name sets coded banks apart from plain ones. Its case
        // counts: badContentChangesNothing expects a file ending in "Q" to be refused.
        QVERIFY(files_.codedBank.endsWith(QLatin1Char('q')));
        QVERIFY(!files_.plainBank.endsWith(QLatin1Char('q')));

        // The result registered today for the same bank, test and examinee
        // is found by the retake check's statement.
        const Table retake = readRows(
            *conn, QStringLiteral("select * from RTfirst where idNTZ=1 and idTest=12 and idST=5 and dataTest=") +
                       jetDate(today_));
        // Exactly one result may match. Its key in column 0 then leads, through ns, to the item
        // results of that run.
        QCOMPARE(retake.rows.size(), size_t(1));
        const Table items =
            readRows(*conn, QStringLiteral("select * from RTsecond where ns =") + retake.rows[0][0].toString());
        QVERIFY(!items.rows.empty());
    }

    // -- the item banks --------------------------------------------------------

    void codedBankDecodesToTheText()
    {
        const auto coded = openDb(files_.codedBank);
        const auto plain = openDb(files_.plainBank);

        // No Null in a short text column of the coded bank: the station
        // could not decode it.
        int codedTexts = 0, changed = 0;
        for (const QString &table : coded->tableNames()) {
            const Table t = readRows(*coded, table);
            for (const auto &r : t.rows)
                for (size_t c = 0; c < t.columns.size(); ++c) {
                    // Columns of other types are passed over: the rule on Null concerns the short
                    // texts, which are the ones that get coded.
                    if (!t.columns[c].isShortText())
                        continue;
                    QVERIFY2(!r[static_cast<int>(c)].isNull(), qPrintable(table + "." + t.columns[c].name));
                    const QString s = r[static_cast<int>(c)].toString();
                    // Blank texts are left out of both counts so that they do not blur the share
                    // checked below.
                    if (!s.trimmed().isEmpty()) {
                        ++codedTexts;
                        // Adds 1 for each text that decoding changes, as a sign that it really was
                        // stored coded.
                        changed += items::DecodeText(s) != s;
                    }
                }
        }
        QVERIFY(codedTexts > 100);
        // More than nine tenths must change: with 200 texts the limit is 180, so at least 181. The
        // check before it ensures that there are enough texts for the share to mean something.
        QVERIFY(changed > codedTexts * 9 / 10);

        // Decoded, the bank's name and the items' texts are those of the content.
        const Table rgbt = readRows(*coded, QStringLiteral("select counter,NTZname from RGBT"));
        QCOMPARE(items::DecodeText(rgbt.rows[0][1].toString()), QStringLiteral("Кодированный банк заданий"));
        QMap<int, QJsonObject> contentItems;
        for (const QJsonValue &v : content_.value("items").toArray())
            contentItems.insert(v.toObject().value("id").toInt(), v.toObject());
        const Table tz = readRows(*coded, QStringLiteral("TestZad"));
        // The bank must hold every item of the content. An id used twice in the content would
        // leave the map smaller than the list of items.
        QCOMPARE(tz.rows.size(), size_t(contentItems.size()));
        for (const auto &r : tz.rows) {
            // An unknown id gives an empty object, whose name and fraza read as empty strings, so
            // a bank row with texts but no counterpart fails in the comparisons below.
            const QJsonObject item = contentItems.value(r[0].toInt());
            QCOMPARE(items::DecodeText(r[9].toString()), item.value("fraza").toString());
            QCOMPARE(items::DecodeText(r[4].toString()), item.value("name").toString());
        }

        // Row by row, the coded bank holds the plain bank's items: texts
        // decode to the plain texts, and a picture the plain bank names in a
        // text column stands in the picture column.
        struct Pair {
            // Where a table keeps a text and where it keeps the picture number that can replace
            // it; -1 when it has no picture column.
            const char *table;
            int text;
            int picture;
        };
        // Sootvt appears twice because each of its rows has two sides, with the texts in columns 2
        // and 3 and the pictures in 4 and 5.
        for (const Pair &p : {Pair{"OpenClose", 6, 8}, Pair{"OpenOtvet", 2, -1}, Pair{"CloseOtvet", 2, 4},
                              Pair{"OrderAll", 3, 5}, Pair{"Sootvt", 2, 4}, Pair{"Sootvt", 3, 5}}) {
            // Both tables are read without a sort order and matched row by row, so the two banks
            // must have been written in the same order.
            const Table c = readRows(*coded, QString::fromLatin1(p.table));
            const Table pl = readRows(*plain, QString::fromLatin1(p.table));
            QCOMPARE(c.rows.size(), pl.rows.size());
            for (size_t i = 0; i < c.rows.size(); ++i) {
                const QString where = QStringLiteral("%1 row %2").arg(p.table).arg(i);
                const QString decoded = items::DecodeText(c.rows[i][p.text].toString());
                // For picture 7, say, the coded bank has an empty text and 7 in the picture
                // column, while the plain bank has the text "7" and a Null picture column.
                if (p.picture >= 0 && !c.rows[i][p.picture].isNull()) {
                    QVERIFY2(decoded.isEmpty(), qPrintable(where));
                    QCOMPARE(pl.rows[i][p.text].toString(), c.rows[i][p.picture].toString());
                    QVERIFY(pl.rows[i][p.picture].isNull());
                } else {
                    QCOMPARE(decoded, pl.rows[i][p.text].toString());
                }
            }
        }

        // Regime strings and font names are coded too.
        const Table regim = readRows(*coded, QStringLiteral("Regim"));
        // Three digits of 0 or 1 can only come out if the value was coded with the alphabet in
        // use, so this also proves the coding.
        for (const auto &r : regim.rows) {
            const QString control = items::DecodeText(r[2].toString());
            QVERIFY2(QRegularExpression(QStringLiteral("^[01]{3}$")).match(control).hasMatch(), qPrintable(control));
        }
        const Table options = readRows(*coded, QStringLiteral("SELECT * FROM ORBoptions WHERE idtz=9999"));
        QCOMPARE(options.rows.size(), size_t(1));
        QCOMPARE(items::DecodeText(options.rows[0][2].toString()), QStringLiteral("Arial"));
    }

    // Together the banks hold tests of every selection mode, control-mode
    // string, time mode, scoring method and kind of grade scale.
    void testsCoverTheRegimes()
    {
        // Values are gathered from both banks and compared as whole sets at the end, so a value
        // that no test uses fails, and so does one outside the list.
        QSet<int> selection, time, scoring, showValues;
        QSet<QString> control, scales;
        for (const QString &path : {files_.plainBank, files_.codedBank}) {
            const bool coded = path == files_.codedBank;
            // Lets the checks below treat both banks alike: the same columns are read, and only
            // the coded bank's texts are decoded.
            auto text = [&](const QVariant &v) { return coded ? items::DecodeText(v.toString()) : v.toString(); };
            const auto conn = openDb(path);
            const Table regim = readRows(*conn, QStringLiteral("Regim"));
            QVERIFY(!regim.rows.empty());
            for (const auto &r : regim.rows) {
                control.insert(text(r[2]));
                selection.insert(r[3].toInt());
                time.insert(r[5].toInt());
                // Time mode 2 is useless without a positive limit in column 6; the other modes are
                // not held to one.
                if (r[5].toInt() == 2)
                    QVERIFY(r[6].toDouble() > 0);
                // Null in these columns counts as 0.
                for (int k : {7, 8, 9})
                    showValues.insert(r[k].isNull() ? 0 : r[k].toInt());
                QVERIFY(QRegularExpression(QStringLiteral("^[01]{3}$")).match(text(r[10])).hasMatch());
                scoring.insert(r[14].toInt());
                // Weighted scoring gives a share only in the non-adaptive modes.
                QVERIFY(r[14].toInt() != 3 || r[3].toInt() <= 3);
                // The test can be passed: the lowest passing grade is not the
                // top one (which would fail every run).
                const QString scaleText = r[15].isNull() || text(r[15]).trimmed().isEmpty()
                                              ? QStringLiteral("2#a#0.5#3#b#0.65#4#c#0.8#5#d#1#")
                                              : text(r[15]);
                // Each grade takes three fields that end in "#", so the default text with its 12
                // signs has 4 grades.
                const int grades = static_cast<int>(scaleText.count(QLatin1Char('#'))) / 3;
                // A Null passing grade counts as 1, the second lowest, as grades are numbered from
                // 0.
                const int pass = r[16].isNull() ? 1 : r[16].toInt();
                // With 4 grades the top one is number 3, so 0, 1 and 2 are allowed. Zero is let
                // through separately, which matters for a scale with a single grade.
                QVERIFY2(pass >= 0 && (pass == 0 || pass < grades - 1), qPrintable(scaleText));
                // Null is asked first, since it would read as blank too. It can only come from the
                // plain bank, as the coded one may hold no Null in a short text.
                if (r[15].isNull())
                    scales.insert(QStringLiteral("null"));
                else if (text(r[15]).trimmed().isEmpty())
                    scales.insert(QStringLiteral("blank"));
                else
                    scales.insert(QStringLiteral("given"));
            }
        }
        QCOMPARE(selection, (QSet<int>{1, 2, 3, 4, 5}));
        // "000" is missing on purpose from the list: a test with all three digits off would fail
        // here.
        QCOMPARE(control, (QSet<QString>{"100", "010", "001", "110", "101", "011", "111"}));
        QCOMPARE(time, (QSet<int>{1, 2, 3, 4}));
        QCOMPARE(scoring, (QSet<int>{1, 2, 3}));
        QCOMPARE(showValues, (QSet<int>{0, 1, 2, 3}));
        QCOMPARE(scales, (QSet<QString>{"null", "blank", "given"}));
    }

    // Every test can run: at least three items are drawn, in the adaptive
    // modes at every knowledge level of the built-in scale.
    void everyTestDrawsEnoughItems()
    {
        // Level n lies between bounds[n - 1] and bounds[n]. Both ends belong to the band, so an
        // item measured at exactly 0.65 counts for levels 2 and 3 alike.
        const double bounds[] = {0.0, 0.5, 0.65, 0.8, 1.0};
        for (const QString &path : {files_.plainBank, files_.codedBank}) {
            const auto conn = openDb(path);
            const Table items = readRows(*conn, QStringLiteral("TestZad"));
            const Table regim = readRows(*conn, QStringLiteral("Regim"));
            for (const auto &r : regim.rows) {
                const int idTest = r[1].toInt();
                const int mode = r[3].toInt();
                // The flag in column 21 of Regim picks the measure: mera3 if set, otherwise mera2.
                // That mera3 is also at position 21, in TestZad, is a coincidence of two different
                // tables.
                const int measure = r[21].toBool() ? 21 : 20;
                const QString where = QStringLiteral("%1, test %2").arg(path).arg(idTest);
                // The adaptive modes 4 and 5 are measured against all items of the bank by level,
                // so the topics of the test do not matter and the rest of the loop is skipped.
                if (mode >= 4) {
                    for (int level = 1; level <= 4; ++level) {
                        int n = 0;
                        for (const auto &it : items.rows)
                            n += inBand(it[measure].toDouble(), bounds[level - 1], bounds[level]);
                        // The message counts levels from 0, one less than the loop variable.
                        QVERIFY2(n >= 3, qPrintable(where + QStringLiteral(" level %1").arg(level - 1)));
                    }
                    continue;
                }
                const Table tree = readRows(
                    *conn, QStringLiteral("select * from TreeTest where idtest = %1 ORDER BY NodesOrder").arg(idTest));
                int drawn = 0;
                // Each node names a topic by its three ids in columns 2 to 4, and column 5 says
                // how many items to draw from it.
                for (const auto &node : tree.rows) {
                    const Table topic = readRows(
                        *conn, QStringLiteral("SELECT * FROM TestZad WHERE id1=%1 AND id2=%2 AND id3=%3")
                                   .arg(node[2].toInt())
                                   .arg(node[3].toInt())
                                   .arg(node[4].toInt()));
                    // A topic without items fails the test even when the other topics would supply
                    // enough.
                    QVERIFY2(!topic.rows.empty(), qPrintable(where));
                    // No more can be drawn than the topic holds: a node that asks for 5 from a
                    // topic of 3 adds 3.
                    drawn += std::min<int>(node[5].toInt(), static_cast<int>(topic.rows.size()));
                }
                // A test without any nodes is taken to draw from the whole bank.
                if (tree.rows.empty())
                    drawn = static_cast<int>(items.rows.size());
                QVERIFY2(drawn >= 3, qPrintable(where));
            }
        }
    }

    // Every item kind is there in each bank, each item has the answer rows
    // of its kind, and every picture it names exists.
    void itemsReferenceTheirRows()
    {
        for (const QString &path : {files_.plainBank, files_.codedBank}) {
            const bool coded = path == files_.codedBank;
            const auto conn = openDb(path);
            // The plain bank keeps its pictures in OLE and the coded bank in IMAGE. Both tables
            // exist in both banks, and the one not in use must be empty.
            const QString pictureTable = coded ? QStringLiteral("IMAGE") : QStringLiteral("OLE");
            QSet<int> pictureIds;
            // The range is a member of a temporary Table, and binding it in the loop keeps that
            // whole table alive until the loop ends.
            for (const auto &r : readRows(*conn, pictureTable).rows)
                pictureIds.insert(r[0].toInt());
            QVERIFY(!pictureIds.isEmpty());
            QVERIFY(readRows(*conn, coded ? QStringLiteral("OLE") : QStringLiteral("IMAGE")).rows.empty());
            // Filled by the lambda below and compared with pictureIds at the end, so a stored
            // picture that no item uses is found as well.
            QSet<int> usedPictures;
            // Checks one reference to a picture. The coded bank has the number in the picture
            // column, the plain bank has it as digits in the text column, and ok is false if
            // neither gives a number. A failed check leaves only this lambda: the failure is
            // recorded and the loop goes on.
            auto picture = [&](const QVariant &text, const QVariant &column, const QString &where) {
                bool ok = false;
                const int id = coded ? column.toInt(&ok) : text.toString().toInt(&ok);
                QVERIFY2(ok && pictureIds.contains(id), qPrintable(where));
                usedPictures.insert(id);
            };

            QSet<int> kinds, itemIds;
            const Table tz = readRows(*conn, QStringLiteral("TestZad"));
            for (const auto &item : tz.rows) {
                const int id = item[0].toInt();
                const int kind = item[5].toInt();
                const QString where = QStringLiteral("%1, item %2").arg(path).arg(id);
                kinds.insert(kind);
                itemIds.insert(id);
                QVERIFY2(!item[10].toString().isEmpty(), qPrintable(where));
                // Kinds 1 to 6 have exactly one content row in OpenClose. An even kind shows a
                // picture there and an odd one a text.
                if (kind <= 6) {
                    const Table oc = readRows(*conn, QStringLiteral("SELECT * FROM OpenClose WHERE idTZ=%1").arg(id));
                    QCOMPARE(oc.rows.size(), size_t(1));
                    for (int k = 2; k <= 5; ++k)
                        QVERIFY(!oc.rows[0][k].isNull());
                    if (kind % 2 == 0)
                        picture(oc.rows[0][6], oc.rows[0][8], where + " content");
                    else
                        QVERIFY(!oc.rows[0][6].toString().isEmpty());
                }
                if (kind <= 2) {
                    // Kinds 1 and 2 need at least one accepted answer.
                    QVERIFY(!readRows(*conn, QStringLiteral("select * from OpenOtvet where idtz=%1").arg(id)).rows.empty());
                } else if (kind <= 6) {
                    // Kinds 3 to 6 offer options. With the rule for the content, kind 4 is a
                    // picture with text options, 5 a text with picture options, and 6 has pictures
                    // in both places.
                    const Table co = readRows(*conn, QStringLiteral("select * from CloseOtvet where idtz=%1").arg(id));
                    QVERIFY(!co.rows.empty());
                    // At least one option has to be marked right in column 3, or the item could
                    // not be answered.
                    bool right = false;
                    for (const auto &o : co.rows) {
                        right = right || o[3].toBool();
                        if (kind >= 5)
                            picture(o[2], o[4], where + " option");
                    }
                    QVERIFY2(right, qPrintable(where));
                } else if (kind <= 13) {
                    const Table oa = readRows(*conn, QStringLiteral("Select * from OrderAll where idtz=%1").arg(id));
                    QVERIFY(oa.rows.size() >= 2);
                    QSet<int> positions;
                    for (const auto &e : oa.rows) {
                        positions.insert(e[4].toInt());
                        // Each element says for itself, in column 2, whether it is a picture.
                        if (e[2].toInt() == 1)
                            picture(e[3], e[5], where + " element");
                        else
                            QVERIFY(!e[3].toString().isEmpty());
                    }
                    // No position may occur twice. With the smallest at 1 and the largest equal to
                    // the number of rows, the positions are then exactly 1 to n: for four elements
                    // 1, 2, 3 and 4 in any order.
                    QCOMPARE(positions.size(), qsizetype(oa.rows.size()));
                    QCOMPARE(*std::min_element(positions.begin(), positions.end()), 1);
                    QCOMPARE(qsizetype(*std::max_element(positions.begin(), positions.end())), qsizetype(oa.rows.size()));
                } else {
                    const Table so = readRows(*conn, QStringLiteral("Select * from Sootvt where idtz=%1").arg(id));
                    // The remaining kinds, 21 to 23, pair things up and need between 2 and 10
                    // rows.
                    QVERIFY(so.rows.size() >= 2 && so.rows.size() <= 10);
                    for (const auto &s : so.rows)
                        for (int c = 0; c < 2; ++c) {
                            // Kind 21 pairs texts, 22 pairs pictures, and 23 has texts on the left
                            // and pictures on the right. Side c has its text in column 2 + c and
                            // its picture in 4 + c.
                            const bool isPicture = kind == 22 || (kind == 23 && c == 1);
                            // In the coded bank a missing picture is a Null in the picture column.
                            // In every other case the text column tells, as the plain bank names
                            // its pictures there.
                            const bool empty = coded && isPicture ? s[4 + c].isNull() : s[2 + c].toString().isEmpty();
                            // A row may have only one side filled; an empty side names nothing to
                            // look up.
                            if (empty)
                                continue;
                            if (isPicture)
                                picture(s[2 + c], s[4 + c], where + " pair");
                        }
                }
            }
            // Compared for each bank separately, so neither may rely on the other for a kind.
            QCOMPARE(kinds, (QSet<int>{1, 2, 3, 4, 5, 6, 11, 12, 13, 21, 22, 23}));
            // Kind 12 mixes texts and pictures.
            const Table mixed = readRows(*conn, QStringLiteral("SELECT * FROM OrderAll"));
            QSet<int> flags;
            for (const auto &e : mixed.rows)
                flags.insert(e[2].toInt());
            QCOMPARE(flags, (QSet<int>{0, 1}));
            // Equality works both ways: every picture named exists, and every picture stored is
            // named by some item.
            QCOMPARE(usedPictures, pictureIds);

            // Answer rows belong to items; options rows to items or the default row.
            for (const char *table : {"OpenClose", "OpenOtvet", "CloseOtvet", "OrderAll", "Sootvt", "ORBoptions"})
                for (const auto &r : readRows(*conn, QString::fromLatin1(table)).rows)
                    QVERIFY2(itemIds.contains(r[1].toInt()) || (QByteArray(table) == "ORBoptions" && r[1].toInt() == 9999),
                             table);
            QCOMPARE(readRows(*conn, QStringLiteral("SELECT * FROM ORBoptions WHERE idtz=9999")).rows.size(), size_t(1));
            // Besides the default row, at least one item must have options of its own.
            QVERIFY(readRows(*conn, QStringLiteral("ORBoptions")).rows.size() > 1);
        }
    }

    // Plain-bank pictures are OLE objects as Access writes them around a
    // Paintbrush bitmap; coded-bank pictures are PNG files; both show the
    // same drawing.
    void picturesAreStoredAsTheStationExpects()
    {
        const auto plain = openDb(files_.plainBank);
        const auto coded = openDb(files_.codedBank);
        const Table ole = readRows(*plain, QStringLiteral("select idOle, object from OLE"));
        const Table img = readRows(*coded, QStringLiteral("select idImage, image from IMAGE"));
        // Pictures are compared in pairs by row, so the counts must agree first; the ids of each
        // pair are checked further down.
        QCOMPARE(ole.rows.size(), img.rows.size());
        for (size_t i = 0; i < ole.rows.size(); ++i) {
            const OleObject o = parseOle(ole.rows[i][1].toByteArray());
            // Has to come first, since after an error the other members may be empty.
            QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
            QCOMPARE(o.objectName, QStringLiteral("Bitmap Image"));
            QCOMPARE(o.className, QStringLiteral("Paint.Picture"));
            QCOMPARE(o.oleClass, QStringLiteral("PBrush"));
            QVERIFY(o.native.startsWith("BM"));
            // A BMP file records its own length in the four bytes at offset 2. If it differs from
            // the native data, the picture was cut short or carries extra bytes.
            QCOMPARE(qsizetype(qFromLittleEndian<quint32>(o.native.constData() + 2)), o.native.size());
            QCOMPARE(o.rest.size(), qsizetype(12));
            // The length is given explicitly because the literal contains zero bytes, and without
            // it the array would end at the first of them.
            QCOMPARE(o.rest.left(8), QByteArray("\x01\x05\x00\x00\x00\x00\x00\x00", 8));
            const QImage bmp = QImage::fromData(o.native, "BMP");
            QVERIFY(!bmp.isNull());
            const QByteArray pngBytes = img.rows[i][1].toByteArray();
            QVERIFY(pngBytes.startsWith("\x89PNG"));
            const QImage png = QImage::fromData(pngBytes, "PNG");
            QCOMPARE(img.rows[i][0], ole.rows[i][0]);
            // The two decoders may deliver different pixel formats, so both images are brought to
            // one format before their size and pixels are compared.
            QCOMPARE(png.convertToFormat(QImage::Format_RGB32), bmp.convertToFormat(QImage::Format_RGB32));
            // Something is drawn: more than one colour.
            QSet<QRgb> colours;
            // Every third pixel of every third row is looked at, and no further row is started
            // once two colours have been seen.
            for (int y = 0; y < bmp.height() && colours.size() < 2; y += 3)
                for (int x = 0; x < bmp.width(); x += 3)
                    colours.insert(bmp.pixel(x, y));
            QVERIFY(colours.size() >= 2);
        }
    }

    // The header Access wrote around the Paintbrush pictures of nwind.mdb is
    // the one the generator writes.
    void oleHeaderMatchesAccess()
    {
        const QString nwind = QStringLiteral(ORBITA_FIXTURES "/access/nwind.mdb");
        // A missing fixture is a failure, not a skipped test, so the comparison cannot drop out
        // unnoticed.
        QVERIFY2(QFileInfo::exists(nwind), "the nwind.mdb fixture is missing");
        const auto access = openDb(nwind);
        const Table cats = readRows(*access, QStringLiteral("select Picture from Categories"));
        QVERIFY(!cats.rows.empty());
        const OleObject real = parseOle(cats.rows[0][0].toByteArray());
        QVERIFY2(real.error.isEmpty(), qPrintable(real.error));
        const auto plain = openDb(files_.plainBank);
        const OleObject ours = parseOle(readRows(*plain, QStringLiteral("select object from OLE")).rows[0][0].toByteArray());
        // The whole header is compared byte for byte, with its sizes, offsets and both names.
        QCOMPARE(ours.accessHeader, real.accessHeader);
        QCOMPARE(ours.oleClass, real.oleClass);
        // Only the first 8 bytes must be equal. Of the 4 bytes behind them only the number is
        // compared, in the next line.
        QCOMPARE(ours.rest.left(8), real.rest.left(8));
        QCOMPARE(ours.rest.size(), real.rest.size());
    }

    // -- making the files anew -------------------------------------------------

    void regeneratesForAnotherDay()
    {
        // A folder of its own, as this test writes twice and would otherwise replace the shared
        // files.
        QTemporaryDir dir;
        const QDate first(2006, 3, 5);
        const demo::DemoFiles files = demo::writeDemoDatabases(dir.path(), first);
        const QDate second(2006, 3, 6);
        // The second run goes into the same folder, so the paths returned by the first remain
        // valid and are used below.
        demo::writeDemoDatabases(dir.path(), second);

        // Made anew: only the four files, nothing left from the first run.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"DemoCoded.mdbq", "DemoPlain.mdb", "DemoSDB.mdb", "Jur.adm"}));
        const auto conn = openDb(files.systemDatabase);
        // Yesterday holds only the archive test.
        QCOMPARE(readRows(*conn, QStringLiteral("SELECT * FROM grafik Where field01=#3/5/2006#")).rows.size(), size_t(1));
        const Table today = readRows(*conn, QStringLiteral("SELECT * FROM grafik Where field01=#3/6/2006#"));
        QCOMPARE(today.rows.size(), size_t(11));  // ten tests, one of them twice
        // Rows are not appended to those of the first run.
        const auto bank = openDb(files.plainBank);
        QCOMPARE(readRows(*bank, QStringLiteral("TestZad")).rows.size(), size_t(content_.value("items").toArray().size()));
    }

    void badContentChangesNothing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");

        QTest::newRow("not JSON") << QStringLiteral("{\n\"journal\": [\n") << "line 3";
        // QJsonArray and QJsonObject are values, so toArray and toObject return copies. Each
        // changed level has to be put back into the one above it, from the inside out; without the
        // last assignment the content would stay as it was and no error would come.
        QTest::newRow("coded bank without q") << changedContent([](QJsonObject &o) {
            QJsonArray banks = o["banks"].toArray();
            QJsonObject b = banks[1].toObject();
            b["file"] = "DemoCoded.mdbQ";
            banks[1] = b;
            o["banks"] = banks;
        }) << "lower-case \"q\"";
        QTest::newRow("missing picture") << changedContent([](QJsonObject &o) {
            QJsonArray items = o["items"].toArray();
            QJsonObject it = items[4].toObject();
            it["content"] = QJsonObject{{"picture", 999}};
            items[4] = it;
            o["items"] = items;
        }) << "no picture 999";
        // Null is refused here only because this is the coded bank; testsCoverTheRegimes relies on
        // the plain bank having a Null scale.
        QTest::newRow("Null scale in the coded bank") << changedContent([](QJsonObject &o) {
            QJsonArray banks = o["banks"].toArray();
            QJsonObject b = banks[1].toObject();
            QJsonArray tests = b["tests"].toArray();
            QJsonObject t = tests[0].toObject();
            t["scale"] = QJsonValue::Null;
            tests[0] = t;
            b["tests"] = tests;
            banks[1] = b;
            o["banks"] = banks;
        }) << "Regim.GradeScale";
        QTest::newRow("picture where a text belongs") << changedContent([](QJsonObject &o) {
            QJsonArray items = o["items"].toArray();
            QJsonObject it = items[0].toObject();
            it["content"] = QJsonObject{{"picture", 1}};
            items[0] = it;
            o["items"] = items;
        }) << "item 1: kind 1 needs a text";
        // Removing the first options row of the plain bank takes away the default one, and the
        // message must name its number, 9999.
        QTest::newRow("no default options") << changedContent([](QJsonObject &o) {
            QJsonArray banks = o["banks"].toArray();
            QJsonObject b = banks[0].toObject();
            QJsonArray opts = b["options"].toArray();
            opts.removeFirst();
            b["options"] = opts;
            banks[0] = b;
            o["banks"] = banks;
        }) << "9999";
    }

    // Bad content gives a clear error and leaves the demo files of an
    // earlier run as they were, with no temporary files about.
    void badContentChangesNothing()
    {
        QFETCH(QString, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // A good run comes first, so that there are files that the failing run could damage.
        const demo::DemoFiles files = demo::writeDemoDatabases(dir.path(), QDate(2006, 3, 5));
        std::map<QString, QByteArray> before;
        for (const QString &f : {files.journal, files.systemDatabase, files.plainBank, files.codedBank})
            before[f] = fileBytes(f);
        try {
            // The date differs from the first run, so files written in spite of the error would
            // differ in content.
            demo::writeDemoDatabases(dir.path(), QDate(2007, 1, 1), content);
            QFAIL("no error");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        for (const auto &[f, bytes] : before)
            QVERIFY2(fileBytes(f) == bytes, qPrintable(f));
        // Hidden and system files are listed too, so a temporary file left behind would raise the
        // count above four.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), qsizetype(4));
    }

    // Runs the built program as a separate process and checks what a caller can see: exit code,
    // output and files. The program must have been built before this test runs.
    void commandLine()
    {
        const QString exe = QStringLiteral(ORBITA_BIN_DIR "/orbita-demo");
        QVERIFY(QFileInfo::exists(exe));
        QTemporaryDir dir;
        // Neither of the two folders exists yet, so the program has to create both.
        const QString out = dir.filePath(QStringLiteral("new/folder"));

        QProcess p;
        p.start(exe, {QStringLiteral("--date"), QStringLiteral("2006-03-05"), out});
        // False if the program could not be started or does not end within a minute, so a hang
        // fails the test instead of blocking it.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(out + QStringLiteral("/Jur.adm")));
        {
            const auto conn = openDb(out + QStringLiteral("/DemoSDB.mdb"));
            QCOMPARE(readRows(*conn, QStringLiteral("SELECT * FROM grafik Where field01=#3/5/2006#")).rows.size(),
                     size_t(11));
        }

        // Without arguments the program must explain its usage and end with 2, which differs from
        // the 1 for a run that fails at its work.
        p.start(exe, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("Usage"));

        // A folder that cannot be made: a path below a plain file.
        QFile plainFile(dir.filePath(QStringLiteral("file")));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        // The file only has to exist. Its name is then used as if it were a folder.
        plainFile.close();
        p.start(exe, {dir.filePath(QStringLiteral("file/sub"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        // The message must name the folder, so that the user can tell which path was at fault.
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(dir.filePath(QStringLiteral("file/sub"))));
    }
};

// Gives the test a core application without a GUI, so it runs without a display; QImage does not
// need one. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
