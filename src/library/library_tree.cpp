#include "library/library_tree.h"

#include "common/clock.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orbita::library {
namespace {

// A value as a 32-bit whole number, as the schedule and the library's ids
// are compared; nothing for Null or a value that is no such number.
std::optional<qint32> asInt32(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        number = std::nearbyint(value.toDouble());
        ok = true;
    } else {
        const qint64 whole = value.toLongLong(&ok);
        number = double(whole);
        if (!ok)
            number = std::nearbyint(value.toDouble(&ok));
    }
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number);
}

// A value as the whole number an equality filter on a number column
// matches; nothing for Null, a fraction or a text that is no number.
std::optional<qint64> exactWhole(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (d != std::floor(d) || std::abs(d) > 9e15)
            return std::nullopt;
        return qint64(d);
    }
    const qint64 whole = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(whole) : std::nullopt;
}

// Today's schedule: the id of each library test admitted today, mapped to
// the 1-based position of its first entry in the order the query gives.
QHash<qint32, int> readSchedule(db::Connection &sysDb, const QDate &today)
{
    QHash<qint32, int> firstPosition;
    try {
        auto rows = sysDb.query(QStringLiteral("SELECT * FROM grafik Where field01=?"), {today});
        int position = 0;
        for (; !rows->eof(); rows->moveNext()) {
            ++position;
            if (const auto id = asInt32(rows->value(2)); id && !firstPosition.contains(*id))
                firstPosition.insert(*id, position);
        }
    } catch (const std::exception &) {
        // No schedule: no test today.
    }
    return firstPosition;
}

// The rows of bibliotest grouped by the bank that holds them (field01), each
// group in the table's order. Reading the table once instead of once per
// bank keeps a large library fast whether or not field01 is indexed (an
// Access file's copy has no index); the groups hold exactly the rows a
// query "where field01=" the bank's id gives.
using LibraryTests = QHash<qint64, std::vector<QVariantList>>;

LibraryTests readLibraryTests(db::Connection &sysDb)
{
    LibraryTests byBank;
    auto rows = sysDb.query(QStringLiteral("bibliotest"));
    const int bankColumn = rows->indexOf(QStringLiteral("field01"));
    if (bankColumn < 0)
        throw db::DbError(db::err::UnknownField, QStringLiteral("bibliotest has no column field01"));
    for (; !rows->eof(); rows->moveNext()) {
        const auto id = exactWhole(rows->value(bankColumn));
        if (!id)
            continue;  // equals no bank's id
        QVariantList row;
        for (int i = 0; i < rows->fieldCount(); ++i)
            row.append(rows->value(i));
        byBank[*id].push_back(std::move(row));
    }
    return byBank;
}

// A column of a bibliotest row by position.
const QVariant &field(const QVariantList &row, int position)
{
    if (position >= row.size())
        throw db::DbError(db::err::UnknownField, QStringLiteral("bibliotest has no column %1").arg(position));
    return row[position];
}

class TreeBuilder {
public:
    explicit TreeBuilder(LibraryTree &tree) : tree_(tree) {}

    int add(const QString &text, const QString &key, const char *tag, int image, int parent)
    {
        LibraryNode node;
        node.text = text;
        node.tag = QString::fromLatin1(tag);
        node.image = image;
        node.parent = parent;
        if (!key.isEmpty() && !usedKeys_.contains(key)) {
            usedKeys_.insert(key);
            node.key = key;
        }
        tree_.nodes.push_back(std::move(node));
        return int(tree_.nodes.size()) - 1;
    }

private:
    LibraryTree &tree_;
    QSet<QString> usedKeys_;
};

// The nodes of one bank: none when none of its tests is scheduled today.
void addBank(const db::Recordset &bank, const LibraryTests &libraryTests, const QHash<qint32, int> &schedule,
             TreeBuilder &builder)
{
    const auto id = exactWhole(bank.value(0));
    if (!id)
        return;
    const auto group = libraryTests.constFind(*id);
    if (group == libraryTests.constEnd())
        return;
    const std::vector<QVariantList> &tests = *group;
    const bool scheduled = std::any_of(tests.begin(), tests.end(), [&](const QVariantList &row) {
        const auto test = asInt32(field(row, 0));
        return test && schedule.contains(*test);
    });
    if (!scheduled)
        return;
    const int bankNode = builder.add(bank.value(QStringLiteral("NTZname")).toString(),
                                     bank.value(QStringLiteral("dbName")).toString(), BankNodeTag, BankNodeImage, -1);
    for (const QVariantList &row : tests) {
        try {
            const auto test = asInt32(field(row, 0));
            if (!test || !schedule.contains(*test))
                continue;
            const QString key =
                field(row, 2).toString() + QStringLiteral("key") + QString::number(schedule.value(*test));
            builder.add(field(row, 3).toString(), key, TestNodeTag, TestNodeImage, bankNode);
        } catch (const std::exception &) {
            // A test row that cannot be read gets no node.
        }
    }
}

}  // namespace

std::vector<int> LibraryTree::children(int parent) const
{
    std::vector<int> kids;
    for (int n = 0; n < int(nodes.size()); ++n)
        if (nodes[size_t(n)].parent == parent)
            kids.push_back(n);
    if (parent >= 0 && parent == sortedNode()) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) {
            return collator.compare(nodes[size_t(a)].text, nodes[size_t(b)].text) < 0;
        });
    }
    return kids;
}

LibraryTree buildLibraryTree(db::Connection &sysDb, const QDate &today)
{
    LibraryTree tree;

    // The library header; its failure is the caller's.
    {
        auto header = sysDb.query(QStringLiteral("BSTLevel0"));
        if (!header->eof()) {
            const QVariant name = header->value(1);
            if (name.isNull())
                throw db::DbError(94, QStringLiteral("Invalid use of Null: BSTLevel0 has no library name"));
            tree.headerRead = true;
            tree.libraryName = name.toString();
            tree.statusText = tree.libraryName;
            const QVariant second = header->value(2);
            if (!second.isNull() && second.toString() != tree.libraryName)
                tree.statusText += QStringLiteral(" - ") + second.toString();
        }
        header->close();
    }

    const QHash<qint32, int> schedule = readSchedule(sysDb, today);
    LibraryTests libraryTests;
    try {
        libraryTests = readLibraryTests(sysDb);
    } catch (const std::exception &) {
        // No tests: no bank gets a node.
    }
    TreeBuilder builder(tree);
    try {
        auto banks = sysDb.query(QStringLiteral("RGBT"));
        for (; !banks->eof(); banks->moveNext()) {
            try {
                addBank(*banks, libraryTests, schedule, builder);
            } catch (const std::exception &) {
                // A bank whose tests cannot be read gets no node.
            }
        }
    } catch (const std::exception &) {
        // No bank list: no node.
    }
    return tree;
}

LibraryTree FillLibraryTree(startup::StationState &state, const QDate &today)
{
    if (!state.SysDb)
        throw db::DbError(db::err::General, QStringLiteral("No system database is open"));
    LibraryTree tree = buildLibraryTree(*state.SysDb, today);
    if (tree.headerRead)
        state.LibraryName = tree.libraryName;
    state.NtzSource.clear();
    state.NtzName.clear();
    return tree;
}

LibraryTree FillLibraryTree(startup::StationState &state)
{
    return FillLibraryTree(state, common::Clock::current().today());
}

QString noTestsMessage(const QDate &today)
{
    return QLocale().toString(today, QLocale::ShortFormat) + QStringLiteral(" Тесты недоступны.") + QLatin1Char('\r')
           + QStringLiteral("Обратитесь к администратору ОРБ.");
}

}  // namespace orbita::library
