#pragma once
// The item bank of the item benchmarks: a SQLite bank made with the bank
// tables of demo/schema.sql holding a 20-option choice item, a 10-row
// matching item and a 10-element ordering item, and FILLER other items
// besides (choice, ordering and matching, with display options for every
// tenth), so that the unindexed answer tables have rows to pass over.
#include "db/database.h"
#include "engine/testing_session.h"
#include "demo/schema.h"
#include "items/current_item.h"
#include "items/item_loader.h"
#include "items/shuffle.h"
#include "startup/station_state.h"

#include <cstdio>
#include <cstdlib>

#include <QStringList>
#include <QVariantList>

namespace orbita::bench {

inline constexpr int ChoiceItem = 1;
inline constexpr int MatchingItem = 2;
inline constexpr int OrderingItem = 3;

class Writer {
public:
    explicit Writer(db::Connection &c) : c_(c) {}
    void insert(const QString &table, const QVariantList &values)
    {
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        c_.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
    }
    void item(int id, int kind)
    {
        insert(QStringLiteral("TestZad"),
               {id, 1, 1, 1, QStringLiteral("Задание %1").arg(id), kind, false, QVariant(), 1.0,
                QStringLiteral("Выберите правильные ответы из предложенных"), QStringLiteral("121"), 0.05, 0.3,
                0.4, 0.06, 0.55, 0.3, 0.4, 0.06, double(id), 0.5, 0.5});
    }
    void choice(int id, int options)
    {
        item(id, 3);
        insert(QStringLiteral("OpenClose"), {QVariant(), id, 0.05, 0.03, 0.9, 0.22,
                                             QStringLiteral("Какие из следующих утверждений верны?"), false, QVariant()});
        for (int i = 0; i < options; ++i)
            insert(QStringLiteral("CloseOtvet"),
                   {QVariant(), id, QStringLiteral("Вариант ответа номер %1").arg(i + 1), i % 3 == 0, QVariant()});
    }
    void matching(int id, int rows)
    {
        item(id, 21);
        for (int i = 0; i < rows; ++i)
            insert(QStringLiteral("Sootvt"), {QVariant(), id, QStringLiteral("Левый элемент %1").arg(i + 1),
                                              QStringLiteral("Правый элемент %1").arg(i + 1), QVariant(), QVariant()});
    }
    void ordering(int id, int elements)
    {
        item(id, 11);
        for (int i = 0; i < elements; ++i)
            insert(QStringLiteral("OrderAll"),
                   {QVariant(), id, 0, QStringLiteral("Элемент %1").arg(i + 1), i + 1, QVariant()});
    }
    void options(int id)
    {
        QVariantList row{QVariant(), id};
        for (int g = 0; g < 3; ++g)
            row << QStringLiteral("Arial") << 12 + 2 * g << (g == 0) << false << false << false << 0 << 0 << 0xFFFFFF
                << false << false << 0;
        row << 0xFAF0E6;
        insert(QStringLiteral("ORBoptions"), row);
    }

private:
    db::Connection &c_;
};

inline void generateItemBank(const QString &path, int filler)
{
    auto c = db::Connection::open(path, db::OpenMode::Create);
    c->beginTransaction();
    for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
        c->execute(statement);
    Writer w(*c);
    w.options(9999);
    for (int i = 0; i < filler; ++i) {
        const int id = 100 + i;
        switch (i % 3) {
        case 0: w.choice(id, 5); break;
        case 1: w.ordering(id, 5); break;
        default: w.matching(id, 4); break;
        }
        if (i % 10 == 0)
            w.options(id);
    }
    w.choice(ChoiceItem, 20);
    w.matching(MatchingItem, 10);
    w.options(MatchingItem);
    w.ordering(OrderingItem, 10);
    c->commit();
    c->close();
}

// Loads an item of the open bank as the testing flow does (its TestZad row,
// LoadItem with its display options) and shuffles its elements; a failing
// load ends the benchmark.
inline void loadAndShuffle(engine::TestingSession &session, int id)
{
    db::Connection &bank = *startup::station().AdoConNTZ;
    auto row = bank.query(QStringLiteral("SELECT * FROM TestZad WHERE idtz=?"), {id});
    if (!items::LoadItem(*row, 1, session.item, session.options)) {
        std::fprintf(stderr, "item %d did not load\n", id);
        std::exit(1);
    }
    row->close();
    items::ShuffleAnswers(session.item, session.item.ElemCount);
}

}  // namespace orbita::bench
