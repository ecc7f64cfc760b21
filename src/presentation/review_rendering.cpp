#include "presentation/review_rendering.h"

#include "common/log.h"
#include "engine/run_modes.h"
#include "engine/run_state.h"
#include "items/current_item.h"
#include "presentation/item_layout.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <exception>

namespace orbita::presentation {

namespace {


// Signs and circle borders in pure green and red.
constexpr forms::Color Green = forms::rgb(0, 255, 0);
constexpr forms::Color Red = forms::rgb(255, 0, 0);
// Texts in darker shades of the two: pure green or red letters on the light
// backgrounds of the items do not stand out enough to read, and a text that
// does not is shown in black, which would lose what the colour says.
constexpr forms::Color RightText = forms::rgb(0, 112, 0);
constexpr forms::Color GivenText = forms::rgb(192, 0, 0);
constexpr forms::Color Orange = 0x80FF;  // the numbered column of a matching item
constexpr int SignDrawWidth = 3;
constexpr double TrueNumberFontSize = 16;
constexpr int VerdictBorderWidth = 2;

// Runs one control operation of the review's drawing that goes on when it
// fails: the item is shown without that part, and staff learn why.
template <class F>
void skipFailure(F &&op)
{
    try {
        op();
    } catch (const std::exception &e) {
        qCWarning(lcItems).noquote() << "a part of the reviewed item is left out:" << QString::fromUtf8(e.what());
    }
}

bool selfControl(const engine::TestingSession &session) { return engine::isSelfControl(session.run.ControlMode); }

template <class T>
T valueAt(const QList<T> &list, int i, T fallback = T{})
{
    return i >= 0 && i < list.size() ? list[i] : fallback;
}

// The number an ordering element was given ("" for none).
QString givenNumber(const items::CurrentItem &item, int i)
{
    const auto &info = item.OrderInfo;
    const int n = i >= 0 && i < info.size() ? info[i][items::OrderPosition] : 0;
    return n == 0 ? QString() : QString::number(n);
}

// TrueNom(e) one circle width left of FrmCircle(e), of its size, in green.
void showTrueNumber(ReviewSurface &s, int e, const QString &caption)
{
    const forms::Frame &circle = s.items().circleFrame(e);
    forms::Label &label = s.trueNumber(e);
    label.move(circle.left() - circle.width(), circle.top(), circle.width(), circle.height());
    label.setForeColor(RightText);
    label.setCaption(caption);
    label.show();
}

// A circle's border in the colour of the verdict, wide enough to be seen
// on a circle of a few millimetres.
void markCircle(forms::Shape &circle, forms::Color color)
{
    circle.setBorderColor(color);
    circle.setBorderWidth(VerdictBorderWidth);
}

void renderTypedAnswer(ReviewSurface &s, const engine::TestingSession &session)
{
    ItemSurface &items = s.items();
    const items::CurrentItem &item = session.item;
    if (item.TypeTZ == items::ItemKind::OpenText)
        items.contentText().setCaption(ReviewGapCaption(item.SodergTZ));
    forms::Label &prompt = items.answerPrompt();
    forms::TextBox &answer = items.answerBox();
    prompt.setForeColor(GivenText);
    prompt.setCaption(QStringLiteral("Введен ответ:  "));
    answer.setText(valueAt(item.AnswerTexts, 0));
    if (selfControl(session)) {
        forms::Label &reference = items.elementText(0);
        reference.setBackStyle(forms::BackStyle::Opaque);
        reference.setBorderStyle(1);
        reference.setBackColor(forms::colors::White);
        reference.move(answer.left(), reference.top(), answer.width(), reference.height());
        reference.setCaption(item.RefAnswersLine);
        // One line stands right above the answer field; a longer list grows
        // upwards rather than over it.
        reference.setTop(answer.top() - std::max(answer.height(), reference.height()));
        reference.show();
        forms::Label &heading = items.elementText(1);
        heading.setForeColor(RightText);
        heading.setCaption(QStringLiteral("Список правильных ответов: "));
        // Its own lines stand above the framed list, clear of its border.
        heading.move(300, heading.top(), reference.width(), heading.height());
        heading.setTop(reference.top() - heading.height());
        heading.show();
    }
    answer.setEnabled(false);
}

void renderChoice(ReviewSurface &s, const engine::TestingSession &session)
{
    ItemSurface &items = s.items();
    const items::CurrentItem &item = session.item;
    items.area().setDrawWidth(SignDrawWidth);
    const bool self = selfControl(session);
    for (int i = 0; i < item.ElemCount && ItemSurface::validIndex(i); ++i) {
        const bool marked = valueAt(item.OptionRight, i);
        forms::CheckBox &box = items.check(i);
        box.setValue(marked ? 1 : 0);
        box.setEnabled(false);
        if (!self)
            continue;
        const bool right = valueAt(item.OptionRightRef, i);
        QString marks;
        if (right)
            marks += QLatin1Char('F');
        if (!right && marked)
            marks += QLatin1Char('R');
        if (right && !marked)
            marks += QLatin1Char('G');
        DrawMarks(s, marks, i);
    }
}

void renderOrdering(ReviewSurface &s, const engine::TestingSession &session)
{
    ItemSurface &items = s.items();
    const items::CurrentItem &item = session.item;
    const bool self = selfControl(session);
    for (int i = 0; i < item.ElemCount && ItemSurface::validIndex(i); ++i) {
        items.number(i).setCaption(givenNumber(item, i));
        if (!self)
            continue;
        showTrueNumber(s, i, QString::number(valueAt(item.OrderRightRef, i)));
        const bool same = items.number(i).caption() == s.trueNumber(i).caption();
        markCircle(items.circle(i), same ? Green : Red);
    }
}

bool filled(const items::CurrentItem &item, int column, int row)
{
    return !valueAt(item.MatchTexts[std::size_t(column)], row).trimmed().isEmpty();
}

void renderMatching(ReviewSurface &s, const engine::TestingSession &session)
{
    ItemSurface &items = s.items();
    const items::CurrentItem &item = session.item;
    for (int b = 0; b < item.AnswerTexts.size() && ItemSurface::validIndex(b); ++b)
        items.number(b).setCaption(item.AnswerTexts[b]);
    if (!selfControl(session))
        return;
    const int n = item.ElemCount;
    for (int r0 = 0; r0 < n; ++r0)
        for (int r1 = 0; r1 < n; ++r1) {
            if (valueAt(item.PairNo[0], r0) != valueAt(item.PairNo[1], r1) || !filled(item, 0, r0)
                || !filled(item, 1, r1))
                continue;
            const int left = r0, right = n + r1;
            if (!ItemSurface::validIndex(right))
                continue;
            int target = -1, partner = -1;
            if (items.circle(left).backColor() == Orange)
                target = right, partner = left;
            else if (items.circle(right).backColor() == Orange)
                target = left, partner = right;
            if (target < 0)
                continue;
            const QString rightNumber = items.number(partner).caption();
            showTrueNumber(s, target, rightNumber);
            const QString given = items.number(target).caption();
            if (given == rightNumber)
                markCircle(items.circle(target), Green);
            else if (!given.isEmpty())
                markCircle(items.circle(target), Red);
        }
}

// The signs of one option on a drawing surface whose origin lies at (x0, y0)
// of the item area; dot is the centre of the question mark's dot there.
void drawSigns(forms::PictureBox &on, const QString &marks, const forms::Control &check, double x0, double y0,
               QPointF dot)
{
    const double L = check.left() - x0, T = check.top() - y0;
    const double W = check.width(), H = check.height();
    if (marks.contains(QLatin1Char('F'))) {
        on.line(L - W, T, L - W / 1.3, T + H, Green);
        on.arc(L + 0.4 * W, T + H, 1.1 * W, Green, 2, 3.14);
    }
    if (marks.contains(QLatin1Char('R'))) {
        on.line(L - W, T, L - 0.1 * W, T + 0.9 * H, Red);
        on.line(L - W, T + 0.9 * H, L - 0.1 * W, T, Red);
    }
    if (marks.contains(QLatin1Char('G'))) {
        on.arc(L - 1.2 * W, T + 0.5 * H, 0.3 * W, Red, 6.28, 3.14, 1.1);
        on.line(L - 1.2 * W, T + 0.75 * H, L - W, T + 0.5 * H, Red);
        on.circle(dot.x(), dot.y(), 20, Red);
    }
}

// The place of the signs beside a check box: one and a half box widths to
// its left, a little lower than the box.
QRectF signPlace(const forms::Control &check)
{
    return {check.left() - 1.5 * check.width(), check.top(), 1.5 * check.width(), 1.15 * check.height()};
}

bool shownOver(const forms::Image &picture, const QRectF &place)
{
    return picture.visible() && QRectF(picture.left(), picture.top(), picture.width(), picture.height()).intersects(place);
}

// Whether a picture hides the sign place of a check box, so that the signs
// go into a box over it: a coded bank's content picture that reaches right
// of the box and below it, or any other picture shown over the place (a
// plain bank's content picture, the picture of an option in the column to
// the left).
bool pictureCovers(const ItemSurface &items, const forms::Control &check)
{
    const forms::Image &content = items.contentImage();
    if (content.visible() && content.right() > check.left() && content.bottom() > check.bottom())
        return true;
    const QRectF place = signPlace(check);
    if (shownOver(items.contentOle(), place) || shownOver(content, place))
        return true;
    for (int i = 0; i < SurfaceMembers; ++i)
        if (shownOver(items.elementOle(i), place) || shownOver(items.elementImage(i), place))
            return true;
    return false;
}

}  // namespace

ReviewSurface::ReviewSurface(forms::Form &window, forms::PictureBox &bottomBar) : items_(window, bottomBar)
{
    for (int i = 0; i < SurfaceMembers; ++i) {
        auto &label = window.add<forms::Label>(QStringLiteral("TrueNom"), i, &items_.area());
        label.setFontName(QStringLiteral("Arial"));
        label.setAlignment(forms::Alignment::Center);
        label.setUseMnemonic(false);
        label.hide();
        trueNumber_.set(i, label);
    }
    for (int i = 0; i < SignBoxes; ++i) {
        auto &box = window.add<forms::PictureBox>(QStringLiteral("PctForMark"), i, &items_.area());
        box.setBorderStyle(0);
        box.hide();
        signBox_.set(i, box);
    }
    trueNumber_.forEach([](forms::Label &label) {
        label.setBorderStyle(0);
        label.setBackStyle(forms::BackStyle::Transparent);
        label.setFontSize(TrueNumberFontSize);
        label.setFontBold(true);
        label.setForeColor(RightText);
    });
}

QString ReviewGapCaption(const QString &content)
{
    const qsizetype p = content.indexOf(items::GapMarker);
    if (p < 0)
        return content + QStringLiteral(" ... ");
    return content.left(p) + QStringLiteral(" ... ") + content.mid(p + items::GapMarker.size());
}

void RenderReviewItem(ReviewSurface &s, engine::TestingSession &session, const QString &mode)
{
    ItemSurface &items = s.items();
    LayoutItem(items, session);
    s.trueNumber_.forEach([](forms::Label &label) { label.hide(); });
    // The signs of the item before go with it.
    items.area().cls();
    s.signBox_.forEach([](forms::PictureBox &box) {
        box.cls();
        box.hide();
    });
    s.signs_.clear();
    if (mode != ReviewTag)
        return;
    const items::ItemKind kind = session.item.TypeTZ;
    skipFailure([&] {
        if (items::isOpenAnswerKind(kind))
            renderTypedAnswer(s, session);
        else if (items::isChoiceKind(kind))
            renderChoice(s, session);
        else if (items::isOrderingKind(kind))
            renderOrdering(s, session);
        else if (items::isMatchingKind(kind))
            renderMatching(s, session);
    });
}

void DrawMarks(ReviewSurface &s, const QString &marks, int i)
{
    ItemSurface &items = s.items();
    if (!ItemSurface::validIndex(i))
        return;
    const forms::CheckBox &check = items.check(i);
    forms::PictureBox &area = items.area();
    const double L = check.left(), T = check.top(), W = check.width(), H = check.height();
    const bool boxed = pictureCovers(items, check) && ReviewSurface::hasSignBox(i);
    if (boxed) {
        forms::PictureBox &box = s.signBox(i);
        box.setBorderStyle(0);
        box.setBackColor(area.backColor());
        box.setAutoRedraw(true);
        box.setDrawWidth(area.drawWidth());
        box.setFillStyle(area.fillStyle());
        const QRectF place = signPlace(check);
        box.move(place.left(), place.top(), place.width(), place.height());
        box.show();
        drawSigns(box, marks, check, L - 1.5 * W, T, QPointF(0.3 * W, 1.05 * H));
    } else {
        drawSigns(area, marks, check, 0, 0, QPointF(L - 1.2 * W, T + H + 30));
    }
    s.signs_.push_back({i, marks, boxed});
}

}  // namespace orbita::presentation
