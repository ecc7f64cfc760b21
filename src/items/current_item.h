#pragma once
// The current item: the one test item now shown or reviewed, read from the
// open item bank by LoadItem or LoadReviewItem (item_loader.h). A testing
// session holds one (engine::TestingSession): the engine judges answers
// against it, the shuffler permutes its elements, the layouts place it on an
// item surface and the review redraws it. Loading the next item overwrites
// it; fields of another family than the item's keep what an earlier item
// left there.
//
// Lists are indexed from 0 in presentation order. Where an item has two
// columns (matching), a field is an array of two lists, column 0 the left
// and column 1 the right one; choice and ordering items use column 0 of
// AnswerIds only and leave column 1 empty.

#include <QList>
#include <QString>
#include <QStringList>

#include "items/item_kind.h"

#include <array>
#include <cstdint>

namespace orbita::items {

// The element limits of an item surface: 20 members per control array, and
// a matching item uses two members per row.
constexpr int MaxElements = 20;
constexpr int MaxMatchingRows = MaxElements / 2;

// The picture codes naming a picture field: 2 content OLE field, 3 content
// image, 4 element OLE field, 5 element image. A plain bank (coded flag 0)
// keeps its pictures as OLE objects, a coded bank (1) as images.
inline int contentPictureCode(std::uint8_t coded) { return coded + 2; }
inline int elementPictureCode(std::uint8_t coded) { return coded + 4; }

// Coordinates of a rectangle in ContentRect and ElemRect.
enum RectPart { RectLeft = 0, RectTop = 1, RectWidth = 2, RectHeight = 3 };
// Where the answer goes in an open-text item's content: shown as " ... ".
inline constexpr QLatin1String GapMarker("###");
// The two values OrderInfo holds per ordering element.
enum OrderValue { OrderPictureFlag = 0, OrderPosition = 1 };

struct CurrentItem {
    // --- the TestZad row ------------------------------------------------------
    std::int32_t IdTZ = 0;       // column 0
    ItemKind TypeTZ = ItemKind::None;  // column 5, the kind
    QString FrazaText;           // column 9: the instruction line (label Fraza)
    QString LayoutScheme;        // column 10: arrangement digits for the layouts
    // Element placement, fractions of the item area: region 0 (choice
    // options, ordering elements, left matching column) from columns 11-14,
    // region 1 (right matching column) from 15-18; each left, top, width, height.
    std::array<std::array<float, 4>, 2> ElemRect{};
    // Minutes allowed for the item; 0 unless the run limits time per item.
    // The testing window sets it to 0 when the limit has run out.
    float ItemTimeLimit = 0;

    // --- open-answer and choice items (OpenClose) ----------------------------
    // The content text, or the content picture's id as text.
    QString SodergTZ;
    std::array<float, 4> ContentRect{};  // fractions of the item area
    // Marking some correct options and no wrong one counts as right.
    bool AcceptPartial = false;

    // --- the answer elements --------------------------------------------------
    std::int16_t ElemCount = 0;  // rows of the item's answer table
    // Ids of the options or elements in presentation order (column 0); for
    // matching the Sootvt row id of each entry, per column.
    std::array<QList<std::int32_t>, 2> AnswerIds;
    // Reference answers (open), option texts or picture ids (choice),
    // element texts or picture ids (ordering); in review of a matching item
    // the 2n circle captions the examinee gave, left column first.
    QStringList AnswerTexts;
    // Choice: the option is correct (in review: the examinee's marks).
    QList<bool> OptionRight;
    // Ordering, per element: the picture flag and the correct position (in
    // review the second value is the examinee's number).
    QList<std::array<std::int16_t, 2>> OrderInfo;
    // Matching: element texts or picture ids, per column.
    std::array<QStringList, 2> MatchTexts;
    // Matching: the number of non-empty elements in each column.
    std::array<std::int16_t, 2> MatchFilled{};

    // --- review only (LoadReviewItem) ------------------------------------------
    // Open-answer: the plain reference answers in braces, separated by blanks.
    QString RefAnswersLine;
    // Choice: the option is correct.
    QList<bool> OptionRightRef;
    // Ordering: the correct position of each shown element.
    QList<std::int16_t> OrderRightRef;
    // Matching: per column and shown entry, the 1-based number of the Sootvt
    // row it comes from (its pair number).
    std::array<QList<std::int16_t>, 2> PairNo;
};

}  // namespace orbita::items
