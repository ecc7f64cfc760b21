#pragma once
// A window model: the state of a window and of its controls under their
// names and array indices, and the window's event handlers. A window of the
// station derives from Form, creates its controls in its constructor (the
// design state) and overrides the handlers it needs. Nothing here touches a
// widget: a renderer (forms/qt) shows a form and feeds the user's input in
// through the user...() calls, a ScriptDriver does the same headless.
//
// Lifetime: a form is loaded (load() runs onLoad), shown, and unloaded
// (unload()/close() run onQueryUnload and onUnload, stop the timers and end a
// modal showing). A released window starts from its design state only when
// its object is created anew.

#include "forms/controls.h"
#include "forms/types.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace orbita::forms {

enum class BorderStyle { None = 0, FixedSingle = 1, Sizable = 2, FixedDialog = 3, FixedToolWindow = 4, SizableToolWindow = 5 };
enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
enum class StartUpPosition { Manual = 0, CenterOwner = 1, CenterScreen = 2, WindowsDefault = 3 };
// Why a form unloads (the windows' unload modes).
enum class UnloadMode { ControlMenu = 0, Code = 1, AppWindows = 2, TaskManager = 3, Owner = 5 };

class Form;

// A short text the window tells a screen reader's user when something that
// he would otherwise have to look for appears or changes (a verdict, the
// time running out, the review's counter). serial counts the form's
// announcements from 1.
struct Announcement {
    std::uint64_t serial = 0;
    QString text;
};

// Hears of a form's changes without signals. formChanged comes after every
// change of state (many times in one handler); handlerFinished after each
// event that came from outside (user input, a timer tick, an activation) has
// been handled, so that a renderer re-renders there.
class FormObserver {
public:
    virtual ~FormObserver();
    virtual void formChanged(Form &) {}
    virtual void handlerFinished(Form &) {}
    virtual void formUnloaded(Form &) {}
    virtual void formDestroyed(Form &) {}
};

class Form {
public:
    explicit Form(QString name);
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    const QString &name() const { return name_; }

    // --- the window's own properties --------------------------------------

    const QString &caption() const { return caption_; }
    // Capped to MaxShownTextLength characters (types.h).
    void setCaption(const QString &c);
    // What a screen reader names the window by when it has no caption (a
    // dialog known by its heading); "" for the caption.
    const QString &accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString &name);

    // Outer position and size in twips (screen coordinates).
    double left() const { return left_; }
    double top() const { return top_; }
    double width() const { return width_; }
    double height() const { return height_; }
    void setLeft(double v) { move(v, top_, width_, height_); }
    void setTop(double v) { move(left_, v, width_, height_); }
    void setWidth(double v) { move(left_, top_, v, height_); }
    void setHeight(double v) { move(left_, top_, width_, v); }
    void move(double left, double top) { move(left, top, width_, height_); }
    void move(double left, double top, double width, double height);
    // The client area in twips: the outer size less the border, the caption
    // bar and the menu bar (see frameWidth and chromeHeight).
    double scaleWidth() const;
    double scaleHeight() const;
    // Sizes the window so that its client area has this size.
    void setClientSize(double width, double height);
    // Twips on each side taken by the border of this border style.
    double frameWidth() const;
    // Twips above the client area taken by the caption bar and the menu bar
    // (the border below not counted).
    double chromeHeight() const;

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle s);
    // Maximised: the window covers the screen (screen()); back to normal:
    // the size it had before.
    WindowState windowState() const { return windowState_; }
    void setWindowState(WindowState s);
    // Centre-screen: placed in the middle of the screen when first shown.
    StartUpPosition startUpPosition() const { return startUpPosition_; }
    void setStartUpPosition(StartUpPosition p);
    bool controlBox() const { return controlBox_; }
    void setControlBox(bool on);
    // Whether the window has a close box, and so takes a close request from
    // outside (its close box, the window manager's Alt+F4 or close message):
    // a bordered window with a control box. Others are left through their
    // own buttons and keys only.
    bool hasCloseBox() const { return borderStyle_ != BorderStyle::None && controlBox_; }
    bool minButton() const { return minButton_; }
    void setMinButton(bool on);
    bool maxButton() const { return maxButton_; }
    void setMaxButton(bool on);
    bool movable() const { return movable_; }
    void setMovable(bool on);
    bool showInTaskbar() const { return showInTaskbar_; }
    void setShowInTaskbar(bool on);
    // The form sees keys before its controls (onFormKeyDown/Press/Up first).
    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on);

    Color backColor() const { return backColor_; }
    void setBackColor(Color c);
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c);
    // The font of the form; controls added later start with it.
    const Font &font() const { return font_; }
    void setFont(const Font &f);
    void setFontName(const QString &name);
    void setFontSize(double points);
    void setFontBold(bool on);
    int mousePointer() const { return mousePointer_; }
    void setMousePointer(int p);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    const QString &tag() const { return tag_; }
    void setTag(const QString &t);

    bool visible() const { return visible_; }
    // Loads the form when needed, then makes it visible.
    void show();
    void hide();
    void setVisible(bool on) { on ? show() : hide(); }

    // Enter clicks the default button, Esc the cancel button.
    Button *defaultButton() const { return defaultButton_; }
    void setDefaultButton(Button *b);
    Button *cancelButton() const { return cancelButton_; }
    void setCancelButton(Button *b);

    // --- announcements ---------------------------------------------------------
    // Says text to a screen reader, beside what the window shows; nothing
    // visible changes. A renderer speaks each announcement once, after it
    // has brought the widgets up to the form. Empty texts are not said.
    void announce(const QString &text);
    // The latest announcements, oldest first (at most KeptAnnouncements).
    const std::deque<Announcement> &announcements() const { return announcements_; }
    // The serial of the last announcement (0: none yet).
    std::uint64_t lastAnnouncement() const { return announcements_.empty() ? 0 : announcements_.back().serial; }
    static constexpr size_t KeptAnnouncements = 32;

    // The text of a window that alerts the user (a message box), which its
    // controls show: a screen reader tells the window as an alert. "" for
    // others.
    virtual QString alertText() const { return {}; }

    // What a modal showing returns; set before closing.
    int modalResult() const { return modalResult_; }
    void setModalResult(int r) { modalResult_ = r; }

    // --- controls ----------------------------------------------------------

    // Creates a control: name (letters, digits, "_"; a letter first) and,
    // for a member of a control array, its index (>= 0). A name is either
    // an array or a single control. The control starts with the form's
    // font; container is a frame or picture box of this form (nullptr: the
    // form). Throws FormsError for a bad or taken name.
    template <class T>
    T &add(const QString &name, int index = -1, Control *container = nullptr)
    {
        return static_cast<T &>(addControl(std::unique_ptr<Control>(new T(*this, name, index)), container));
    }
    template <class T>
    T &add(const QString &name, Control *container)
    {
        return add<T>(name, -1, container);
    }
    // Removes a control (an array member loaded at run time, for example)
    // with every control inside it.
    void remove(const ControlRef &ref);

    Control *find(const ControlRef &ref) const;
    // Throws FormsError naming the control when there is none.
    Control &control(const ControlRef &ref) const;
    // Throws FormsError when there is none or it is of another kind.
    template <class T>
    T &get(const ControlRef &ref) const
    {
        Control &c = control(ref);
        if (c.kind() != T::StaticKind)
            throw kindMismatch(c, T::StaticKind);
        return static_cast<T &>(c);
    }
    bool has(const ControlRef &ref) const { return find(ref) != nullptr; }
    // The indices of a control array in ascending order (empty: no such array).
    QList<int> indices(const QString &name) const;
    // Every control, back to front.
    const std::vector<Control *> &controls() const { return zOrder_; }
    // The controls directly inside a container (nullptr: on the form), back to front.
    std::vector<Control *> children(const Control *container) const;
    // The control that has the focus, or nullptr.
    Control *focused() const { return focused_; }

    // --- lifetime ------------------------------------------------------------

    bool isLoaded() const { return loaded_; }
    // Runs onLoad the first time; later calls do nothing while loaded.
    void load();
    // Runs onQueryUnload and onUnload (either may cancel: false returned),
    // then hides the form, stops its timers and ends its modal showing.
    bool unload(UnloadMode mode = UnloadMode::Code);
    // Sets the modal result and unloads.
    bool close(int result) { modalResult_ = result; return unload(); }
    bool close() { return unload(); }
    // The form is the active window (its last onActivate has not been
    // followed by onDeactivate, hiding or unloading).
    bool isActive() const { return active_; }

    // --- user input ------------------------------------------------------------
    // Each call is one event of the user, as a renderer or a script driver
    // sees it; it runs the handlers the windows expect, in their order, and
    // then tells the observers that the handler has finished.

    // A click: focuses controls that take the focus; a check box toggles (a
    // greyed one becomes ticked) and an option button is selected, both
    // reporting the click through their value; a click on a shape goes to
    // its container; other kinds run onClick.
    void userClick(Control &c);
    void userDblClick(Control &c);
    void userFormClick();
    void userMouseDown(Control *c, const MouseEvent &e);  // nullptr: on the form itself
    void userMouseUp(Control *c, const MouseEvent &e);
    // The user moved the focus (nullptr: away from every control).
    void userFocus(Control *c);
    // A key went down. Enter clicks the focused button, Enter or Space a
    // focused picture that takes the focus (Image::focusable), or the default
    // button unless the focus is in a multi-line text box; Esc clicks the
    // cancel button; otherwise onFormKeyDown (with keyPreview or when no
    // control has the focus) and onKeyDown of the focused control run.
    // Returns true when the key was consumed (a button clicked or a handler
    // set the key code to 0): the control must not act on it. A key the
    // form refuses (acceptsKey) does nothing and counts as consumed.
    bool userKeyDown(int keyCode, int shift, const KeyTiming &timing = {});
    // A character typed (after a key-down that was not consumed). Runs
    // onFormKeyPress (keyPreview) and onKeyPress; returns the character the
    // control should take (0: none).
    int userKeyPress(int ch);
    void userKeyUp(int keyCode, int shift);
    // The user edited a text box or the edit field of a combo box: the new
    // text and caret; runs onChange.
    void userEditText(Control &c, const QString &text, int selStart, int selLength);
    // The user moved the caret or selection of a text box (no handler runs).
    void userSelectText(TextBox &box, int selStart, int selLength);
    // Typing into the focused text box or combo box: the text replaces the
    // selection (runs onChange). Does nothing for a locked box or other controls.
    void userInsertText(const QString &text);
    // The user chose an item of a combo box or list box; runs onClick.
    void userChoose(ListControl &list, int item);
    // The user ticked or cleared an item of a multi-select list box; runs onClick.
    void userSetItemSelected(ListBox &list, int item, bool on);
    // The user selected a tree node: onNodeClick, and onClick when by mouse.
    void userSelectNode(Tree &tree, int node, bool byMouse);
    void userExpandNode(Tree &tree, int node, bool expanded);
    // The client area now has this size (twips): docked controls follow, onResize runs.
    void userResize(double clientWidth, double clientHeight);
    // The close box, or the window manager's request to close the window:
    // unload with the control-menu mode. A window without a close box
    // (hasCloseBox) ignores the request and stays loaded. Returns whether
    // the form unloaded.
    bool userClose();

    // --- observers ---------------------------------------------------------------

    void addObserver(FormObserver *o);
    void removeObserver(FormObserver *o);
    // Grows with every change of the form or any control.
    std::uint64_t revision() const { return revision_; }
    // Grows with the form's own properties.
    std::uint64_t ownRevision() const { return ownRevision_; }
    // Grows when controls are added, removed, restacked or moved to another container.
    std::uint64_t structureRevision() const { return structureRevision_; }

protected:
    // --- handlers ----------------------------------------------------------------
    virtual void onLoad() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onQueryUnload(bool &cancel, UnloadMode mode) { (void)cancel; (void)mode; }
    virtual void onUnload(bool &cancel) { (void)cancel; }
    virtual void onResize() {}
    virtual void onFormClick() {}
    // Whether a key-down may act at all, before Enter or Esc clicks a
    // button and before any key handler runs: a window refuses, say, the
    // repeat of a held key. By default every key acts.
    virtual bool acceptsKey(const KeyEvent &e) { (void)e; return true; }
    virtual void onFormKeyDown(KeyEvent &e) { (void)e; }
    virtual void onFormKeyPress(int &ch) { (void)ch; }
    virtual void onFormKeyUp(KeyEvent &e) { (void)e; }
    virtual void onClick(Control &c) { (void)c; }
    virtual void onDblClick(Control &c) { (void)c; }
    virtual void onChange(Control &c) { (void)c; }
    virtual void onKeyDown(Control &c, KeyEvent &e) { (void)c; (void)e; }
    virtual void onKeyPress(Control &c, int &ch) { (void)c; (void)ch; }
    virtual void onKeyUp(Control &c, KeyEvent &e) { (void)c; (void)e; }
    virtual void onGotFocus(Control &c) { (void)c; }
    virtual void onLostFocus(Control &c) { (void)c; }
    virtual void onMouseDown(Control *c, const MouseEvent &e) { (void)c; (void)e; }
    virtual void onMouseUp(Control *c, const MouseEvent &e) { (void)c; (void)e; }
    virtual void onTimer(Timer &t) { (void)t; }
    virtual void onNodeClick(Tree &t, int node) { (void)t; (void)node; }

    // Runs f as one event from outside: observers hear handlerFinished when
    // the outermost such event ends.
    template <class F>
    void asEvent(F &&f)
    {
        EventScope scope(*this);
        std::forward<F>(f)();
        scope.finish();
    }

private:
    friend class Control;
    friend class Timer;
    friend class TextBox;
    friend class Menu;
    friend class ModalShower;

    class EventScope {
    public:
        explicit EventScope(Form &f) : form_(f) { ++form_.eventDepth_; }
        ~EventScope()
        {
            if (!finished_)
                --form_.eventDepth_;
        }
        void finish();

    private:
        Form &form_;
        bool finished_ = false;
    };

    Control &addControl(std::unique_ptr<Control> c, Control *container);
    static FormsError kindMismatch(const Control &c, Kind wanted);
    void ownChanged();
    void noteChange(Control *c);
    void noteStructure();
    void arrangeDocked();
    void changeFocus(Control *c);
    void activate();
    void deactivate();
    void notifyChanged();
    void clickFocused(Control &c);
    void runTimer(Timer &t);
    void reportClick(Control &c);
    void reportChange(Control &c);
    void restack(Control *c, bool toFront);

    QString name_;
    QString caption_;
    QString accessibleName_;
    double left_ = 0, top_ = 0, width_ = 4800, height_ = 3600;
    double restoreLeft_ = 0, restoreTop_ = 0, restoreWidth_ = 4800, restoreHeight_ = 3600;
    BorderStyle borderStyle_ = BorderStyle::Sizable;
    WindowState windowState_ = WindowState::Normal;
    StartUpPosition startUpPosition_ = StartUpPosition::Manual;
    bool controlBox_ = true;
    bool minButton_ = true;
    bool maxButton_ = true;
    bool movable_ = true;
    bool showInTaskbar_ = true;
    bool keyPreview_ = false;
    Color backColor_ = colors::ButtonFace;
    Color foreColor_ = colors::ButtonText;
    Font font_;
    int mousePointer_ = pointer::Default;
    bool enabled_ = true;
    QString tag_;
    bool visible_ = false;
    bool shownOnce_ = false;
    Button *defaultButton_ = nullptr;
    Button *cancelButton_ = nullptr;
    int modalResult_ = 0;

    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control *> zOrder_;
    std::map<std::pair<QString, int>, Control *> byName_;  // case-folded name, index
    std::uint64_t nextSerial_ = 1;
    Control *focused_ = nullptr;

    bool loaded_ = false;
    bool unloading_ = false;
    bool active_ = false;
    bool arranging_ = false;
    int eventDepth_ = 0;
    std::uint64_t revision_ = 1;
    std::uint64_t ownRevision_ = 1;
    std::uint64_t structureRevision_ = 1;
    std::vector<FormObserver *> observers_;
    std::deque<Announcement> announcements_;
    std::uint64_t announced_ = 0;
};

}  // namespace orbita::forms
