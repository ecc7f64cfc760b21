/*
 * Lays a test item out on the surface as a fixed chain of steps that LayoutItem runs: empty, fill,
 * style, frame, place, reveal. The steps share the session: FillItem counts the filled matching
 * entries, PlaceItemFrame stores the inner size of the item area, and the placing functions turn
 * fractions of that size into cells of a grid. Because later steps read what earlier ones stored,
 * their order matters. Labels stop sizing themselves during the chain; once they have measured
 * their text again, KeepRowsApart pushes colliding rows down or shrinks their font. Many control
 * operations run through skipFailure, so one bad picture or text costs that part and not the whole
 * item.
 */
#include "presentation/item_layout.h"

#include "common/basic_conversions.h"
#include "common/log.h"
#include "items/current_item.h"
#include "items/display_options.h"
#include "presentation/item_accessibility.h"
#include "presentation/item_pictures.h"
#include "startup/station_state.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace orbita::presentation {

namespace {

// Circle colours (&H00BBGGRR).
constexpr forms::Color Orange = 0x80FF;
// Red is the low byte: 0x8000 is green at half strength, and 0x80FF above is full red with half
// green.
constexpr forms::Color Green = 0x8000;

// Runs one control operation of a step that goes on when an operation
// fails: an item whose picture cannot be bound is shown without it, and
// staff learn why.
template <class F>
void skipFailure(F &&op)
{
    // Only exceptions derived from std::exception are swallowed. The operation stops where it
    // threw, so statements grouped in one call are lost together; that is why callers wrap small
    // groups.
    try {
        op();
    } catch (const std::exception &e) {
        qCWarning(lcItems).noquote() << "a part of the item is left out of its layout:" << QString::fromUtf8(e.what());
    }
}

// Whole twips, halves to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }

// Integer division of the layouts: both operands are rounded to whole
// numbers first (halves to even) and the remainder is dropped. A zero
// divisor gives 0: a grid without rows or columns places nothing.
double idiv(double a, double b)
{
    // The divisor is tested after rounding, so 0.5 counts as zero too (halves go to even).
    // Example: idiv(7.5, 2) rounds 7.5 to 8 and gives 4, while idiv(6.5, 2) rounds to 6 and gives
    // 3.
    const double d = roundEven(b);
    if (d == 0)
        return 0;
    return std::trunc(roundEven(a) / d);
}

// Truncation toward zero.
double fix(double v) { return std::trunc(v); }

// The station's flag is read at every call, so binding, styling, moving and showing a picture must
// all take the code from here to reach the same control.
int contentCode() { return items::contentPictureCode(startup::station().NtzCoded); }
int elementCode() { return items::elementPictureCode(startup::station().NtzCoded); }

// A picture id held as text ("15", "15.0"), rounded to a whole number;
// false for a text that is no number.
bool pictureId(const QString &text, std::int32_t &id)
{
    // The id is written even when the conversion failed, so callers must look at the returned flag
    // before using it.
    const common::Converted<std::int32_t> whole = common::CLng(text);
    id = whole.value;
    return whole.ok();
}

// An index off the surface or a text that is no number binds nothing and logs nothing; only a
// failing BindPicture leaves a warning.
void bindElementPicture(ItemSurface &s, const QString &text, int i)
{
    std::int32_t id = 0;
    if (ItemSurface::validIndex(i) && pictureId(text, id))
        skipFailure([&] { BindPicture(s, elementCode(), id, i); });
}

void setElementText(ItemSurface &s, const QString &text, int i)
{
    if (ItemSurface::validIndex(i))
        skipFailure([&] { s.elementText(i).setCaption(text); });
}

// A list shorter than the item's element count yields empty texts instead of reading past its end.
QString answerText(const items::CurrentItem &item, int i)
{
    const auto &texts = item.AnswerTexts;
    return i >= 0 && i < texts.size() ? texts[i] : QString();
}

// The column must be 0 or 1, as it is not checked here; a row outside the list reads as an empty
// text, which the matching code treats as a blank entry.
QString matchText(const items::CurrentItem &item, int column, int row)
{
    const auto &texts = item.MatchTexts[std::size_t(column)];
    return row >= 0 && row < texts.size() ? texts[row] : QString();
}

// FillItem, PlaceOrderElements and RevealItem all ask this, so an element is bound, moved and
// shown as the same sort of control. An element without an info entry counts as text.
bool orderPicture(const items::CurrentItem &item, int i)
{
    const auto &info = item.OrderInfo;
    return i >= 0 && i < info.size() && info[i][items::OrderPictureFlag] != 0;
}

// The font, colours and back style of a style group (and, as asked, its
// border and alignment) in one go: every font change of a self-sizing label
// measures its text anew.
void applyStyle(forms::Control &c, const items::StyleGroup &g, bool border, bool alignment)
{
    // Starts from the control's present font, so whatever the group leaves open is kept. That
    // includes a size KeepRowsApart reduced for an earlier item, which is why LayoutItem restores
    // those sizes first.
    forms::Font f = c.font();
    // A group without a font name or size (a bank without options) keeps
    // the control's own.
    if (!g.FontName.isEmpty())
        f.name = g.FontName;
    if (g.FontSize > 0)
        f.size = g.FontSize;
    // Unlike name and size, these four flags have no "not given" state and are overwritten each
    // time.
    f.bold = g.FontBold;
    f.italic = g.FontItalic;
    f.underline = g.FontUnderline;
    f.strikethrough = g.FontStrikethru;
    c.setFont(f);
    c.setForeColor(items::colorNumber(g.ForeColor));
    c.setBackStyle(g.BackStyle == 0 ? forms::BackStyle::Transparent : forms::BackStyle::Opaque);
    c.setBackColor(items::colorNumber(g.BackColor));
    if (border)
        c.setBorderStyle(g.Bordered ? 1 : 0);
    // The number is cast straight to the enum, so values outside 0 to 2 are dropped and the
    // control keeps its alignment.
    if (alignment && g.Alignment >= 0 && g.Alignment <= 2)
        c.setAlignment(forms::Alignment(g.Alignment));
}

void stylePicture(ItemSurface &s, int code, const items::StyleGroup &g, int i)
{
    StylePicture(s, code, g.BackStyle, items::colorNumber(g.BackColor), g.Bordered, g.ClipPicture, i);
}

// Calls f(column, row, element index) for each non-empty entry of a
// matching item, left column first, in row order.
template <class F>
void forEachMatchEntry(const items::CurrentItem &item, F &&f)
{
    // The right column starts at element n, whatever number of entries is blank: with n = 4, row 2
    // on the right is element 6. PlaceMatchColumn and KeepRowsApart count on the same numbering.
    // The index may exceed the surface, so the callback has to check it.
    const int n = item.ElemCount;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < n; ++r) {
            const int i = c * n + r;
            if (matchText(item, c, r).trimmed().isEmpty())
                continue;
            f(c, r, i);
        }
}

}  // namespace

namespace {

// Self-sizing labels measure their text after every change of their state;
// while an item is laid out the content and element texts change many times
// (hidden, filled, styled, moved, shown). They size themselves once, when
// the layout is done, which gives the same heights for far fewer
// measurements. The instruction line keeps sizing itself: the item area is
// framed below it.
class DeferredAutoSize {
public:
    // Remembers which labels were sizing themselves before switching them off, so that a label of
    // fixed size is not turned into a self-sizing one at the end.
    explicit DeferredAutoSize(ItemSurface &s)
    {
        labels_[0] = &s.contentText();
        for (int i = 0; i < SurfaceMembers; ++i)
            labels_[std::size_t(i) + 1] = &s.elementText(i);
        for (std::size_t k = 0; k < labels_.size(); ++k) {
            wasOn_[k] = labels_[k]->autoSize();
            labels_[k]->setAutoSize(false);
        }
    }
    // Switching sizing back on is what makes the labels measure their text. Each one is wrapped on
    // its own because an exception leaving a destructor would end the program, and so that one
    // failing label does not keep the rest from being restored.
    ~DeferredAutoSize()
    {
        for (std::size_t k = 0; k < labels_.size(); ++k)
            if (wasOn_[k])
                skipFailure([&] { labels_[k]->setAutoSize(true); });
    }
    // A copy would switch sizing back on when it is destroyed, while the layout is still running.
    DeferredAutoSize(const DeferredAutoSize &) = delete;
    DeferredAutoSize &operator=(const DeferredAutoSize &) = delete;

private:
    // Slot 0 is the content text and slot i + 1 the text of element i. The labels belong to the
    // surface, which must outlive this object.
    std::array<forms::Label *, SurfaceMembers + 1> labels_{};
    std::array<bool, SurfaceMembers + 1> wasOn_{};
};

}  // namespace

// Fonts shrunk for the previous item get their old size back before anything else, since a style
// group without a size would otherwise leave them small.
void LayoutItem(ItemSurface &surface, engine::TestingSession &session)
{
    // Each pair by name: clang before 16 takes no structured binding into a lambda.
    for (const auto &shrunk : surface.shrunkFonts())
        skipFailure([&] { shrunk.first->setFontSize(shrunk.second); });
    surface.shrunkFonts().clear();
    {
        // The block sets the moment of measuring: sizing comes back at its closing brace, also
        // when a step throws.
        const DeferredAutoSize sizeOnce(surface);
        ClearItemArea(surface);
        // Must come before styling and placing, which read the MatchFilled counts made here, and
        // before PlaceItemFrame, which needs the height of the instruction line with its new
        // caption.
        FillItem(surface, session);
        ApplyDisplayOptions(surface, session);
        StyleAnswerField(surface, session);
        // Follows the two styling steps because it reads the heights of the instruction line and
        // the prompt, and precedes LayoutByKind, which multiplies its fractions by the area size
        // stored here.
        PlaceItemFrame(surface, session);
        LayoutByKind(surface, session);
        RevealItem(surface, session);
    }
    // Stands outside the block because row collisions can be seen only in the measured heights,
    // and after RevealItem because hidden controls are not counted.
    skipFailure([&] { KeepRowsApart(surface, session); });
    skipFailure([&] { DescribeItem(surface, session.item); });
}

namespace {

// One row of a grid of answer elements: the controls that stand at its top
// (the check boxes or circles and the texts or pictures beside them).
struct GridRow {
    // The top as the layout set it; it stays unchanged while separateRows moves the controls, so
    // it serves as the design position on every pass.
    double top = 0;
    std::vector<forms::Control *> controls;
};

// The visible controls of elements first..last - 1, as rows by their tops
// (a layout puts every cell of a grid row at the same top).
std::vector<GridRow> gridRows(ItemSurface &s, engine::TestingSession &session, int first, int last)
{
    std::vector<GridRow> rows;
    const auto add = [&](forms::Control *c) {
        // An element may have no picture field, and its unused text or picture is hidden. Leaving
        // both out keeps a hidden control from stretching a row.
        if (!c || !c->visible())
            return;
        // Tops within half a twip count as one row, which absorbs rounding between controls placed
        // from the same computed value.
        auto row = std::find_if(rows.begin(), rows.end(), [&](const GridRow &r) { return std::abs(r.top - c->top()) < 0.5; });
        if (row == rows.end()) {
            rows.push_back({c->top(), {}});
            row = rows.end() - 1;
        }
        row->controls.push_back(c);
    };
    const items::ItemKind kind = session.item.TypeTZ;
    for (int i = std::max(first, 0); i < last && i < SurfaceMembers; ++i) {
        if (items::isChoiceKind(kind))
            add(&s.check(i));
        else
            add(&s.circleFrame(i));
        // Text and picture are both offered; the one that RevealItem left hidden drops out in add.
        add(&s.elementText(i));
        add(s.pictureField(elementCode(), i));
    }
    // Elements run down one grid column and then the next, so rows need not be found in order from
    // top to bottom, while separateRows compares each row with its successor.
    std::sort(rows.begin(), rows.end(), [](const GridRow &a, const GridRow &b) { return a.top < b.top; });
    return rows;
}

// Moves rows down where a row's tallest control reaches into the next one,
// and the whole grid below least; returns the grid's bottom.
double separateRows(const std::vector<GridRow> &rows, const std::vector<std::vector<double>> &designTops, double least,
                    double gap)
{
    // The shift grows from row to row and is never taken back. Example: tops 0, 500 and 1000 with
    // gap 50, first row ending at 600: 600 + 50 - 500 = 150, so the second row goes to 650 and the
    // third to 1150, or lower if the second is itself too tall.
    double shift = rows.empty() ? 0 : std::max(least - rows.front().top, 0.0);
    double bottom = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double rowBottom = 0;
        for (std::size_t k = 0; k < rows[r].controls.size(); ++k) {
            forms::Control *c = rows[r].controls[k];
            // Computed from the design top and not from the present one, so repeated passes with
            // smaller fonts do not add up and rows can move back up.
            c->setTop(designTops[r][k] + shift);
            rowBottom = std::max(rowBottom, c->bottom());
        }
        bottom = std::max(bottom, rowBottom);
        if (r + 1 < rows.size()) {
            const double nextTop = rows[r + 1].top + shift;
            if (rowBottom + gap > nextTop)
                shift += rowBottom + gap - nextTop;
        }
    }
    return bottom;
}

// The smallest element text a grid shrinks to (points).
constexpr double LeastElementFont = 8;

// content: a content text the grid must start below (nullptr: none); it
// shrinks with the grid's texts.
void keepGridApart(ItemSurface &s, engine::TestingSession &session, int first, int last, forms::Label *content,
                   double gap)
{
    // Runs on visible, already measured controls. Design tops and font sizes are noted before
    // anything changes, as every pass of the loop below starts from them.
    std::vector<GridRow> rows = gridRows(s, session, first, last);
    if (rows.empty())
        return;
    std::vector<std::vector<double>> tops;
    std::vector<std::pair<forms::Label *, double>> texts;
    if (content)
        texts.emplace_back(content, content->font().size);
    for (const GridRow &r : rows) {
        tops.emplace_back();
        for (forms::Control *c : r.controls) {
            tops.back().push_back(c->top());
            if (c->kind() == forms::Kind::Label)
                texts.emplace_back(static_cast<forms::Label *>(c), c->font().size);
        }
    }
    const double areaBottom = session.places.AreaHeight;
    // Texts that wrap move the rows below them down; a grid that then runs
    // out of the item area is set in a smaller font, step by step.
    for (double scale = 1.0;; scale -= 0.1) {
        bool smaller = false;
        if (scale < 1.0) {
            for (auto &[label, size] : texts) {
                const double wanted = std::max(LeastElementFont, std::round(size * scale * 2) / 2);
                // Only ever reduces: a text that is already below the least size stays as it is
                // instead of being raised to it.
                if (wanted < label->font().size) {
                    label->setFontSize(wanted);
                    smaller = true;
                }
            }
            // No text got smaller, so another pass would give the same rows. The loop ends with
            // the last arrangement, which may still reach past the area.
            if (!smaller)
                break;
        }
        // Read anew on each pass, because the content text shrinks along with the options and its
        // bottom moves up.
        const double least = content ? content->bottom() + gap : 0;
        if (separateRows(rows, tops, least, gap) <= areaBottom)
            break;
    }
    // Remembers the original size of each text that changed, for LayoutItem to restore before the
    // next item.
    for (const auto &[label, size] : texts)
        if (label->font().size != size)
            s.shrunkFonts().emplace_back(label, size);
}

}  // namespace

// Needs the tops set by the placing functions and the area height from PlaceItemFrame. Open-answer
// items have no grid and are left alone.
void KeepRowsApart(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    const double gap = idiv(s.check(0).width(), 4);
    if (items::isChoiceKind(kind)) {
        // The options start below a content text that wrapped into them.
        forms::Label *content = !items::contentIsPicture(kind) && s.contentText().visible() ? &s.contentText() : nullptr;
        keepGridApart(s, session, 0, n, content, gap);
    } else if (items::isOrderingKind(kind)) {
        keepGridApart(s, session, 0, n, nullptr, gap);
    } else if (items::isMatchingKind(kind)) {
        // The two columns are separate grids: a long text on the left neither moves nor shrinks
        // the entries on the right.
        keepGridApart(s, session, 0, n, nullptr, gap);
        keepGridApart(s, session, n, 2 * n, nullptr, gap);
    }
}

// Works on every member of the surface, not just those the last item used, since the previous
// element count is not known here.
void ClearItemArea(ItemSurface &s)
{
    skipFailure([&] { s.fraza().hide(); });
    skipFailure([&] { s.contentText().hide(); });
    skipFailure([&] { s.answerPrompt().hide(); });
    skipFailure([&] {
        s.answerBox().setText(QString());
        s.answerBox().hide();
    });
    skipFailure([&] { ClearPictures(s); });
    for (int i = 0; i < SurfaceMembers; ++i) {
        skipFailure([&] {
            s.check(i).hide();
            s.check(i).setValue(0);
        });
        skipFailure([&] { s.elementText(i).hide(); });
        skipFailure([&] { s.circleFrame(i).hide(); });
        // The circle is hidden through its frame, but its colours and border would stay orange
        // from a matching item and show up in the next one.
        skipFailure([&] {
            forms::Shape &circ = s.circle(i);
            circ.setBackColor(forms::colors::White);
            circ.setBorderColor(forms::colors::Black);
            circ.setBorderWidth(1);
        });
        skipFailure([&] {
            forms::Label &nom = s.number(i);
            nom.setForeColor(Green);
            nom.setCaption(QString());
        });
    }
}

void FillItem(ItemSurface &s, engine::TestingSession &session)
{
    // Taken by non-const reference because the matching branch writes its counts into the item.
    items::CurrentItem &item = session.item;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    skipFailure([&] { s.fraza().setCaption(item.FrazaText); });

    if (items::hasContent(kind)) {
        if (!items::contentIsPicture(kind)) {
            skipFailure([&] { s.contentText().setCaption(item.SodergTZ); });
        } else {
            std::int32_t id = 0;
            if (pictureId(item.SodergTZ, id))
                skipFailure([&] { BindPicture(s, contentCode(), id, 0); });
        }
        if (items::isChoiceKind(kind))
            for (int i = 0; i < n && i < SurfaceMembers; ++i) {
                if (items::optionsArePictures(kind))
                    bindElementPicture(s, answerText(session.item, i), i);
                else
                    setElementText(s, answerText(session.item, i), i);
            }
    } else if (items::isOrderingKind(kind)) {
        // Ordering items may mix texts and pictures, so the choice is made per element and not by
        // the kind.
        for (int i = 0; i < n && i < SurfaceMembers; ++i) {
            if (orderPicture(session.item, i))
                bindElementPicture(s, answerText(session.item, i), i);
            else
                setElementText(s, answerText(session.item, i), i);
        }
    } else if (items::isMatchingKind(kind)) {
        // Reset first, or laying the same item out again would double the counts. Blank entries
        // are not counted, so a left column of four rows with one blank gives 3; PlaceMatchColumn
        // sizes its grid by this and RevealItem picks the numbered column by it.
        item.MatchFilled = {0, 0};
        forEachMatchEntry(session.item, [&](int c, int r, int i) {
            const QString text = matchText(session.item, c, r);
            if (items::matchColumnIsPicture(kind, c))
                bindElementPicture(s, text, i);
            else
                setElementText(s, text, i);
            ++item.MatchFilled[std::size_t(c)];
        });
    }
}

// Text styles go on while the labels are not sizing themselves, except the instruction line, which
// measures itself here and so gives PlaceItemFrame a usable height.
void ApplyDisplayOptions(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    const items::DisplayOptions &o = session.options;
    const items::ItemKind kind = item.TypeTZ;
    const auto &instruction = o.Style[items::InstructionStyle];
    const auto &content = o.Style[items::ContentStyle];
    const auto &element = o.Style[items::ElementStyle];

    const forms::Color back = items::colorNumber(o.FormBackColor);
    s.window().setBackColor(back);
    s.area().setBackColor(back);
    for (int i = 0; i < SurfaceMembers; ++i) {
        s.circleFrame(i).setBackColor(back);
        s.check(i).setBackColor(back);
    }

    applyStyle(s.fraza(), instruction, false, true);

    // Every code up to the last choice kind, no item included.
    if (kind <= items::ItemKind::ChoicePictures) {
        applyStyle(s.contentText(), content, true, false);
        stylePicture(s, contentCode(), content, 0);
    }

    for (int i = 0; i < SurfaceMembers; ++i) {
        applyStyle(s.elementText(i), element, true, false);
        stylePicture(s, elementCode(), element, i);
    }

    // The left column stands in for the content of a matching item, so it takes the content style
    // over the element style that the loop above has just given it. The order of the two loops is
    // therefore essential.
    if (items::isMatchingKind(kind) && !items::matchColumnIsPicture(kind, 0)) {
        for (int i = 0; i < item.ElemCount && i < SurfaceMembers; ++i)
            applyStyle(s.elementText(i), content, true, false);
    } else if (items::matchColumnIsPicture(kind, 0)) {
        for (int i = 0; i < item.MatchFilled[0] && i < SurfaceMembers; ++i)
            stylePicture(s, elementCode(), content, i);
    }
}

void StyleAnswerField(ItemSurface &s, engine::TestingSession &session)
{
    const auto &content = session.options.Style[items::ContentStyle];
    // A content style without a size counts as 0, which leaves the prompt's least size in force.
    const double size = std::max(AnswerPromptFontSize, content.FontSize > 0 ? double(content.FontSize) : 0.0);
    skipFailure([&] { s.answerPrompt().setFontSize(size); });
    skipFailure([&] {
        forms::Font f = s.answerBox().font();
        if (!content.FontName.isEmpty())
            f.name = content.FontName;
        f.size = size;
        s.answerBox().setFont(f);
    });
}

void StylePicture(ItemSurface &s, int pictureCode, int backStyle, std::uint32_t backColor, bool bordered, bool clip,
                  int i)
{
    // An index or code without a picture field is passed over, so callers can loop over all
    // members without asking first.
    forms::Image *field = s.pictureField(pictureCode, i);
    if (!field)
        return;
    // Codes 2 and 4 take background, border and size mode; for other codes just the border is set
    // and the remaining arguments have no effect.
    if (pictureCode == 2 || pictureCode == 4) {
        field->setBackStyle(backStyle == 0 ? forms::BackStyle::Transparent : forms::BackStyle::Opaque);
        field->setBackColor(backColor);
        field->setBorderStyle(bordered ? 1 : 0);
        field->setSizeMode(clip ? forms::Image::Clip : forms::Image::Zoom);
    } else {
        field->setBorderStyle(bordered ? 1 : 0);
    }
}

void PlaceItemFrame(ItemSurface &s, engine::TestingSession &session)
{
    items::LayoutPlaces &places = session.places;
    forms::Label &fraza = s.fraza();
    forms::PictureBox &area = s.area();
    forms::PictureBox &bar = s.bottomBar();
    forms::Label &prompt = s.answerPrompt();

    // A quarter of a check box's width is the unit of spacing, so the margins follow the size of
    // the controls.
    const double gap = idiv(s.check(0).width(), 4);
    const double windowWidth = s.window().scaleWidth();
    double frazaWidth = windowWidth - 8 * gap;
    // Beside a control standing over the right end of its row (the verdict
    // panel) the line wraps in the width left, one gap short of it; a
    // centred line keeps as much clear on the left, so that it stays
    // centred under the window at every width.
    double left = 4 * gap;
    // Example with window 12000, reserve 2000 and gap 60. Centred: 12000 - 2 * 2060 = 7880 wide
    // from 2060, equally clear on both sides. Otherwise: 12000 - 2000 - 300 = 9700 wide from 240,
    // ending at 9940, one gap before the reserved 2000.
    if (s.frazaRightReserve() > 0) {
        if (fraza.alignment() == forms::Alignment::Center) {
            frazaWidth = std::min(frazaWidth, windowWidth - 2 * (s.frazaRightReserve() + gap));
            left = (windowWidth - std::max(frazaWidth, 0.0)) / 2;
        } else {
            frazaWidth = std::min(frazaWidth, windowWidth - s.frazaRightReserve() - 5 * gap);
        }
    }
    // The width is floored at 0 for a window narrower than its margins. The height passed is the
    // present one; the line sizes itself to the new width, so the height has to be read again
    // below.
    fraza.move(left, s.topReserve() + gap, std::max(frazaWidth, 0.0), fraza.height());
    const double areaTop = fraza.top() + fraza.height();
    // The area reaches from the instruction line to one gap above the bottom bar, so a longer
    // instruction leaves less height for the item.
    area.move(bar.left(), areaTop, bar.width(), bar.top() - (areaTop + gap));
    // The fractions of the item's regions are taken of the inner size, so this must follow the
    // move and precede any placing.
    places.AreaHeight = float(area.innerHeight());
    places.AreaWidth = float(area.innerWidth());
    prompt.move(300, area.height() - prompt.height());
    // The field begins where the prompt ends and stops 300 short of the bar's width, matching the
    // 300 left of the prompt: (prompt + 300) + (bar - prompt - 600) = bar - 300.
    s.answerBox().move(prompt.width() + 300, prompt.top(), bar.width() - prompt.width() - 600, prompt.height());
}

// Runs last so that controls appear already filled, styled and placed. Its tests for text or
// picture mirror those of FillItem; if they differed, an empty control would be shown.
void RevealItem(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    skipFailure([&] { s.area().show(); });
    skipFailure([&] { s.fraza().show(); });

    if (items::hasContent(kind)) {
        if (!items::contentIsPicture(kind))
            skipFailure([&] { s.contentText().show(); });
        else
            skipFailure([&] { ShowPicture(s, contentCode(), 0); });
        if (items::isOpenAnswerKind(kind)) {
            skipFailure([&] { s.answerPrompt().show(); });
            skipFailure([&] { s.answerBox().show(); });
        } else {
            for (int i = 0; i < n && i < SurfaceMembers; ++i) {
                skipFailure([&] {
                    s.check(i).show();
                    s.check(i).setEnabled(true);
                });
                if (!items::optionsArePictures(kind))
                    skipFailure([&] { s.elementText(i).show(); });
                else
                    skipFailure([&] { ShowPicture(s, elementCode(), i); });
            }
        }
    } else if (items::isOrderingKind(kind)) {
        for (int i = 0; i < n && i < SurfaceMembers; ++i) {
            skipFailure([&] { s.circleFrame(i).show(); });
            if (orderPicture(session.item, i))
                skipFailure([&] { ShowPicture(s, elementCode(), i); });
            else
                skipFailure([&] { s.elementText(i).show(); });
        }
    } else if (items::isMatchingKind(kind)) {
        // The column with fewer entries carries the numbers, the left one on a tie: 4 left and 3
        // right number the right column, 3 and 3 the left.
        const int numbered = item.MatchFilled[1] < item.MatchFilled[0] ? 1 : 0;
        int count = 0;
        forEachMatchEntry(session.item, [&](int c, int, int i) {
            if (!ItemSurface::validIndex(i))
                return;
            skipFailure([&] { s.circleFrame(i).show(); });
            if (c == numbered) {
                // Counts the filled entries in row order, so the numbers run on without a hole
                // where a row is blank.
                ++count;
                skipFailure([&] {
                    forms::Shape &circ = s.circle(i);
                    circ.setBackColor(Orange);
                    circ.setBorderColor(Orange);
                    circ.setBorderWidth(3);
                    forms::Label &nom = s.number(i);
                    nom.setForeColor(forms::colors::White);
                    nom.setCaption(QString::number(count));
                });
            }
            if (items::matchColumnIsPicture(kind, c))
                skipFailure([&] { ShowPicture(s, elementCode(), i); });
            else
                skipFailure([&] { s.elementText(i).show(); });
        });
    }
}

// PlaceItemFrame must have run for this session, since each branch scales its regions by the
// stored area size.
void LayoutByKind(ItemSurface &s, engine::TestingSession &session)
{
    const items::ItemKind kind = session.item.TypeTZ;
    if (items::isOpenAnswerKind(kind))
        LayoutOpenItem(s, session);
    else if (items::isChoiceKind(kind))
        LayoutChoiceItem(s, session);
    else if (items::isOrderingKind(kind))
        LayoutOrderItem(s, session);
    else if (items::isMatchingKind(kind))
        LayoutMatchItem(s, session);
}

namespace {

// A region of fractions of the item area in twips.
std::array<float, 4> scaled(const items::LayoutPlaces &places, const std::array<float, 4> &rect, bool rounded)
{
    // The order is left, top, width, height. An area of 10000 by 6000 with fractions 0.1, 0.5,
    // 0.4, 0.1 gives 1000, 3000, 4000, 600.
    std::array<float, 4> place{places.AreaWidth * rect[0], places.AreaHeight * rect[1], places.AreaWidth * rect[2],
                               places.AreaHeight * rect[3]};
    if (rounded)
        for (float &v : place)
            v = float(roundEven(v));
    return place;
}

}  // namespace

// Places the content alone; the prompt and the answer field got their places in PlaceItemFrame.
void LayoutOpenItem(ItemSurface &s, engine::TestingSession &session)
{
    session.places.ContentPlace = scaled(session.places, session.item.ContentRect, false);
    skipFailure([&] { PlaceContent(s, session); });
}

void LayoutChoiceItem(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    items::LayoutPlaces &places = session.places;
    places.ContentPlace = scaled(session.places, item.ContentRect, true);
    places.ElemPlace[0] = scaled(session.places, item.ElemRect[0], true);
    // Content and options are placed in separate calls so that a failure in one still leaves the
    // other in position.
    skipFailure([&] { PlaceContent(s, session); });
    skipFailure([&] { PlaceChoiceOptions(s, session, 0, item.LayoutScheme); });
}

void LayoutOrderItem(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    // Only the width and height of this region are used later; PlaceOrderElements works out the
    // position of the grid itself.
    session.places.ElemPlace[0] = scaled(session.places, item.ElemRect[0], false);
    skipFailure([&] { PlaceOrderElements(s, session, 0, item.LayoutScheme); });
}

void LayoutMatchItem(ItemSurface &s, engine::TestingSession &session)
{
    const items::CurrentItem &item = session.item;
    items::LayoutPlaces &places = session.places;
    places.ElemPlace[0] = scaled(session.places, item.ElemRect[0], false);
    places.ElemPlace[1] = scaled(session.places, item.ElemRect[1], false);
    skipFailure([&] { PlaceMatchColumn(s, session, 0, 0, item.LayoutScheme); });
    skipFailure([&] { PlaceMatchColumn(s, session, 1, 1, item.LayoutScheme); });
}

// Expects ContentPlace to have been filled by the calling layout function; it does no scaling of
// its own.
void PlaceContent(ItemSurface &s, engine::TestingSession &session)
{
    const items::ItemKind kind = session.item.TypeTZ;
    if (!items::hasContent(kind))
        return;
    const auto &p = session.places.ContentPlace;
    if (!items::contentIsPicture(kind))
        s.contentText().move(p[items::RectLeft], p[items::RectTop], p[items::RectWidth], p[items::RectHeight]);
    else
        MovePicture(s, contentCode(), 0, p[items::RectLeft], p[items::RectTop], p[items::RectWidth], p[items::RectHeight]);
}

void PlaceChoiceOptions(ItemSurface &s, engine::TestingSession &session, int region, const QString &scheme)
{
    if (region < 0 || region > 1)
        return;
    const items::CurrentItem &item = session.item;
    const items::LayoutPlaces &places = session.places;
    // The names follow the order in which scaled fills the array: left, top, width, height of the
    // first option's text.
    const auto &[L, T, W, H] = places.ElemPlace[std::size_t(region)];
    const int n = item.ElemCount;
    const double c = s.check(0).width();
    const int cols = SchemeColumns(scheme, 2);
    // Rounded up, so 5 options in 2 columns give 3 rows. SchemeColumns returns at least 1, so the
    // division holds; with no options rows is 0 and the loop that divides by it does not run.
    const int rows = (n + cols - 1) / cols;

    // A cell is the text width plus two check box widths. The last column needs no spacing after
    // it, hence the extra c allowed. Example: c = 240, W = 4000, 2 columns, area 8000: 2 * 4480 =
    // 8960 exceeds 8240, so a cell becomes 4120 and its text 3640.
    double p = W + 2 * c;
    if (cols * p > places.AreaWidth + c)
        p = idiv(places.AreaWidth + c, cols);
    double q = H + c / 2;
    if (rows * q > places.AreaHeight + c / 2)
        q = idiv(places.AreaHeight + c / 2, rows);

    const bool pictures = items::optionsArePictures(item.TypeTZ);
    for (int i = 0; i < n && i < SurfaceMembers; ++i) {
        // Elements fill a column from top to bottom before the next begins: with 3 rows, options 0
        // to 2 stand in the first column and 3 and 4 in the second.
        const int j = i / rows;
        const int k = i % rows;
        const double left = p * j + L;
        const double top = q * k + T;
        // The box hangs to the left of the text, so the region's left edge is that of the texts,
        // not of the boxes.
        skipFailure([&] { s.check(i).move(left - c, top); });
        if (pictures)
            skipFailure([&] { MovePicture(s, elementCode(), i, left, top, p - 2 * c, q - c / 2); });
        else
            skipFailure([&] { s.elementText(i).move(left, top, p - 2 * c, q - c / 2); });
    }
}

void PlaceOrderElements(ItemSurface &s, engine::TestingSession &session, int region, const QString &scheme)
{
    if (region < 0 || region > 1)
        return;
    const items::CurrentItem &item = session.item;
    const items::LayoutPlaces &places = session.places;
    const double W = places.ElemPlace[std::size_t(region)][items::RectWidth];
    const double H = places.ElemPlace[std::size_t(region)][items::RectHeight];
    const int n = item.ElemCount;
    const double c = s.circleFrame(0).width();
    const int cols = SchemeColumns(scheme, 2);
    const int rows = (n + cols - 1) / cols;
    const double aw = places.AreaWidth;
    const double ah = places.AreaHeight;

    // A cell holds a free width c, the circle of width c, 0.3 c of space and the text. If the
    // columns do not fit, the cells are narrowed and the loss falls on the texts, as the circle
    // part keeps its size.
    double p = 2.3 * c + W;
    if (cols * p > aw - 2 * c)
        p = idiv(aw - 2 * c, cols);
    double q = c / 4 + H;
    if (rows * q > ah - c)
        q = idiv(ah - c, rows);
    // The grid is centred across the area, while a quarter of the spare height goes above it.
    // Example: c = 405, W = 3000, 2 columns, area width 10000: p = 3931.5, spare 9190 - 7863 =
    // 1327, so x0 = 405 + 663 = 1068, the first circle stands at 1473 and its text at 1999.
    const double x0 = c + idiv(aw - 2 * c - cols * p, 2);
    const double y0 = idiv(ah - rows * q, 4);
    const double textOffset = fix(2.3 * c);
    const double rowGap = idiv(c, 4);

    for (int i = 0; i < n && i < SurfaceMembers; ++i) {
        const int j = i / rows;
        const int k = i % rows;
        const double top = q * k + y0;
        skipFailure([&] { s.circleFrame(i).move(p * j + x0 + c, top); });
        const double left = p * j + x0 + textOffset;
        if (orderPicture(session.item, i))
            skipFailure([&] { MovePicture(s, elementCode(), i, left, top, p - textOffset, q - rowGap); });
        else
            skipFailure([&] { s.elementText(i).move(left, top, p - textOffset, q - rowGap); });
    }
}

void PlaceMatchColumn(ItemSurface &s, engine::TestingSession &session, int column, int region, const QString &scheme)
{
    if (column < 0 || column > 1 || region < 0 || region > 1)
        return;
    const items::CurrentItem &item = session.item;
    const items::LayoutPlaces &places = session.places;
    const auto &[L, T, W, H] = places.ElemPlace[std::size_t(region)];
    const int n = item.ElemCount;
    const double c = s.circleFrame(0).width();
    // The left column reads digit 2 of the scheme and the right one digit 3, so the two can have
    // different grids.
    const int cols = SchemeColumns(scheme, 2 + column);
    const int filled = item.MatchFilled[std::size_t(column)];
    // Based on the filled entries, so blank rows take no space. It is 0 for an empty column, and
    // the loop condition then keeps the divisions by rows from being reached.
    const int rows = (filled + cols - 1) / cols;
    const double rowGap = idiv(c, 4);
    const double textOffset = fix(2.3 * c);
    const double circleOffset = fix(1.3 * c);

    double q = H + rowGap;
    if (rows * q > places.AreaHeight)
        q = idiv(places.AreaHeight, rows);
    double p = textOffset + W;
    if (cols * p > places.AreaWidth + c)
        p = idiv(places.AreaWidth + c, cols);
    // Shifts the cells left by the circle and its spacing, so that the texts, not the circles,
    // begin at the region's left edge L.
    const double x0 = L - circleOffset;

    const int base = column == 0 ? 0 : n;
    const bool pictures = items::matchColumnIsPicture(item.TypeTZ, column);
    int r = 0;  // the next entry of the column
    for (int cell = 0; rows > 0 && cell < rows * cols; ++cell) {
        // Cells and rows advance separately: blanks are skipped without using up a cell. With row
        // 1 of 4 blank in a single grid column, cells 0, 1 and 2 take rows 0, 2 and 3.
        while (r < n && matchText(session.item, column, r).trimmed().isEmpty())
            ++r;
        if (r >= n)
            break;
        // The element keeps the index of its row, not of its cell, so it is the same control that
        // FillItem filled and RevealItem shows.
        const int i = base + r++;
        if (!ItemSurface::validIndex(i))
            break;
        const int j = cell / rows;
        const int k = cell % rows;
        const double left = p * j + x0;
        const double top = q * k + T;
        skipFailure([&] { s.circleFrame(i).move(left, top); });
        if (pictures)
            skipFailure([&] { MovePicture(s, elementCode(), i, left + circleOffset, top, p - textOffset, q - rowGap); });
        else
            skipFailure([&] { s.elementText(i).move(left + circleOffset, top, p - textOffset, q - rowGap); });
    }
}

// The result is between 1 and 9, so callers may divide by it. For the scheme "132", position 2
// gives 3 columns and position 3 gives 2; position 4 lies past the end and gives 1.
int SchemeColumns(const QString &scheme, int position)
{
    if (position < 1 || position > scheme.size())
        return 1;
    const QChar d = scheme[position - 1];
    if (d < QLatin1Char('1') || d > QLatin1Char('9'))
        return 1;
    return d.unicode() - '0';
}

}  // namespace orbita::presentation
