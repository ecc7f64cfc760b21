/*
 * Runs the mdbtools programs as child processes and turns their text output into lists the tests
 * can compare with. Each query starts a new process through runTool, which throws
 * std::runtime_error when the tools are absent or the run fails, so callers get complete output or
 * an exception. Schema text is matched line by line with regular expressions, while table contents
 * go through a CSV parser that keeps Null apart from empty text. Going the other way, a value from
 * the database layer is rendered as mdb-export would print it, guided by the kind and Access type
 * that mdbColumns found.
 */
#include "mdb_tools.h"

#include "db/column_types.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <stdexcept>

namespace orbita::test {
namespace {

// Blocks until the program ends and returns its whole standard output. The arguments go as a list
// without a shell, so a table or file name with blanks stays one argument.
QByteArray runTool(const QString &tool, const QStringList &args)
{
    const QString folder = mdbToolsFolder();
    if (folder.isEmpty())
        throw std::runtime_error("mdbtools are not installed");
    QProcess p;
    p.start(folder + QLatin1Char('/') + tool, args);
    // waitForFinished is false after two minutes or if the program couldn't start. The exit code
    // means something only after a normal exit, so the status is tested before it.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 %2 failed: %3")
                                     .arg(tool, args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    return p.readAllStandardOutput();
}

// mdb-export's CSV: fields split by ",", rows by "\n", text-like fields in
// double quotes with quotes doubled (and may span lines), Null as nothing.
QList<QList<std::optional<QByteArray>>> parseCsv(const QByteArray &data)
{
    QList<QList<std::optional<QByteArray>>> rows;
    QList<std::optional<QByteArray>> row;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        std::optional<QByteArray> cell;
        if (data[i] == '"') {
            QByteArray text;
            ++i;
            for (;;) {
                if (i >= n)
                    throw std::runtime_error("unterminated quoted field in mdb-export's output");
                if (data[i] == '"') {
                    // Two quotes in a row stand for one quote in the text, so both are consumed
                    // and the field goes on. A single quote closes it.
                    if (i + 1 < n && data[i + 1] == '"') {
                        text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += data[i++];
            }
            cell = text;
        } else {
            const qsizetype start = i;
            while (i < n && data[i] != ',' && data[i] != '\n')
                ++i;
            // The cell stays nullopt when no character stood between the separators, which is how
            // Null is told from empty text.
            if (i > start)
                cell = data.mid(start, i - start);
        }
        row.append(cell);
        // Reaching the end of the data also closes a row, so a last line without "\n" isn't lost.
        // After a final "\n" the outer loop stops, and no empty row is added.
        if (i >= n || data[i] == '\n') {
            rows.append(row);
            row.clear();
        }
        ++i;  // the separator
    }
    return rows;
}

}  // namespace

QList<MdbIndex> mdbIndexes(const QString &file)
{
    // Captures the table, the kind of index and the column list; the index name is optional and
    // not kept. ALTER TABLE `T` ADD UNIQUE INDEX `I` (`A`, `B`); gives table T, unique, with
    // columns A and B.
    static const QRegularExpression alterRe(QStringLiteral(
        "^ALTER TABLE `([^`]+)` ADD (UNIQUE INDEX|INDEX|PRIMARY KEY)(?: `[^`]*`)? \\((.*)\\);$"));
    static const QRegularExpression nameRe(QStringLiteral("`([^`]+)`"));
    QList<MdbIndex> indexes;
    const QString schema = QString::fromUtf8(runTool(QStringLiteral("mdb-schema"), {QStringLiteral("--indexes"),
                                                                                   QStringLiteral("--no-relations"), file,
                                                                                   QStringLiteral("mysql")}));
    for (const QString &line : schema.split(QLatin1Char('\n'))) {
        const auto m = alterRe.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        MdbIndex index;
        index.table = m.captured(1);
        index.primaryKey = m.captured(2) == QLatin1String("PRIMARY KEY");
        // A primary key counts as unique too, though its statement doesn't contain the word.
        index.unique = index.primaryKey || m.captured(2) == QLatin1String("UNIQUE INDEX");
        for (auto it = nameRe.globalMatch(m.captured(3)); it.hasNext();)
            index.columns << it.next().captured(1);
        indexes << index;
    }
    return indexes;
}

QString mdbToolsFolder()
{
    // Searches the PATH for mdb-export only; runTool expects the other programs in the same
    // folder.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QStringList mdbTables(const QString &file)
{
    const QString out = QString::fromUtf8(runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file}));
    QStringList tables;
    // Splitting leaves an empty piece after the last line break, which must not become a table
    // name.
    for (const QString &line : out.split(QLatin1Char('\n')))
        if (!line.isEmpty())
            tables << line;
    return tables;
}

QList<MdbColumn> mdbColumns(const QString &file, const QString &table)
{
    const QString out = QString::fromUtf8(
        runTool(QStringLiteral("mdb-schema"), {QStringLiteral("-T"), table, file, QStringLiteral("access")}));
    // The type is matched lazily so that the length and NOT NULL stay out of it: "[City] Text (50)
    // NOT NULL," gives City, Text and 50, while "Long Integer" keeps its inner blank.
    static const QRegularExpression line(
        QStringLiteral("^\\s*\\[([^\\]]+)\\]\\s+(.+?)(?:\\s*\\((\\d+)\\))?(?:\\s+NOT NULL)?\\s*,?\\s*$"));
    QList<MdbColumn> columns;
    // Only lines between CREATE TABLE and ");" are read as columns, so text before the declaration
    // can't be mistaken for one.
    bool inTable = false;
    for (const QString &text : out.split(QLatin1Char('\n'))) {
        if (text.startsWith(QLatin1String("CREATE TABLE"))) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (text.startsWith(QLatin1String(");")))
            break;
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        MdbColumn c;
        c.name = m.captured(1);
        c.accessType = m.captured(2);
        // A type not named below keeps the kind Other, and size is set for Text alone.
        const QString &t = c.accessType;
        if (t == QLatin1String("Text")) {
            c.kind = db::FieldType::ShortText;
            c.size = m.captured(3).toInt();
        } else if (t == QLatin1String("Memo/Hyperlink")) {
            c.kind = db::FieldType::Memo;
        } else if (t == QLatin1String("Byte") || t == QLatin1String("Integer") || t == QLatin1String("Long Integer")) {
            c.kind = db::FieldType::Integer;
        } else if (t == QLatin1String("Single") || t == QLatin1String("Double")) {
            c.kind = db::FieldType::Double;
        } else if (t == QLatin1String("Currency")) {
            c.kind = db::FieldType::Currency;
        } else if (t == QLatin1String("DateTime")) {
            c.kind = db::FieldType::DateTime;
        } else if (t == QLatin1String("Boolean")) {
            c.kind = db::FieldType::Boolean;
        } else if (t == QLatin1String("OLE") || t == QLatin1String("Binary")) {
            c.kind = db::FieldType::Binary;
        }
        columns.append(c);
    }
    return columns;
}

MdbRows mdbExport(const QString &file, const QString &table)
{
    // The same format goes to both date options, so dates print alike whichever of the two
    // mdb-export applies.
    const QString dateFormat = QStringLiteral("%Y-%m-%d %H:%M:%S");
    const QByteArray out = runTool(QStringLiteral("mdb-export"), {QStringLiteral("-b"), QStringLiteral("hex"),
                                                                  QStringLiteral("-D"), dateFormat,
                                                                  QStringLiteral("-T"), dateFormat, file, table});
    auto rows = parseCsv(out);
    MdbRows result;
    if (rows.isEmpty())
        return result;
    // takeFirst also removes the header from rows, so what is assigned below is data only.
    for (const auto &cell : rows.takeFirst())
        result.header << QString::fromUtf8(cell.value_or(QByteArray()));
    result.rows = rows;
    return result;
}

std::optional<QByteArray> renderLikeMdbExport(const MdbColumn &column, const QVariant &value)
{
    // Tested before the Null check on purpose: a Null Boolean becomes "0" and never nullopt.
    if (column.kind == db::FieldType::Boolean)
        return QByteArray(value.toBool() ? "1" : "0");
    if (value.isNull())
        return std::nullopt;
    switch (column.kind) {
    case db::FieldType::ShortText:
    case db::FieldType::Memo: return value.toString().toUtf8();
    case db::FieldType::Integer: return QByteArray::number(value.toLongLong());
    case db::FieldType::Currency: return QByteArray::number(value.toDouble(), 'f', 4);
    case db::FieldType::Double:
        // A float 0.1 widened to double prints as 0.1 with eight digits, but as 0.1000000014901161
        // with sixteen.
        if (column.accessType == QLatin1String("Single"))
            return QString::asprintf("%.8g", value.toDouble()).toUtf8();
        return QString::asprintf("%.16g", value.toDouble()).toUtf8();
    case db::FieldType::DateTime:
        // A value that isn't a QDateTime, such as the text SqliteFile returns, passes through
        // unchanged.
        if (value.typeId() == QMetaType::QDateTime)
            return db::formatStoredDateTime(value.toDateTime()).toUtf8();
        return value.toString().toUtf8();
    case db::FieldType::Binary: return value.toByteArray().toHex().toUpper();
    default: break;
    }
    return value.toString().toUtf8();
}

}  // namespace orbita::test
