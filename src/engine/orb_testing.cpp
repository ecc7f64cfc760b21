#include "engine/orb_testing.h"

#include "common/basic_conversions.h"
#include "common/clock.h"
#include "common/random.h"
#include "engine/run_state.h"
#include "items/field_decoder.h"
#include "items/messages.h"
#include "startup/station_state.h"

#include <QLocale>
#include <QScopeGuard>

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <span>

namespace orbita::engine {

const QString GradeScaleA = QStringLiteral(
    "2#неудовлетворительно#0.5#3#удовлетворительно#0.65#4#хорошо#0.8#5#отлично#1#");
const QString GradeScaleB = QStringLiteral(
    "2#неудовлетворительно#0.5#3#удовлетворительно#0.65#4#хорошо#0.8#5#олично#1#");

namespace {

// Closes a recordset on every way out of the block.
class CloseOnExit {
public:
    explicit CloseOnExit(db::Recordset &rs) : rs_(rs) {}
    // StartTesting and PickItems also close by hand before this runs, so close() has to accept a
    // second call. The guard must be declared after the recordset pointer, so that it is destroyed
    // first.
    ~CloseOnExit() { rs_.close(); }

private:
    db::Recordset &rs_;
};

// A stored value as a number, or nothing when it is Null or not a number.
std::optional<double> numberOf(const QVariant &v)
{
    const auto d = common::CDbl(v);
    return d.ok() ? std::optional<double>(d.value) : std::nullopt;
}

// A whole number rounded halves to even, or the default when the value is
// Null, not a number or out of range.
template <typename Int>
Int wholeOf(const QVariant &v, Int dflt)
{
    return common::CWhole<Int>(v).valueOr(dflt);
}

bool booleanOf(const QVariant &v, bool dflt) { return common::CBool(v).valueOr(dflt); }

// The stored value of a column, Null when the row has no such column.
QVariant rawOf(const db::Recordset &rs, int index)
{
    // Columns are addressed by position, so a table with fewer columns reads as Null and the
    // callers' defaults apply.
    if (index < 0 || index >= rs.fieldCount())
        return {};
    return rs.value(index);
}

// The decoded value of a column; Null stays Null (a coded bank cannot
// decode a Null text).
QVariant decodedOf(const db::Recordset &rs, int index)
{
    QVariant raw = rawOf(rs, index);
    if (raw.isNull() || !raw.isValid())
        return {};
    return items::DecodeField(startup::station().NtzCoded, rs, index);
}

// Orders two values of a RunList column: numbers by value, Null first,
// anything else as text.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Two strings are compared as text even if both look like numbers: "10" comes before "9". If
    // at least one is not a string, both are tried as numbers, so the number 9 comes before "10".
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString) {
        auto x = numberOf(a), y = numberOf(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString());
}


// A bound as the statement holds it: the system's number format with "."
// as the decimal point.
QString boundText(float bound)
{
    // Seven digits hide the widening from float: 0.65f as a double is 0.64999998 but prints as
    // 0.65. Group separators are left out because the replacement would turn a separating comma
    // into a second decimal point.
    QLocale locale;  // the default locale: the system's unless the program set another
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(bound), 'g', 7).replace(QLatin1Char(','), QLatin1Char('.'));
}

// The place in 0 .. n-1 a number of the generator draws: floor(number * n),
// held within the places.
int placeOf(double number, int n)
{
    const double t = number * n;
    if (!(t >= 0))
        return 0;
    return t >= n ? n - 1 : int(t);  // truncation is floor for t >= 0
}

// The places of a draw of `take` of n places (take <= n), in the order
// drawn: each draw takes a place at random, and a place already taken is
// drawn again. The generator gives its numbers in blocks, never more than
// the draws still certainly due (one for each place yet to take), so it is
// left where drawing one number at a time leaves it, and the same seed
// gives the same places. Which places are taken is told by a table of
// flags, small enough to stay in the processor's cache.
std::vector<int> drawPlaces(common::Random &random, int n, int take)
{
    constexpr int Block = 4096;
    take = std::clamp(take, 0, n);
    std::vector<int> drawn;
    drawn.reserve(size_t(take));
    std::vector<bool> taken(size_t(n), false);
    std::vector<double> numbers(size_t(std::min(Block, take)));
    while (int(drawn.size()) < take) {
        const int due = std::min(Block, take - int(drawn.size()));
        random.fill(std::span<double>(numbers.data(), size_t(due)));
        for (int i = 0; i < due; ++i) {
            const int place = placeOf(numbers[size_t(i)], n);
            if (taken[size_t(place)])
                continue;
            taken[size_t(place)] = true;
            drawn.push_back(place);
        }
    }
    return drawn;
}

}  // namespace

void ParseGradeScale(TestingRun &run, QString &scale)
{
    if (scale.trimmed().isEmpty())
        scale = GradeScaleB;
    const QString text = scale.trimmed();

    QStringList marks, names;
    std::vector<float> bounds;
    // Positions are 0-based here: p < length - 1 walks as far as a 1-based
    // walk "while p < length" does.
    qsizetype p = 0;
    int s = 0;
    while (p < text.size() - 1) {
        qsizetype q = text.indexOf(QLatin1Char('#'), p);
        const bool last = q < 0;
        if (last)
            q = text.size();
        const QString element = text.mid(p, q - p);
        if (s == 0) {
            marks.append(element);
        } else if (s == 1) {
            names.append(element);
        } else {
            bounds.push_back(float(common::Val(element)));
            s = -1;
        }
        ++s;
        if (last)
            break;
        p = q + 1;
    }
    run.GradeMarks = marks;
    run.GradeNames = names;
    run.GradeBounds = bounds;
}

void BuildLevelTable(TestingRun &run)
{
    run.LevelTable.clear();
    const qsizetype n = std::min<qsizetype>(run.GradeMarks.size(), qsizetype(run.GradeBounds.size()));
    if (n == 0)
        return;
    run.LevelTable.push_back({run.GradeMarks[0], run.GradeBounds[0]});
    for (qsizetype i = 1; i < n; ++i) {
        if (run.GradeMarks[i] != run.LevelTable.back().Mark)
            run.LevelTable.push_back({run.GradeMarks[i], 0});
        run.LevelTable.back().Bound = run.GradeBounds[size_t(i)];
    }
}

void ReadRegime(TestingRun &run, const db::Recordset &regim)
{
    run.SelectionMode = fromStored<SelectionModeKind>(wholeOf<std::int16_t>(decodedOf(regim, 3), 0));
    run.ResultDisplay = decodedOf(regim, 10).toString();
    run.ScoringMethod = fromStored<ScoringMethodKind>(wholeOf<std::int16_t>(decodedOf(regim, 14), 0));
    run.UseMera3 = booleanOf(rawOf(regim, 21), false);
    const QVariant scaleValue = decodedOf(regim, 15);
    QString scale = scaleValue.isNull() ? GradeScaleA : scaleValue.toString();
    ParseGradeScale(run, scale);
    run.PassGradeIndex = wholeOf<std::uint8_t>(decodedOf(regim, 16), 1);
    if (beyondWholeTest(run.SelectionMode))
        BuildLevelTable(run);
    run.KeepDrawOrder = booleanOf(decodedOf(regim, 17), true);
    run.TimeMode = fromStored<TimeModeKind>(wholeOf<std::int16_t>(decodedOf(regim, 5), 0));
    if (run.TimeMode == TimeModeKind::WholeTest) {
        const auto limit = numberOf(decodedOf(regim, 6));
        run.TimeLimit = limit ? float(*limit) : 0.0f;
    } else {
        run.TimeLimit = 0;
    }
    run.ShowAnswerResult = wholeOf<std::int32_t>(rawOf(regim, 7), 0) != stored(ScreenAidSetting::Off);
    run.ShowClock = wholeOf<std::int32_t>(rawOf(regim, 8), 0) != stored(ScreenAidSetting::Off);
    run.ShowCounter = wholeOf<std::int32_t>(rawOf(regim, 9), 0) != stored(ScreenAidSetting::Off);
}

std::int32_t RawWhole(const db::Recordset &regim, int ordinal)
{
    return wholeOf<std::int32_t>(rawOf(regim, ordinal), 0);
}

std::int32_t ErrorReserveFor(std::int32_t selectedCount)
{
    // 2 items give 0.4 and so 0, 3 give 0.6 and so 1, 13 give 2.6 and so 3.
    return std::int32_t(std::nearbyint(selectedCount * 0.2));
}

bool ConditionsFormDue(const db::Recordset &regim)
{
    // Column 5 is decoded and the aids are taken raw, just as ReadRegime reads them, so that both
    // judge the same values.
    if (wholeOf<std::int32_t>(decodedOf(regim, 5), 0) == stored(TimeModeKind::ExamineeDecides))
        return true;
    for (int i : {7, 8, 9})
        if (RawWhole(regim, i) == stored(ScreenAidSetting::ExamineeDecides))
            return true;
    return false;
}

void StartTesting(TestingSession &session, const StartTestingSteps &steps)
{
    auto &st = startup::station();
    TestingRun &run = session.run;

    // A run starts with nobody identified, and its examinee is forgotten
    // when it ends, whatever ends it: the next person's run never carries
    // the name of the one before.
    st.forgetExaminee();
    const auto forgetExaminee = qScopeGuard([&st] { st.forgetExaminee(); });
    if (!st.AdoConNTZ)
        return;
    auto regim = st.AdoConNTZ->query(QStringLiteral("select * from Regim where idTest=?"), {st.IdTest});
    CloseOnExit closer(*regim);
    if (regim->eof())
        return;

    const QString formaControl = decodedOf(*regim, 2).toString();
    const auto known = [&] { return isKnown(run.ControlMode); };
    if (steps.chooseControlMode) {
        do
            steps.chooseControlMode(session, formaControl);
        while (!known());
    } else if (!known()) {
        run.ControlMode = ControlModeKind::Cancelled;
    }
    if (run.ControlMode == ControlModeKind::Cancelled)
        return;
    if (run.ControlMode == ControlModeKind::Hard && steps.identifyExaminee && !steps.identifyExaminee(session))
        return;

    ReadRegime(run, *regim);
    if (ConditionsFormDue(*regim) && steps.showConditionsForm)
        steps.showConditionsForm(session, *regim);
    if (run.SelectionMode == SelectionModeKind::AdaptiveAtLevel) {
        if (steps.showLevelForm)
            steps.showLevelForm(session);
        if (run.CurrentLevel == 0)
            return;
    }
    regim->close();
    if (steps.runTest)
        steps.runTest(session);
}

QString SelectionOrder(SelectionModeKind selectionMode, bool useMera3)
{
    if (selectionMode == SelectionModeKind::OrderedByMera1)
        return QStringLiteral(" ORDER BY mera1");
    // The column has to match the one LevelBand's limits are applied to and the one AppendRunItem
    // stores as Measure; all follow useMera3.
    if (selectionMode == SelectionModeKind::OrderedByMeasure)
        return useMera3 ? QStringLiteral(" ORDER BY mera3") : QStringLiteral(" ORDER BY mera2");
    return {};
}

bool LevelBand(const TestingRun &run, std::int16_t level, QString &lo, QString &hi)
{
    const auto &table = run.LevelTable;
    if (level < 0 || size_t(level) >= table.size())
        return false;
    lo = level == 0 ? QStringLiteral("0") : boundText(table[size_t(level) - 1].Bound);
    hi = boundText(table[size_t(level)].Bound);
    return true;
}

namespace {

// " mera3 BETWEEN ? and ?" with the band of the level, or nothing.
void appendBand(const TestingRun &run, SelectionFilter &f, bool useMera3, std::int16_t level, const QString &prefix)
{
    QString lo, hi;
    if (!LevelBand(run, level, lo, hi))
        return;
    f.text += prefix + (useMera3 ? QStringLiteral("mera3") : QStringLiteral("mera2"))
              + QStringLiteral(" BETWEEN ? and ?");
    f.params << lo.toDouble() << hi.toDouble();
}

}  // namespace

SelectionFilter WholeBankFilter(const TestingRun &run, SelectionModeKind selectionMode, bool useMera3,
                                std::int16_t level)
{
    SelectionFilter f;
    if (isAdaptive(selectionMode))
        appendBand(run, f, useMera3, level, QStringLiteral(" WHERE "));
    return f;
}

SelectionFilter TopicFilter(const TestingRun &run, SelectionModeKind selectionMode, bool useMera3, std::int16_t level,
                            std::int32_t id1, std::int32_t id2, std::int32_t id3)
{
    SelectionFilter f;
    if (!isKnown(selectionMode))
        return f;
    f.text = QStringLiteral(" WHERE id1=? AND id2=? AND id3=?");
    f.params << id1 << id2 << id3;
    if (isAdaptive(selectionMode))
        appendBand(run, f, useMera3, level, QStringLiteral(" AND "));
    return f;
}

QString SelectionStatement(const QString &order, const QString &filter)
{
    if ((filter + order).trimmed().isEmpty())
        return QStringLiteral("TestZad");
    return QStringLiteral("SELECT * FROM TestZad ") + filter + order;
}

namespace {

// Where the values of a RunList row stand in a row of TestZad.
struct RunItemColumns {
    int id = 0;
    int decisive = 6;
    int mera1 = 19;
    int measure = 20;
};

RunItemColumns wholeRowColumns(bool useMera3) { return {0, 6, 19, useMera3 ? 21 : 20}; }

// Fills the stored columns of a RunList row; valueAt(c) is column c of the
// row drawn.
template <class ValueAt>
void fillRunItem(RunItem &item, const RunItemColumns &at, ValueAt valueAt)
{
    item.Id = wholeOf<std::int32_t>(valueAt(at.id), 0);
    item.Decisive = valueAt(at.decisive);
    item.Mera1 = valueAt(at.mera1);
    item.Measure = valueAt(at.measure);
}

// The rows one selection statement draws from. A draw of some rows reads
// only the drawn ones (a keyset, whose row ids the connection keeps for the
// next run). A draw of all rows reads every one of them at once, and only
// the four columns RunList takes (ordinals 0, 6, 19 and the measure), in
// the order of the whole statement: the same rows, ordered alike; the
// connection keeps their values for the next run while the bank is
// unchanged.
class DrawRows {
public:
    DrawRows(const QString &order, const SelectionFilter &filter, std::int32_t count, bool useMera3);
    ~DrawRows()
    {
        if (keyset_)
            keyset_->close();
    }
    DrawRows(const DrawRows &) = delete;
    DrawRows &operator=(const DrawRows &) = delete;

    int size() const { return size_; }
    // Fills the stored columns of out[k] from row places[k], for each k.
    void read(const std::vector<int> &places, RunItem *out) const;

private:
    std::unique_ptr<db::Recordset> keyset_;
    std::shared_ptr<const db::ValueTable> all_;
    RunItemColumns at_;
    int size_ = 0;
};

DrawRows::DrawRows(const QString &order, const SelectionFilter &filter, std::int32_t count, bool useMera3)
{
    db::Connection &bank = *startup::station().AdoConNTZ;
    at_ = wholeRowColumns(useMera3);
    if (count >= 0) {
        keyset_ = bank.query(SelectionStatement(order, filter.text), filter.params, db::Cursor::Keyset);
        if (!keyset_->eof()) {
            keyset_->moveLast();
            size_ = keyset_->recordCount();
        }
        return;
    }
    std::vector<db::Column> columns;
    try {
        columns = bank.columns(QStringLiteral("TestZad"));
    } catch (const db::DbError &) {
        // The whole statement reports what is wrong.
    }
    if (int(columns.size()) <= at_.measure) {
        all_ = bank.readValues(SelectionStatement(order, filter.text), filter.params);
    } else {
        QStringList names;
        for (int ordinal : {at_.id, at_.decisive, at_.mera1, at_.measure}) {
            QString name = columns[size_t(ordinal)].name;
            names << QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        }
        all_ = bank.readValues(
            QStringLiteral("SELECT %1 FROM TestZad ").arg(names.join(QLatin1Char(','))) + filter.text + order,
            filter.params);
        at_ = {0, 1, 2, 3};
    }
    size_ = int(std::min<size_t>(all_->rowCount(), size_t(std::numeric_limits<int>::max())));
}

void DrawRows::read(const std::vector<int> &places, RunItem *out) const
{
    if (keyset_) {
        for (size_t k = 0; k < places.size(); ++k) {
            keyset_->moveTo(places[k]);
            fillRunItem(out[k], at_, [this](int c) { return keyset_->value(c); });
        }
        return;
    }
    // Rows drawn at random from a million lie anywhere in memory: each is
    // asked for a few rows ahead of reading it, or nearly every one waits.
    constexpr size_t Ahead = 16;
    for (size_t k = 0; k < places.size(); ++k) {
        if (k + Ahead < places.size())
            all_->prefetch(size_t(places[k + Ahead]));
        const size_t row = size_t(places[k]);
        fillRunItem(out[k], at_, [this, row](int c) { return all_->value(row, c); });
    }
}

// RunList becomes rows 0 .. row - 1 and `count` new rows after them, drawn
// at the current level; answers the first new one.
RunItem *appendRunItems(TestingRun &run, std::int32_t row, size_t count)
{
    run.RunList.resize(size_t(row));
    run.RunList.resize(size_t(row) + count);
    RunItem *first = run.RunList.data() + row;
    for (size_t i = 0; i < count; ++i)
        first[i].Level = run.CurrentLevel;
    return first;
}

}  // namespace

void AppendRunItem(TestingRun &run, std::int32_t row, const db::Recordset &items)
{
    fillRunItem(*appendRunItems(run, row, 1), wholeRowColumns(run.UseMera3),
                [&items](int c) { return items.value(c); });
}

std::int32_t PickItems(TestingRun &run, const QString &order, const SelectionFilter &filter, std::int32_t count,
                       std::int32_t &row)
{
    common::Random::current().seedFromClock();
    const DrawRows rows(order, filter, count, run.UseMera3);
    const int n = rows.size();
    const int take = (count < 0 || count > n) ? n : count;
    if (take > 0 && (drawsAtRandom(run.SelectionMode) || drawsInOrder(run.SelectionMode))) {
        std::vector<int> places;
        if (drawsAtRandom(run.SelectionMode)) {
            places = drawPlaces(common::Random::current(), n, take);
        } else {
            places.resize(size_t(take));
            std::iota(places.begin(), places.end(), 0);
        }
        rows.read(places, appendRunItems(run, row, places.size()));
        row += take;
    }
    return row == 0 ? 0 : std::int32_t(run.RunList.size());
}

std::int32_t SelectItems(TestingRun &run, std::int16_t level, std::int32_t startRow)
{
    auto &st = startup::station();
    const SelectionModeKind mode = run.SelectionMode;
    QString lo, hi;
    if (isAdaptive(mode) && !LevelBand(run, level, lo, hi))
        return 0;  // a level without a row of the level table has no band to draw from
    const QString order = SelectionOrder(mode, run.UseMera3);
    std::int32_t result = 0;
    std::int32_t row = startRow;
    {
        auto tree = st.AdoConNTZ->query(
            QStringLiteral("select * from TreeTest where idtest = ? ORDER BY NodesOrder"), {st.IdTest});
        CloseOnExit closer(*tree);
        if (tree->eof()) {
            result = PickItems(run, order, WholeBankFilter(run, mode, run.UseMera3, level), -1, row);
        } else {
            for (; !tree->eof(); tree->moveNext()) {
                const SelectionFilter filter = TopicFilter(run, 
                    mode, run.UseMera3, level, wholeOf<std::int32_t>(rawOf(*tree, 2), 0),
                    wholeOf<std::int32_t>(rawOf(*tree, 3), 0), wholeOf<std::int32_t>(rawOf(*tree, 4), 0));
                const std::int16_t count = wholeOf<std::int16_t>(rawOf(*tree, 5), 0);
                if (count > 0)
                    result = PickItems(run, order, filter, count, row);
            }
        }
    }
    if (result > 0 && !run.KeepDrawOrder) {
        ShuffleRunList(run);
        // Modes 1 to 3 (and the numbers below) sort on RunList column mode + 1.
        if (!beyondWholeTest(mode))
            SortRunList(run, stored(mode) + 1);
        else if (isAdaptive(mode))
            OrderByMeasure(run);
    }
    return result;
}

void ShuffleRunList(TestingRun &run)
{
    common::Random &random = common::Random::current();
    random.seedFromClock();
    const int n = int(run.RunList.size());
    if (n == 0)
        return;
    // Row i goes to the i-th place drawn.
    const std::vector<int> places = drawPlaces(random, n, n);
    std::vector<RunItem> table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        table[size_t(places[size_t(i)])] = std::move(run.RunList[size_t(i)]);
    run.RunList = std::move(table);
}

namespace {

// Reorders the run list by repeated choice: each round takes, among the rows
// not yet taken, the best one; scanning in list order, a row replaces the
// best so far when beats(row, best) holds. Quadratic: the rule for a
// column whose values compareValues cannot order as one sequence.
template <class Beats>
void reorderRunList(std::vector<RunItem> &list, Beats beats)
{
    std::vector<bool> taken(list.size(), false);
    std::vector<RunItem> sorted;
    sorted.reserve(list.size());
    for (size_t round = 0; round < list.size(); ++round) {
        size_t best = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            if (taken[i])
                continue;
            if (best == list.size() || beats(list[i], list[best]))
                best = i;
        }
        taken[best] = true;
        sorted.push_back(list[best]);
    }
    list = std::move(sorted);
}

// A value of a RunList column as compareValues orders it.
struct SortKey {
    bool null = false;
    double number = 0;
    QString text;
};

enum class SortDirection { Ascending, DescendingLaterFirst };

// The repeated choice done as a stable sort, in n log n: ascending, equal
// values in their current order (as reorderRunList with "strictly smaller"
// gives), or descending with equal values the later first (with "greater or
// equal"). Only where compareValues is a strict weak order on the column:
// every value Null or a number that is no text, or every value Null or a
// text. Answers false, changing nothing, for any other column.
template <class ValueOf>
bool sortRunList(std::vector<RunItem> &list, ValueOf valueOf, SortDirection direction)
{
    std::vector<SortKey> keys(list.size());
    bool numbers = false, texts = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const QVariant v = valueOf(list[i]);
        SortKey &key = keys[i];
        if (v.isNull() || !v.isValid()) {
            key.null = true;
        } else if (v.typeId() == QMetaType::QString) {
            key.text = v.toString();
            texts = true;
        } else if (const auto d = numberOf(v); d && !std::isnan(*d)) {
            key.number = *d;
            numbers = true;
        } else {
            return false;
        }
    }
    if (numbers && texts)
        return false;
    const auto less = [&](size_t a, size_t b) {
        const SortKey &x = keys[a], &y = keys[b];
        if (x.null || y.null)
            return x.null && !y.null;
        return texts ? QString::compare(x.text, y.text) < 0 : x.number < y.number;
    };
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (direction == SortDirection::Ascending) {
        std::stable_sort(order.begin(), order.end(), less);
    } else {
        std::reverse(order.begin(), order.end());
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(b, a); });
    }
    std::vector<RunItem> sorted;
    sorted.reserve(list.size());
    for (size_t i : order)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
    return true;
}

}  // namespace

void SortRunList(TestingRun &run, int column)
{
    const auto valueOf = [column](const RunItem &item) { return item.column(column); };
    if (sortRunList(run.RunList, valueOf, SortDirection::Ascending))
        return;
    reorderRunList(run.RunList, [column](const RunItem &a, const RunItem &b) {
        return compareValues(a.column(column), b.column(column)) < 0;
    });
}

void OrderByMeasure(TestingRun &run)
{
    const auto measure = [](const RunItem &item) { return item.Measure; };
    if (sortRunList(run.RunList, measure, SortDirection::DescendingLaterFirst))
        return;
    // Equal measures: the later row wins, as the engine always took them.
    reorderRunList(run.RunList,
                   [](const RunItem &a, const RunItem &b) { return compareValues(a.Measure, b.Measure) >= 0; });
}

bool RunTest(TestingRun &run, const std::function<void()> &showTestWindow)
{
    run.CurrentIndex = -1;
    run.SelectedCount = 0;
    run.AnsweredCount = 0;
    run.FocusLosses = 0;
    run.FocusLostMs = 0;
    run.WrongAnswers.assign(1, WrongAnswerRow{});
    if (!beyondWholeTest(run.SelectionMode)) {
        run.SelectedCount = SelectItems(run, 0, 0);
    } else if (run.SelectionMode == SelectionModeKind::AdaptiveFromTop) {
        run.CurrentLevel = std::int16_t(int(run.LevelTable.size()) - 1);
        run.SelectedCount = SelectItems(run, run.CurrentLevel, 0);
    } else if (run.SelectionMode == SelectionModeKind::AdaptiveAtLevel) {
        run.SelectedCount = SelectItems(run, run.CurrentLevel, 0);
    }
    run.ErrorReserve = ErrorReserveFor(run.SelectedCount);
    if (run.ErrorReserve < 1) {
        items::ShowMessage(items::NotEnoughItemsMessage);
        return false;
    }
    const common::Clock &clock = common::Clock::current();
    run.StartTime = clock.timeOfDay();
    run.StartSecond = clock.elapsedSeconds();
    if (run.TimeMode == TimeModeKind::WholeTest)
        run.TestDeadline = run.StartSecond + 60 * std::int64_t(std::nearbyint(run.TimeLimit));
    if (showTestWindow)
        showTestWindow();
    return true;
}

}  // namespace orbita::engine
