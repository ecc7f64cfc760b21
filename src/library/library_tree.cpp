#include "library/library_tree.h"

#include "common/basic_conversions.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/text_order.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

namespace orbita::library {
namespace {

// A value as a 32-bit whole number, as the schedule and the library's ids
// are compared; nothing for Null or a value that is no such number.
std::optional<qint32> asInt32(const QVariant &value)
{
    // Numbers as SQLite and PostgreSQL give them, without the general conversion.
    if (value.metaType() == QMetaType::fromType<int>())
        return *static_cast<const int *>(value.constData());
    if (value.metaType() == QMetaType::fromType<qlonglong>()) {
        const qlonglong whole = *static_cast<const qlonglong *>(value.constData());
        if (whole >= std::numeric_limits<qint32>::min() && whole <= std::numeric_limits<qint32>::max())
            return qint32(whole);
    }
    const common::Converted<std::int32_t> whole = common::CLng(value);
    return whole.ok() ? std::optional<qint32>(whole.value) : std::nullopt;
}

// A value as the whole number an equality filter on a number column
// matches; nothing for Null, a fraction or a text that is no number.
std::optional<qint64> exactWhole(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<int>())
        return *static_cast<const int *>(value.constData());
    if (value.metaType() == QMetaType::fromType<qlonglong>())
        return *static_cast<const qlonglong *>(value.constData());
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

// The name of a table's column at a position, quoted for a statement.
QString columnAt(db::Connection &sysDb, const QString &table, int position)
{
    const std::vector<db::Column> columns = sysDb.columns(table);
    if (position >= int(columns.size()))
        throw db::DbError(db::err::UnknownField, QStringLiteral("%1 has no column %2").arg(table).arg(position));
    QString name = columns[size_t(position)].name;
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The entries of grafik for today, as the WHERE clause of the statements
// that read them, and its values. The date is compared in the statement, so
// no stored date is read.
struct TodaysEntries {
    QString where;
    QVariantList params;
};

TodaysEntries todaysEntries(const QDate &today)
{
    return {QStringLiteral("field01=?"), {today}};
}

// A value read as asInt32() reads it, a whole number without a QVariant.
std::optional<qint32> int32At(const db::RowStream &row, int index)
{
    if (const auto whole = row.whole(index);
        whole && *whole >= std::numeric_limits<qint32>::min() && *whole <= std::numeric_limits<qint32>::max())
        return qint32(*whole);
    return asInt32(row.value(index));
}

// A value read as exactWhole() reads it.
std::optional<qint64> exactWholeAt(const db::RowStream &row, int index)
{
    if (const auto whole = row.whole(index))
        return whole;
    return exactWhole(row.value(index));
}

// Today's schedule: the id of each library test admitted today with the
// 1-based position of its first entry in the order the query gives.
class Schedule {
public:
    void add(qint32 test, int position) { entries_.emplace_back(test, position); }
    // Once every entry is in: one entry per test, its first.
    void seal()
    {
        // Stable: of a test's entries the first one stays first.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry &a, const Entry &b) { return a.first < b.first; });
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const Entry &a, const Entry &b) { return a.first == b.first; }),
                       entries_.end());
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The position of a test's first entry, 0 when it is not scheduled. The
    // tests of bibliotest mostly come in the order of their ids: a test after
    // the one asked last is looked for from there.
    int positionOf(qint32 test) const
    {
        auto from = entries_.begin();
        if (last_ < entries_.size() && entries_[last_].first <= test) {
            from += std::ptrdiff_t(last_);
            for (int step = 0; step < 4 && from != entries_.end() && from->first < test; ++step)
                ++from;
        }
        const auto at = std::lower_bound(from, entries_.end(), test,
                                         [](const Entry &e, qint32 id) { return e.first < id; });
        if (at == entries_.end() || at->first != test)
            return 0;
        last_ = size_t(at - entries_.begin());
        return at->second;
    }

private:
    using Entry = std::pair<qint32, int>;
    std::vector<Entry> entries_;  // by test once sealed
    mutable size_t last_ = 0;
};

// Only position 2 is read; an entry that names no test by a whole number is
// passed over. Throws DbError when grafik cannot be read.
Schedule readSchedule(db::Connection &sysDb, const TodaysEntries &entries)
{
    Schedule schedule;
    auto rows = sysDb.stream(QStringLiteral("SELECT %1 FROM grafik Where %2")
                                 .arg(columnAt(sysDb, QStringLiteral("grafik"), 2), entries.where),
                             entries.params);
    for (int position = 1; rows->next(); ++position)
        if (const auto id = int32At(*rows, 0))
            schedule.add(*id, position);
    schedule.seal();
    return schedule;
}

// The tests of bibliotest scheduled today grouped by the bank that holds
// them (field01), each group in the table's order: exactly the rows of a
// query "where field01=" the bank's id that are in today's schedule. The
// statement picks them out, so a library of many banks costs what today's
// tests cost, not what the whole library does; where it cannot be run the
// whole table is read.
struct ScheduledTest {
    int position = 0;       // of the test's first entry in today's schedule
    bool readable = false;  // the row has positions 2 and 3
    // Position 2: the whole number it holds, or the value when it holds none.
    std::optional<qint64> wholeIdInBank;
    QVariant idInBank;
    QString name;           // position 3
};

// Today's tests in the table's order, and where each bank's tests are.
class LibraryTests {
public:
    void add(qint64 bank, ScheduledTest test)
    {
        byBank_.emplace_back(bank, int(tests_.size()));
        tests_.push_back(std::move(test));
    }
    // Once every test is in: each bank's tests together, in the table's order.
    void group() { std::sort(byBank_.begin(), byBank_.end()); }
    size_t size() const { return tests_.size(); }
    size_t bankCount() const
    {
        size_t banks = 0;
        for (size_t i = 0; i < byBank_.size(); ++i)
            banks += i == 0 || byBank_[i].first != byBank_[i - 1].first;
        return banks;
    }
    // A bank's tests are test(i) for i in [first, last), in the table's order.
    std::pair<size_t, size_t> rangeOf(qint64 bank) const
    {
        const auto first = std::lower_bound(byBank_.begin(), byBank_.end(), std::pair<qint64, int>(bank, -1));
        auto last = first;
        while (last != byBank_.end() && last->first == bank)
            ++last;
        return {size_t(first - byBank_.begin()), size_t(last - byBank_.begin())};
    }
    const ScheduledTest &test(size_t i) const { return tests_[size_t(byBank_[i].second)]; }

private:
    std::vector<ScheduledTest> tests_;
    std::vector<std::pair<qint64, int>> byBank_;  // (bank, test), sorted by group()
};

// Throws DbError when bibliotest cannot be read at all.
std::unique_ptr<db::RowStream> scheduledTests(db::Connection &sysDb, const TodaysEntries &entries)
{
    try {
        return sysDb.stream(QStringLiteral("SELECT * FROM bibliotest WHERE %1 IN (SELECT %2 FROM grafik WHERE %3)")
                                .arg(columnAt(sysDb, QStringLiteral("bibliotest"), 0),
                                     columnAt(sysDb, QStringLiteral("grafik"), 2), entries.where),
                            entries.params);
    } catch (const db::DbError &) {
        return sysDb.stream(QStringLiteral("bibliotest"));
    }
}

LibraryTests readLibraryTests(db::Connection &sysDb, const TodaysEntries &entries, const Schedule &schedule)
{
    LibraryTests byBank;
    auto rows = scheduledTests(sysDb, entries);
    const int bankColumn = rows->indexOf(QStringLiteral("field01"));
    if (bankColumn < 0)
        throw db::DbError(db::err::UnknownField, QStringLiteral("bibliotest has no column field01"));
    const bool readable = rows->fieldCount() > 3;
    while (rows->next()) {
        const auto bank = exactWholeAt(*rows, bankColumn);
        if (!bank)
            continue;  // equals no bank's id
        const auto test = int32At(*rows, 0);
        const int first = test ? schedule.positionOf(*test) : 0;
        if (first == 0)
            continue;
        ScheduledTest scheduled;
        scheduled.position = first;
        scheduled.readable = readable;
        if (readable) {
            scheduled.wholeIdInBank = rows->whole(2);
            if (!scheduled.wholeIdInBank)
                scheduled.idInBank = rows->value(2);
            scheduled.name = rows->text(3);
        }
        byBank.add(*bank, std::move(scheduled));
    }
    byBank.group();
    return byBank;
}

// A key of the form a test's key takes from whole numbers ("17key3": the
// number written as QString::number writes it, "key", a positive number):
// the two numbers.
using NumberedKey = std::pair<qint64, qint64>;

std::optional<qint64> canonicalWhole(QStringView digits, bool mayBeNegative)
{
    const bool negative = mayBeNegative && digits.startsWith(u'-');
    const QStringView rest = negative ? digits.mid(1) : digits;
    if (rest.isEmpty() || rest.size() > 19 || (rest.front() == u'0' && (rest.size() > 1 || negative)))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');  // 19 digits fit
    }
    const quint64 most = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (value > most)
        return std::nullopt;
    return negative ? qint64(0 - value) : qint64(value);
}

std::optional<NumberedKey> numberedKey(const QString &key)
{
    const qsizetype at = key.indexOf(QLatin1String("key"));
    if (at <= 0)
        return std::nullopt;
    const auto id = canonicalWhole(QStringView(key).left(at), true);
    const auto position = canonicalWhole(QStringView(key).mid(at + 3), false);
    if (!id || !position || *position == 0)
        return std::nullopt;
    return NumberedKey(*id, *position);
}

class TreeBuilder {
public:
    explicit TreeBuilder(LibraryTree &tree) : tree_(tree) {}

    void reserve(size_t banks, size_t tests)
    {
        textKeys_.reserve(banks);
        numberedKeys_.reserve(tests);
    }

    // A node with its key (when not empty) for now; finish() takes the key
    // away again when an earlier node has it. numbered: the key's numbers
    // when the caller knows them.
    int add(const QString &text, QString key, const QString &tag, int image, int parent,
            std::optional<NumberedKey> numbered = std::nullopt)
    {
        const int n = int(tree_.nodes.size());
        if (!key.isEmpty()) {
            // Most keys of a library are test keys of whole numbers, kept as
            // their numbers: a text key of the same form is the same key.
            if (!numbered)
                numbered = numberedKey(key);
            if (numbered)
                numberedKeys_.push_back({*numbered, n});
            else
                textKeys_.emplace_back(qHash(key), n);
        }
        LibraryNode node;
        node.text = text;
        node.key = std::move(key);
        node.tag = tag;
        node.image = image;
        node.parent = parent;
        tree_.nodes.push_back(std::move(node));
        return n;
    }

    // Once every node is in: of the nodes with the same key the first keeps
    // it, the others keep none. Found by sorting the keys, not by a table.
    void finish()
    {
        std::sort(numberedKeys_.begin(), numberedKeys_.end());
        for (size_t i = 1; i < numberedKeys_.size(); ++i)
            if (numberedKeys_[i].key == numberedKeys_[i - 1].key)
                tree_.nodes[size_t(numberedKeys_[i].node)].key.clear();
        std::sort(textKeys_.begin(), textKeys_.end());
        for (size_t run = 0; run < textKeys_.size();) {
            size_t end = run + 1;
            while (end < textKeys_.size() && textKeys_[end].first == textKeys_[run].first)
                ++end;
            // Equal hashes, in node order: a key seen before in the run goes.
            for (size_t later = run + 1; later < end; ++later) {
                QString &key = tree_.nodes[size_t(textKeys_[later].second)].key;
                for (size_t earlier = run; earlier < later; ++earlier)
                    if (tree_.nodes[size_t(textKeys_[earlier].second)].key == key) {
                        key.clear();
                        break;
                    }
            }
            run = end;
        }
    }

private:
    struct Numbered {
        NumberedKey key;
        int node = 0;
        bool operator<(const Numbered &o) const { return std::tie(key, node) < std::tie(o.key, o.node); }
    };
    LibraryTree &tree_;
    std::vector<std::pair<size_t, int>> textKeys_;  // (hash, node)
    std::vector<Numbered> numberedKeys_;
};

// Writes a whole number's decimal digits backwards from end; returns where they start.
char16_t *digitsBefore(char16_t *end, qint64 number)
{
    const bool negative = number < 0;
    quint64 rest = negative ? 0 - quint64(number) : quint64(number);
    do {
        *--end = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        *--end = u'-';
    return end;
}

// A test node's key: its id in the bank, "key" and its schedule position.
QString testKey(const ScheduledTest &test)
{
    const std::optional<qint64> &whole = test.wholeIdInBank;
    if (!whole)
        return test.idInBank.toString() + QLatin1String("key") + QString::number(test.position);
    // Made in place: one allocation for the whole key.
    char16_t text[48];
    char16_t *const end = text + std::size(text);
    char16_t *begin = digitsBefore(end, test.position);
    for (const char16_t c : {u'y', u'e', u'k'})
        *--begin = c;
    begin = digitsBefore(begin, *whole);
    return QString(reinterpret_cast<const QChar *>(begin), end - begin);
}

// The columns of RGBT read by name.
struct BankColumns {
    int name = -1;  // NTZname
    int path = -1;  // dbName
};

// The nodes of one bank: none when none of its tests is scheduled today.
void addBank(const db::RowStream &bank, const BankColumns &columns, const LibraryTests &libraryTests,
             TreeBuilder &builder)
{
    static const QString bankTag = QString::fromLatin1(BankNodeTag);
    static const QString testTag = QString::fromLatin1(TestNodeTag);
    const auto id = exactWholeAt(bank, 0);
    if (!id)
        return;
    const auto [first, last] = libraryTests.rangeOf(*id);
    if (first == last)
        return;
    const int bankNode = builder.add(bank.text(columns.name), bank.text(columns.path), bankTag, BankNodeImage, -1);
    for (size_t i = first; i < last; ++i) {
        // A test row that cannot be read gets no node.
        const ScheduledTest &test = libraryTests.test(i);
        if (!test.readable)
            continue;
        const std::optional<qint64> &whole = test.wholeIdInBank;
        builder.add(test.name, testKey(test), testTag, TestNodeImage, bankNode,
                    whole ? std::optional<NumberedKey>(NumberedKey(*whole, test.position)) : std::nullopt);
    }
}

// The nodes of today's schedule. Throws DbError when grafik, bibliotest or
// RGBT cannot be read.
void addScheduledTests(db::Connection &sysDb, const QDate &today, LibraryTree &tree)
{
    const TodaysEntries entries = todaysEntries(today);
    const Schedule schedule = readSchedule(sysDb, entries);
    tree.scheduledTests = int(schedule.size());
    if (schedule.empty())
        return;
    const LibraryTests libraryTests = readLibraryTests(sysDb, entries, schedule);
    // At most a node per bank and per test: room made once, not grown node by node.
    const size_t most = libraryTests.bankCount() + libraryTests.size();
    tree.nodes.reserve(most);
    TreeBuilder builder(tree);
    builder.reserve(libraryTests.bankCount(), libraryTests.size());
    auto banks = sysDb.stream(QStringLiteral("RGBT"));
    const BankColumns columns{banks->indexOf(QStringLiteral("NTZname")), banks->indexOf(QStringLiteral("dbName"))};
    if (columns.name < 0 || columns.path < 0)
        throw db::DbError(db::err::UnknownField,
                          QStringLiteral("RGBT of %1 has no column NTZname or dbName").arg(sysDb.source()),
                          sysDb.source(), QStringLiteral("RGBT"));
    while (banks->next()) {
        try {
            addBank(*banks, columns, libraryTests, builder);
        } catch (const std::exception &e) {
            // A bank whose row cannot be read gets no node.
            qCWarning(lcLibrary).noquote() << QStringLiteral("a bank of RGBT in %1 is left out of the library: %2")
                                                  .arg(sysDb.source(), QString::fromUtf8(e.what()));
        }
    }
    builder.finish();
}

}  // namespace

std::vector<int> LibraryTree::children(int parent) const
{
    std::vector<int> kids;
    for (int n = 0; n < int(nodes.size()); ++n)
        if (nodes[size_t(n)].parent == parent)
            kids.push_back(n);
    if (parent >= 0 && parent == sortedNode()) {
        std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) {
            return common::textLess(nodes[size_t(a)].text, nodes[size_t(b)].text);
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

    try {
        addScheduledTests(sysDb, today, tree);
    } catch (const db::DbError &e) {
        tree.nodes.clear();
        tree.scheduleError = e;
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
