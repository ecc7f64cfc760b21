/*
 * Holds the state of one window and its controls, and turns user input into handler calls. The
 * form owns its controls in owned_, while zOrder_ and byName_ point to the same objects and must
 * change together with it. Setters store a value and go through ownChanged to noteChange, which
 * raises the revision, lays out docked controls and tells the observers. The user functions run
 * inside asEvent, move the focus first where needed and then call the handlers. Handlers may
 * re-enter the form, so state is set before they run and checked again afterwards.
 */
#include "forms/form.h"

#include "common/clock.h"
#include "common/log.h"
#include "forms/screen.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace orbita::forms {

namespace {

// Twips of the border on each side, of the caption bar and of the menu bar.
constexpr double BorderFixed = 45;
constexpr double BorderSizable = 60;
constexpr double CaptionBar = 330;
constexpr double ToolCaptionBar = 255;
constexpr double MenuBar = 300;

bool isIdentifier(const QString &name)
{
    // A letter must come first, then letters, digits or underscores: "cmdOK" passes, while "1st",
    // "_x" and an empty name do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

}  // namespace

FormObserver::~FormObserver() = default;

Form::Form(QString name) : name_(std::move(name))
{
    if (!isIdentifier(name_))
        throw FormsError(QStringLiteral("\"%1\" is not a window name").arg(name_));
}

Form::~Form()
{
    // The list is copied because an observer may remove itself while being told. The derived part
    // of the form is already destroyed at this point, so observers can use it only as a plain
    // Form.
    const auto observers = observers_;
    for (FormObserver *o : observers)
        o->formDestroyed(*this);
    // Controls go before the form's other members; none calls back.
    focused_ = nullptr;
    zOrder_.clear();
    byName_.clear();
    owned_.clear();
}

// --- own properties -------------------------------------------------------------

void Form::ownChanged()
{
    // Own changes have a counter of their own beside the overall revision. The null passed on
    // means the form itself, which makes noteChange lay out the docked controls again: a new
    // caption or border can change the client area.
    ++ownRevision_;
    noteChange(nullptr);
}

void Form::setAccessibleName(const QString &name)
{
    // The comparison is made on the capped text, the one that is stored, so setting the same
    // overlong text twice reports no second change.
    const QString n = cappedText(name);
    if (n == accessibleName_)
        return;
    accessibleName_ = n;
    ownChanged();
}

void Form::setCaption(const QString &text)
{
    const QString c = cappedText(text);
    if (c == caption_)
        return;
    caption_ = c;
    ownChanged();
}

void Form::move(double left, double top, double width, double height)
{
    // Negative sizes become 0 before the comparison, so a repeated call with the same negative
    // width is no change either.
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ownChanged();
}

double Form::frameWidth() const
{
    // The width of one side only; callers count it twice, for left and right or for top and
    // bottom.
    switch (borderStyle_) {
    case BorderStyle::None: return 0;
    case BorderStyle::FixedSingle:
    case BorderStyle::FixedDialog:
    case BorderStyle::FixedToolWindow: return BorderFixed;
    case BorderStyle::Sizable:
    case BorderStyle::SizableToolWindow: return BorderSizable;
    }
    return 0;
}

double Form::chromeHeight() const
{
    double h = 0;
    // A window with a border has a caption bar if it has a control box or a caption; without a
    // border there is none, whatever the caption.
    if (borderStyle_ != BorderStyle::None && (controlBox_ || !caption_.isEmpty())) {
        h += (borderStyle_ == BorderStyle::FixedToolWindow || borderStyle_ == BorderStyle::SizableToolWindow)
                 ? ToolCaptionBar
                 : CaptionBar;
    }
    for (const Control *c : zOrder_) {
        // One visible top-level menu is enough for the menu bar, which counts once however many
        // there are. A window with a normal caption bar and a menu gets 330 + 300 = 630.
        if (c->kind() == Kind::Menu && c->visible() && !static_cast<const Menu *>(c)->parentMenu()) {
            h += MenuBar;
            break;
        }
    }
    return h;
}

double Form::scaleWidth() const
{
    return std::max(width_ - 2 * frameWidth(), 0.0);
}

double Form::scaleHeight() const
{
    // A sizable window 4000 high with a caption and no menu leaves 4000 - 120 - 330 = 3550. A
    // window smaller than its frame gives 0, not a negative height.
    return std::max(height_ - 2 * frameWidth() - chromeHeight(), 0.0);
}

void Form::setClientSize(double width, double height)
{
    // The reverse of scaleWidth and scaleHeight, using the frame as it is now: a client height of
    // 3550 gives 4000 again in a sizable window with a caption. The outer size is what is kept, so
    // a menu bar or caption added later takes its height from the client area.
    move(left_, top_, width + 2 * frameWidth(), height + 2 * frameWidth() + chromeHeight());
}

void Form::setBorderStyle(BorderStyle s)
{
    if (s == borderStyle_)
        return;
    borderStyle_ = s;
    ownChanged();
}

void Form::setWindowState(WindowState s)
{
    if (s == windowState_)
        return;
    if (s == WindowState::Maximized) {
        // Going straight from Normal to Maximized keeps the bounds, and the branch for going back
        // to Normal puts them in place again.
        if (windowState_ == WindowState::Normal) {
            restoreLeft_ = left_;
            restoreTop_ = top_;
            restoreWidth_ = width_;
            restoreHeight_ = height_;
        }
        windowState_ = s;
        // The fields are written directly instead of through move, so the new state and the new
        // bounds reach observers as one change.
        left_ = 0;
        top_ = 0;
        width_ = screen().width;
        height_ = screen().height;
    } else if (s == WindowState::Normal && windowState_ == WindowState::Maximized) {
        windowState_ = s;
        left_ = restoreLeft_;
        top_ = restoreTop_;
        width_ = restoreWidth_;
        height_ = restoreHeight_;
    } else {
        windowState_ = s;
    }
    ownChanged();
}

void Form::setStartUpPosition(StartUpPosition p)
{
    if (p == startUpPosition_)
        return;
    startUpPosition_ = p;
    ownChanged();
}

// Each setter made by this macro returns early on an equal value, so observers hear only of real
// changes.
#define ORBITA_FORM_SETTER(Setter, field, Type) \
    void Form::Setter(Type v)                   \
    {                                           \
        if (v == field)                         \
            return;                             \
        field = v;                              \
        ownChanged();                           \
    }

ORBITA_FORM_SETTER(setControlBox, controlBox_, bool)
ORBITA_FORM_SETTER(setMinButton, minButton_, bool)
ORBITA_FORM_SETTER(setMaxButton, maxButton_, bool)
ORBITA_FORM_SETTER(setMovable, movable_, bool)
ORBITA_FORM_SETTER(setShowInTaskbar, showInTaskbar_, bool)
ORBITA_FORM_SETTER(setKeyPreview, keyPreview_, bool)
ORBITA_FORM_SETTER(setBackColor, backColor_, Color)
ORBITA_FORM_SETTER(setForeColor, foreColor_, Color)
ORBITA_FORM_SETTER(setMousePointer, mousePointer_, int)
ORBITA_FORM_SETTER(setTag, tag_, const QString &)
#undef ORBITA_FORM_SETTER

void Form::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    ownChanged();
}

void Form::setFont(const Font &f)
{
    if (f == font_)
        return;
    font_ = f;
    ownChanged();
}

void Form::setFontName(const QString &name)
{
    // The part is changed in a copy, so setFont can compare whole fonts and report a change only
    // if something differs.
    Font f = font_;
    f.name = name;
    setFont(f);
}

void Form::setFontSize(double points)
{
    // Written as a negation so that NaN, which is not above 0, is refused too.
    if (!(points > 0))
        throw FormsError(QStringLiteral("%1: a font size must be above 0").arg(name_));
    Font f = font_;
    f.size = points;
    setFont(f);
}

void Form::setFontBold(bool on)
{
    Font f = font_;
    f.bold = on;
    setFont(f);
}

void Form::show()
{
    // Loading runs onLoad, which may unload the form or show it itself; the test that follows
    // covers both.
    load();
    if (!loaded_ || visible_)
        return;
    // Centring happens at the first show only, so a window that was moved and hidden comes back
    // where it was. On a screen 15360 wide a window of 6000 starts at (15360 - 6000) / 2 = 4680.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (startUpPosition_ == StartUpPosition::CenterScreen && windowState_ == WindowState::Normal) {
            left_ = (screen().width - width_) / 2;
            top_ = (screen().height - height_) / 2;
        }
    }
    visible_ = true;
    ownChanged();
}

void Form::hide()
{
    if (!visible_)
        return;
    // The form stays loaded and keeps its controls. active_ is cleared directly, so onDeactivate
    // does not run.
    visible_ = false;
    active_ = false;
    ownChanged();
}

void Form::setDefaultButton(Button *b)
{
    // Only the form's own button will do: remove clears this pointer when it deletes one of this
    // form's controls, and a button of another form could vanish unnoticed.
    if (b && &b->form() != this)
        throw FormsError(QStringLiteral("%1: the default button must be one of its own").arg(name_));
    if (b == defaultButton_)
        return;
    defaultButton_ = b;
    ownChanged();
}

void Form::setCancelButton(Button *b)
{
    if (b && &b->form() != this)
        throw FormsError(QStringLiteral("%1: the cancel button must be one of its own").arg(name_));
    if (b == cancelButton_)
        return;
    cancelButton_ = b;
    ownChanged();
}

// --- controls ---------------------------------------------------------------------

Control &Form::addControl(std::unique_ptr<Control> c, Control *container)
{
    // The name is a reference into the control. It stays valid after the pointer moves into
    // owned_, because the control itself does not move.
    const QString &name = c->name();
    const int index = c->index();
    if (!isIdentifier(name))
        throw FormsError(QStringLiteral("%1: \"%2\" is not a control name").arg(name_, name));
    // Index -1 marks a single control, and 0 and above the members of a control array. All checks
    // come before the first change, so a refused control leaves the form as it was.
    if (index < -1)
        throw FormsError(QStringLiteral("%1: %2 cannot have the index %3").arg(name_, name).arg(index));
    // Names are folded for the key, so cmdOK and CMDOK are the same control.
    const QString folded = name.toCaseFolded();
    if (byName_.count({folded, index}))
        throw FormsError(QStringLiteral("%1 already has a control %2").arg(name_, c->displayName()));
    // The search starts at index -1, the lowest possible, and finds the first entry of that name.
    // A name is either single or an array: with cmd(0) present, cmd(1) is accepted and a plain cmd
    // refused.
    const auto same = byName_.lower_bound({folded, -1});
    if (same != byName_.end() && same->first.first == folded) {
        const bool existingIsArray = same->first.second >= 0;
        if (existingIsArray != (index >= 0))
            throw FormsError(existingIsArray
                                 ? QStringLiteral("%1: %2 is a control array; give an index").arg(name_, name)
                                 : QStringLiteral("%1: %2 is a single control, not an array").arg(name_, name));
    }
    if (container) {
        if (&container->form() != this)
            throw FormsError(QStringLiteral("%1: the container of %2 must be on the same form").arg(name_, c->displayName()));
        if (!container->isContainer())
            throw FormsError(QStringLiteral("%1: %2 is a %3, which cannot hold controls")
                                 .arg(name_, container->displayName(), kindName(container->kind())));
    }
    Control *raw = c.get();
    raw->container_ = container;
    // Serial numbers follow the order of adding and are never reused. arrangeDocked sorts by them,
    // so restacking a control does not change its place among the docked ones.
    raw->serial_ = nextSerial_++;
    owned_.push_back(std::move(c));
    zOrder_.push_back(raw);
    byName_[{folded, index}] = raw;
    noteStructure();
    noteChange(raw);
    // The timer is armed only after it has been entered in all the lists. load and unload rearm
    // the timers as well, since the loaded state changes there.
    if (raw->kind() == Kind::Timer)
        static_cast<Timer *>(raw)->rearm();
    return *raw;
}

void Form::remove(const ControlRef &ref)
{
    Control &c = control(ref);
    // Inner controls first.
    for (Control *child : children(&c))
        remove(child->ref());
    // The form's pointers to the control are cleared before it is destroyed. No lost-focus handler
    // runs.
    if (focused_ == &c)
        focused_ = nullptr;
    if (defaultButton_ == &c)
        defaultButton_ = nullptr;
    if (cancelButton_ == &c)
        cancelButton_ = nullptr;
    // Other controls may refer to this one without being inside it. Submenus are not deleted with
    // their parent menu but lose it, and a label loses its target.
    for (Control *other : zOrder_) {
        if (other->kind() == Kind::Menu && static_cast<Menu *>(other)->parentMenu() == &c)
            static_cast<Menu *>(other)->parentMenu_ = nullptr;
        if (other->kind() == Kind::Label && static_cast<Label *>(other)->labelFor() == &c)
            static_cast<Label *>(other)->labelFor_ = nullptr;
    }
    // The key is built from the control's own name, so this entry must go before owned_ gives the
    // control up. After that c refers to nothing, which is why the change is noted with null.
    byName_.erase({c.name().toCaseFolded(), c.index()});
    zOrder_.erase(std::find(zOrder_.begin(), zOrder_.end(), &c));
    const auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto &p) { return p.get() == &c; });
    owned_.erase(it);  // a timer stops itself here
    noteStructure();
    noteChange(nullptr);
}

Control *Form::find(const ControlRef &ref) const
{
    // Only the exact index matches: a bare name, with index -1, does not find the members of a
    // control array.
    const auto it = byName_.find({ref.name.toCaseFolded(), ref.index});
    return it == byName_.end() ? nullptr : it->second;
}

Control &Form::control(const ControlRef &ref) const
{
    if (Control *c = find(ref))
        return *c;
    // The members are looked up only to choose the message: a bare name that belongs to an array
    // asks for an index, anything else is reported as missing.
    const QList<int> members = indices(ref.name);
    if (ref.index < 0 && !members.isEmpty())
        throw FormsError(QStringLiteral("%1: %2 is a control array; give an index").arg(name_, ref.name));
    throw FormsError(QStringLiteral("%1 has no control %2").arg(name_, ref.toString()));
}

FormsError Form::kindMismatch(const Control &c, Kind wanted)
{
    return FormsError(QStringLiteral("%1: %2 is a %3, not a %4")
                          .arg(c.form().name(), c.displayName(), kindName(c.kind()), kindName(wanted)));
}

QList<int> Form::indices(const QString &name) const
{
    QList<int> out;
    const QString folded = name.toCaseFolded();
    // Starting at index 0 skips a single control, which has -1. The map is ordered, so the indices
    // come out ascending, gaps included, as in 0, 2, 5.
    for (auto it = byName_.lower_bound({folded, 0}); it != byName_.end() && it->first.first == folded; ++it)
        out.append(it->first.second);
    return out;
}

std::vector<Control *> Form::children(const Control *container) const
{
    // A null container gives the controls that lie directly on the form.
    std::vector<Control *> out;
    for (Control *c : zOrder_) {
        if (c->container() == container)
            out.push_back(c);
    }
    return out;
}

void Form::restack(Control *c, bool toFront)
{
    const auto it = std::find(zOrder_.begin(), zOrder_.end(), c);
    if (it == zOrder_.end())
        return;
    // The end of zOrder_ is the front. A control already in place is left alone, so no revision
    // rises for nothing.
    if ((toFront && it + 1 == zOrder_.end()) || (!toFront && it == zOrder_.begin()))
        return;
    zOrder_.erase(it);
    if (toFront)
        zOrder_.push_back(c);
    else
        zOrder_.insert(zOrder_.begin(), c);
    ++c->revision_;
    noteStructure();
    noteChange(c);
}

// --- announcements ---------------------------------------------------------------------

void Form::announce(const QString &text)
{
    const QString said = cappedText(text.simplified());
    if (said.isEmpty())
        return;
    // The running number tells apart two announcements with the same text, and it goes on rising
    // when old entries are dropped from the front.
    announcements_.push_back({++announced_, said});
    while (announcements_.size() > KeptAnnouncements)
        announcements_.pop_front();
    // A renderer hears of it as of any change and speaks it at its next sync.
    ++revision_;
    notifyChanged();
}

// --- change tracking -------------------------------------------------------------------

void Form::noteStructure()
{
    ++structureRevision_;
}

void Form::noteChange(Control *c)
{
    ++revision_;
    // Docked controls are laid out when the form itself or a docked control directly on it has
    // changed. The flag stops the moves made by arrangeDocked from starting another layout.
    if (!arranging_ && (c == nullptr || (c->align() != Align::None && c->container() == nullptr)))
        arrangeDocked();
    notifyChanged();
}

void Form::notifyChanged()
{
    if (observers_.empty())
        return;
    if (observers_.size() == 1) {
        observers_.front()->formChanged(*this);  // nothing of the list is used after the call
        return;
    }
    // Observers may add or remove themselves while being told, so the loop needs a copy. The case
    // of one observer above does without it, which saves a copy at each change.
    const auto observers = observers_;
    for (FormObserver *o : observers)
        o->formChanged(*this);
}

void Form::arrangeDocked()
{
    arranging_ = true;
    std::vector<Control *> docked;
    for (Control *c : zOrder_) {
        if (c->align() != Align::None && c->container() == nullptr && c->visible())
            docked.push_back(c);
    }
    std::sort(docked.begin(), docked.end(), [](const Control *a, const Control *b) { return a->serial_ < b->serial_; });
    const double w = scaleWidth();
    const double h = scaleHeight();
    double top = 0, bottom = 0, left = 0, right = 0;
    // Top and bottom first: they span the whole width; left and right fill what is between.
    for (Control *c : docked) {
        // Each control keeps its own height and is stacked inward from its edge. With a client
        // height of 3550, a top bar of 400 and a bottom bar of 300, the latter lies at 3550 - 300
        // = 3250.
        if (c->align() == Align::Top) {
            c->move(0, top, w, c->height());
            top += c->height();
        } else if (c->align() == Align::Bottom) {
            bottom += c->height();
            c->move(0, h - bottom, w, c->height());
        }
    }
    for (Control *c : docked) {
        // What the bars leave, 3550 - 400 - 300 = 2850 in that case, and 0 if they already take
        // more than the whole height.
        const double middle = std::max(h - top - bottom, 0.0);
        if (c->align() == Align::Left) {
            c->move(left, top, c->width(), middle);
            left += c->width();
        } else if (c->align() == Align::Right) {
            right += c->width();
            c->move(w - right, top, c->width(), middle);
        }
    }
    arranging_ = false;
}

void Form::addObserver(FormObserver *o)
{
    // Adding an observer twice has no effect, so one call of removeObserver is enough. The list
    // holds plain pointers: an observer must remove itself before it is destroyed.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void Form::removeObserver(FormObserver *o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Form::EventScope::finish()
{
    finished_ = true;
    // Events nest, as when a key press clicks the default button. Only the end of the outermost
    // one, when the depth falls to 0, tells the observers that the handlers are done.
    if (--form_.eventDepth_ == 0) {
        const auto observers = form_.observers_;
        for (FormObserver *o : observers)
            o->handlerFinished(form_);
    }
}

// --- lifetime ----------------------------------------------------------------------------

void Form::load()
{
    if (loaded_)
        return;
    // Set before onLoad runs, so a handler that calls load or show does not start loading again.
    // The timers are rearmed first too, and onLoad comes last.
    loaded_ = true;
    unloading_ = false;
    ownChanged();
    for (Control *c : std::vector<Control *>(zOrder_)) {
        if (c->kind() == Kind::Timer)
            static_cast<Timer *>(c)->rearm();
    }
    asEvent([this] { onLoad(); });
}

bool Form::unload(UnloadMode mode)
{
    // A form that is not loaded counts as unloaded and gives true. A second call made by a handler
    // during unloading gives false and does not run the handlers again.
    if (!loaded_ || unloading_)
        return !loaded_;
    unloading_ = true;
    try {
        bool cancel = false;
        asEvent([&] { onQueryUnload(cancel, mode); });
        // Both handlers can refuse through the same flag. If onQueryUnload does, onUnload is not
        // called at all.
        if (!cancel)
            asEvent([&] { onUnload(cancel); });
        if (cancel) {
            unloading_ = false;
            return false;
        }
    } catch (...) {
        // If the flag stayed set after an exception, each later unload would return at once and
        // the form could not be closed any more.
        unloading_ = false;
        throw;
    }
    // The focus and the active state are dropped without calling their handlers. The controls
    // stay, so the form can be loaded again, and onLoad then runs anew.
    loaded_ = false;
    unloading_ = false;
    visible_ = false;
    active_ = false;
    focused_ = nullptr;
    for (Control *c : std::vector<Control *>(zOrder_)) {
        if (c->kind() == Kind::Timer)
            static_cast<Timer *>(c)->rearm();
    }
    ownChanged();
    // Observers are told last, when the form already reads as unloaded, and from a copy so that
    // they may leave the list.
    const auto observers = observers_;
    for (FormObserver *o : observers)
        o->formUnloaded(*this);
    return true;
}

void Form::activate()
{
    if (active_ || !loaded_ || !visible_)
        return;
    // Set before the handler runs, so that a call of activate from within onActivate does nothing.
    active_ = true;
    ownChanged();
    asEvent([this] { onActivate(); });
}

void Form::deactivate()
{
    if (!active_)
        return;
    active_ = false;
    ownChanged();
    asEvent([this] { onDeactivate(); });
}

// --- events from code --------------------------------------------------------------------

void Form::reportClick(Control &c)
{
    onClick(c);
}

void Form::reportChange(Control &c)
{
    onChange(c);
}

void Form::runTimer(Timer &t)
{
    // A timer starts an event of its own, unlike reportClick and reportChange, which call the
    // handler within whatever the caller has begun.
    asEvent([&] { onTimer(t); });
}

void Form::changeFocus(Control *c)
{
    if (c == focused_)
        return;
    Control *old = focused_;
    // The new focus is in place before onLostFocus runs, so that handler sees it. If it moves the
    // focus itself, the inner call has already reported the final control, and onGotFocus is not
    // called for c.
    focused_ = c;
    ownChanged();
    if (old)
        onLostFocus(*old);
    // A lost-focus handler may have sent the focus elsewhere.
    if (c && focused_ == c)
        onGotFocus(*c);
}

// --- user input --------------------------------------------------------------------------

void Form::clickFocused(Control &c)
{
    // Clicking a control that cannot take the focus leaves it where it was.
    if (c.canTakeFocus())
        changeFocus(&c);
}

void Form::userClick(Control &c)
{
    asEvent([&] {
        switch (c.kind()) {
        case Kind::Shape:
            // A shape takes no clicks itself: they go to its container, or to the form if it has
            // none.
            if (c.container())
                userClick(*c.container());
            else
                onFormClick();
            return;
        case Kind::CheckBox: {
            clickFocused(c);
            auto &box = static_cast<CheckBox &>(c);
            // 1 becomes 0 and any other value becomes 1.
            box.setValue(box.value() == 1 ? 0 : 1);  // reports the click
            return;
        }
        case Kind::OptionButton: {
            clickFocused(c);
            auto &option = static_cast<OptionButton &>(c);
            // Clicking an option that is already on moves the focus but reports no click.
            if (!option.value())
                option.setValue(true);  // reports the click
            return;
        }
        case Kind::Timer:
            return;
        default:
            clickFocused(c);
            onClick(c);
        }
    });
}

void Form::userDblClick(Control &c)
{
    asEvent([&] {
        if (c.kind() == Kind::Shape) {
            // A double click on a shape lying directly on the form reaches no handler.
            if (c.container())
                onDblClick(*c.container());
            return;
        }
        onDblClick(c);
    });
}

void Form::userFormClick()
{
    asEvent([this] { onFormClick(); });
}

void Form::userMouseDown(Control *c, const MouseEvent &e)
{
    asEvent([&] {
        // A shape passes the event to its container; without one c becomes null, which stands for
        // the form itself. The focus moves before onMouseDown, so that handler sees the new one.
        if (c && c->kind() == Kind::Shape)
            c = c->container();
        if (c)
            clickFocused(*c);
        onMouseDown(c, e);
    });
}

void Form::userMouseUp(Control *c, const MouseEvent &e)
{
    asEvent([&] {
        if (c && c->kind() == Kind::Shape)
            c = c->container();
        onMouseUp(c, e);
    });
}

void Form::userFocus(Control *c)
{
    asEvent([&] {
        if (c && !c->canTakeFocus())
            return;
        changeFocus(c);
    });
}

bool Form::userKeyDown(int keyCode, int shiftMask, const KeyTiming &timing)
{
    // True tells the caller that the key is used up and no key press should follow. The order
    // matters: acceptsKey, then clicks on the focused image or button, the default and cancel
    // buttons, the form's handler and last the control's.
    bool consumed = false;
    KeyEvent e{keyCode, shiftMask, timing.autoRepeat,
               timing.pressedMs.value_or(common::Clock::current().elapsedMs())};
    asEvent([&] {
        if (!acceptsKey(e)) {
            consumed = true;
            return;
        }
        Control *target = focused_;
        if ((keyCode == keys::Return || keyCode == keys::Space) && shiftMask == shift::None && target &&
            target->kind() == Kind::Image) {
            userClick(*target);
            consumed = true;
            return;
        }
        if (keyCode == keys::Return && shiftMask == shift::None) {
            // A focused button takes Return ahead of the default button.
            if (target && target->kind() == Kind::Button) {
                userClick(*target);
                consumed = true;
                return;
            }
            // In a multi-line box Return makes a new line, so the default button must not take it.
            // A hidden or disabled default button lets the key go on to the handlers.
            const bool multiLineBox = target && target->kind() == Kind::TextBox && static_cast<TextBox *>(target)->multiLine();
            if (defaultButton_ && !multiLineBox && defaultButton_->isShown() && defaultButton_->isEnabledInForm()) {
                userClick(*defaultButton_);
                consumed = true;
                return;
            }
        }
        if (keyCode == keys::Escape && shiftMask == shift::None && cancelButton_ && cancelButton_->isShown() &&
            cancelButton_->isEnabledInForm()) {
            userClick(*cancelButton_);
            consumed = true;
            return;
        }
        // The form sees the key first if it previews keys or nothing has the focus. A handler
        // swallows a key by setting its code to 0; other changes to e are seen by the control's
        // handler.
        if (keyPreview_ || !target) {
            onFormKeyDown(e);
            if (e.keyCode == 0) {
                consumed = true;
                return;
            }
        }
        // The form's handler may have moved the focus.
        target = focused_;
        if (target) {
            onKeyDown(*target, e);
            if (e.keyCode == 0)
                consumed = true;
        }
    });
    return consumed;
}

int Form::userKeyPress(int ch)
{
    asEvent([&] {
        Control *target = focused_;
        if (keyPreview_ || !target) {
            // The handlers work on ch itself, and the caller inserts what is returned: if one
            // turns 97 into 65, an "A" is typed for an "a". With 0 nothing is typed, and a 0 from
            // the form keeps the control's handler from running.
            onFormKeyPress(ch);
            if (ch == 0)
                return;
        }
        target = focused_;
        if (target)
            onKeyPress(*target, ch);
    });
    return ch;
}

void Form::userKeyUp(int keyCode, int shiftMask)
{
    asEvent([&] {
        KeyEvent e{keyCode, shiftMask};
        Control *target = focused_;
        if (keyPreview_ || !target) {
            onFormKeyUp(e);
            // A code of 0 only keeps the event from the control; nothing is returned to the
            // caller.
            if (e.keyCode == 0)
                return;
        }
        target = focused_;
        if (target)
            onKeyUp(*target, e);
    });
}

void Form::userEditText(Control &c, const QString &text, int selStart, int selLength)
{
    asEvent([&] {
        if (c.kind() == Kind::TextBox) {
            auto &box = static_cast<TextBox &>(c);
            // Neither locked nor maxLength is checked here, so callers must do that, as
            // userInsertText does. The box is marked changed even when the text is the same, since
            // the selection may have moved, but onChange runs only for a new text.
            const bool differs = text != box.text();
            box.text_ = text;
            box.selStart_ = selStart;
            box.selLength_ = selLength;
            box.clampSelection();
            box.changed();
            if (differs)
                onChange(box);
        } else if (c.kind() == Kind::ComboBox) {
            auto &combo = static_cast<ComboBox &>(c);
            if (!combo.editable() || text == combo.text())
                return;
            // The list index follows the typed text. The selection arguments are not used for a
            // combo box.
            combo.listIndex_ = combo.findText(text);
            combo.text_ = text;
            combo.changed();
            onChange(combo);
        } else {
            throw FormsError(QStringLiteral("%1: %2 is a %3, which takes no typing")
                                 .arg(name_, c.displayName(), kindName(c.kind())));
        }
    });
}

void Form::userSelectText(TextBox &box, int selStart, int selLength)
{
    asEvent([&] {
        if (box.selStart_ == selStart && box.selLength_ == selLength)
            return;
        box.selStart_ = selStart;
        box.selLength_ = selLength;
        box.clampSelection();
        box.changed();
    });
}

void Form::userInsertText(const QString &text)
{
    asEvent([&] {
        Control *c = focused_;
        if (!c)
            return;
        if (c->kind() == Kind::TextBox) {
            auto &box = static_cast<TextBox &>(*c);
            if (box.locked())
                return;
            QString add = text;
            if (box.maxLength() > 0) {
                // The selected text is about to be replaced, so it does not count: with a limit of
                // 10, 8 characters and 3 of them selected, there is room for 10 - (8 - 3) = 5.
                const int room = box.maxLength() - (int(box.text().size()) - box.selLength());
                // A text set by code may already exceed the limit. left returns the whole string
                // for a negative length, so the room is raised to 0.
                add = add.left(std::max(room, 0));
            }
            QString s = box.text();
            s.replace(box.selStart(), box.selLength(), add);
            // The caret goes behind the inserted text: 5 characters inserted at 2 leave it at 7.
            userEditText(box, s, box.selStart() + int(add.size()), 0);
        } else if (c->kind() == Kind::ComboBox && static_cast<ComboBox *>(c)->editable()) {
            // A combo box keeps no caret here, so the text is added at its end.
            userEditText(*c, c->text() + text, 0, 0);
        }
    });
}

void Form::userChoose(ListControl &list, int item)
{
    asEvent([&] {
        clickFocused(list);
        // Choosing the current item again still reports a click, which setListIndex is not relied
        // on to do.
        if (item != list.listIndex())
            list.setListIndex(item);  // reports the click
        else
            onClick(list);
    });
}

void Form::userSetItemSelected(ListBox &list, int item, bool on)
{
    asEvent([&] {
        clickFocused(list);
        // The item's selection is set first, so the click handler already sees it.
        list.setSelected(item, on);
        if (list.listIndex() != item) {
            list.setListIndex(item);  // reports the click
        } else {
            onClick(list);
        }
    });
}

void Form::userSelectNode(Tree &tree, int node, bool byMouse)
{
    asEvent([&] {
        // The check comes before any change, so a bad node number leaves focus and selection as
        // they were.
        tree.node(node);  // checks it
        clickFocused(tree);
        tree.setSelectedNode(node);
        onNodeClick(tree, node);
        // A mouse click reports the node and then the tree; a choice by arrow key reports the node
        // only.
        if (byMouse)
            onClick(tree);
    });
}

void Form::userExpandNode(Tree &tree, int node, bool expanded)
{
    asEvent([&] { tree.setExpanded(node, expanded); });
}

void Form::userResize(double clientWidth, double clientHeight)
{
    asEvent([&] {
        const double w = clientWidth + 2 * frameWidth();
        const double h = clientHeight + 2 * frameWidth() + chromeHeight();
        if (w == width_ && h == height_)
            return;
        // The client size is turned into the outer size as in setClientSize, but only here, for a
        // resize by the user, does onResize follow. A form that is not loaded takes the size
        // without the handler.
        width_ = w;
        height_ = h;
        ownChanged();
        if (loaded_)
            onResize();
    });
}

bool Form::userClose()
{
    if (!hasCloseBox()) {
        qCInfo(lcWindows).noquote() << QStringLiteral("%1: the request to close the window is ignored (it has no close box)")
                                           .arg(name_);
        return false;
    }
    bool closed = false;
    // The handlers may refuse, so the result says whether the form was really unloaded. The mode
    // tells onQueryUnload that the request came from the window's close box.
    asEvent([&] { closed = unload(UnloadMode::ControlMenu); });
    return closed;
}

}  // namespace orbita::forms
