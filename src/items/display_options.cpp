#include "items/display_options.h"

#include "items/field_decoder.h"
#include "items/item_values.h"
#include "startup/station_state.h"

#include <cmath>

namespace orbita::items {
namespace {

constexpr int IdColumn = 1;
constexpr int FirstGroupColumn = 2;
constexpr int GroupColumns = 12;
constexpr int FormBackColorColumn = 38;

// The item's own row and the default row in one statement; rows come in
// the bank's order, as they would from two statements of their own.
std::unique_ptr<db::Recordset> optionsRows(db::Connection &bank, std::int32_t id)
{
    return bank.query(QStringLiteral("SELECT * FROM ORBoptions WHERE idtz=? OR idtz=?"), {id, DefaultOptionsId},
                      db::Cursor::Static);
}

// Moves to the first row of the item, else the first default row; false
// when there is neither.
bool moveToOptions(db::Recordset &rows, std::int32_t id)
{
    int own = -1, fallback = -1;
    for (int i = 0; !rows.eof() && own < 0; ++i, rows.moveNext()) {
        bool ok = false;
        const qlonglong rowId = rows.value(IdColumn).toLongLong(&ok);
        if (!ok)
            continue;
        if (rowId == id)
            own = i;
        else if (rowId == DefaultOptionsId && fallback < 0)
            fallback = i;
    }
    const int chosen = own >= 0 ? own : fallback;
    if (chosen < 0)
        return false;
    rows.moveFirst();
    for (int i = 0; i < chosen; ++i)
        rows.moveNext();
    return true;
}

StyleGroup readGroup(const db::Recordset &row, std::uint8_t coded, int g)
{
    const int base = FirstGroupColumn + GroupColumns * g;
    auto value = [&](int offset) { return DecodeField(coded, row, base + offset); };
    auto what = [&](int offset) { return QStringLiteral("ORBoptions column %1").arg(base + offset); };
    StyleGroup s;
    s.FontName = value(0).toString();
    s.FontSize = toInt16(value(1), what(1));
    s.FontBold = toBoolean(value(2), what(2));
    s.FontItalic = toBoolean(value(3), what(3));
    s.FontUnderline = toBoolean(value(4), what(4));
    s.FontStrikethru = toBoolean(value(5), what(5));
    s.ForeColor = toSingle(value(6), what(6));
    s.BackStyle = toInt16(value(7), what(7));
    s.BackColor = toSingle(value(8), what(8));
    s.ClipPicture = toBoolean(value(9), what(9));
    s.Bordered = toBoolean(value(10), what(10));
    s.Alignment = toInt16(value(11), what(11));
    return s;
}

}  // namespace

std::uint32_t colorNumber(float value)
{
    const double d = std::nearbyint(double(value));
    if (!(d > 0))
        return 0;
    if (d >= 4294967295.0)
        return 0xFFFFFFFFu;
    return std::uint32_t(d);
}

void LoadDisplayOptions(std::int32_t idTZ, DisplayOptions &options)
{
    startup::StationState &state = startup::station();
    if (!state.AdoConNTZ)
        throw db::DbError(db::err::General, QStringLiteral("No item bank is open to read the display options from"));
    db::Connection &bank = *state.AdoConNTZ;

    auto row = optionsRows(bank, idTZ);
    if (!moveToOptions(*row, idTZ)) {
        row->close();
        return;
    }
    // Read into a copy first, so that a row that cannot be read leaves the
    // options of the previous item whole.
    DisplayOptions read;
    for (int g = 0; g < 3; ++g)
        read.Style[size_t(g)] = readGroup(*row, state.NtzCoded, g);
    read.FormBackColor =
        toSingle(DecodeField(state.NtzCoded, *row, FormBackColorColumn), QStringLiteral("ORBoptions column 38"));
    row->close();
    options = read;
}

}  // namespace orbita::items
