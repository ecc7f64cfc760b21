/*
 * Looks up how an examinee is named and grouped in a system database and what a test is called,
 * keeping what it reads. examinee() fetches the person's row, then passes its id3 to listedName()
 * for the name and to groupsOf() for the chain of groups; both depend on levels() for the depth of
 * the library. The caches are filled on first use and not refreshed, so a Directory keeps showing
 * the state it first read. A DbError in the cached lookups falls back to plain or empty texts,
 * while one from examinee()'s own query reaches the caller.
 */
#include "app/admin_examinees.h"

#include "admission/person_list.h"
#include "common/basic_conversions.h"

#include <cmath>

namespace orbita::app::admin {

namespace {

// Indexed by group level, so entry 0 is only a filler; level 1 is the top and has no parent
// column.
const QString GroupTables[4] = {QString(), QStringLiteral("BSTLevel1"), QStringLiteral("BSTLevel2"),
                                QStringLiteral("BSTLevel3")};
// The column naming a group's parent, as the window's statements name it.
const QString ParentColumns[4] = {QString(), QString(), QStringLiteral("id1"), QStringLiteral("id2")};
// With the person level, the most levels a library has.
constexpr int MostLevels = 4;

std::optional<int> idOf(const QVariant &value)
{
    const auto id = admission::libraryId(value, admission::LowestGroupId);
    return id ? std::optional<int>(*id) : std::nullopt;
}

}  // namespace

// The default is stored before the read, so a failed query, an empty table, an unconvertible value
// or a number outside 1 to 4 all leave 4, and the table is not asked again.
int Directory::levels()
{
    if (levels_)
        return *levels_;
    levels_ = MostLevels;
    try {
        auto rs = db_.query(QStringLiteral("BSTLevel0"));
        if (!rs->eof()) {
            const common::Converted<double> d = common::CDbl(rs->value(QStringLiteral("struct")));
            // nearbyint takes halves to the even number in the default rounding mode: 2.5 gives 2,
            // 3.5 gives 4.
            const int n = d.ok() ? int(std::nearbyint(d.value)) : 0;
            // A number the window cannot use lists nothing there; here
            // every group found is named.
            if (n >= 1 && n <= MostLevels)
                levels_ = n;
        }
    } catch (const db::DbError &) {
    }
    return *levels_;
}

const Directory::GroupTable &Directory::groupTable(int level)
{
    auto &table = groups_[level];
    if (table)
        return *table;
    // Put in place before the query, so a table that fails is remembered as empty instead of being
    // queried again.
    table.emplace();
    try {
        auto rs = db_.query(GroupTables[level]);
        const int shifr = rs->indexOf(QStringLiteral("shifr"));
        const int parent = ParentColumns[level].isEmpty() ? -1 : rs->indexOf(ParentColumns[level]);
        // The id is taken by position, the first column. Rows with an unusable id are skipped, and
        // of rows sharing an id the first is kept, since emplace does not overwrite.
        for (; !rs->eof(); rs->moveNext())
            if (const auto id = idOf(rs->value(0)))
                table->emplace(*id, Group{shifr < 0 ? QString() : rs->value(shifr).toString(),
                                          parent < 0 ? QVariant() : rs->value(parent)});
    } catch (const db::DbError &) {
        // Drops the rows read before the failure, so half a table is not taken for a whole one.
        table->clear();
    }
    return *table;
}

// Climbs from the level-3 group to its parents, prepending each name so that the topmost comes
// first. With levels() 3, shown is 2: the loop visits levels 3 and 2 and stops before 1. With
// levels() 1 it does not run. An unusable id or a missing group ends the climb and keeps the lower
// names already found.
QStringList Directory::groupsOf(const QVariant &id3)
{
    QStringList groups;
    const int shown = levels() - 1;  // group levels the window shows, the lowest (3) first
    QVariant id = id3;
    for (int level = 3; level > 3 - shown; --level) {
        const auto key = idOf(id);
        if (!key)
            break;
        const GroupTable &table = groupTable(level);
        const auto hit = table.find(*key);
        if (hit == table.end())
            break;
        groups.prepend(hit->second.shifr);
        id = hit->second.parent;
    }
    return groups;
}

// A person's text can depend on his namesakes, so the whole list is built in fio order and cached
// under its group; fio is returned when the list lacks the person.
QString Directory::listedName(int idst, const QVariant &id3, const QString &fio)
{
    // With group levels the window lists the persons of one level-3 group;
    // with the person level alone, all of them.
    const bool byGroup = levels() > 1;
    const QString key = byGroup ? (id3.isNull() ? QStringLiteral("Null") : id3.toString()) : QString();
    auto list = lists_.find(key);
    if (list == lists_.end()) {
        QHash<int, QString> texts;
        try {
            auto rs = byGroup ? db_.query(QStringLiteral("select * from BSTLevel4 where id3=? order by fio"), {id3})
                              : db_.query(QStringLiteral("select * from BSTLevel4 order by fio"));
            const int fioColumn = rs->indexOf(QStringLiteral("fio"));
            const int dr = rs->indexOf(QStringLiteral("dr"));
            if (fioColumn >= 0 && dr >= 0) {
                admission::PersonListTexts names;
                for (; !rs->eof(); rs->moveNext())
                    if (const auto id = admission::libraryId(rs->value(0), admission::LowestPersonId))
                        texts.insert(*id, names.next(rs->value(fioColumn).toString(), rs->value(dr)));
            }
        } catch (const db::DbError &) {
            texts.clear();
        }
        list = lists_.emplace(key, std::move(texts)).first;
    }
    return list->second.value(idst, fio);
}

Examinee Directory::examinee(int idst)
{
    Examinee e;
    auto rs = db_.query(QStringLiteral("select * from BSTLevel4 where idst=?"), {idst});
    if (rs->eof())
        return e;
    e.found = true;
    const int fio = rs->indexOf(QStringLiteral("fio"));
    const int id3 = rs->indexOf(QStringLiteral("id3"));
    const QString plain = fio < 0 ? QString() : rs->value(fio).toString();
    const QVariant group = id3 < 0 ? QVariant() : rs->value(id3);
    // The values needed are already copied out; the two lookups below may run queries of their own
    // on this connection.
    rs->close();
    e.name = listedName(idst, group, plain);
    e.groups = groupsOf(group);
    return e;
}

// An unknown test or a failed read is cached as an empty name too, so each pair is queried once.
// The name is read by position, hence the check for at least four columns.
QString Directory::testName(int idNTZ, int idTest)
{
    const auto key = std::make_pair(idNTZ, idTest);
    if (const auto hit = tests_.find(key); hit != tests_.end())
        return hit->second;
    QString name;
    try {
        auto rs = db_.query(QStringLiteral("select * from bibliotest where field01=? and field02=?"), {idNTZ, idTest});
        if (!rs->eof() && rs->fieldCount() > 3)
            name = rs->value(3).toString();
    } catch (const db::DbError &) {
    }
    tests_.emplace(key, name);
    return name;
}

}  // namespace orbita::app::admin
