/*
 * Fills a CurrentItem from the open item bank, either fresh for testing or together with what the
 * examinee answered for review. LoadItem and LoadReviewItem form the outer layer: the functions
 * below them throw to end a load, and these two turn the exception into a failure result. The
 * TestZad row is read first, because its kind decides which answer table follows; display options
 * come last. A review also matches the lists of a wrong-answers row to the bank's rows by id. The
 * item is filled in place, so a failed load can leave it partly overwritten.
 */
#include "items/item_loader.h"

#include "items/current_item.h"
#include "items/display_options.h"
#include "items/field_decoder.h"
#include "items/item_values.h"
#include "items/messages.h"
#include "common/log.h"
#include "startup/station_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaType>

#include <memory>

namespace orbita::items {
namespace {

// Columns of the bank tables read here.
namespace testzad {
// Fields are read by position, so these numbers depend on the column order of the bank tables.
// FirstRect starts a run of eight columns, 11 to 18, four for each element region.
constexpr int Id = 0, Kind = 5, Time = 8, Fraza = 9, Scheme = 10, FirstRect = 11;
}
namespace openclose {
// FirstRect starts four columns, 2 to 5. Content and ContentPicture are alternatives; the coded
// flag and the kind decide which one is read.
constexpr int FirstRect = 2, Content = 6, AllRight = 7, ContentPicture = 8;
}
namespace openotvet {
constexpr int Answer = 2;
}
namespace closeotvet {
constexpr int Id = 0, Text = 2, Right = 3, Picture = 4;
}
namespace orderall {
constexpr int Id = 0, Flag = 2, Text = 3, Position = 4, Picture = 5;
}
namespace sootvt {
// Each first column is followed by its partner for the right side: texts in 2 and 3, pictures in 4
// and 5.
constexpr int Id = 0, FirstText = 2, FirstPicture = 4;
}
namespace wrong {
// Order2, the second ordering column, is not read; it stays to name the
// column's place.
constexpr int Id = 0, Order1 = 1, Order2 [[maybe_unused]] = 2, Answer = 3;
}

constexpr int ReviewFailureMessage = 51;

// Raised for an item the loaders refuse (rows missing, more than a surface
// places) or a list entry they cannot read; it ends the load like a read
// error.
[[noreturn]] void refuse(int number, const QString &why)
{
    throw db::DbError(number, why);
}

// The connection is borrowed from the station state, so a Bank is made anew for each load and must
// not be kept after it. Carrying the coded flag along makes every column of one load follow the
// same reading.
struct Bank {
    db::Connection &conn;
    std::uint8_t coded;
};

Bank openBank()
{
    startup::StationState &state = startup::station();
    if (!state.AdoConNTZ)
        refuse(db::err::General, QStringLiteral("No item bank is open"));
    return {*state.AdoConNTZ, state.NtzCoded};
}

// The label handed to the value conversions to name the field being read, such as "OpenClose
// column 7".
QString where(const char *table, int column)
{
    return QStringLiteral("%1 column %2").arg(QLatin1String(table)).arg(column);
}

// A text column through the field decoder.
QString decoded(const Bank &bank, const db::Recordset &rows, int column)
{
    return DecodeField(bank.coded, rows, column).toString();
}

// A picture column, read as stored; it must hold a value.
QString pictureColumn(const db::Recordset &rows, int column, const char *table)
{
    return toText(rows.value(column), where(table, column));
}

// The statement must have exactly one placeholder, which takes the item's id. The caller owns the
// recordset.
std::unique_ptr<db::Recordset> rowsOf(const Bank &bank, const char *statement, std::int32_t id, db::Cursor cursor)
{
    return bank.conn.query(QString::fromLatin1(statement), {id}, cursor);
}

// The rows of the item in an answer table, opened static so that they can
// be counted; an item without any is refused.
std::unique_ptr<db::Recordset> answerRows(const Bank &bank, const char *statement, const char *table, std::int32_t id)
{
    auto rows = rowsOf(bank, statement, id, db::Cursor::Static);
    // Refusing here guarantees a first row to the callers: elementCount can move to the last row,
    // and refAnswersLine has a first answer to fall back on.
    if (rows->eof())
        refuse(db::err::NoCurrentRecord, QStringLiteral("The item has no rows in %1").arg(QLatin1String(table)));
    return rows;
}

// The item's OpenClose row (its content); an item without one is refused.
std::unique_ptr<db::Recordset> contentRow(const Bank &bank, std::int32_t id)
{
    auto content = rowsOf(bank, "SELECT * FROM OpenClose WHERE idTZ=?", id, db::Cursor::ForwardOnly);
    if (content->eof())
        refuse(db::err::NoCurrentRecord, QStringLiteral("The item has no row in OpenClose"));
    return content;
}

// The number of rows of an answer table, within what a surface can place.
std::int16_t elementCount(db::Recordset &rows, int limit, const char *table)
{
    // The count is taken with the cursor on the last row; afterwards it must go back to the first,
    // since the callers walk the rows from where this leaves them.
    rows.moveLast();
    const int n = rows.recordCount();
    rows.moveFirst();
    // A limit of 0 means that no surface limit applies. Reference answers of open items use it,
    // because they are not placed as elements; only the 16-bit range of ElemCount then bounds
    // them.
    if (limit > 0 && n > limit)
        refuse(TypeMismatch, QStringLiteral("The item has %1 rows in %2, more than the %3 an item surface can show")
                                 .arg(n)
                                 .arg(QLatin1String(table))
                                 .arg(limit));
    if (n > 32767)
        refuse(Overflow, QStringLiteral("The item has %1 rows in %2").arg(n).arg(QLatin1String(table)));
    return std::int16_t(n);
}

// Id, kind, scheme and instruction line of a TestZad row.
void readHead(const Bank &bank, const db::Recordset &row, CurrentItem &item)
{
    // Id and kind are stored before the decoded texts, so when a text column fails the item
    // already carries the new id and kind. A code that names no kind is kept and goes through the
    // family tests like the others.
    item.IdTZ = toInt32(row.value(testzad::Id), where("TestZad", testzad::Id));
    item.TypeTZ = kindFromStored(toInt16(row.value(testzad::Kind), where("TestZad", testzad::Kind)));
    item.LayoutScheme = decoded(bank, row, testzad::Scheme);
    item.FrazaText = decoded(bank, row, testzad::Fraza);
}

void readElemRect(const db::Recordset &row, CurrentItem &item)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k) {
            // Region c and rectangle part k map to one column: the width of the right matching
            // column (c = 1, k = 2) is 11 + 4 + 2 = 17.
            const int column = testzad::FirstRect + 4 * c + k;
            item.ElemRect[size_t(c)][size_t(k)] = toSingleOrZero(row.value(column), where("TestZad", column));
        }
}

void readContentRect(const db::Recordset &rows, CurrentItem &item)
{
    // Unlike the element regions, these use the strict conversion: a Null coordinate ends the load
    // instead of giving a rectangle.
    for (int k = 0; k < 4; ++k) {
        const int column = openclose::FirstRect + k;
        item.ContentRect[size_t(k)] = toSingle(rows.value(column), where("OpenClose", column));
    }
}

// A matching element: the picture column or the decoded text column; Null
// reads as "" in either.
QString matchText(const Bank &bank, const db::Recordset &rows, ItemKind kind, int c)
{
    // Only a coded bank has its pictures read from the picture columns. For kind 23 in such a bank
    // the left side comes from text column 2 and the right side from picture column 5; in a plain
    // bank both sides come from columns 2 and 3.
    if (bank.coded && matchColumnIsPicture(kind, c)) {
        const QVariant v = rows.value(sootvt::FirstPicture + c);
        return v.isNull() ? QString() : toText(v, where("Sootvt", sootvt::FirstPicture + c));
    }
    const int column = sootvt::FirstText + c;
    // Null has to be caught before decoding, because the field decoder raises an error for a Null
    // short text in a coded bank. Here a Null just means that this side of the row has no element.
    if (rows.value(column).isNull())
        return QString();
    return decoded(bank, rows, column);
}

// --- LoadItem ------------------------------------------------------------------

void loadOpenOrChoice(const Bank &bank, CurrentItem &item)
{
    // Serves both families with an OpenClose row, and also kind 0 and negative codes, which belong
    // to the typing band. For typed answers only AnswerTexts and ElemCount are set from the answer
    // table; ids and option marks keep what an earlier item left.
    const ItemKind kind = item.TypeTZ;
    auto content = contentRow(bank, item.IdTZ);
    item.SodergTZ = decoded(bank, *content,
                            bank.coded && contentIsPicture(kind) ? openclose::ContentPicture : openclose::Content);
    // A Yes/No field cannot be Null in an Access bank; an empty one in a
    // SQLite bank asks for every right option (no partial credit), the
    // stricter reading.
    const QVariant allRight = content->value(openclose::AllRight);
    // The stored flag has the opposite sense: true asks for all right options and gives
    // AcceptPartial false. Only a stored false allows partial credit.
    item.AcceptPartial = !allRight.isNull() && !toBoolean(allRight, where("OpenClose", openclose::AllRight));
    readContentRect(*content, item);

    // The caller lets in only the typing band and the choice kinds, so whatever is not typed is a
    // choice item here. This one test selects the table, the row limit and the columns.
    const bool choice = !inTypingBand(kind);
    auto rows = answerRows(bank, choice ? "select * from CloseOtvet where idtz=?" : "select * from OpenOtvet where idtz=?",
                           choice ? "CloseOtvet" : "OpenOtvet", item.IdTZ);
    const std::int16_t n = elementCount(*rows, choice ? MaxElements : 0, choice ? "CloseOtvet" : "OpenOtvet");
    item.ElemCount = n;
    // The lists are made anew at their full length, so entries of a longer earlier item cannot
    // remain and the loop can assign by index.
    item.AnswerTexts = QStringList(n);
    if (choice) {
        item.AnswerIds[0] = QList<std::int32_t>(n, 0);
        item.AnswerIds[1].clear();
        item.OptionRight = QList<bool>(n, false);
    }
    for (int i = 0; i < n && !rows->eof(); ++i, rows->moveNext()) {
        if (!choice) {
            item.AnswerTexts[i] = decoded(bank, *rows, openotvet::Answer);
            continue;
        }
        // The element is a picture id only when the bank is coded and the kind shows its options
        // as pictures. Kind 5 in a plain bank still reads the text column.
        item.AnswerTexts[i] = bank.coded && optionsArePictures(kind)
                                  ? pictureColumn(*rows, closeotvet::Picture, "CloseOtvet")
                                  : decoded(bank, *rows, closeotvet::Text);
        item.AnswerIds[0][i] = toInt32(rows->value(closeotvet::Id), where("CloseOtvet", closeotvet::Id));
        item.OptionRight[i] = toBoolean(rows->value(closeotvet::Right), where("CloseOtvet", closeotvet::Right));
    }
}

// Fills the parallel lists so that index i means the same element in AnswerIds, OrderInfo and
// AnswerTexts. Anything that reorders one of them must reorder the others too.
void loadOrdering(const Bank &bank, CurrentItem &item)
{
    auto rows = answerRows(bank, "Select * from OrderAll where idtz=?", "OrderAll", item.IdTZ);
    const std::int16_t n = elementCount(*rows, MaxElements, "OrderAll");
    item.ElemCount = n;
    item.OrderInfo = QList<std::array<std::int16_t, 2>>(n, {0, 0});
    item.AnswerIds[0] = QList<std::int32_t>(n, 0);
    item.AnswerIds[1].clear();
    item.AnswerTexts = QStringList(n);
    for (int i = 0; i < n && !rows->eof(); ++i, rows->moveNext()) {
        item.AnswerIds[0][i] = toInt32(rows->value(orderall::Id), where("OrderAll", orderall::Id));
        const std::int16_t flag = toInt16(rows->value(orderall::Flag), where("OrderAll", orderall::Flag));
        item.OrderInfo[i][OrderPictureFlag] = flag;
        // Text or picture is decided per element, so one item can mix both. The flag is kept as
        // stored even in a plain bank, where the text column is read for flagged elements as well.
        item.AnswerTexts[i] = flag == 1 && bank.coded ? pictureColumn(*rows, orderall::Picture, "OrderAll")
                                                      : decoded(bank, *rows, orderall::Text);
        item.OrderInfo[i][OrderPosition] = toInt16(rows->value(orderall::Position), where("OrderAll", orderall::Position));
    }
}

void loadMatching(const Bank &bank, CurrentItem &item)
{
    auto rows = answerRows(bank, "Select * from Sootvt where idtz=?", "Sootvt", item.IdTZ);
    const std::int16_t n = elementCount(*rows, MaxMatchingRows, "Sootvt");
    item.ElemCount = n;
    for (int c = 0; c < 2; ++c) {
        item.AnswerIds[size_t(c)] = QList<std::int32_t>(n, 0);
        item.MatchTexts[size_t(c)] = QStringList(n);
    }
    item.MatchFilled = {0, 0};
    for (int i = 0; i < n && !rows->eof(); ++i, rows->moveNext()) {
        const std::int32_t id = toInt32(rows->value(sootvt::Id), where("Sootvt", sootvt::Id));
        for (int c = 0; c < 2; ++c) {
            // Both columns get the id of the row they come from. A left and a right entry
            // therefore belong together exactly when their ids are equal, and this still holds
            // after the columns are permuted separately.
            item.AnswerIds[size_t(c)][i] = id;
            const QString text = matchText(bank, *rows, item.TypeTZ, c);
            item.MatchTexts[size_t(c)][i] = text;
            // The columns may have different numbers of elements: an empty side keeps its place in
            // the list but is not counted as filled.
            if (!text.isEmpty())
                ++item.MatchFilled[size_t(c)];
        }
    }
}

// `id` is the item's id as soon as it has been read.
void loadItem(const db::Recordset &row, std::int16_t timeMode, CurrentItem &item, DisplayOptions &options,
              std::int32_t &id)
{
    // Read before the bank is looked up, so that even a failure for want of an open bank can name
    // the item.
    id = toInt32(row.value(testzad::Id), where("TestZad", testzad::Id));
    const Bank bank = openBank();
    readHead(bank, row, item);
    // Written in both cases: without a limit per item it is reset to 0, so the limit of an earlier
    // item does not carry over.
    item.ItemTimeLimit = timeMode == PerItemTimeMode ? toSingleOrZero(row.value(testzad::Time), where("TestZad", testzad::Time)) : 0.0f;
    readElemRect(row, item);

    const ItemKind kind = item.TypeTZ;
    if (inTypingBand(kind) || isChoiceKind(kind))
        loadOpenOrChoice(bank, item);
    else if (isOrderingKind(kind))
        loadOrdering(bank, item);
    else if (isMatchingKind(kind))
        loadMatching(bank, item);
    // Comes after everything else has been read, so a failure further up leaves the previous
    // display options untouched. A kind outside the families gets its options here too, although
    // no answer table is read for it.
    LoadDisplayOptions(item.IdTZ, options);
}

// --- LoadReviewItem --------------------------------------------------------------

QString cell(const WrongAnswersTable &table, int row, int column)
{
    // The row must already have been checked against the table. A row with fewer columns is
    // accepted, and the absent ones read as empty text.
    const QVariantList &r = table.at(row);
    return column < r.size() ? r.at(column).toString() : QString();
}

std::int32_t pieceNumber(const QString &piece, const char *what)
{
    std::int32_t n = 0;
    if (!parseWholeNumber(piece, &n))
        refuse(TypeMismatch, QStringLiteral("Type mismatch: the %1 \"%2\" of the wrong answers is not a number")
                                 .arg(QLatin1String(what), piece));
    return n;
}

// The entries of a list, no more than n of them.
QStringList pieces(const WrongAnswersTable &table, int row, int column, int n)
{
    const QStringList list = CutList(cell(table, row, column));
    // Callers store the entries by index into lists of n places, so this check is what keeps those
    // writes in range. A shorter list is accepted and leaves the remaining places at their
    // defaults.
    if (list.size() > n)
        refuse(TypeMismatch, QStringLiteral("Column %1 of the wrong answers lists %2 entries for an item of %3")
                                 .arg(column)
                                 .arg(list.size())
                                 .arg(n));
    return list;
}

QList<std::int32_t> pieceIds(const QStringList &list, int n)
{
    // The list must come from pieces() with the same n. Places beyond it hold 0, which is filler
    // and not an id; the callers pass the real length to shownIndex for that reason.
    QList<std::int32_t> ids(n, 0);
    for (qsizetype i = 0; i < list.size(); ++i)
        ids[i] = pieceNumber(list[i], "id");
    return ids;
}

// The shown element with this id among the first `shown` ones, or -1.
int shownIndex(const QList<std::int32_t> &ids, qsizetype shown, std::int32_t id)
{
    // The search stops at `shown` so that the zeros added by pieceIds cannot match a row whose id
    // is 0. If an id is listed twice, the first place is found.
    for (qsizetype i = 0; i < shown && i < ids.size(); ++i)
        if (ids[i] == id)
            return int(i);
    return -1;
}

// Rebuilds the order the examinee saw. With shown ids "12#7#" and numbers "2#1#", element 12 is at
// index 0 with number 2 and element 7 at index 1 with number 1. The bank rows then supply text,
// flag and correct position for the index where their id was shown. OrderInfo holds the examinee's
// number here, and OrderRightRef the correct one.
void reviewOrdering(const Bank &bank, const WrongAnswersTable &table, int row, CurrentItem &item)
{
    auto rows = answerRows(bank, "Select * from OrderAll where idtz=?", "OrderAll", item.IdTZ);
    const std::int16_t n = elementCount(*rows, MaxElements, "OrderAll");
    item.ElemCount = n;
    item.OrderInfo = QList<std::array<std::int16_t, 2>>(n, {0, 0});
    item.AnswerTexts = QStringList(n);
    item.OrderRightRef = QList<std::int16_t>(n, 0);
    const QStringList shown = pieces(table, row, wrong::Order1, n);
    item.AnswerIds[0] = pieceIds(shown, n);
    item.AnswerIds[1].clear();
    const QStringList numbers = pieces(table, row, wrong::Answer, n);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // An element the examinee left without a number has an empty entry.
        const std::int32_t number = trimBlanks(numbers[i]).isEmpty() ? 0 : pieceNumber(numbers[i], "position");
        // Checked before narrowing to 16 bits, where 40000 would otherwise turn into -25536.
        if (number < -32768 || number > 32767)
            refuse(Overflow, QStringLiteral("The position %1 of the wrong answers does not fit").arg(number));
        item.OrderInfo[i][OrderPosition] = std::int16_t(number);
    }
    for (; !rows->eof(); rows->moveNext()) {
        const int i = shownIndex(item.AnswerIds[0], shown.size(),
                                 toInt32(rows->value(orderall::Id), where("OrderAll", orderall::Id)));
        // A row whose id is not in the shown list is passed over; ElemCount still counts it.
        if (i < 0)
            continue;
        const std::int16_t flag = toInt16(rows->value(orderall::Flag), where("OrderAll", orderall::Flag));
        item.OrderInfo[i][OrderPictureFlag] = flag;
        item.OrderRightRef[i] = toInt16(rows->value(orderall::Position), where("OrderAll", orderall::Position));
        item.AnswerTexts[i] = flag == 1 && bank.coded ? pictureColumn(*rows, orderall::Picture, "OrderAll")
                                                      : decoded(bank, *rows, orderall::Text);
    }
}

void reviewMatching(const Bank &bank, const WrongAnswersTable &table, int row, CurrentItem &item)
{
    auto rows = answerRows(bank, "Select * from Sootvt where idtz=?", "Sootvt", item.IdTZ);
    const std::int16_t n = elementCount(*rows, MaxMatchingRows, "Sootvt");
    item.ElemCount = n;
    std::array<qsizetype, 2> shown{};
    for (int c = 0; c < 2; ++c) {
        // The left column's shown ids are in column 1 of the wrong-answers row and the right
        // column's in column 2. The two lists are independent in order and length, hence a
        // separate shown count for each.
        const QStringList list = pieces(table, row, wrong::Order1 + c, n);
        shown[size_t(c)] = list.size();
        item.AnswerIds[size_t(c)] = pieceIds(list, n);
        item.MatchTexts[size_t(c)] = QStringList(n);
        item.PairNo[size_t(c)] = QList<std::int16_t>(n, 0);
    }
    item.MatchFilled = {0, 0};
    std::int16_t k = 0;
    for (; !rows->eof(); rows->moveNext()) {
        // Counts every Sootvt row, shown or not, so both sides of a pair get the same number. For
        // rows with ids 5 and 8, a left list "8#5#" and a right list "5#8#", PairNo becomes 2, 1
        // on the left and 1, 2 on the right.
        ++k;
        const std::int32_t id = toInt32(rows->value(sootvt::Id), where("Sootvt", sootvt::Id));
        for (int c = 0; c < 2; ++c) {
            const int i = shownIndex(item.AnswerIds[size_t(c)], shown[size_t(c)], id);
            if (i < 0)
                continue;
            item.PairNo[size_t(c)][i] = k;
            const QString text = matchText(bank, *rows, item.TypeTZ, c);
            item.MatchTexts[size_t(c)][i] = text;
            if (!trimBlanks(text).isEmpty())
                ++item.MatchFilled[size_t(c)];
        }
    }
    // One caption per circle, left column first: for n = 3, indexes 0 to 2 are left and 3 to 5
    // right. They stay text, so a caption need not be a number.
    const QStringList captions = pieces(table, row, wrong::Answer, 2 * n);
    item.AnswerTexts = QStringList(2 * n);
    for (qsizetype i = 0; i < captions.size(); ++i)
        item.AnswerTexts[i] = captions[i];
}

// The reference answers of an open-answer item as the review lists them:
// each plain one in braces, "{ }" for the one that accepts an empty answer;
// patterns are left out. With none left, the first answer as it is.
QString refAnswersLine(const Bank &bank, db::Recordset &rows)
{
    // The answers "cat", "do*" and "#$#" give "{cat} { }". If "do*" is the only one, the result is
    // "{do*}".
    QString line;
    QString first;
    bool isFirst = true;
    for (; !rows.eof(); rows.moveNext()) {
        const QString answer = decoded(bank, rows, openotvet::Answer);
        if (isFirst)
            first = answer;
        isFirst = false;
        const QString t = trimBlanks(answer);
        QString entry;
        // Must be tested before the general case, which would show the marker itself in braces.
        if (t == QLatin1String("#$#"))
            entry = QStringLiteral("{ }");
        else if (t.contains(QLatin1Char('*')))
            continue;
        else
            entry = QLatin1Char('{') + t + QLatin1Char('}');
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line += entry;
    }
    // Every listed answer adds at least its braces, so an empty line means that all answers were
    // patterns.
    if (line.isEmpty())
        line = QLatin1Char('{') + first + QLatin1Char('}');
    return line;
}

void reviewOpenOrChoice(const Bank &bank, const WrongAnswersTable &table, int row, CurrentItem &item)
{
    // The bank gives the content and the correct options, the wrong-answers row what the examinee
    // did. AcceptPartial is not read for a review and keeps its earlier value.
    const ItemKind kind = item.TypeTZ;
    auto content = contentRow(bank, item.IdTZ);
    if (bank.coded && contentIsPicture(kind)) {
        const QVariant picture = content->value(openclose::ContentPicture);
        item.SodergTZ = picture.isNull() ? QString() : toText(picture, where("OpenClose", openclose::ContentPicture));
    } else {
        item.SodergTZ = decoded(bank, *content, openclose::Content);
    }
    readContentRect(*content, item);
    content->close();

    if (!inTypingBand(kind)) {
        auto rows = answerRows(bank, "select * from CloseOtvet where idtz=?", "CloseOtvet", item.IdTZ);
        const std::int16_t n = elementCount(*rows, MaxElements, "CloseOtvet");
        item.ElemCount = n;
        item.AnswerTexts = QStringList(n);
        item.OptionRight = QList<bool>(n, false);
        item.OptionRightRef = QList<bool>(n, false);
        const QStringList shown = pieces(table, row, wrong::Order1, n);
        item.AnswerIds[0] = pieceIds(shown, n);
        item.AnswerIds[1].clear();
        const QStringList marks = pieces(table, row, wrong::Answer, n);
        // Only a mark of 1 counts as ticked; another number, or no entry at all, leaves the option
        // unmarked. Marks follow the shown order, so mark i belongs to the i-th shown id.
        for (qsizetype i = 0; i < marks.size(); ++i)
            item.OptionRight[i] = pieceNumber(marks[i], "check state") == 1;
        for (; !rows->eof(); rows->moveNext()) {
            const int i = shownIndex(item.AnswerIds[0], shown.size(),
                                     toInt32(rows->value(closeotvet::Id), where("CloseOtvet", closeotvet::Id)));
            if (i < 0)
                continue;
            item.AnswerTexts[i] = bank.coded && optionsArePictures(kind)
                                      ? pictureColumn(*rows, closeotvet::Picture, "CloseOtvet")
                                      : decoded(bank, *rows, closeotvet::Text);
            item.OptionRightRef[i] = toBoolean(rows->value(closeotvet::Right), where("CloseOtvet", closeotvet::Right));
        }
        return;
    }

    // The typed answer is the whole of column 3, not a list.
    item.AnswerTexts = QStringList{cell(table, row, wrong::Answer)};
    item.ElemCount = 1;
    auto rows = answerRows(bank, "select * from OpenOtvet where idtz=?", "OpenOtvet", item.IdTZ);
    item.RefAnswersLine = refAnswersLine(bank, *rows);
}

// `id` is the row's item id as soon as it has been read.
ItemLoad loadReview(int row, const WrongAnswersTable &table, CurrentItem &item, DisplayOptions &options,
                    std::int32_t &id)
{
    using Kind = ItemLoadFailure::Kind;
    // The row number is checked before anything is written, so a row outside the table leaves the
    // item and the options as they were.
    if (row < 0 || row >= table.size())
        return itemLoadFailure(Kind::Unreadable, 0,
                               {0, QStringLiteral("The wrong answers end at row %1").arg(table.size())});

    const QVariantList &entry = table.at(row);
    const QVariant stored = entry.isEmpty() ? QVariant() : entry.at(wrong::Id);
    // The empty row the run starts with names no item.
    if (stored.isNull() || (stored.typeId() == QMetaType::QString && trimBlanks(stored.toString()).isEmpty())) {
        // Clearing the kind keeps the previous item's family from being acted on when there is
        // nothing to show. The same is done below when the bank lacks the item.
        item.TypeTZ = ItemKind::None;
        return itemLoadFailure(Kind::NoItem, 0, {0, QStringLiteral("The row of the wrong answers names no item")});
    }
    // The id may be stored as text or as a number. It is set before the bank is opened so that
    // later failures can name the item.
    id = stored.typeId() == QMetaType::QString ? pieceNumber(stored.toString(), "item id")
                                               : toInt32(stored, QStringLiteral("the wrong answers' item id"));
    const Bank bank = openBank();
    item.IdTZ = id;
    auto head = rowsOf(bank, "SELECT * FROM TestZad WHERE idtz=?", id, db::Cursor::ForwardOnly);
    if (head->eof()) {
        item.TypeTZ = ItemKind::None;
        return itemLoadFailure(Kind::NotInBank, id,
                               {db::err::NoCurrentRecord, QStringLiteral("The bank has no TestZad row of the item")});
    }
    readHead(bank, *head, item);
    readElemRect(*head, item);

    const ItemKind kind = item.TypeTZ;
    if (isOrderingKind(kind))
        reviewOrdering(bank, table, row, item);
    else if (isMatchingKind(kind))
        reviewMatching(bank, table, row, item);
    else if (inTypingBand(kind) || isChoiceKind(kind))
        reviewOpenOrChoice(bank, table, row, item);
    else
        return {};  // no family: the TestZad row only
    LoadDisplayOptions(item.IdTZ, options);
    head->close();
    return {};
}

// One value for the whole process, created on first use. While it is empty, the name of the
// running program is used.
QString &executableNameOverride()
{
    static QString name;
    return name;
}

}  // namespace

QString ItemLoadFailure::text() const
{
    // With stored bank A, local bank B and item 12 the text starts: item 12 of the bank "A" (local
    // "B"). With no stored name the local one takes its place, and item 0 leaves the item out.
    QString bank = QLatin1Char('"') + (storedBank.isEmpty() ? localBank : storedBank) + QLatin1Char('"');
    if (!storedBank.isEmpty() && !localBank.isEmpty())
        bank += QStringLiteral(" (local \"%1\")").arg(localBank);
    const QString what = item != 0 ? QStringLiteral("item %1 of the bank ").arg(item) : QStringLiteral("the bank ");
    return what + bank + QStringLiteral(": ") + reason.text();
}

ItemLoadFailure itemLoadFailure(ItemLoadFailure::Kind kind, std::int32_t item, common::Failure reason)
{
    // The bank names are taken from the station state at the moment of failure. The connection may
    // be missing, as when no bank was open, and its source is then empty.
    const startup::StationState &state = startup::station();
    return {kind, item, state.NtzSource, state.AdoConNTZ ? state.AdoConNTZ->source() : QString(), std::move(reason)};
}

ItemLoad LoadItem(const db::Recordset &row, std::int16_t timeMode, CurrentItem &item, DisplayOptions &options)
{
    std::int32_t id = 0;
    try {
        loadItem(row, timeMode, item, options, id);
        return {};
    } catch (const db::DbError &e) {
        // The number of a database error is kept for the caller; other exceptions have none and
        // report 0. The id is still 0 if the row failed before its id was read.
        return itemLoadFailure(ItemLoadFailure::Kind::Unreadable, id, {e.number(), e.description()});
    } catch (const std::exception &e) {
        return itemLoadFailure(ItemLoadFailure::Kind::Unreadable, id, {0, QString::fromUtf8(e.what())});
    }
}

ReviewLoad LoadReviewItem(std::int16_t row, const WrongAnswersTable &wrongAnswers, CurrentItem &item,
                          DisplayOptions &options)
{
    using Kind = ItemLoadFailure::Kind;
    std::int32_t id = 0;
    std::optional<ReviewPosition> position;
    // Worked out before loading, so the caller gets the position even when the item fails to load;
    // it stays unset only for a row outside the table.
    if (row >= 0 && row < wrongAnswers.size())
        position = ReviewPosition{row, int(wrongAnswers.size())};
    // The lambda gives the normal return and both handlers one result, so that logging and the
    // message are handled in one place below.
    ItemLoad result = [&]() -> ItemLoad {
        try {
            return loadReview(row, wrongAnswers, item, options, id);
        } catch (const db::DbError &e) {
            return itemLoadFailure(Kind::Unreadable, id, {e.number(), e.description()});
        } catch (const std::exception &e) {
            return itemLoadFailure(Kind::Unreadable, id, {0, QString::fromUtf8(e.what())});
        }
    }();
    // A row that names no item is an expected state of the run and is returned without a log
    // entry.
    if (result.ok() || result.failure().kind == Kind::NoItem)
        return {std::move(result), position};
    qCWarning(lcItems).noquote() << "the review cannot show row" << row + 1 << "of the wrong answers:"
                                 << result.failure().text();
    // An item absent from the bank is only logged; the message is for loads that broke off on an
    // error.
    if (result.failure().kind == Kind::Unreadable && ReviewFailureShowsMessage())
        ShowMessage(ReviewFailureMessage);
    return {std::move(result), position};
}

QString ReviewCaption(const QString &baseCaption, int row, int count)
{
    // Rows count from 0 but are shown from 1: row 0 of 5 adds "[ 1 из 5 ]".
    return baseCaption + QStringLiteral("[ ") + QString::number(row + 1) + QStringLiteral(" из ") +
           QString::number(count) + QStringLiteral(" ]");
}

// Each entry ends with "#", it is not merely separated by it: "3#1#" gives "3" and "1", while
// "3#1" gives only "3". Empty entries are kept, so "2##" gives "2" and "", and later entries keep
// their index.
QStringList CutList(const QString &text)
{
    QStringList list;
    const qsizetype limit = trimBlanks(text).size();
    qsizetype start = 0;
    for (;;) {
        const qsizetype hash = text.indexOf(QLatin1Char('#'), start);
        if (hash < 0 || hash >= limit)
            break;
        list << text.mid(start, hash - start);
        start = hash + 1;
    }
    return list;
}

bool ReviewFailureShowsMessage()
{
    QString name = executableNameOverride();
    // Qt knows the program's path only once the application object exists. Without it and without
    // a set name the name stays empty and no message is shown.
    if (name.isEmpty() && QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return name.startsWith(QLatin1String("TP"));
}

void setExecutableName(const QString &name)
{
    executableNameOverride() = name;
}

}  // namespace orbita::items
