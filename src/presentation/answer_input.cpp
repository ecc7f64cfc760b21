/*
 * Turns clicks and typing on the item surface into an answer and reads that answer back for
 * judging. The answer is kept in the controls themselves: box values, number captions and, for
 * matching, circle colours, which serve as the state of an entry and not just as decoration.
 * Clicks enter through clickElement or numberClicked, which choose by item kind between the check
 * boxes, orderClick and matchClick, and a change is followed by a new readiness report. startItem
 * has to run for a new item, since a pick, a running number or the inert flag would otherwise
 * carry over from the previous one.
 */
#include "presentation/answer_input.h"

#include "common/basic_conversions.h"
#include "items/current_item.h"
#include "presentation/item_accessibility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orbita::presentation {

namespace {


// Circle colours (&H00BBGGRR).
constexpr forms::Color Orange = 0x80FF;
// For matching, the back colour is the state of an entry: Orange has a number free to pick, Green
// has handed its number out, White waits for a number and LightGreen holds one. matchClick
// compares exact values, so a circle painted in some other colour does not react to clicks.
constexpr forms::Color Green = 0x8000;
constexpr forms::Color LightGreen = 0xC0FFC0;
constexpr forms::Color Red = 0xFF;
constexpr forms::Color White = 0xFFFFFF;
constexpr forms::Color Black = 0x000000;

// The element indices the current item uses on the surface: n for the
// options and ordering elements, 2n for the two matching columns.
int usedMembers(int perColumn) { return std::min(perColumn, SurfaceMembers); }

// The number a circle shows, read as the judge reads it ("" is 0).
double captionNumber(const QString &caption) { return common::Val(caption); }

void setColors(forms::Shape &circ, forms::Color back, forms::Color border)
{
    circ.setBackColor(back);
    circ.setBorderColor(border);
}

}  // namespace

AnswerInput::AnswerInput(ItemSurface &surface, const items::CurrentItem &item,
                         std::function<void(bool)> setAnswerReady)
    : surface_(surface), item_(item), setAnswerReady_(std::move(setAnswerReady))
{
}

// Resets the input state alone; captions, colours, SodergTZone and SodergTZtwo stay as they are.
// With OrderSet left at 3, the first element clicked in the next ordering item would get number 4.
void AnswerInput::startItem()
{
    OrderSet = 0;
    PickedNumber.clear();
    PickedIndex = -1;
    inert_ = false;
}

// The four input handlers test this flag before they change anything, while givenAnswer ignores
// it, so the answer can still be read once input is closed.
void AnswerInput::setInert(bool inert) { inert_ = inert; }

void AnswerInput::answerTextChanged()
{
    if (inert_ || !items::inTypingBand(item_.TypeTZ))
        return;
    const QString text = surface_.answerBox().text();
    QString typed = text;
    QString shown = QLatin1Char(' ') + engine::CollapseSpaces(typed) + QLatin1Char(' ');
    if (shown.trimmed().isEmpty())
        shown = QStringLiteral(" ... ");
    // Readiness goes by the raw text of the field, not by the collapsed form shown in the gap.
    if (setAnswerReady_)
        setAnswerReady_(!text.isEmpty());
    // A content with a gap shows the answer being typed in its place.
    if (!SodergTZtwo.isEmpty())
        surface_.contentText().setCaption(SodergTZone + shown + SodergTZtwo);
}

void AnswerInput::checkClicked(int)
{
    if (inert_)
        return;
    // Rescans the boxes instead of using the index of the click, so clearing the last marked box
    // takes readiness back.
    bool marked = false;
    for (int i = 0; i < usedMembers(item_.ElemCount) && !marked; ++i)
        marked = surface_.check(i).value() == 1;
    if (setAnswerReady_)
        setAnswerReady_(marked);
}

void AnswerInput::clickElement(int i)
{
    const items::AnswerBand band = items::answerBand(item_.TypeTZ);
    if (inert_ || band == items::AnswerBand::Typing || !ItemSurface::validIndex(i))
        return;
    if (band == items::AnswerBand::Marking) {
        forms::CheckBox &check = surface_.check(i);
        check.setValue(check.value() == 1 ? 0 : 1);
        // On a loaded window the change reports itself as a click on the
        // box, which runs the readiness check; before load it does not.
        if (!surface_.window().isLoaded())
            checkClicked(i);
    } else if (band != items::AnswerBand::Beyond) {
        // Ordering and matching elements act as if their number had been clicked, so text,
        // picture, circle and number lead to the same result.
        numberClicked(i);
    }
}

void AnswerInput::numberClicked(int i)
{
    const items::ItemKind kind = item_.TypeTZ;
    if (inert_ || !ItemSurface::validIndex(i))
        return;
    if (items::isOrderingKind(kind))
        orderClick(i);
    else if (items::isMatchingKind(kind))
        matchClick(i);
}

void AnswerInput::orderClick(int i)
{
    const int n = item_.ElemCount;
    if (i >= n)
        return;
    forms::Label &nom = surface_.number(i);
    // A numbered element takes back its own number and the later ones, which keeps the numbers
    // given a gapless run from 1. With 1, 2 and 3 given, a click on 2 sets OrderSet to 1, clears 2
    // and 3, and the next empty element clicked gets 2.
    if (!nom.caption().isEmpty()) {
        // Cancels this number and every later one.
        OrderSet = float(captionNumber(nom.caption()) - 1);
        for (int k = 0; k < usedMembers(n); ++k) {
            forms::Label &other = surface_.number(k);
            if (!other.caption().isEmpty() && captionNumber(other.caption()) > OrderSet) {
                other.setCaption(QString());
                surface_.circle(k).setBorderWidth(1);
                surface_.circle(k).setBorderColor(Black);
            }
        }
    } else {
        forms::Shape &circ = surface_.circle(i);
        circ.setBorderColor(Red);
        OrderSet += 1;
        nom.setCaption(QString::number(qlonglong(std::nearbyint(OrderSet))));
        circ.setBorderWidth(3);
    }
    DescribeAnswerElements(surface_, item_);
    if (setAnswerReady_)
        setAnswerReady_(OrderSet == float(n));
}

void AnswerInput::matchClick(int i)
{
    const items::CurrentItem &item = item_;
    const int n = item.ElemCount;
    // Entries 0 to n-1 form one column and n to 2n-1 the other, hence twice the element count.
    const int members = usedMembers(2 * n);
    if (i >= members)
        return;

    // The first circle (lowest index) whose number is this caption, other
    // than skip; -1 when there is none.
    const auto firstWith = [&](const QString &caption, int skip) {
        for (int k = 0; k < members; ++k)
            if (k != skip && surface_.number(k).caption() == caption)
                return k;
        return -1;
    };
    const auto makeAvailable = [&](int k) {
        if (k >= 0)
            setColors(surface_.circle(k), Orange, Orange);
    };
    // Hands the picked number to entry i; the picked circle turns green.
    const auto handOut = [&] {
        surface_.number(i).setCaption(PickedNumber);
        surface_.circle(i).setBackColor(LightGreen);
        if (ItemSurface::validIndex(PickedIndex))
            setColors(surface_.circle(PickedIndex), Green, Green);
        // PickedIndex keeps its old value here, so it means something only while PickedNumber is
        // not empty; test the number before using the index.
        PickedNumber.clear();
    };

    forms::Shape &circ = surface_.circle(i);
    forms::Label &nom = surface_.number(i);
    const forms::Color back = circ.backColor();
    if (back == Orange) {
        // The border tells free from picked. Picking another number first gives the earlier picked
        // circle its orange border back, so at most one stays picked; a second click on the picked
        // circle drops the pick.
        if (circ.borderColor() == Orange) {
            if (!PickedNumber.isEmpty() && ItemSurface::validIndex(PickedIndex))
                surface_.circle(PickedIndex).setBorderColor(Orange);
            circ.setBorderColor(Green);
            PickedNumber = nom.caption();
            PickedIndex = i;
        } else {
            circ.setBorderColor(Orange);
            PickedNumber.clear();
        }
    } else if (back == Green) {
        // Clicking a number already handed out takes it back: a pending pick is released first,
        // then this circle becomes free and the entry holding the same caption is emptied. The
        // number ends up free, not picked.
        if (!PickedNumber.isEmpty()) {
            makeAvailable(firstWith(PickedNumber, -1));
            PickedNumber.clear();
        }
        setColors(circ, Orange, Orange);
        // A handed-out number stands in two captions, at its source and at its holder. Skipping i
        // makes the search find the partner and not the clicked circle itself.
        const int holder = firstWith(nom.caption(), i);
        if (holder >= 0) {
            surface_.number(holder).setCaption(QString());
            surface_.circle(holder).setBackColor(White);
        }
        PickedNumber.clear();
    } else if (back == White) {
        if (!PickedNumber.isEmpty())
            handOut();
    } else if (back == LightGreen) {
        if (PickedNumber.isEmpty()) {
            // The caption is copied before it is cleared, because it is the sole link back to the
            // circle that gave the number.
            const QString old = nom.caption();
            circ.setBackColor(White);
            nom.setCaption(QString());
            makeAvailable(firstWith(old, i));
        } else {
            // The old number has to be freed before handOut overwrites the caption. If the entry
            // holds 1 and 3 is picked, the circle of 1 turns orange, then the entry takes 3 and
            // the circle of 3 turns green.
            makeAvailable(firstWith(nom.caption(), i));
            handOut();
        }
    }

    int handedOut = 0;
    for (int k = 0; k < members; ++k)
        if (surface_.circle(k).backColor() == Green)
            ++handedOut;
    DescribeAnswerElements(surface_, item_);
    // The difference between the columns is the count of entries left without a partner. With n =
    // 5 and columns filled 5 and 3, three numbers handed out complete the answer.
    const int needed = n - std::abs(item.MatchFilled[0] - item.MatchFilled[1]);
    if (setAnswerReady_)
        setAnswerReady_(handedOut >= needed);
}

engine::GivenAnswer AnswerInput::givenAnswer() const
{
    const items::CurrentItem &item = item_;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    engine::GivenAnswer answer;
    // The answer field is read for every code of the typing band; the judge
    // reads it for the open-answer kinds only.
    if (items::inTypingBand(kind)) {
        answer.typed = surface_.answerBox().text();
    } else if (items::isChoiceKind(kind)) {
        // Elements beyond the surface are reported as 0, so the list still has one value for each
        // element and positions match element indices.
        for (int i = 0; i < n; ++i)
            answer.checks << (ItemSurface::validIndex(i) ? surface_.check(i).value() : 0);
    } else if (items::answeredByNumbers(kind)) {
        const int count = items::isMatchingKind(kind) ? 2 * n : n;
        for (int i = 0; i < count; ++i)
            answer.captions << (ItemSurface::validIndex(i) ? surface_.number(i).caption() : QString());
    }
    return answer;
}

}  // namespace orbita::presentation
