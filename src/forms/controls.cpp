/*
 * Holds the state and behaviour of a form's controls without painting anything. A stored change
 * passes through Control::changed(), which counts a revision, lets the control resize itself in
 * adjust() and then tells the form. Clicks and text changes are separate reports, passed on only
 * while the form is loaded. Lists and trees keep further revision counters for their contents, and
 * picture boxes record drawing operations in order. Bad indexes and links to another form throw
 * FormsError, while sizes and several style numbers are clamped instead.
 */
#include "forms/controls.h"

#include "common/text_order.h"
#include "forms/form.h"
#include "forms/screen.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace orbita::forms {

namespace {

// Atomic, so that controls made on different threads still get different ids. Counting starts at 1
// and the id of a destroyed control is not handed out again.
std::atomic<std::uint64_t> nextControlId{1};

}  // namespace

// These words go into error texts, such as the one setContainer() throws. The switch has no
// default, so a compiler can warn about a kind left out; the last return serves a value outside
// the enumeration.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Label: return QStringLiteral("label");
    case Kind::Button: return QStringLiteral("button");
    case Kind::CheckBox: return QStringLiteral("check box");
    case Kind::OptionButton: return QStringLiteral("option button");
    case Kind::TextBox: return QStringLiteral("text box");
    case Kind::ComboBox: return QStringLiteral("combo box");
    case Kind::ListBox: return QStringLiteral("list box");
    case Kind::Frame: return QStringLiteral("frame");
    case Kind::Shape: return QStringLiteral("shape");
    case Kind::PictureBox: return QStringLiteral("picture box");
    case Kind::Image: return QStringLiteral("image");
    case Kind::Tree: return QStringLiteral("tree");
    case Kind::StatusBar: return QStringLiteral("status bar");
    case Kind::Timer: return QStringLiteral("timer");
    case Kind::Menu: return QStringLiteral("menu");
    }
    return QStringLiteral("control");
}

// --- ControlRef ----------------------------------------------------------

ControlRef ControlRef::parse(const QString &text)
{
    // Compiled once and kept. It takes "Name" and " Name ( 3 ) " but refuses "3Name" and
    // "Name(-1)", since a name starts with a letter and an index is digits only.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z][A-Za-z0-9_]*)\s*(?:\(\s*(\d+)\s*\))?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw FormsError(QStringLiteral("\"%1\" is not a control name (Name or Name(3))").arg(text));
    ControlRef r;
    r.name = m.captured(1);
    // Without parentheses r.index keeps its default. The pattern sets no limit on the number of
    // digits, so toInt() can still fail, for instance on 3000000000, which does not fit an int.
    if (m.capturedLength(2) > 0) {
        bool ok = false;
        r.index = m.captured(2).toInt(&ok);
        if (!ok)
            throw FormsError(QStringLiteral("\"%1\": the index is too large").arg(text));
    }
    return r;
}

// A negative index stands for a control outside any control array and gives the bare name; index 3
// gives "Name(3)", which parse() reads back.
QString ControlRef::toString() const
{
    return index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(index);
}

// Names are compared without regard to case, so "cmd(3)" equals "CMD(3)", but "cmd" and "cmd(0)"
// differ because their indexes do.
bool ControlRef::operator==(const ControlRef &o) const
{
    return index == o.index && name.compare(o.name, Qt::CaseInsensitive) == 0;
}

// --- Control ---------------------------------------------------------------

Control::Control(Form &form, Kind kind, QString name, int index)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index), id_(nextControlId++)
{
    // The control starts with the form's font. It is written straight to the field, not through
    // setFont(), so no change is reported while the control is still being built.
    font_ = form.font();
}

Control::~Control() = default;

QString Control::displayName() const
{
    return ref().toString();
}

bool Control::is(const QString &name, int index) const
{
    return index_ == index && name_.compare(name, Qt::CaseInsensitive) == 0;
}

// adjust() may call move(), which comes back here. The nested call counts a revision and tells the
// form but does not adjust again, which keeps the two from calling each other without end. An
// autosized label whose text change alters its size therefore tells the form twice: once for the
// size and once for the text.
void Control::changed()
{
    ++revision_;
    if (!adjusting_) {
        adjusting_ = true;
        try {
            // The flag must be cleared when adjust() throws as well, or the control would never
            // adjust itself again.
            adjust();
        } catch (...) {
            adjusting_ = false;
            throw;
        }
        adjusting_ = false;
    }
    form_.noteChange(this);
}

bool Control::formLoaded() const
{
    return form_.isLoaded();
}

// Values set while a form is being built, before it is loaded, reach the form as changes but raise
// no click. reportChange() keeps the same rule.
void Control::reportClick()
{
    if (form_.isLoaded())
        form_.reportClick(*this);
}

void Control::reportChange()
{
    if (form_.isLoaded())
        form_.reportChange(*this);
}

void Control::setText(const QString &text) { assign(text_, text); }
void Control::setVisible(bool visible) { assign(visible_, visible); }
void Control::setEnabled(bool enabled) { assign(enabled_, enabled); }

// A control's own flag is not enough: one with visible_ true still counts as hidden when a
// container at any depth around it, or the form itself, is hidden. The walk relies on containers
// never forming a ring, which setContainer() ensures.
bool Control::isShown() const
{
    for (const Control *c = this; c; c = c->container_) {
        if (!c->visible_)
            return false;
    }
    return form_.visible();
}

// Follows the same chain as isShown(): disabling a frame disables everything inside it without
// touching the flags of those controls, so they get their own state back when the frame is enabled
// again.
bool Control::isEnabledInForm() const
{
    for (const Control *c = this; c; c = c->container_) {
        if (!c->enabled_)
            return false;
    }
    return form_.enabled();
}

void Control::setLeft(double v) { assign(left_, v); }
void Control::setTop(double v) { assign(top_, v); }
void Control::setWidth(double v) { assign(width_, std::max(v, 0.0)); }
void Control::setHeight(double v) { assign(height_, std::max(v, 0.0)); }

void Control::move(double left, double top)
{
    move(left, top, width_, height_);
}

// All four values are stored before the single changed(), so the form is told once and never sees
// the control half moved. Sizes are clamped before the comparison: asking for width -5 on a
// control already 0 wide is no change.
void Control::move(double left, double top, double width, double height)
{
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    changed();
}

void Control::setForeColor(Color c) { assign(foreColor_, c); }
void Control::setBackColor(Color c) { assign(backColor_, c); }
void Control::setBackStyle(BackStyle s) { assign(backStyle_, s); }
void Control::setBorderStyle(int s) { assign(borderStyle_, s); }
void Control::setAlignment(Alignment a) { assign(alignment_, a); }
void Control::setFont(const Font &f) { assign(font_, f); }

// Copies the whole font, alters one field and passes it to setFont(), as the other single-property
// font setters do, so that every font change takes the same path.
void Control::setFontName(const QString &name)
{
    Font f = font_;
    f.name = name;
    setFont(f);
}

void Control::setFontSize(double points)
{
    // Written as a negation so that NaN is refused too; "points <= 0" would be false for NaN and
    // let it through.
    if (!(points > 0))
        throw FormsError(QStringLiteral("%1: a font size must be above 0").arg(displayName()));
    Font f = font_;
    f.size = points;
    setFont(f);
}

void Control::setFontBold(bool on) { Font f = font_; f.bold = on; setFont(f); }
void Control::setFontItalic(bool on) { Font f = font_; f.italic = on; setFont(f); }
void Control::setFontUnderline(bool on) { Font f = font_; f.underline = on; setFont(f); }
void Control::setFontStrikethrough(bool on) { Font f = font_; f.strikethrough = on; setFont(f); }
void Control::setToolTip(const QString &t) { assign(toolTip_, cappedText(t)); }
void Control::setTag(const QString &t) { assign(tag_, t); }
void Control::setAccessibleName(const QString &name) { assign(accessibleName_, cappedText(name)); }
void Control::setAccessibleDescription(const QString &d) { assign(accessibleDescription_, cappedText(d)); }
void Control::setAccessibleRole(AccessibleRole role) { assign(accessibleRole_, role); }
void Control::setAccessiblePick(AccessiblePick pick) { assign(accessiblePick_, pick); }
void Control::setTabIndex(int i) { assign(tabIndex_, i); }
void Control::setTabStop(bool on) { assign(tabStop_, on); }
void Control::setMousePointer(int p) { assign(mousePointer_, p); }
void Control::setAlign(Align a) { assign(align_, a); }

// A null container puts the control straight on the form. All checks run before anything is
// stored, so a refused call leaves the control where it was.
void Control::setContainer(Control *container)
{
    if (container == container_)
        return;
    if (container) {
        if (&container->form_ != &form_)
            throw FormsError(QStringLiteral("%1: its container must be on the same form").arg(displayName()));
        if (!container->isContainer())
            throw FormsError(QStringLiteral("%1: %2 is a %3, which cannot hold controls")
                                 .arg(displayName(), container->displayName(), kindName(container->kind())));
        // Walks up from the new container. If frame A lies in frame B, putting B into A meets B on
        // the way and is refused; the ring would otherwise make the loops of isShown() and
        // isEnabledInForm() endless.
        for (const Control *c = container; c; c = c->container_) {
            if (c == this)
                throw FormsError(QStringLiteral("%1 cannot lie inside itself").arg(displayName()));
        }
    }
    container_ = container;
    // The revision is counted here and not through changed(), so adjust() does not run: a new
    // container alone resizes nothing. The form hears of the new structure before it hears of the
    // changed control.
    ++revision_;
    form_.noteStructure();
    form_.noteChange(this);
}

bool Control::canTakeFocus() const
{
    return takesFocus() && form_.isLoaded() && isShown() && isEnabledInForm();
}

// A control that cannot take the focus now is no error: the call returns false and the focus
// stays. True means that the request went to the form; hasFocus() tells where the focus is
// afterwards.
bool Control::setFocus()
{
    if (!canTakeFocus())
        return false;
    form_.changeFocus(this);
    return true;
}

bool Control::hasFocus() const
{
    return form_.focused() == this;
}

void Control::bringToFront() { form_.restack(this, true); }
void Control::sendToBack() { form_.restack(this, false); }

// --- Label -----------------------------------------------------------------

Label::Label(Form &form, QString name, int index) : Control(form, Kind::Label, std::move(name), index) {}

void Label::setAutoSize(bool on) { assign(autoSize_, on); }
void Label::setWordWrap(bool on) { assign(wordWrap_, on); }
void Label::setUseMnemonic(bool on) { assign(useMnemonic_, on); }
// Null removes the link. A control on another form is refused before anything is stored.
void Label::setLabelFor(Control *c)
{
    if (c && &c->form() != &form())
        throw FormsError(QStringLiteral("%1: the control it names must be on the same form").arg(displayName()));
    assign(labelFor_, c);
}
void Label::setFocusable(bool on) { assign(focusable_, on); }

// Called from changed(), so text, font, border and wrapping changes that pass through there resize
// an autosized label at once. The move() at the end comes back to changed(), whose flag stops a
// second round.
void Label::adjust()
{
    if (!autoSize_)
        return;
    QString shown = text();
    if (useMnemonic_) {
        // "&x" shows x, "&&" shows "&".
        QString plain;
        // An ampersand is dropped and the character after it is taken as it is: "&File" measures
        // as "File" and "A&&B" as "A&B". An ampersand at the very end has nothing to mark and
        // stays.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i] == QLatin1Char('&') && i + 1 < shown.size())
                ++i;
            plain.append(shown[i]);
        }
        shown = plain;
    }
    const QSizeF size = TextMetrics::current().measure(shown, font(), wordWrap_ ? width() : 0);
    // A bordered label keeps room for its one-pixel line above and below.
    const double border = borderStyle() == 1 ? 2 * screen().twipsPerPixelY() : 0;
    // A wrapped label keeps its width, because that width was the input of the measurement, and
    // only its height follows the text. Without wrapping both sizes follow it.
    if (wordWrap_)
        move(left(), top(), width(), size.height() + border);
    else
        move(left(), top(), size.width(), size.height() + border);
}

// --- Button ------------------------------------------------------------------

Button::Button(Form &form, QString name, int index) : Control(form, Kind::Button, std::move(name), index) {}

void Button::setStyle(int s) { assign(style_, s); }
void Button::setPicture(const QByteArray &bytes) { assign(picture_, bytes); }
// The form holds the reference to its default button, as it does for the cancel button below, so
// making another button the default needs no reset here.
bool Button::isDefault() const { return form().defaultButton() == this; }
bool Button::isCancel() const { return form().cancelButton() == this; }

// --- CheckBox, OptionButton -----------------------------------------------------

CheckBox::CheckBox(Form &form, QString name, int index) : Control(form, Kind::CheckBox, std::move(name), index)
{
}

// Setting the value in code reports a click too, provided assign() reports that it took the value.
// Handlers must therefore expect clicks that no user made.
void CheckBox::setValue(int v)
{
    if (v < 0 || v > 2)
        throw FormsError(QStringLiteral("%1: a check box value is 0, 1 or 2, not %2").arg(displayName()).arg(v));
    if (assign(value_, v))
        reportClick();
}

OptionButton::OptionButton(Form &form, QString name, int index)
    : Control(form, Kind::OptionButton, std::move(name), index)
{
}

void OptionButton::setStyle(int s) { assign(style_, s); }

// Option buttons with the same container form one group, so two groups on a form need two
// containers. Switching a button off leaves its group with nothing chosen and reports no click.
void OptionButton::setValue(bool v)
{
    if (v == value_)
        return;
    if (v) {
        // The others are switched off before this one is switched on, so the click is reported
        // when only this button is set. They are assigned directly and not through setValue(); the
        // kind test makes the cast valid.
        for (Control *c : form().children(container())) {
            if (c != this && c->kind() == Kind::OptionButton)
                static_cast<OptionButton *>(c)->assign(static_cast<OptionButton *>(c)->value_, false);
        }
    }
    assign(value_, v);
    if (v)
        reportClick();
}

// --- TextBox -------------------------------------------------------------------

TextBox::TextBox(Form &form, QString name, int index) : Control(form, Kind::TextBox, std::move(name), index)
{
    setForeColor(colors::WindowText);
    setBackColor(colors::WindowBackground);
    setBorderStyle(1);
}

// The selection goes back to 0 before the text is replaced, so whoever is told of the new text
// does not find a selection that reaches past its end. An equal text returns early and keeps the
// selection.
void TextBox::setText(const QString &text)
{
    if (text == this->text())
        return;
    selStart_ = 0;
    selLength_ = 0;
    Control::setText(text);
    reportChange();
}

void TextBox::setPasswordChar(QChar c) { assign(passwordChar_, c); }

QString reportedText(const Control &c)
{
    // A secret text is replaced by as many asterisks as it has characters, so "abc" gives "***"
    // and its length stays visible. The kind is tested first because only a TextBox may be cast.
    if (c.kind() == Kind::TextBox && static_cast<const TextBox &>(c).isSecret())
        return QString(c.text().size(), QLatin1Char('*'));
    return c.text();
}
void TextBox::setMultiLine(bool on) { assign(multiLine_, on); }
void TextBox::setScrollBars(int s) { assign(scrollBars_, s); }
void TextBox::setLocked(bool on) { assign(locked_, on); }
void TextBox::setMaxLength(int n) { assign(maxLength_, std::max(n, 0)); }
void TextBox::setPasteAllowed(bool on) { assign(pasteAllowed_, on); }

// The start is clamped first, as the room for the length depends on it: with 5 characters, start 3
// and length 4 become start 3 and length 2.
void TextBox::clampSelection()
{
    const int len = int(text().size());
    selStart_ = std::clamp(selStart_, 0, len);
    selLength_ = std::clamp(selLength_, 0, len - selStart_);
}

// Moving the start also drops the selected stretch, so a caller who wants both sets the start
// first and the length after it. Both fields change under one changed().
void TextBox::setSelStart(int s)
{
    const int len = int(text().size());
    const int start = std::clamp(s, 0, len);
    if (start == selStart_ && selLength_ == 0)
        return;
    selStart_ = start;
    selLength_ = 0;
    changed();
}

void TextBox::setSelLength(int n)
{
    // The length ends at the end of the text: 5 characters with the start at 3 turn a request for
    // 10 into 2. The start must lie within the text, because std::clamp needs an upper bound that
    // is not below the lower.
    const int len = std::clamp(n, 0, int(text().size()) - selStart_);
    assign(selLength_, len);
}

void TextBox::selectAll()
{
    // The start has to be set first, since setSelStart() puts the length back to 0.
    setSelStart(0);
    setSelLength(int(text().size()));
}

QString TextBox::selText() const
{
    return text().mid(selStart_, selLength_);
}

// Replaces the selected stretch, or inserts at the caret when nothing is selected. With "hello",
// start 1 and length 3, the text "XY" gives "hXYo" and a caret at 3, right behind the inserted
// part.
void TextBox::setSelText(const QString &t)
{
    QString s = text();
    s.replace(selStart_, selLength_, t);
    const int caret = selStart_ + int(t.size());
    if (s != text()) {
        // Goes to the base setter because TextBox::setText() would put the caret at 0 and report
        // the change before the caret is in place.
        Control::setText(s);
        selStart_ = caret;
        selLength_ = 0;
        changed();
        reportChange();
    } else {
        // Replacing a stretch by the same text still ends the selection and moves the caret, but
        // no text change is reported.
        selStart_ = caret;
        selLength_ = 0;
        changed();
    }
}

// --- ListControl, ComboBox, ListBox -----------------------------------------------

ListControl::ListControl(Form &form, Kind kind, QString name, int index)
    : Control(form, kind, std::move(name), index)
{
    setForeColor(colors::WindowText);
    setBackColor(colors::WindowBackground);
    setBorderStyle(1);
}

// Accepts 0 to count() - 1 only. The -1 that means "nothing selected" is valid for setListIndex()
// but not for reaching an item.
void ListControl::checkItem(int i) const
{
    if (i < 0 || i >= count())
        throw FormsError(QStringLiteral("%1: there is no item %2 (it has %3)").arg(displayName()).arg(i).arg(count()));
}

const ListItem &ListControl::item(int i) const
{
    checkItem(i);
    return items_[size_t(i)];
}

// The separate counter lets a reader tell changed items from other changes, such as a new colour,
// which count only in the control's own revision.
void ListControl::itemsChanged()
{
    ++itemsRevision_;
    changed();
}

// Returns the place the item really got. A negative position appends, and one beyond the end
// throws, even in a sorted list, where the position is otherwise ignored.
int ListControl::addItem(const QString &text, int data, int at)
{
    if (at > count())
        throw FormsError(QStringLiteral("%1: cannot add an item at %2 (it has %3)").arg(displayName()).arg(at).arg(count()));
    if (sorted_) {
        at = 0;
        // Steps over smaller and equal texts, so equal items keep the order in which they were
        // added: "b" added to "a", "b", "b", "c" goes to index 3.
        while (at < count() && common::compareText(items_[size_t(at)].text, text) <= 0)
            ++at;
    } else if (at < 0) {
        at = count();
    }
    ListItem item;
    item.text = text;
    item.data = data;
    items_.insert(items_.begin() + at, item);
    // Keeps the same item selected: with index 2 selected, an insertion at 1 makes it 3. With no
    // selection, -1 is below every position and stays.
    if (listIndex_ >= at)
        ++listIndex_;
    itemsChanged();
    return at;
}

void ListControl::removeItem(int i)
{
    checkItem(i);
    items_.erase(items_.begin() + i);
    // Removing the selected item leaves nothing selected; removing an earlier one shifts the
    // index, so 3 becomes 2 after item 1 goes. Neither case reports a click.
    if (listIndex_ == i)
        listIndex_ = -1;
    else if (listIndex_ > i)
        --listIndex_;
    itemsChanged();
}

void ListControl::clear()
{
    if (items_.empty() && listIndex_ < 0)
        return;
    items_.clear();
    listIndex_ = -1;
    itemsChanged();
}

void ListControl::setItemText(int i, const QString &text)
{
    checkItem(i);
    if (items_[size_t(i)].text == text)
        return;
    items_[size_t(i)].text = text;
    itemsChanged();
}

void ListControl::setItemData(int i, int data)
{
    checkItem(i);
    if (items_[size_t(i)].data == data)
        return;
    items_[size_t(i)].data = data;
    itemsChanged();
}

void ListControl::setItemKey(int i, const QString &key)
{
    checkItem(i);
    if (items_[size_t(i)].key == key)
        return;
    items_[size_t(i)].key = key;
    itemsChanged();
}

void ListControl::setItemIcon(int i, const QString &icon)
{
    checkItem(i);
    if (items_[size_t(i)].icon == icon)
        return;
    items_[size_t(i)].icon = icon;
    itemsChanged();
}

// Returns the first item whose text matches without regard to case, or -1. ComboBox::setText()
// depends on this, so a list entry can be chosen by text typed in another case.
int ListControl::findText(const QString &text) const
{
    for (int i = 0; i < count(); ++i) {
        if (items_[size_t(i)].text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Keys, unlike texts, must match in case as well. Nothing here keeps keys unique, and the first
// match wins.
int ListControl::findKey(const QString &key) const
{
    for (int i = 0; i < count(); ++i) {
        if (items_[size_t(i)].key == key)
            return i;
    }
    return -1;
}

void ListControl::setListIndex(int i)
{
    if (i < -1 || i >= count())
        throw FormsError(QStringLiteral("%1: no item %2 to select (it has %3)").arg(displayName()).arg(i).arg(count()));
    if (assign(listIndex_, i))
        reportClick();
}

// Switching sorting on orders the present items, equal texts keeping their order. Switching it off
// leaves them as they stand; only later additions follow the position asked for.
void ListControl::setSorted(bool on)
{
    if (on == sorted_)
        return;
    sorted_ = on;
    if (on) {
        const ListItem *selected = listIndex_ >= 0 ? &items_[size_t(listIndex_)] : nullptr;
        // A copy is needed because the pointer names a slot in the vector, and the sort puts other
        // items into the slots. Afterwards the pointer only tells whether there was a selection,
        // and the copy is used to find the item again by text and data.
        const ListItem keep = selected ? *selected : ListItem{};
        std::stable_sort(items_.begin(), items_.end(), [](const ListItem &a, const ListItem &b) {
            return common::textLess(a.text, b.text);
        });
        if (selected) {
            for (int k = 0; k < count(); ++k) {
                if (items_[size_t(k)].text == keep.text && items_[size_t(k)].data == keep.data) {
                    listIndex_ = k;
                    break;
                }
            }
        }
    }
    itemsChanged();
}

ComboBox::ComboBox(Form &form, QString name, int index) : ListControl(form, Kind::ComboBox, std::move(name), index)
{
}

void ComboBox::setStyle(Style s) { assign(style_, s); }

// Differs from the base version in that the shown text follows the index. The checks come first,
// and choosing the entry already chosen does nothing and reports no click.
void ComboBox::setListIndex(int i)
{
    if (i < -1 || i >= count())
        throw FormsError(QStringLiteral("%1: no item %2 to select (it has %3)").arg(displayName()).arg(i).arg(count()));
    if (i == listIndex_)
        return;
    listIndex_ = i;
    // With -1 an editable box keeps what was typed, while a plain drop-down list becomes empty.
    // The text is then set through Control::setText(), because ComboBox::setText() would lead back
    // to this method for a list that is not editable.
    const QString t = i >= 0 ? items_[size_t(i)].text : (editable() ? text() : QString());
    if (t != text())
        Control::setText(t);
    changed();
    reportClick();
}

void ComboBox::setText(const QString &t)
{
    // For a plain list, setting the text means choosing an entry: "ann" selects an item "Ann" and
    // the box then shows "Ann". An empty text that no item has clears the selection; other unknown
    // texts throw.
    if (!editable()) {
        const int i = findText(t);
        if (i < 0 && !t.isEmpty())
            throw FormsError(QStringLiteral("%1: a drop-down list takes only the text of an item, not \"%2\"")
                                 .arg(displayName(), t));
        setListIndex(i);
        return;
    }
    if (t == text())
        return;
    // In an editable box the index follows the text, -1 when no item matches. The text stays as
    // given, even where it differs from the item in case, and a text change is reported in place
    // of a click.
    listIndex_ = findText(t);
    Control::setText(t);
    reportChange();
}

ListBox::ListBox(Form &form, QString name, int index) : ListControl(form, Kind::ListBox, std::move(name), index) {}

void ListBox::setView(View v) { assign(view_, v); }
void ListBox::setMultiSelect(int m) { assign(multiSelect_, std::clamp(m, 0, 2)); }

// This flag belongs to the item and is independent of the list index: setting it neither moves the
// index nor reports a click.
void ListBox::setSelected(int i, bool on)
{
    checkItem(i);
    if (items_[size_t(i)].selected == on)
        return;
    items_[size_t(i)].selected = on;
    itemsChanged();
}

// --- Frame, Shape ---------------------------------------------------------------------

Frame::Frame(Form &form, QString name, int index) : Control(form, Kind::Frame, std::move(name), index)
{
    setBorderStyle(1);
}

void Frame::setFocusable(bool on) { assign(focusable_, on); }

Shape::Shape(Form &form, QString name, int index) : Control(form, Kind::Shape, std::move(name), index)
{
    setBackStyle(BackStyle::Transparent);
    setBackColor(colors::WindowBackground);
    setBorderStyle(1);
}

void Shape::setShape(ShapeType s) { assign(shape_, s); }
// Numbers outside 0 to 7 go to the nearer end and are not refused, so 9 is stored as 7.
void Shape::setFillStyle(int s) { assign(fillStyle_, std::clamp(s, 0, 7)); }
void Shape::setFillColor(Color c) { assign(fillColor_, c); }
void Shape::setBorderColor(Color c) { assign(borderColor_, c); }
void Shape::setBorderWidth(int w) { assign(borderWidth_, std::max(w, 1)); }

// --- PictureBox -------------------------------------------------------------------------

PictureBox::PictureBox(Form &form, QString name, int index)
    : Control(form, Kind::PictureBox, std::move(name), index)
{
    setBorderStyle(1);
}

double PictureBox::innerLeft() const { return borderStyle() == 1 ? BorderTwips : 0; }
// The border takes room on both sides, hence twice innerLeft(). A box narrower than its two
// borders has an inner width of 0, never a negative one.
double PictureBox::innerWidth() const { return std::max(width() - 2 * innerLeft(), 0.0); }
double PictureBox::innerHeight() const { return std::max(height() - 2 * innerLeft(), 0.0); }

void PictureBox::setPicture(const QByteArray &bytes) { assign(picture_, bytes); }
void PictureBox::setAutoRedraw(bool on) { assign(autoRedraw_, on); }
void PictureBox::setCurrentX(double x) { assign(currentX_, x); }
void PictureBox::setCurrentY(double y) { assign(currentY_, y); }
void PictureBox::setDrawWidth(int px) { assign(drawWidth_, std::max(px, 1)); }
void PictureBox::setFillStyle(int s) { assign(fillStyle_, std::clamp(s, 0, 7)); }
void PictureBox::setFillColor(Color c) { assign(fillColor_, c); }

// Drawing only appends a record. Each operation carries the colours, font and line width in force
// when it was made, so changing them later leaves earlier drawing as it is. The callers move the
// current point before this call, because changed() tells the form at once.
void PictureBox::addOp(DrawOp op)
{
    ops_.push_back(std::move(op));
    changed();
}

void PictureBox::cls()
{
    // A picture that is empty and has its current point at the origin is left alone, so clearing
    // it repeatedly does not notify the form.
    if (ops_.empty() && currentX_ == 0 && currentY_ == 0)
        return;
    ops_.clear();
    currentX_ = 0;
    currentY_ = 0;
    changed();
}

void PictureBox::line(double x1, double y1, double x2, double y2, Color color)
{
    DrawOp op;
    op.type = DrawOp::Line;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = color;
    op.drawWidth = drawWidth_;
    currentX_ = x2;
    currentY_ = y2;
    addOp(op);
}

// A filled box is filled with its outline colour; the control's own fill colour and fill style
// play no part here, unlike in circle(). The current point moves to the second corner.
void PictureBox::box(double x1, double y1, double x2, double y2, Color color, bool filled)
{
    DrawOp op;
    op.type = filled ? DrawOp::FilledBox : DrawOp::Box;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = color;
    op.fillColor = color;
    op.drawWidth = drawWidth_;
    currentX_ = x2;
    currentY_ = y2;
    addOp(op);
}

void PictureBox::circle(double x, double y, double radius, Color color)
{
    DrawOp op;
    op.type = DrawOp::Circle;
    op.x1 = x;
    op.y1 = y;
    op.radius = std::abs(radius);
    op.color = color;
    // Fill style 1 leaves the circle open; every other style fills it with the control's fill
    // colour.
    op.filled = fillStyle_ != 1;
    op.fillColor = fillColor_;
    op.drawWidth = drawWidth_;
    currentX_ = x;
    currentY_ = y;
    addOp(op);
}

void PictureBox::arc(double x, double y, double radius, Color color, double startAngle, double endAngle,
                     double aspect)
{
    DrawOp op;
    op.type = DrawOp::Arc;
    op.x1 = x;
    op.y1 = y;
    op.radius = std::abs(radius);
    op.color = color;
    op.startAngle = startAngle;
    op.endAngle = endAngle;
    // An aspect of 0 or below would give no usable shape and is replaced by 1. The angles are
    // stored as given.
    op.aspect = aspect > 0 ? aspect : 1;
    op.drawWidth = drawWidth_;
    currentX_ = x;
    currentY_ = y;
    addOp(op);
}

// Writes at the current point, then moves to the left edge below the text, so successive calls
// make successive lines: printing text 240 high at (300, 0) leaves the point at (0, 240). The
// position is copied into the operation before it moves.
void PictureBox::print(const QString &text)
{
    DrawOp op;
    op.type = DrawOp::Text;
    op.x1 = currentX_;
    op.y1 = currentY_;
    op.text = text;
    op.color = foreColor();
    op.font = font();
    currentY_ += textHeight(text);
    currentX_ = 0;
    addOp(op);
}

// Takes position, colour and font from the caller and leaves the current point alone, so it can be
// mixed with print() without disturbing its lines.
void PictureBox::drawText(double x, double y, const QString &text, Color color, const Font &font)
{
    DrawOp op;
    op.type = DrawOp::Text;
    op.x1 = x;
    op.y1 = y;
    op.text = text;
    op.color = color;
    op.font = font;
    addOp(op);
}

double PictureBox::textWidth(const QString &text) const
{
    return TextMetrics::current().measure(text, font()).width();
}

double PictureBox::textHeight(const QString &text) const
{
    return TextMetrics::current().measure(text, font()).height();
}

// --- Image -------------------------------------------------------------------------------

Image::Image(Form &form, QString name, int index) : Control(form, Kind::Image, std::move(name), index)
{
    setBackStyle(BackStyle::Transparent);
}

// Bytes and size change together under one changed(), so adjust() never pairs a new picture with
// the old size. Empty bytes drop the size, after which adjust() leaves the control's size as it
// was.
void Image::setPicture(const QByteArray &bytes, QSize pixelSize)
{
    if (bytes == picture_ && pixelSize == pictureSize_)
        return;
    picture_ = bytes;
    pictureSize_ = bytes.isEmpty() ? QSize() : pixelSize;
    changed();
}

void Image::setStretch(bool on) { assign(stretch_, on); }
void Image::setSizeMode(SizeMode m) { assign(sizeMode_, m); }
void Image::setFocusable(bool on) { assign(focusable_, on); }

// Without stretching, the control takes the picture's size converted to twips: 100 by 50 pixels at
// 15 twips each become 1500 by 750. With stretching, or without a known size, it keeps its own.
void Image::adjust()
{
    if (stretch_ || !pictureSize_.isValid() || pictureSize_.isEmpty())
        return;
    const ScreenInfo &s = screen();
    move(left(), top(), pictureSize_.width() * s.twipsPerPixelX(), pictureSize_.height() * s.twipsPerPixelY());
}

// --- Tree -----------------------------------------------------------------------------------

Tree::Tree(Form &form, QString name, int index) : Control(form, Kind::Tree, std::move(name), index)
{
    setForeColor(colors::WindowText);
    setBackColor(colors::WindowBackground);
    setBorderStyle(1);
}

// The setters call this only for its range check, before they touch nodes_ directly.
const TreeNode &Tree::node(int n) const
{
    if (n < 0 || n >= nodeCount())
        throw FormsError(QStringLiteral("%1: there is no node %2 (it has %3)").arg(displayName()).arg(n).arg(nodeCount()));
    return nodes_[size_t(n)];
}

// For changes to which nodes exist or to their order. It counts in both revisions, while
// contentChanged() alone is enough for a text, icon or tag, so a reader can tell when a rebuild is
// needed.
void Tree::structureChanged()
{
    ++nodesRevision_;
    contentChanged();
}

void Tree::contentChanged()
{
    ++contentRevision_;
    changed();
}

// Returns the node's number, which is its place in nodes_. A parent of -1 makes a root, and an
// empty key means no key. Parent and key are checked before anything is stored, so a refused node
// leaves the tree as it was.
int Tree::addNode(int parent, const QString &key, const QString &text, const QString &icon, const QString &tag)
{
    if (parent >= 0)
        node(parent);  // checks it
    else if (parent != -1)
        throw FormsError(QStringLiteral("%1: no parent node %2").arg(displayName()).arg(parent));
    if (!key.isEmpty() && keyIndex().contains(key))
        throw FormsError(QStringLiteral("%1: the key \"%2\" is already taken").arg(displayName(), key));
    TreeNode n;
    n.key = key;
    n.text = cappedText(text);
    n.icon = icon;
    n.tag = tag;
    n.parent = parent;
    const int id = nodeCount();
    // A sorted node takes a new child at its place (after the equal texts).
    const bool sorted = parent >= 0 && nodes_[size_t(parent)].sorted;
    // The number is entered among the siblings before the node itself is stored. The search needs
    // only the texts of the existing siblings, and the reference to their list would not survive
    // nodes_ growing.
    if (sorted) {
        auto &siblings = nodes_[size_t(parent)].children;
        siblings.insert(sortedPlace(parent, n.text), id);
    } else {
        (parent < 0 ? roots_ : nodes_[size_t(parent)].children).push_back(id);
    }
    nodes_.push_back(std::move(n));
    if (!key.isEmpty())
        keys_.insert(key, id + 1);
    keysIndexed_ = id + 1;  // the index was up to date before this node
    structureChanged();
    return id;
}

// A binary search, so the children must already be in order. It gives the place after the last
// equal text, which keeps equal nodes in the order of their addition.
std::vector<int>::iterator Tree::sortedPlace(int parent, const QString &text)
{
    auto &siblings = nodes_[size_t(parent)].children;
    return std::upper_bound(siblings.begin(), siblings.end(), text, [&](const QString &t, int sibling) {
        return common::textLess(t, nodes_[size_t(sibling)].text);
    });
}

int Tree::addNodeUnder(const QString &parentKey, const QString &key, const QString &text, const QString &icon,
                       const QString &tag)
{
    // An empty parent key finds no node and therefore throws; it does not stand for the root.
    const int parent = findKey(parentKey);
    if (parent < 0)
        throw FormsError(QStringLiteral("%1: there is no node with the key \"%2\"").arg(displayName(), parentKey));
    return addNode(parent, key, text, icon, tag);
}

// The index is filled late: addNodes() need not touch it, and the next look-up enters the nodes
// from keysIndexed_ on. With 3 of 10 nodes covered, it enters numbers 3 to 9. Node numbers are
// stored plus 1, so that 0 can mean "not found".
const QHash<QString, int> &Tree::keyIndex() const
{
    if (keysIndexed_ < nodeCount()) {
        keys_.reserve(keys_.size() + (nodeCount() - keysIndexed_));
        for (int n = keysIndexed_; n < nodeCount(); ++n)
            if (!nodes_[size_t(n)].key.isEmpty())
                keys_.insert(nodes_[size_t(n)].key, n + 1);
        keysIndexed_ = nodeCount();
    }
    return keys_;
}

namespace {

// For each node of a batch the first node of the batch with the same key,
// or -1 for a node whose key no other node of the batch has (or no key).
// Found in a flat table of node numbers by the keys' hashes, made once for
// the batch: no allocation per key.
std::vector<int> sameKeyGroups(const std::vector<NewTreeNode> &batch)
{
    std::vector<int> group(batch.size(), -1);
    // The size is a power of two, so a mask can replace the remainder, and at least twice the
    // batch, so free slots remain and every search ends. A batch of 10 gets 32 slots.
    size_t slots = 16;
    while (slots < 2 * batch.size())
        slots *= 2;
    const size_t mask = slots - 1;
    // A slot holds the first node of a key (+ 1; 0 is free) and the high
    // half of the key's hash, in one word: one look per slot.
    std::vector<quint64> table(slots, 0);
    for (size_t i = 0; i < batch.size(); ++i) {
        const QString &key = batch[i].key;
        if (key.isEmpty())
            continue;
        const quint64 hash = qHash(key);
        // Clears the low 32 bits, which hold the position plus 1 in the table word.
        const quint64 mark = hash >> 32 << 32;
        size_t slot = hash & mask;
        for (; table[slot] != 0; slot = (slot + 1) & mask) {
            const int first = int(table[slot] & 0xffffffffu) - 1;
            // Equal marks do not prove equal keys, so the keys are compared as well; unequal marks
            // spare that comparison. A slot taken by another key sends the search on to the next
            // one.
            if ((table[slot] & ~quint64(0xffffffffu)) == mark && batch[size_t(first)].key == key) {
                // The first holder is marked as well, since only now is it known to have a twin:
                // keys x, y, x give 0, -1, 0.
                group[i] = group[size_t(first)] = first;
                break;
            }
        }
        // The slot is free only when the search met no equal key, so only the first node of each
        // key is entered.
        if (table[slot] == 0)
            table[slot] = mark | quint64(i + 1);
    }
    return group;
}

}  // namespace

// Adds many nodes with one notice to the form. A parent is a position in the batch, not a node
// number, and must come before its child; -1 makes a root. The result has the new number of each
// entry, or -1 for one passed over because of its parent or a key already taken. Unlike addNode()
// it does not throw for these.
std::vector<int> Tree::addNodes(std::vector<NewTreeNode> batch)
{
    std::vector<int> numbers(batch.size(), -1);
    // Must run before the loop below, which moves the keys out of the batch.
    const std::vector<int> group = sameKeyGroups(batch);
    std::vector<char> groupTaken(batch.size(), 0);
    // The children each node of the batch may get: each list is made once.
    std::vector<int> childCount(batch.size(), 0);
    // Entries passed over later are counted too, so this is an upper bound, used only to reserve
    // room.
    for (size_t i = 0; i < batch.size(); ++i)
        if (const int p = batch[i].parent; p >= 0 && size_t(p) < i)
            ++childCount[size_t(p)];
    const bool hadNodes = !nodes_.empty();
    nodes_.reserve(nodes_.size() + batch.size());
    bool any = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        NewTreeNode &spec = batch[i];
        // A missing parent takes its whole branch with it: if entry 0 is passed over, entry 1
        // under it finds -1 in numbers and is passed over too, and so is entry 2 under entry 1.
        const bool inBatch = spec.parent >= 0 && size_t(spec.parent) < i;
        if (spec.parent != -1 && (!inBatch || numbers[size_t(spec.parent)] < 0))
            continue;
        if (!spec.key.isEmpty()) {
            // When the tree was empty before the batch, a repeated key can only come from the
            // batch, and the groups below catch that, so the index is not built here.
            if (hadNodes && keyIndex().contains(spec.key))
                continue;
            if (const int g = group[i]; g >= 0) {
                // A key counts as taken only once an entry with it has passed the checks. If the
                // first of two twins was dropped for lack of a parent, the second may still be
                // added.
                if (groupTaken[size_t(g)])
                    continue;
                groupTaken[size_t(g)] = 1;
            }
        }
        const int parent = spec.parent < 0 ? -1 : numbers[size_t(spec.parent)];
        const int id = nodeCount();
        TreeNode n;
        n.key = std::move(spec.key);
        n.text = spec.text.size() > MaxShownTextLength ? cappedText(spec.text) : std::move(spec.text);
        n.icon = std::move(spec.icon);
        n.tag = std::move(spec.tag);
        n.parent = parent;
        n.children.reserve(size_t(childCount[i]));
        if (parent >= 0 && nodes_[size_t(parent)].sorted) {
            auto &siblings = nodes_[size_t(parent)].children;
            siblings.insert(sortedPlace(parent, n.text), id);
        } else {
            (parent < 0 ? roots_ : nodes_[size_t(parent)].children).push_back(id);
        }
        nodes_.push_back(std::move(n));
        numbers[i] = id;
        any = true;
    }
    if (any)
        structureChanged();
    return numbers;
}

// The key index and its progress counter must go with the nodes; a counter left at 10 would make
// keyIndex() treat the next 10 nodes as entered. Numbers start at 0 again, so those kept by
// callers lose their meaning.
void Tree::clear()
{
    if (nodes_.empty())
        return;
    nodes_.clear();
    keys_.clear();
    keysIndexed_ = 0;
    roots_.clear();
    selected_ = -1;
    structureChanged();
}

// An empty key matches nothing, although many nodes may have none. For an unknown key the default
// 0 less 1 gives -1.
int Tree::findKey(const QString &key) const
{
    if (key.isEmpty())
        return -1;
    return keyIndex().value(key, 0) - 1;
}

void Tree::setNodeText(int n, const QString &shown)
{
    node(n);
    // Shortened before the comparison, because the stored text is the shortened one; otherwise
    // setting the same overlong text again would count as a change.
    const QString text = cappedText(shown);
    if (nodes_[size_t(n)].text == text)
        return;
    nodes_[size_t(n)].text = text;
    const int parent = nodes_[size_t(n)].parent;
    // Under a sorted parent a new text can move the node, so this counts as a change of structure.
    // Roots and children of unsorted nodes stay in place, and only the content changes.
    if (parent >= 0 && nodes_[size_t(parent)].sorted) {
        sortChildren(parent);
        structureChanged();
    } else {
        contentChanged();
    }
}

void Tree::setNodeTag(int n, const QString &tag)
{
    node(n);
    if (nodes_[size_t(n)].tag == tag)
        return;
    nodes_[size_t(n)].tag = tag;
    contentChanged();
}

void Tree::setNodeIcon(int n, const QString &icon)
{
    node(n);
    if (nodes_[size_t(n)].icon == icon)
        return;
    nodes_[size_t(n)].icon = icon;
    contentChanged();
}

void Tree::setExpanded(int n, bool on)
{
    node(n);
    if (nodes_[size_t(n)].expanded == on)
        return;
    nodes_[size_t(n)].expanded = on;
    contentChanged();
}

// Sets the flag on every node, including those without children, and tells the form once, or not
// at all when all were open already.
void Tree::expandAll()
{
    bool any = false;
    for (auto &n : nodes_) {
        if (!n.expanded) {
            n.expanded = true;
            any = true;
        }
    }
    if (any)
        contentChanged();
}

// Only the numbers in the child list change places. The nodes stay where they are in nodes_, so
// keys, parents and the selected node remain valid.
void Tree::sortChildren(int n)
{
    auto &kids = nodes_[size_t(n)].children;
    std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) {
        return common::textLess(nodes_[size_t(a)].text, nodes_[size_t(b)].text);
    });
}

// Applies to the direct children of this node, not to deeper levels. Switching it off keeps the
// present order, and later children are then added at the end.
void Tree::setSorted(int n, bool on)
{
    node(n);
    nodes_[size_t(n)].sorted = on;
    if (on)
        sortChildren(n);
    structureChanged();
}

void Tree::setSelectedNode(int n)
{
    // -1 means no selection and is let past the range check.
    if (n != -1)
        node(n);
    assign(selected_, n);
}

void Tree::setLabelEdit(bool on) { assign(labelEdit_, on); }

// --- StatusBar -----------------------------------------------------------------------------

StatusBar::StatusBar(Form &form, QString name, int index) : Control(form, Kind::StatusBar, std::move(name), index)
{
    setHeight(315);
    setAlign(Align::Bottom);
}

void StatusBar::setStyle(Style s) { assign(style_, s); }
void StatusBar::setSimpleText(const QString &t) { assign(simpleText_, t); }

// Returns the new panel's index, counted from 0, for use with setPanelText() and setPanel().
int StatusBar::addPanel(const QString &text, double width, bool spring)
{
    StatusPanel p;
    p.text = text;
    p.width = width;
    p.spring = spring;
    panels_.push_back(p);
    changed();
    return panelCount() - 1;
}

const StatusPanel &StatusBar::panel(int i) const
{
    if (i < 0 || i >= panelCount())
        throw FormsError(QStringLiteral("%1: there is no panel %2 (it has %3)").arg(displayName()).arg(i).arg(panelCount()));
    return panels_[size_t(i)];
}

void StatusBar::setPanelText(int i, const QString &text)
{
    // Works on a copy, so that setPanel() can compare it with the stored panel and report a change
    // only when the text differs. A bad index throws here already.
    StatusPanel p = panel(i);
    p.text = text;
    setPanel(i, p);
}

void StatusBar::setPanel(int i, const StatusPanel &p)
{
    panel(i);
    if (panels_[size_t(i)] == p)
        return;
    panels_[size_t(i)] = p;
    changed();
}

// --- Timer -----------------------------------------------------------------------------------

Timer::Timer(Form &form, QString name, int index) : Control(form, Kind::Timer, std::move(name), index) {}

// The clock's callback holds this object's address, so it must be stopped before the timer goes.
// It is stopped at the clock that started it, which need not be the current one any more.
Timer::~Timer()
{
    if (clockTimer_)
        clock_->stopTimer(clockTimer_);
}

// 0 is allowed and means that the timer does not run. Storing the value starts nothing here;
// rearm() compares it with the interval in use.
void Timer::setInterval(int ms)
{
    if (ms < 0)
        throw FormsError(QStringLiteral("%1: an interval cannot be negative (%2)").arg(displayName()).arg(ms));
    assign(interval_, ms);
}

// Brings the running clock timer in line with the form, the enabled flag and the interval, and may
// be called repeatedly: when nothing relevant changed, the timer runs on undisturbed. A change
// from 1000 to 500 ms stops the old timer and starts a new one.
void Timer::rearm()
{
    const bool wanted = form().isLoaded() && enabled() && interval_ > 0;
    if (clockTimer_ && (!wanted || armedInterval_ != interval_)) {
        clock_->stopTimer(clockTimer_);
        clockTimer_ = 0;
        clock_ = nullptr;
    }
    if (wanted && !clockTimer_) {
        // The clock is remembered because stopping must go to the one that gave out the timer's
        // number.
        clock_ = &common::Clock::current();
        armedInterval_ = interval_;
        clockTimer_ = clock_->startTimer(interval_, [this] { tick(); });
    }
}

void Timer::tick()
{
    // Tested again because the form or the timer may have changed state after the timer was armed
    // and before rearm() ran.
    if (form().isLoaded() && enabled() && interval_ > 0)
        form().runTimer(*this);
}

// --- Menu ----------------------------------------------------------------------------------------

Menu::Menu(Form &form, QString name, int index) : Control(form, Kind::Menu, std::move(name), index) {}

void Menu::setParentMenu(Menu *parent)
{
    // Starts at the proposed parent itself, so a menu can be neither its own parent nor placed
    // under one of its submenus. Without this, the same walk up the parents could go round for
    // ever.
    for (const Menu *m = parent; m; m = m->parentMenu_) {
        if (m == this)
            throw FormsError(QStringLiteral("%1 cannot be its own submenu").arg(displayName()));
    }
    if (parent && &parent->form() != &form())
        throw FormsError(QStringLiteral("%1: its parent menu must be on the same form").arg(displayName()));
    if (parent == parentMenu_)
        return;
    // Null makes it a top-level menu. A new parent alters the form's menu structure, so that is
    // reported before the menu's own change.
    parentMenu_ = parent;
    form().noteStructure();
    changed();
}

void Menu::setChecked(bool on) { assign(checked_, on); }
void Menu::setShortcut(const QString &s) { assign(shortcut_, s); }

}  // namespace orbita::forms
