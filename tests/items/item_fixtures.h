#pragma once
// Small item banks for the tests of the item loaders: SQLite files with the
// bank tables of demo/schema.sql, filled row by row, and the station state
// pointed at one of them.

#include "db/database.h"
#include "demo/schema.h"
#include "items/coder.h"
#include "items/current_item.h"
#include "items/display_options.h"
#include "items/item_loader.h"
#include "startup/station_state.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace orbita::test {

// A bank being written. In a coded bank the short texts given to insert()
// are coded on the way in (Null stays Null, which a coded bank cannot read).
class FixtureBank {
public:
    FixtureBank(const QString &path, bool coded) : path_(path), coded_(coded)
    {
        conn_ = db::Connection::open(path, db::OpenMode::Create);
        for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
            conn_->execute(statement);
    }

    const QString &path() const { return path_; }
    bool coded() const { return coded_; }
    db::Connection &connection() { return *conn_; }

    void insert(const QString &table, QVariantList values)
    {
        const std::vector<db::Column> columns = conn_->columns(table);
        Q_ASSERT(values.size() == qsizetype(columns.size()));
        if (coded_)
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i].isShortText() && !values[qsizetype(i)].isNull())
                    values[qsizetype(i)] = items::EncodeText(values[qsizetype(i)].toString());
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        conn_->execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
    }

    // A TestZad row: id, kind, instruction line and scheme; the element
    // cells (0.1, 0.2, 0.3, 0.4) and (0.5, 0.6, 0.7, 0.8); time 1.5 minutes.
    static QVariantList testZad(int id, int kind, const QVariant &fraza = QStringLiteral("Фраза"),
                                const QVariant &scheme = QStringLiteral("121"))
    {
        return {id, 1, 1, 1, QStringLiteral("item %1").arg(id), kind, false, QVariant(), 1.5, fraza, scheme,
                0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, double(id), 0.5, 0.5};
    }
    void addTestZad(int id, int kind) { insert(QStringLiteral("TestZad"), testZad(id, kind)); }

    // An OpenClose row with the content region (0.05, 0.1, 0.9, 0.3).
    void addContent(int id, const QVariant &text, bool allRight = false, const QVariant &picture = QVariant())
    {
        insert(QStringLiteral("OpenClose"), {QVariant(), id, 0.05, 0.1, 0.9, 0.3, text, allRight, picture});
    }
    void addAnswer(int id, const QString &answer) { insert(QStringLiteral("OpenOtvet"), {QVariant(), id, answer}); }
    void addOption(int id, const QVariant &text, const QVariant &right, const QVariant &picture = QVariant())
    {
        insert(QStringLiteral("CloseOtvet"), {QVariant(), id, text, right, picture});
    }
    void addElement(int id, const QVariant &flag, const QVariant &text, const QVariant &position,
                    const QVariant &picture = QVariant())
    {
        insert(QStringLiteral("OrderAll"), {QVariant(), id, flag, text, position, picture});
    }
    void addPair(int id, const QVariant &left, const QVariant &right, const QVariant &leftPicture = QVariant(),
                 const QVariant &rightPicture = QVariant())
    {
        insert(QStringLiteral("Sootvt"), {QVariant(), id, left, right, leftPicture, rightPicture});
    }

    // An ORBoptions row: the three groups and the background. A group is
    // the twelve values FontName .. Alignment.
    static QVariantList style(const QString &font, int size, bool bold, int fore, int alignment)
    {
        return {font, size, bold, false, true, false, fore, 1, 0xFFFFFF, bold, !bold, alignment};
    }
    void addOptions(int idtz, const QVariantList &g0, const QVariantList &g1, const QVariantList &g2,
                    const QVariant &background)
    {
        QVariantList row{QVariant(), idtz};
        row << g0 << g1 << g2 << background;
        insert(QStringLiteral("ORBoptions"), row);
    }

private:
    QString path_;
    bool coded_;
    std::unique_ptr<db::Connection> conn_;
};

// Points the station state at a bank for the lifetime of the object.
class ScopedBank {
public:
    ScopedBank(const QString &path, bool coded)
    {
        startup::station().AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
        startup::station().NtzCoded = coded ? 1 : 0;
    }
    ~ScopedBank()
    {
        startup::station().AdoConNTZ.reset();
        startup::station().NtzCoded = 0;
    }
    ScopedBank(const ScopedBank &) = delete;
    ScopedBank &operator=(const ScopedBank &) = delete;
};

// An item as a test loads it, with its display options.
struct LoadedItem {
    items::CurrentItem item;
    items::DisplayOptions options;
};

// Loads the item with this id into `loaded` as the testing flow does:
// through the TestZad row opened on the station's bank. False also when
// there is no such row.
template <class Into>
bool loadItemById(Into &loaded, int id, std::int16_t timeMode = 1)
{
    auto row = startup::station().AdoConNTZ->query(QStringLiteral("SELECT * FROM TestZad WHERE idtz=?"), {id});
    if (row->eof())
        return false;
    return items::LoadItem(*row, timeMode, loaded.item, loaded.options).ok();
}

}  // namespace orbita::test
