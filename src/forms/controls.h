#pragma once
// The controls of a window model. A Control holds the state of one control
// under its name and array index; the kinds below add what only they have.
// Controls are created by Form::add<Kind>(name, index, container) and belong
// to their form.
//
// Positions and sizes are twips; left and top count from the client area of
// the container (the form, a frame or a picture box). Colours are &H00BBGGRR.
//
// Like the controls the windows were designed with, a few programmatic
// changes report themselves as events once the form is loaded: setting the
// value of a check box or option button, or the list index of a list or
// combo box, runs the form's onClick; setting the text of a text box or
// combo box runs onChange. Changes made before load (the design state)
// report nothing.

#include "common/clock.h"
#include "forms/types.h"

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace orbita::forms {

class Form;

enum class Kind {
    Label,
    Button,
    CheckBox,
    OptionButton,
    TextBox,
    ComboBox,
    ListBox,
    Frame,
    Shape,
    PictureBox,
    Image,
    Tree,
    StatusBar,
    Timer,
    Menu,
};
QString kindName(Kind kind);

// Docking of picture boxes and status bars to an edge of the form.
enum class Align { None, Top, Bottom, Left, Right };
// Horizontal alignment of text (the windows' 0 left, 1 right, 2 centre).
enum class Alignment { Left = 0, Right = 1, Center = 2 };
enum class BackStyle { Transparent = 0, Opaque = 1 };

// What a control stands for to a screen reader where its kind does not say
// it: a numbered circle is a button, a picture a graphic, an instruction
// line a heading, a graphical option one of a group of radio buttons.
enum class AccessibleRole { Default, Button, Graphic, Heading, RadioButton };
// Whether a control that may be picked (a numbered circle of a matching
// item) is picked now; told as its checked state.
enum class AccessiblePick { NotPickable, NotPicked, Picked };

#define ORBITA_FORMS_CONTROL(Class, KindValue)                                   \
public:                                                                          \
    static constexpr Kind StaticKind = Kind::KindValue;                          \
                                                                                 \
protected:                                                                       \
    Class(Form &form, QString name, int index);                                  \
    friend class Form;

class Control {
public:
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    Kind kind() const { return kind_; }
    const QString &name() const { return name_; }
    // The index in its control array, or -1 for a control that is no array member.
    int index() const { return index_; }
    ControlRef ref() const { return {name_, index_}; }
    // "Name" or "Name(3)".
    QString displayName() const;
    // Whether this is the control name(index); names compare without regard to case.
    bool is(const QString &name, int index = -1) const;
    Form &form() const { return form_; }
    // Unique in the process and fixed for the control's life (renderers key on it).
    std::uint64_t id() const { return id_; }
    // Grows with every change of the control's state.
    std::uint64_t revision() const { return revision_; }

    // Caption and text are one property: labels, buttons, check boxes,
    // option buttons, frames and menus call it caption, text and combo
    // boxes call it text.
    const QString &text() const { return text_; }
    virtual void setText(const QString &text);
    const QString &caption() const { return text_; }
    void setCaption(const QString &caption) { setText(caption); }

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Visible itself, in every container and on a visible form.
    bool isShown() const;
    // Enabled itself, in every container and on an enabled form.
    bool isEnabledInForm() const;

    double left() const { return left_; }
    double top() const { return top_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double right() const { return left_ + width_; }
    double bottom() const { return top_ + height_; }
    void setLeft(double v);
    void setTop(double v);
    void setWidth(double v);
    void setHeight(double v);
    void move(double left, double top);
    void move(double left, double top, double width, double height);
    // The client area, where contained controls are placed: the whole control
    // for most kinds, inside the border for picture boxes.
    virtual double innerWidth() const { return width_; }
    virtual double innerHeight() const { return height_; }
    // Offset of the client area from the control's top left corner.
    virtual double innerLeft() const { return 0; }
    virtual double innerTop() const { return 0; }

    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c);
    Color backColor() const { return backColor_; }
    void setBackColor(Color c);
    BackStyle backStyle() const { return backStyle_; }
    void setBackStyle(BackStyle s);
    // 0 none, 1 fixed single (shapes: 0 transparent, 1 solid, 2.. dashes).
    int borderStyle() const { return borderStyle_; }
    void setBorderStyle(int s);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment a);

    const Font &font() const { return font_; }
    void setFont(const Font &f);
    void setFontName(const QString &name);
    void setFontSize(double points);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);
    void setFontStrikethrough(bool on);

    const QString &toolTip() const { return toolTip_; }
    // Capped to MaxShownTextLength characters (types.h), as are tree nodes.
    void setToolTip(const QString &t);
    const QString &tag() const { return tag_; }
    void setTag(const QString &t);

    // What a screen reader tells of the control: its name ("": what the
    // renderer reads off the control, its caption or the label naming it),
    // a description (the item's question on its first answer control), its
    // role and its picked state. None of them changes what is shown.
    const QString &accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString &name);
    const QString &accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(const QString &description);
    AccessibleRole accessibleRole() const { return accessibleRole_; }
    void setAccessibleRole(AccessibleRole role);
    AccessiblePick accessiblePick() const { return accessiblePick_; }
    void setAccessiblePick(AccessiblePick pick);
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int i);
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool on);
    int mousePointer() const { return mousePointer_; }
    void setMousePointer(int p);

    // Docking (picture boxes and status bars on the form itself): a docked
    // control spans the form's client area along its edge; the form keeps
    // its left, top and width (or height) as the client area changes.
    Align align() const { return align_; }
    void setAlign(Align a);

    // The frame or picture box that holds the control; nullptr: the form.
    Control *container() const { return container_; }
    // Moves the control into a frame or picture box of the same form
    // (nullptr: onto the form). Throws FormsError for any other control or
    // one that would contain itself.
    void setContainer(Control *container);
    bool isContainer() const { return kind_ == Kind::Frame || kind_ == Kind::PictureBox; }

    // Whether the control can take the focus now: a kind that takes it,
    // shown and enabled, on a loaded and visible form.
    bool canTakeFocus() const;
    // Gives the control the focus (running lostFocus and gotFocus); false
    // when it cannot take it now.
    bool setFocus();
    bool hasFocus() const;

    // Stacking among the form's controls.
    void bringToFront();
    void sendToBack();

protected:
    Control(Form &form, Kind kind, QString name, int index);
    // Records a change: bumps the revisions and tells the form.
    void changed();
    template <class T>
    bool assign(T &field, const T &value)
    {
        if (field == value)
            return false;
        field = value;
        changed();
        return true;
    }
    // Whether the form is loaded, so that programmatic changes report events.
    bool formLoaded() const;
    // Runs the form's click or change handler for a programmatic change.
    void reportClick();
    void reportChange();
    // Kinds that take the focus when shown and enabled.
    virtual bool takesFocus() const { return false; }
    // Called after every change of the control (labels size themselves here).
    virtual void adjust() {}

private:
    friend class Form;
    Form &form_;
    Kind kind_;
    QString name_;
    int index_;
    std::uint64_t id_;
    std::uint64_t revision_ = 1;
    std::uint64_t serial_ = 0;  // creation order in the form
    bool adjusting_ = false;

    QString text_;
    bool visible_ = true;
    bool enabled_ = true;
    double left_ = 0, top_ = 0, width_ = 1215, height_ = 375;
    Color foreColor_ = colors::ButtonText;
    Color backColor_ = colors::ButtonFace;
    BackStyle backStyle_ = BackStyle::Opaque;
    int borderStyle_ = 0;
    Alignment alignment_ = Alignment::Left;
    Font font_;
    QString toolTip_;
    QString tag_;
    QString accessibleName_;
    QString accessibleDescription_;
    AccessibleRole accessibleRole_ = AccessibleRole::Default;
    AccessiblePick accessiblePick_ = AccessiblePick::NotPickable;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    int mousePointer_ = pointer::Default;
    Align align_ = Align::None;
    Control *container_ = nullptr;
};

class Label : public Control {
    ORBITA_FORMS_CONTROL(Label, Label)
public:
    // A label that sizes itself: without word wrap its width and height
    // follow its text; with word wrap its width stays and its height follows.
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    // Whether "&" marks an access key ("&&" shows one "&").
    bool useMnemonic() const { return useMnemonic_; }
    void setUseMnemonic(bool on);
    // The control this label names for a screen reader (a caption above a
    // list, a unit after a time box), or nullptr. The control must be in
    // the same container.
    Control *labelFor() const { return labelFor_; }
    void setLabelFor(Control *c);
    // A label that takes the focus, so that a screen reader's user reaches
    // a window's text with Tab (the help window's body).
    bool focusable() const { return focusable_; }
    void setFocusable(bool on);

protected:
    void adjust() override;
    bool takesFocus() const override { return focusable_; }

private:
    bool autoSize_ = false;
    bool wordWrap_ = false;
    bool useMnemonic_ = true;
    bool focusable_ = false;
    Control *labelFor_ = nullptr;
};

class Button : public Control {
    ORBITA_FORMS_CONTROL(Button, Button)
public:
    // 0 standard, 1 graphical (shows its picture).
    int style() const { return style_; }
    void setStyle(int s);
    // Picture of a graphical button: the bytes of an image file (BMP, PNG, ...).
    const QByteArray &picture() const { return picture_; }
    void setPicture(const QByteArray &bytes);
    bool isDefault() const;
    bool isCancel() const;

protected:
    bool takesFocus() const override { return true; }

private:
    int style_ = 0;
    QByteArray picture_;
};

class CheckBox : public Control {
    ORBITA_FORMS_CONTROL(CheckBox, CheckBox)
public:
    // 0 unchecked, 1 checked, 2 greyed.
    int value() const { return value_; }
    // Runs onClick when the value changes on a loaded form.
    void setValue(int v);
    bool checked() const { return value_ == 1; }

protected:
    bool takesFocus() const override { return true; }

private:
    int value_ = 0;
};

class OptionButton : public Control {
    ORBITA_FORMS_CONTROL(OptionButton, OptionButton)
public:
    bool value() const { return value_; }
    // Setting true clears the other option buttons of the same container and
    // runs onClick when the value changes on a loaded form.
    void setValue(bool v);
    // 0 standard, 1 graphical (drawn as a push button that stays down while chosen).
    int style() const { return style_; }
    void setStyle(int s);

protected:
    bool takesFocus() const override { return true; }

private:
    bool value_ = false;
    int style_ = 0;
};

class TextBox : public Control {
    ORBITA_FORMS_CONTROL(TextBox, TextBox)
public:
    // Runs onChange when the text changes on a loaded form; the caret goes
    // to the start.
    void setText(const QString &text) override;
    // The character shown for each typed one (null: the text itself).
    QChar passwordChar() const { return passwordChar_; }
    void setPasswordChar(QChar c);
    // A secret box (one with a password character, or one marked so, as the
    // access code is) has its text reported and logged only as as many "*".
    bool isSecret() const { return secret_ || !passwordChar_.isNull(); }
    void setSecret(bool on) { secret_ = on; }
    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool on);
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    int scrollBars() const { return scrollBars_; }
    void setScrollBars(int s);
    // A locked box can be read and selected but not edited by the user.
    bool locked() const { return locked_; }
    void setLocked(bool on);
    // The most characters the user may type (0: no limit).
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n);
    // Whether the user may paste into the box (from the clipboard, the
    // selection or a drop): a box that takes only what is typed turns it off.
    bool pasteAllowed() const { return pasteAllowed_; }
    void setPasteAllowed(bool on);

    // Selection: the caret is at selStart, selLength characters after it are selected.
    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelStart(int s);
    void setSelLength(int n);
    void selectAll();
    QString selText() const;
    // Replaces the selection (runs onChange); the caret goes after the new text.
    void setSelText(const QString &t);

protected:
    bool takesFocus() const override { return true; }

private:
    friend class Form;
    void clampSelection();
    QChar passwordChar_;
    bool secret_ = false;
    bool multiLine_ = false;
    int scrollBars_ = 0;
    bool locked_ = false;
    int maxLength_ = 0;
    bool pasteAllowed_ = true;
    int selStart_ = 0;
    int selLength_ = 0;
};

struct ListItem {
    QString text;
    int data = 0;      // item data
    QString key;       // list-view items
    QString icon;      // icon name (list-view items)
    bool selected = false;  // multi-select lists
};

// The list part shared by combo boxes and list boxes. Items are numbered
// from 0; listIndex -1 means no item is selected.
// The text of a control as reports and logs may show it: a secret text box's
// as as many "*" as it has characters, any other control's as it is.
QString reportedText(const Control &c);

class ListControl : public Control {
public:
    // Adds an item at the end, or at position at (0..count); a sorted list
    // puts it in its place by text. Returns its position.
    int addItem(const QString &text, int data = 0, int at = -1);
    void removeItem(int i);
    void clear();
    int count() const { return int(items_.size()); }
    const ListItem &item(int i) const;
    QString itemText(int i) const { return item(i).text; }
    void setItemText(int i, const QString &text);
    int itemData(int i) const { return item(i).data; }
    void setItemData(int i, int data);
    void setItemKey(int i, const QString &key);
    void setItemIcon(int i, const QString &icon);
    const std::vector<ListItem> &items() const { return items_; }
    // The first item with this text (case-insensitive), or -1.
    int findText(const QString &text) const;
    // The first item with this key, or -1.
    int findKey(const QString &key) const;

    int listIndex() const { return listIndex_; }
    // -1..count-1 (FormsError otherwise); runs onClick when it changes on a loaded form.
    virtual void setListIndex(int i);
    bool sorted() const { return sorted_; }
    void setSorted(bool on);
    // Grows whenever the items themselves change (not the selection).
    std::uint64_t itemsRevision() const { return itemsRevision_; }

protected:
    ListControl(Form &form, Kind kind, QString name, int index);
    bool takesFocus() const override { return true; }
    void itemsChanged();
    void checkItem(int i) const;
    std::vector<ListItem> items_;
    int listIndex_ = -1;
    bool sorted_ = false;
    std::uint64_t itemsRevision_ = 1;
};

class ComboBox : public ListControl {
    ORBITA_FORMS_CONTROL(ComboBox, ComboBox)
public:
    enum Style { DropDownCombo = 0, SimpleCombo = 1, DropDownList = 2 };
    Style style() const { return style_; }
    void setStyle(Style s);
    bool editable() const { return style_ != DropDownList; }
    // Selecting an item also puts its text into the edit field.
    void setListIndex(int i) override;
    // Editable combo boxes: runs onChange when the text changes; the
    // selection follows the text (the first item with that text, ignoring
    // case, else none). A drop-down list takes only the text of an item and
    // selects it (FormsError for any other text).
    void setText(const QString &text) override;

private:
    Style style_ = DropDownCombo;
};

class ListBox : public ListControl {
    ORBITA_FORMS_CONTROL(ListBox, ListBox)
public:
    enum View { List, Icons };
    // The list view's icon view shows large icons with their texts.
    View view() const { return view_; }
    void setView(View v);
    // 0 single selection, 1 simple multi-selection, 2 extended.
    int multiSelect() const { return multiSelect_; }
    void setMultiSelect(int m);
    bool selected(int i) const { return item(i).selected; }
    void setSelected(int i, bool on);
    // The text of the selected item ("" when none).
    QString selectedText() const { return listIndex_ >= 0 ? items_[listIndex_].text : QString(); }

private:
    View view_ = List;
    int multiSelect_ = 0;
};

class Frame : public Control {
    ORBITA_FORMS_CONTROL(Frame, Frame)
public:
    // A frame that stands for a choice the user makes (a numbered circle)
    // takes the focus, so that the keyboard reaches it; frames do not by default.
    bool focusable() const { return focusable_; }
    void setFocusable(bool on);

protected:
    bool takesFocus() const override { return focusable_; }

private:
    bool focusable_ = false;
};

class Shape : public Control {
    ORBITA_FORMS_CONTROL(Shape, Shape)
public:
    enum ShapeType { Rectangle = 0, Square = 1, Oval = 2, Circle = 3, RoundedRectangle = 4, RoundedSquare = 5 };
    ShapeType shape() const { return shape_; }
    void setShape(ShapeType s);
    // 0 solid, 1 transparent, 2..7 hatches.
    int fillStyle() const { return fillStyle_; }
    void setFillStyle(int s);
    Color fillColor() const { return fillColor_; }
    void setFillColor(Color c);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c);
    // In pixels, as the windows give it.
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int w);

private:
    ShapeType shape_ = Rectangle;
    int fillStyle_ = 1;
    Color fillColor_ = colors::Black;
    Color borderColor_ = colors::WindowText;
    int borderWidth_ = 1;
};

// One drawing operation of a picture box. Coordinates are twips inside the
// picture box's client area.
struct DrawOp {
    enum Type { Line, Box, FilledBox, Circle, Arc, Text };
    Type type = Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends; box corners; circle or arc centre in x1, y1; text position
    double radius = 0;
    // Arcs: radians counter-clockwise from the positive x axis as seen on
    // the screen, drawn counter-clockwise from start to end.
    double startAngle = 0, endAngle = 0;
    // Circles and arcs: the vertical radius over the horizontal one; the
    // radius given is the longer of the two.
    double aspect = 1;
    Color color = colors::Black;        // line, outline, text
    Color fillColor = colors::Black;    // filled boxes and filled circles
    bool filled = false;                // circles
    int drawWidth = 1;                  // pixels
    QString text;
    Font font;
    bool operator==(const DrawOp &) const = default;
};

class PictureBox : public Control {
    ORBITA_FORMS_CONTROL(PictureBox, PictureBox)
public:
    // Width of the border on each side, in twips, when borderStyle is 1.
    static constexpr double BorderTwips = 30;
    double innerWidth() const override;
    double innerHeight() const override;
    double innerLeft() const override;
    double innerTop() const override { return innerLeft(); }

    const QByteArray &picture() const { return picture_; }
    void setPicture(const QByteArray &bytes);
    bool autoRedraw() const { return autoRedraw_; }
    void setAutoRedraw(bool on);

    // Drawing state used by the operations below.
    double currentX() const { return currentX_; }
    double currentY() const { return currentY_; }
    void setCurrentX(double x);
    void setCurrentY(double y);
    int drawWidth() const { return drawWidth_; }
    void setDrawWidth(int px);
    int fillStyle() const { return fillStyle_; }  // 0 solid, 1 transparent
    void setFillStyle(int s);
    Color fillColor() const { return fillColor_; }
    void setFillColor(Color c);

    // Clears the drawing; the current point goes to (0, 0).
    void cls();
    // A line in the given colour; the current point moves to its end.
    void line(double x1, double y1, double x2, double y2, Color color);
    void line(double x1, double y1, double x2, double y2) { line(x1, y1, x2, y2, foreColor()); }
    // A rectangle outline, or a rectangle filled with its colour.
    void box(double x1, double y1, double x2, double y2, Color color, bool filled = false);
    // A circle; filled with the fill colour unless the fill style is transparent.
    void circle(double x, double y, double radius, Color color);
    void circle(double x, double y, double radius) { circle(x, y, radius, foreColor()); }
    // An arc of the circle (or, with aspect other than 1, the ellipse) around
    // (x, y) from the start to the end angle (radians, counter-clockwise);
    // an end angle below the start one goes on past 2 pi.
    void arc(double x, double y, double radius, Color color, double startAngle, double endAngle, double aspect = 1);
    // Text at the current point in the current font and fore colour; the
    // current point moves to the start of the next line.
    void print(const QString &text);
    // Text at (x, y) in the given colour and font; the current point does not move.
    void drawText(double x, double y, const QString &text, Color color, const Font &font);
    double textWidth(const QString &text) const;
    double textHeight(const QString &text) const;
    const std::vector<DrawOp> &drawing() const { return ops_; }

protected:
    bool takesFocus() const override { return true; }

private:
    void addOp(DrawOp op);
    QByteArray picture_;
    bool autoRedraw_ = false;
    double currentX_ = 0, currentY_ = 0;
    int drawWidth_ = 1;
    int fillStyle_ = 1;
    Color fillColor_ = colors::Black;
    std::vector<DrawOp> ops_;
};

class Image : public Control {
    ORBITA_FORMS_CONTROL(Image, Image)
public:
    // The picture: the bytes of an image file (BMP, PNG, JPEG, GIF). The
    // caller that decoded it may give its size in pixels; an image that does
    // not stretch then takes that size (at the screen's resolution).
    const QByteArray &picture() const { return picture_; }
    QSize pictureSize() const { return pictureSize_; }
    void setPicture(const QByteArray &bytes, QSize pixelSize = {});
    void clearPicture() { setPicture({}, {}); }
    // Stretch: the picture is scaled to the control; otherwise the control
    // takes the picture's size.
    bool stretch() const { return stretch_; }
    void setStretch(bool on);
    // How a stretching field shows a picture of another size: Clip draws it
    // at its own size cut at the field's edge, Stretch fills the field, Zoom
    // scales it to fit keeping its proportions (the OLE fields' size modes).
    enum SizeMode { Clip = 0, Stretch = 1, Zoom = 3 };
    SizeMode sizeMode() const { return sizeMode_; }
    void setSizeMode(SizeMode m);
    // A picture that stands for a command (the help, the about window, the
    // protocol file) takes the focus, so that Tab reaches it and Enter or
    // Space clicks it; pictures do not by default.
    bool focusable() const { return focusable_; }
    void setFocusable(bool on);

protected:
    void adjust() override;
    bool takesFocus() const override { return focusable_; }

private:
    QByteArray picture_;
    QSize pictureSize_;
    bool stretch_ = false;
    SizeMode sizeMode_ = Stretch;
    bool focusable_ = false;
};

struct TreeNode {
    QString key;   // "" for a node without key
    QString text;
    QString tag;
    QString icon;  // icon name, looked up by the renderer
    int parent = -1;
    bool expanded = false;
    bool sorted = false;  // children kept in text order
    std::vector<int> children;
};

// A node to add with Tree::addNodes.
struct NewTreeNode {
    int parent = -1;  // the number of an earlier node of the same batch; -1: a root
    QString key;      // "" for a node without key
    QString text;
    QString icon;
    QString tag;
};

// Nodes are numbered from 0 in the order they were added.
class Tree : public Control {
    ORBITA_FORMS_CONTROL(Tree, Tree)
public:
    // Adds a node as the last child of parent (-1: the last root). A
    // non-empty key must be new in the tree (FormsError otherwise; nothing
    // is added). Returns the new node's number.
    int addNode(int parent, const QString &key, const QString &text, const QString &icon = {},
                const QString &tag = {});
    // The same under the node with parentKey (FormsError when there is none).
    int addNodeUnder(const QString &parentKey, const QString &key, const QString &text, const QString &icon = {},
                     const QString &tag = {});
    // Adds nodes in their order as addNode would one by one, with one change
    // notice for all. A node whose key is taken (in the tree or earlier in
    // the batch) is left out, and so is a node whose parent was left out.
    // Returns each node's number in the tree, -1 for one left out.
    std::vector<int> addNodes(std::vector<NewTreeNode> batch);
    void clear();
    // Makes room for n nodes (and their keys) in all; nothing else changes.
    void reserve(int n) { nodes_.reserve(size_t(std::max(n, 0))); }
    int nodeCount() const { return int(nodes_.size()); }
    const TreeNode &node(int n) const;
    // The node with this key (exact), or -1.
    int findKey(const QString &key) const;
    const std::vector<int> &roots() const { return roots_; }
    const std::vector<int> &children(int parent) const { return parent < 0 ? roots_ : node(parent).children; }
    void setNodeText(int n, const QString &text);
    void setNodeTag(int n, const QString &tag);
    void setNodeIcon(int n, const QString &icon);
    void setExpanded(int n, bool on);
    void expandAll();
    // Sorts the children of n by text (ignoring case, in the order of the
    // regional collation; equal texts keep their order) and keeps later
    // children in that order.
    void setSorted(int n, bool on);

    // The selected node, or -1.
    int selectedNode() const { return selected_; }
    // Selects a node (-1: none) without running any handler.
    void setSelectedNode(int n);
    bool labelEdit() const { return labelEdit_; }
    void setLabelEdit(bool on);
    // Grows when nodes are added, removed or reordered.
    std::uint64_t nodesRevision() const { return nodesRevision_; }
    // Grows when the nodes change in any way: their structure, a text, tag
    // or icon, or a node expanded or collapsed (not the selection).
    std::uint64_t nodesContentRevision() const { return contentRevision_; }

protected:
    bool takesFocus() const override { return true; }

private:
    void sortChildren(int n);
    // Where a new child with this text goes among the children of a sorted node.
    std::vector<int>::iterator sortedPlace(int parent, const QString &text);
    void structureChanged();
    void contentChanged();
    std::vector<TreeNode> nodes_;
    std::vector<int> roots_;
    // The index of keys: node number + 1 by key, of the nodes before
    // keysIndexed_ that have a key. Made up to date when a key is looked
    // up, not as nodes are added in a batch.
    const QHash<QString, int> &keyIndex() const;
    mutable QHash<QString, int> keys_;
    mutable int keysIndexed_ = 0;
    int selected_ = -1;
    bool labelEdit_ = false;
    std::uint64_t nodesRevision_ = 1;
    std::uint64_t contentRevision_ = 1;
};

struct StatusPanel {
    QString text;
    double width = 1440;  // twips: the least width
    bool spring = false;  // takes the width left over
    Alignment alignment = Alignment::Left;
    bool operator==(const StatusPanel &) const = default;
};

// Docked to the bottom by default. Panels are numbered from 0.
class StatusBar : public Control {
    ORBITA_FORMS_CONTROL(StatusBar, StatusBar)
public:
    enum Style { Normal = 0, Simple = 1 };
    Style style() const { return style_; }
    void setStyle(Style s);
    // The text shown across the whole bar in the simple style.
    const QString &simpleText() const { return simpleText_; }
    void setSimpleText(const QString &t);
    int addPanel(const QString &text = {}, double width = 1440, bool spring = false);
    int panelCount() const { return int(panels_.size()); }
    const StatusPanel &panel(int i) const;
    QString panelText(int i) const { return panel(i).text; }
    void setPanelText(int i, const QString &text);
    void setPanel(int i, const StatusPanel &p);
    const std::vector<StatusPanel> &panels() const { return panels_; }

private:
    Style style_ = Normal;
    QString simpleText_;
    std::vector<StatusPanel> panels_;
};

// A timer ticks (the form's onTimer) every interval milliseconds while it is
// enabled, its interval is above 0 and its form is loaded. Ticks come through
// common::Clock::current() as it was when the timer started; changing the
// interval or enabling the timer starts the count anew.
class Timer : public Control {
    ORBITA_FORMS_CONTROL(Timer, Timer)
public:
    ~Timer() override;
    int interval() const { return interval_; }
    void setInterval(int ms);
    // Whether a tick is due on the clock now.
    bool running() const { return clockTimer_ != 0; }

protected:
    void adjust() override { rearm(); }

private:
    void rearm();
    void tick();
    int interval_ = 0;
    int armedInterval_ = 0;
    common::Clock *clock_ = nullptr;
    common::TimerId clockTimer_ = 0;
};

// A menu item. Items without a parent menu form the menu bar; an item with
// children opens them, an item without children runs onClick.
class Menu : public Control {
    ORBITA_FORMS_CONTROL(Menu, Menu)
public:
    Menu *parentMenu() const { return parentMenu_; }
    void setParentMenu(Menu *parent);
    bool checked() const { return checked_; }
    void setChecked(bool on);
    // A key sequence in the portable text form ("Ctrl+O", "F1"); "" for none.
    const QString &shortcut() const { return shortcut_; }
    void setShortcut(const QString &s);

private:
    Menu *parentMenu_ = nullptr;
    bool checked_ = false;
    QString shortcut_;
};

#undef ORBITA_FORMS_CONTROL

}  // namespace orbita::forms
