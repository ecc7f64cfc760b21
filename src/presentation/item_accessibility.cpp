/*
 * Gives the controls of the item surface the names, descriptions and pick states that assistive
 * technology reads. DescribeItem does the whole surface once an item is laid out, and
 * DescribeAnswerElements renews just the circles, which AnswerInput asks for after ordering and
 * matching clicks. Nothing is stored here: texts come from visible controls, and the state of a
 * matching circle is read back from its colours. Pictures have to be named first, because element
 * texts and the question borrow those names.
 */
#include "presentation/item_accessibility.h"

#include "items/current_item.h"
#include "items/display_options.h"
#include "startup/station_state.h"

#include <algorithm>

namespace orbita::presentation {

namespace {


// The circle colours of a matching item that tell its state (&H00BBGGRR):
// a numbered circle orange while its number is free, with a green border
// while it is picked, green once its number is handed out.
constexpr forms::Color Orange = 0x80FF;
// AnswerInput::matchClick paints with the same two values. Changing a colour in one place alone
// would make picked and handed-out numbers go unannounced here.
constexpr forms::Color Green = 0x8000;

int elementCode() { return items::elementPictureCode(startup::station().NtzCoded); }
int contentCode() { return items::contentPictureCode(startup::station().NtzCoded); }

// Where a picture stands, as its name when the bank gives it none.
QString picturePlace(const items::CurrentItem &item, int i)
{
    const items::ItemKind kind = item.TypeTZ;
    if (items::isChoiceKind(kind))
        return QStringLiteral("Рисунок, вариант %1").arg(i + 1);
    // The count is checked because it is the divisor below. With 4 elements per column, index 5
    // gives column 1 and row 2, so the place reads as right column, row 2.
    if (items::isMatchingKind(kind) && item.ElemCount > 0) {
        const int column = i / item.ElemCount;
        return QStringLiteral("Рисунок, %1 столбец, строка %2")
            .arg(column == 0 ? QStringLiteral("левый") : QStringLiteral("правый"))
            .arg(i % item.ElemCount + 1);
    }
    return QStringLiteral("Рисунок, элемент %1").arg(i + 1);
}

// A shown picture field keeps the bank's name for its picture (BindPicture;
// ClearPictures forgets it) and is described by its place; without a name
// from the bank the place is its name.
void describePicture(forms::Image &field, const QString &place)
{
    if (!field.visible())
        return;
    // Only an empty name is filled in, so a name from the bank survives; the place goes into the
    // description in both cases.
    if (field.accessibleName().isEmpty())
        field.setAccessibleName(place);
    field.setAccessibleDescription(place);
}

// The text of element i as the examinee sees it: its text, else its picture's name.
QString elementText(const ItemSurface &s, int i)
{
    if (s.elementText(i).visible())
        return s.elementText(i).caption().simplified();
    // The picture's name is used just when the text is hidden, and it is filled in by
    // describePicture, which therefore has to run before this for the same element.
    if (const forms::Image *picture = s.pictureField(elementCode(), i); picture && picture->visible())
        return picture->accessibleName();
    return {};
}

void describeOrderCircle(ItemSurface &s, int i)
{
    const QString number = s.number(i).caption();
    const QString text = elementText(s, i);
    // Passing both values to one arg call replaces the markers in a single pass, so a "%2" inside
    // the element's own text is not taken for the number's place.
    s.circleFrame(i).setAccessibleName(number.isEmpty() ? QStringLiteral("%1, не выбран").arg(text)
                                                        : QStringLiteral("%1, номер %2").arg(text, number));
    s.circleFrame(i).setAccessiblePick(forms::AccessiblePick::NotPickable);
}

void describeMatchCircle(ItemSurface &s, int i, bool numberedColumn)
{
    const QString number = s.number(i).caption();
    const QString text = elementText(s, i);
    forms::Frame &frame = s.circleFrame(i);
    // Entries of the other column receive numbers and cannot be picked, so they are told like
    // ordering circles: with the number held, or as not chosen.
    if (!numberedColumn) {
        frame.setAccessibleName(number.isEmpty() ? QStringLiteral("%1, не выбран").arg(text)
                                                 : QStringLiteral("%1, номер %2").arg(text, number));
        frame.setAccessiblePick(forms::AccessiblePick::NotPickable);
        return;
    }
    const forms::Shape &circ = s.circle(i);
    const bool handedOut = circ.backColor() == Green;
    // Both colours are needed: a free number has the same orange back, and a handed-out one the
    // same green border.
    const bool picked = circ.backColor() == Orange && circ.borderColor() == Green;
    QString name = QStringLiteral("%1, номер %2").arg(text, number);
    if (handedOut)
        name += QStringLiteral(", в паре");
    frame.setAccessibleName(name);
    frame.setAccessiblePick(picked ? forms::AccessiblePick::Picked : forms::AccessiblePick::NotPicked);
}

// The first control that answers the item, where the focus lands.
forms::Control *firstAnswerControl(ItemSurface &s, const items::CurrentItem &item)
{
    const items::ItemKind kind = item.TypeTZ;
    if (items::isOpenAnswerKind(kind))
        return &s.answerBox();
    // Choice items are answered on the check boxes, ordering and matching ones on the circle
    // frames. The first visible one wins, and the result is null when none is visible.
    for (int i = 0; i < SurfaceMembers; ++i) {
        forms::Control &c = items::isChoiceKind(kind) ? static_cast<forms::Control &>(s.check(i))
                                                      : static_cast<forms::Control &>(s.circleFrame(i));
        if (c.visible())
            return &c;
    }
    return nullptr;
}

}  // namespace

QString ItemQuestion(const ItemSurface &s, const items::CurrentItem &item)
{
    const items::ItemKind kind = item.TypeTZ;
    QStringList parts;
    if (s.fraza().visible())
        parts << s.fraza().caption().simplified();
    if (items::hasContent(kind)) {
        if (!items::contentIsPicture(kind)) {
            if (s.contentText().visible())
                parts << s.contentText().caption().simplified();
        } else if (const forms::Image *picture = s.pictureField(contentCode(), 0); picture && picture->visible()) {
            parts << picture->accessibleName();
        }
    }
    // Empty parts are dropped before joining, since each would add a stray separator to the
    // question.
    parts.removeAll(QString());
    QString question;
    for (const QString &part : parts) {
        // A part ending in punctuation is followed by a blank, another by a full stop and a blank:
        // "A:" and "B" give "A: B", while "A" and "B" give "A. B".
        if (!question.isEmpty())
            question += question.back().isPunct() ? QStringLiteral(" ") : QStringLiteral(". ");
        question += part;
    }
    return question;
}

void DescribeItem(ItemSurface &s, const items::CurrentItem &item)
{
    const items::ItemKind kind = item.TypeTZ;
    const int code = elementCode();
    if (forms::Image *content = s.pictureField(contentCode(), 0))
        describePicture(*content, QStringLiteral("Рисунок задания"));
    // Walks the whole surface and not just the elements in use, so names and descriptions left by
    // a longer previous item are cleared.
    for (int i = 0; i < SurfaceMembers; ++i) {
        if (forms::Image *picture = s.pictureField(code, i))
            describePicture(*picture, picturePlace(item, i));
        s.check(i).setAccessibleName(items::isChoiceKind(kind) && i < item.ElemCount ? elementText(s, i) : QString());
        s.check(i).setAccessibleDescription(QString());
        s.circleFrame(i).setAccessibleDescription(QString());
    }
    s.answerBox().setAccessibleDescription(QString());
    DescribeAnswerElements(s, item);

    // The question is built after the content picture has its name and set after the loop above,
    // which would otherwise wipe it from the first answer control. That control carries it so that
    // it is read when focus lands there.
    const QString question = ItemQuestion(s, item);
    s.area().setAccessibleName(QStringLiteral("Задание"));
    s.area().setAccessibleDescription(question);
    if (forms::Control *first = firstAnswerControl(s, item))
        first->setAccessibleDescription(question);
}

void DescribeAnswerElements(ItemSurface &s, const items::CurrentItem &item)
{
    const items::ItemKind kind = item.TypeTZ;
    const int n = std::min<int>(item.ElemCount, SurfaceMembers);
    if (items::isOrderingKind(kind)) {
        for (int i = 0; i < n; ++i)
            describeOrderCircle(s, i);
    } else if (items::isMatchingKind(kind)) {
        // The column with fewer filled entries carries the numbers, the first one on a tie. With 4
        // elements per column and 4 and 3 filled, column 1 is numbered, so indices 4 to 7 are
        // described as pickable and 0 to 3 as receiving.
        const int numbered = item.MatchFilled[1] < item.MatchFilled[0] ? 1 : 0;
        for (int i = 0; i < 2 * item.ElemCount && i < SurfaceMembers; ++i) {
            if (s.circleFrame(i).visible())
                describeMatchCircle(s, i, i / std::max<int>(item.ElemCount, 1) == numbered);
        }
    }
}

}  // namespace orbita::presentation
