/*
 * Makes a Qt widget for a control of the model and carries changes both ways between the two.
 * bindControl() picks a binding class by the control's kind; its constructor builds the widget and
 * connects its signals, and apply() then copies the model's state into the widget. What the user
 * does goes back through host.dispatch() to a user... method of the form. Signals that apply()
 * itself can set off are dropped while host.busy() is true. The connected handlers hold the
 * control and the host by reference, so both must outlive the connections.
 */
#include "forms/qt/control_binding.h"

#include "forms/form.h"
#include "forms/qt/convert.h"
#include "forms/qt/node_tree_view.h"
#include "forms/qt/painted.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <cmath>
#include <cstdint>
#include <vector>

namespace orbita::forms::qt {

// The default for widgets that draw their ground with the Window or Button role; the text colour
// is not used. Bindings whose widget draws its ground with Base (edits, lists) override this.
void ControlBinding::colourFace(QPalette &pal, const QColor &back, const QColor &) const
{
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Button, back);
}

namespace {

// Gives the horizontal part alone, so callers that need a vertical place add it with |. Any value
// but Right and Center falls to the left.
Qt::Alignment qtAlignment(Alignment a)
{
    switch (a) {
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// A push button in a colour of its own shows exactly that colour (the
// style's shading would lighten it) with a text that reads on it; a chosen
// graphical option stands out with a thick border. Buttons in the system's
// colours keep the style's look.
void applyFace(QAbstractButton *b, const Control &c)
{
    // Stays empty for a system colour, so that a button going back from a colour of its own to the
    // system's loses its old sheet below.
    QString sheet;
    if (!isSystemColor(c.backColor())) {
        const QColor back = toQColor(c.backColor());
        const QColor ink = readableOn(toQColor(c.foreColor()), back);
        // %2, the ink, serves twice: for the text and for the thick border of a checked button.
        // The disabled ink starts from a dark grey (90) where black contrasts with the back, else
        // from a light grey (200), and disabledInkOn() then fits it to the back.
        sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                               "border-radius: 3px; padding: 2px; } "
                               "QPushButton:checked { border: 3px solid %2; } "
                               "QPushButton:disabled { color: %4; }")
                    .arg(back.name(), ink.name(), back.darker(170).name(),
                         disabledInkOn(contrastingInk(back) == QColor(Qt::black) ? QColor(90, 90, 90)
                                                                                 : QColor(200, 200, 200),
                                       back)
                             .name());
    }
    // Setting a style sheet makes Qt polish the widget anew even if the text is the same, and
    // apply() may run often, so an unchanged sheet is not set again.
    if (b->styleSheet() != sheet)
        b->setStyleSheet(sheet);
}

// The caption of a captioned button, shown as a widget shows text.
void applyCaption(QAbstractButton *b, const Control &c)
{
    if (b->text() != displayText(c.caption()))
        b->setText(displayText(c.caption()));
}

// Brings line ends to CR LF. Pairs are first reduced to a bare LF, or the second replacement would
// turn "\r\n" into "\r\r\n". So "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc"; a lone CR is
// left as it is.
QString toCrLf(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

// Connects no signal of its own. Whether the label takes the focus can change with the control, so
// apply() sets the focus policy again, and tabStop() reads the same flag so that the two agree.
class LabelBinding final : public ControlBinding {
public:
    LabelBinding(Control &c, BindingHost &host, QWidget *parent) : ControlBinding(host, new LabelWidget(&c, parent))
    {
        widget_->setFocusPolicy(Qt::NoFocus);
    }
    void apply(Control &c) override
    {
        auto *l = static_cast<QLabel *>(widget_);
        const auto &m = static_cast<const Label &>(c);
        // Only a label that uses mnemonics has their marks taken out; otherwise the caption is
        // shown with its characters as they are.
        const QString text = displayText(m.useMnemonic() ? withoutMnemonics(m.caption()) : m.caption());
        if (l->text() != text)
            l->setText(text);
        l->setWordWrap(m.wordWrap());
        l->setAlignment(qtAlignment(m.alignment()) | Qt::AlignTop);
        // Border style 1 gives the sunken panel; any other value gives no frame.
        l->setFrameStyle(m.borderStyle() == 1 ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        l->setLineWidth(1);
        l->setFocusPolicy(m.focusable() ? Qt::StrongFocus : Qt::NoFocus);
    }
    bool tabStop(const Control &c) const override { return static_cast<const Label &>(c).focusable(); }
    bool clickedByView() const override { return true; }
    Naming naming() const override { return Naming::Caption; }
    // A label works its ink out as it paints: it may stand on a shape.
    bool inkOnBack(const Control &) const override { return false; }
    bool fillsBack() const override { return true; }
};

// Passes clicks to the form and shows caption, colours, default mark and picture. A click leaves a
// push button that is not checkable unchanged, so nothing has to be applied again afterwards,
// unlike with check boxes and options.
class ButtonBinding final : public ControlBinding {
public:
    ButtonBinding(Control &c, BindingHost &host, QWidget *parent) : ControlBinding(host, new ButtonWidget(parent))
    {
        auto *b = static_cast<ButtonWidget *>(widget_);
        // In a dialog Qt makes an auto-default button the default one as it gets the focus. That
        // is turned off, so that the default mark comes from isDefault() in apply().
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, host.receiver(),
                         [&host, &c] { host.dispatch([&] { c.form().userClick(c); }); });
    }
    void apply(Control &c) override
    {
        auto *b = static_cast<QPushButton *>(widget_);
        const auto &m = static_cast<const Button &>(c);
        applyCaption(b, c);
        applyFace(b, c);
        b->setDefault(m.isDefault());
        // The picture counts under style 1 alone. Under any other style the bytes are empty, which
        // differs from a picture shown before and so clears the icon below.
        const QByteArray picture = m.style() == 1 ? m.picture() : QByteArray();
        // The bytes are compared so that the picture is decoded when it changes and not at each
        // apply().
        if (picture != picture_) {
            picture_ = picture;
            QPixmap pm;
            if (!picture.isEmpty())
                pm.loadFromData(picture);
            // Data that cannot be decoded leaves a null pixmap, and the button then has no icon.
            b->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
            if (!pm.isNull())
                b->setIconSize(pm.size());
        }
        // Done at each apply(), not just for a new picture, because the room depends on the
        // button's size, which may have changed since.
        if (!picture_.isEmpty()) {
            // The picture at its size, or smaller to fit inside the button's frame.
            const QSize room = (b->size() - QSize(6, 6)).expandedTo(QSize(1, 1));
            // An icon made from a pixmap does not grow beyond it, so asking for a very large size
            // gives the picture's own size.
            const QSize own = b->icon().actualSize(QSize(4096, 4096));
            // A button of 106 by 56 leaves room for 100 by 50: a picture of 32 by 32 keeps its
            // size, one of 200 by 200 is shown at 50 by 50. The lower bound of 1 by 1 above keeps
            // the room positive on a tiny button.
            const QSize shown = own.width() <= room.width() && own.height() <= room.height()
                                    ? own
                                    : own.scaled(room, Qt::KeepAspectRatio);
            if (b->iconSize() != shown)
                b->setIconSize(shown);
        }
    }

    Naming naming() const override { return Naming::Caption; }
    // Sets the Button role and leaves Window alone, unlike the default.
    void colourFace(QPalette &pal, const QColor &back, const QColor &) const override
    {
        pal.setColor(QPalette::Button, back);
    }

private:
    QByteArray picture_;  // the picture shown
};

// A click the widget answers by changing itself: the model's value decides,
// so the widget is brought back to the model after the handler.
void clickThenReapply(QAbstractButton *b, Control &c, BindingHost &host)
{
    // The order matters: the form handles the click first, then reapply() sets the widget from
    // whatever value the model has by then. Setting a button's state from code does not emit
    // clicked, so this does not set itself off again.
    QObject::connect(b, &QAbstractButton::clicked, host.receiver(), [&host, &c] {
        host.dispatch([&] { c.form().userClick(c); });
        host.reapply(c);
    });
}

class CheckBoxBinding final : public ControlBinding {
public:
    CheckBoxBinding(Control &c, BindingHost &host, QWidget *parent) : ControlBinding(host, new CheckWidget(parent))
    {
        clickThenReapply(static_cast<QAbstractButton *>(widget_), c, host);
    }
    void apply(Control &c) override
    {
        auto *b = static_cast<QCheckBox *>(widget_);
        const auto &m = static_cast<const CheckBox &>(c);
        applyCaption(b, c);
        // Three states are allowed only while the value is 2, so that a click on a box at 0 or 1
        // goes between those two and does not stop at the partial state. Any value other than 1
        // and 2 shows as unchecked.
        b->setTristate(m.value() == 2);
        b->setCheckState(m.value() == 2 ? Qt::PartiallyChecked : m.value() == 1 ? Qt::Checked : Qt::Unchecked);
    }
    Naming naming() const override { return Naming::Caption; }
    bool fillsBack() const override { return true; }
};

// An option is either a radio button or, with style 1, a checkable push button. A widget cannot
// change its class, so the choice is fixed at construction in graphical_, and fits() turns false
// once the control's style asks for the other one.
class OptionBinding final : public ControlBinding {
public:
    OptionBinding(Control &c, BindingHost &host, QWidget *parent)
        : ControlBinding(host, make(graphical(c), parent)), graphical_(graphical(c))
    {
        auto *b = static_cast<QAbstractButton *>(widget_);
        // With auto-exclusion Qt would itself clear sibling options under the same parent, and
        // would refuse to uncheck the chosen one from code, so apply() could not bring a cleared
        // option up to the model.
        b->setAutoExclusive(false);
        // The button toggles itself on a click; the model's value decides
        // (a chosen option stays chosen when clicked again).
        clickThenReapply(b, c, host);
    }
    bool fits(const Control &c) const override { return graphical(c) == graphical_; }
    void apply(Control &c) override
    {
        auto *b = static_cast<QAbstractButton *>(widget_);
        const auto &m = static_cast<const OptionButton &>(c);
        applyCaption(b, c);
        // The sheet is written for push buttons, so a radio button is left without one.
        if (graphical_)
            applyFace(b, c);
        b->setChecked(m.value());
    }
    Naming naming() const override { return Naming::Caption; }
    bool fillsBack() const override { return true; }

private:
    static bool graphical(const Control &c) { return static_cast<const OptionButton &>(c).style() == 1; }
    // A graphical option is a push button that stays down while chosen.
    static QAbstractButton *make(bool graphical, QWidget *parent)
    {
        if (!graphical)
            return new QRadioButton(parent);
        auto *p = new ButtonWidget(parent);
        p->setAutoDefault(false);
        p->setCheckable(true);
        return p;
    }

    const bool graphical_;
};

// What a text box is, on one line or many: named by the label beside it,
// its text always readable on its back colour, and kept in that colour when
// the box is disabled (a judged answer stays legible; only the box greys).
class TextBoxBinding : public ControlBinding {
public:
    using ControlBinding::ControlBinding;
    Naming naming() const override { return Naming::LabelBeside; }
    bool inkOnBack(const Control &) const override { return true; }
    void colourFace(QPalette &pal, const QColor &back, const QColor &fore) const override
    {
        // Disabled text gets the same ink as enabled text, in place of the grey Qt would take.
        pal.setColor(QPalette::Disabled, QPalette::Text, fore);
        pal.setColor(QPalette::Base, back);
        // Must come after the line above, which sets Base for all colour groups and would
        // overwrite this one. A factor of 108 darkens slightly: white (255) becomes a grey of
        // about 236.
        pal.setColor(QPalette::Disabled, QPalette::Base, back.darker(108));
    }
    bool refusesPaste(const Control &c) const override { return !static_cast<const TextBox &>(c).pasteAllowed(); }
};

// The text box on one line; PlainTextBinding is its counterpart for many. Their fits() answer in
// opposite ways on multiLine(), so a control that changes it no longer fits the widget it has.
class LineEditBinding final : public TextBoxBinding {
public:
    LineEditBinding(Control &c, BindingHost &host, QWidget *parent) : TextBoxBinding(host, new QLineEdit(parent))
    {
        auto *t = static_cast<QLineEdit *>(widget_);
        t->setFrame(true);
        // textEdited comes from the user's editing and not from setText(), so no check of
        // host.busy() is needed here.
        QObject::connect(t, &QLineEdit::textEdited, host.receiver(), [&host, &c, t](const QString &text) {
            // selectionStart() is -1 without a selection, so the caret stands in for it. With
            // "bcd" selected in "abcde" the form gets start 1 and length 3; with just the caret at
            // the end it gets 5 and 0.
            const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
            host.dispatch([&] { c.form().userEditText(c, text, start, int(t->selectedText().size())); });
        });
        const auto selection = [&host, &c, t] {
            // Both signals connected to this handler also come when apply() sets the text, the
            // selection or the caret; those changes came from the model and must not be sent back
            // to it.
            if (host.busy())
                return;
            auto &box = static_cast<TextBox &>(c);
            const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
            const int len = int(t->selectedText().size());
            // The positions mean something to the model only while it holds the same text as the
            // widget, so a selection seen before an edit has reached it is not sent. One that the
            // model already has is not sent either, which matters as a single move can raise both
            // signals.
            if (t->text() == box.text() && (start != box.selStart() || len != box.selLength()))
                host.dispatch([&] { c.form().userSelectText(box, start, len); });
        };
        QObject::connect(t, &QLineEdit::selectionChanged, host.receiver(), selection);
        QObject::connect(t, &QLineEdit::cursorPositionChanged, host.receiver(), selection);
    }
    bool fits(const Control &c) const override { return !static_cast<const TextBox &>(c).multiLine(); }
    void apply(Control &c) override
    {
        auto *t = static_cast<QLineEdit *>(widget_);
        const auto &m = static_cast<const TextBox &>(c);
        // setText() puts the caret at the end and drops the selection, so it is called for a
        // different text only.
        if (t->text() != m.text())
            t->setText(m.text());
        t->setEchoMode(m.passwordChar().isNull() ? QLineEdit::Normal : QLineEdit::Password);
        // A box lower than its font and frame need gets a thin frame and no
        // padding, so that the text it holds stays readable.
        const bool compact = t->height() < QFontMetrics(t->font()).height() + 6;
        QString sheet;
        if (!m.passwordChar().isNull() || compact) {
            sheet = QStringLiteral("QLineEdit { ");
            // The style sheet wants the character as its code number: "*" is written as 42.
            if (!m.passwordChar().isNull())
                sheet += QStringLiteral("lineedit-password-character: %1; ").arg(m.passwordChar().unicode());
            if (compact)
                sheet += QStringLiteral("border: 1px solid palette(dark); padding: 0px; margin: 0px; ");
            sheet += QLatin1Char('}');
        }
        if (t->styleSheet() != sheet)
            t->setStyleSheet(sheet);
        // Room inside the frame, so that descenders and the caret keep off
        // its border: as much as the box's height leaves beside its font.
        const int spare = std::max(t->height() - QFontMetrics(t->font()).height() - 6, 0);
        // The inset is half the spare height, but at most 4 pixels at 96 dpi, scaled with the
        // resolution. A box 31 high with a font 15 high has 10 to spare: half is 5, the limit is
        // 4, so the margins are 4 above and below and 6 at the sides. At 144 dpi the limit is 6
        // and the inset 5.
        const int inset = compact ? 0 : std::min(spare / 2, int(std::lround(4 * host_.dpiX() / 96.0)));
        const QMargins margins(inset + (compact ? 0 : 2), inset, inset + (compact ? 0 : 2), inset);
        if (t->textMargins() != margins)
            t->setTextMargins(margins);
        t->setReadOnly(m.locked());
        // A maximum of 0 or less means no limit of the control's own; 32767 is the default of
        // QLineEdit.
        t->setMaxLength(m.maxLength() > 0 ? m.maxLength() : 32767);
        t->setAlignment(qtAlignment(m.alignment()) | Qt::AlignVCenter);
        // The selection comes last, because setting the text or the maximum length can move the
        // caret and drop the selection. It is set only if it differs from the model's, so that an
        // unchanged caret is left in peace.
        const int start = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
        const int len = int(t->selectedText().size());
        if (start != m.selStart() || len != m.selLength()) {
            if (m.selLength() > 0)
                t->setSelection(m.selStart(), m.selLength());
            else
                t->setCursorPosition(m.selStart());
        }
    }
};

// The text box on many lines. The widget keeps its line ends as LF while edits go to the form with
// CR LF, so the text is converted on its way out and passed through displayText() on its way in.
class PlainTextBinding final : public TextBoxBinding {
public:
    PlainTextBinding(Control &c, BindingHost &host, QWidget *parent) : TextBoxBinding(host, new QPlainTextEdit(parent))
    {
        auto *t = static_cast<QPlainTextEdit *>(widget_);
        // Unlike textEdited of the line edit, textChanged also comes when setPlainText() is called
        // from code. Hence the check of host.busy(), and the comparison with the model's text,
        // which drops changes that are no news. The selection is not reported here: start and
        // length are sent as 0.
        QObject::connect(t, &QPlainTextEdit::textChanged, host.receiver(), [&host, &c, t] {
            if (host.busy())
                return;
            const QString text = toCrLf(t->toPlainText());
            if (text != c.text())
                host.dispatch([&] { c.form().userEditText(c, text, 0, 0); });
        });
        // In a scrolling widget the viewport, a child, receives the mouse events, so it is handed
        // to the host for this control as well.
        host.own(t->viewport(), c);
    }
    bool fits(const Control &c) const override { return static_cast<const TextBox &>(c).multiLine(); }
    void apply(Control &c) override
    {
        auto *t = static_cast<QPlainTextEdit *>(widget_);
        const auto &m = static_cast<const TextBox &>(c);
        const QString shown = displayText(m.text());
        // setPlainText() resets the caret and the undo history, so the text is set only where it
        // differs.
        if (t->toPlainText() != shown)
            t->setPlainText(shown);
        t->setReadOnly(m.locked());
        // scrollBars() is a set of bits: 1 for the horizontal bar, 2 for the vertical, 3 for both.
        // Lines wrap at the box's width unless there is a horizontal bar, which would have nothing
        // to scroll if they did.
        t->setVerticalScrollBarPolicy(m.scrollBars() & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(m.scrollBars() & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        t->setLineWrapMode(m.scrollBars() & 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    }
};

// Lists and trees: named by the label beside them, their back colour behind
// their entries.
class EntriesBinding : public ControlBinding {
public:
    using ControlBinding::ControlBinding;
    Naming naming() const override { return Naming::LabelBeside; }
    void colourFace(QPalette &pal, const QColor &back, const QColor &) const override
    {
        pal.setColor(QPalette::Base, back);
    }
};

// A drop-down list whose closed box shows an entry too long for it
// shortened in the middle (a name's end, the birth date that tells
// namesakes apart, stays seen), not cut off mid-letter at the right.
class ComboWidget final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Draws the box in two steps, the frame with its arrow and then the entry, so that the text
    // can be shortened in between. An editable box stops after the first, since its line edit
    // shows the text.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        p.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        if (isEditable())
            return;
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        // Changes the local style option and not the entry itself. The text gets the field less 4
        // pixels, so 96 of a field of 100; the lower bound of 0 covers a box narrower than that.
        opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideMiddle, std::max(field.width() - 4, 0));
        p.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
};

class ComboBoxBinding final : public EntriesBinding {
public:
    ComboBoxBinding(Control &c, BindingHost &host, QWidget *parent) : EntriesBinding(host, new ComboWidget(parent))
    {
        // The open list shortens an entry wider than the screen in the
        // middle too; each entry's whole text is its tool tip.
        static_cast<QComboBox *>(widget_)->view()->setTextElideMode(Qt::ElideMiddle);
        // activated comes when the user picks an entry, not when the index is set from code, so
        // host.busy() is not asked.
        QObject::connect(static_cast<QComboBox *>(widget_), &QComboBox::activated, host.receiver(), [&host, &c](int i) {
            if (i >= 0)
                host.dispatch([&] { c.form().userChoose(static_cast<ComboBox &>(c), i); });
        });
    }
    void apply(Control &c) override
    {
        auto *b = static_cast<QComboBox *>(widget_);
        const auto &m = static_cast<const ComboBox &>(c);
        if (b->isEditable() != m.editable())
            b->setEditable(m.editable());
        // Making the box editable creates a new line edit, and ending that deletes it. Comparing
        // with edit_ connects each line edit once; as a QPointer it turns null on deletion, so a
        // later one at the same address is not taken for the old.
        if (m.editable() && b->lineEdit() != edit_.data()) {
            edit_ = b->lineEdit();
            host_.own(b->lineEdit(), c);
            // Takes a reference to the host itself instead of capturing this, so the handler does
            // not depend on the binding object.
            QObject::connect(b->lineEdit(), &QLineEdit::textEdited, host_.receiver(),
                             [&host = host_, &c](const QString &text) {
                                 host.dispatch([&] { c.form().userEditText(c, text, 0, 0); });
                             });
        }
        // The entries are filled in again only when the model's revision has moved on. The count
        // here starts at 0, so a list at revision 0 counts as already shown.
        if (itemsRevision_ != m.itemsRevision()) {
            itemsRevision_ = m.itemsRevision();
            b->clear();
            for (const ListItem &it : m.items()) {
                b->addItem(displayText(it.text), it.data);
                b->setItemData(b->count() - 1, displayText(it.text), Qt::ToolTipRole);
            }
            // The open list shows every entry whole, however narrow the box.
            b->view()->setMinimumWidth(b->view()->sizeHintForColumn(0) + 2 * b->view()->frameWidth() +
                                       b->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
        // Must follow the filling: clearing loses the current index, and Qt chooses the first
        // entry put into an empty box by itself, even where the model has none chosen (-1).
        if (b->currentIndex() != m.listIndex())
            b->setCurrentIndex(m.listIndex());
        // Comes after the index, because setting that writes the entry's text into the edit field
        // and would overwrite a text the user typed.
        if (m.editable() && b->currentText() != m.text())
            b->setEditText(m.text());
    }

private:
    std::uint64_t itemsRevision_ = 0;
    QPointer<QLineEdit> edit_;  // the edit field listened to
};

// Reports a choice in two ways: a single-choice list through its current row, which the keyboard
// moves too, and a multi-select list through clicks on its items.
class ListBoxBinding final : public EntriesBinding {
public:
    ListBoxBinding(Control &c, BindingHost &host, QWidget *parent) : EntriesBinding(host, new QListWidget(parent))
    {
        auto *l = static_cast<QListWidget *>(widget_);
        QObject::connect(l, &QListWidget::currentRowChanged, host.receiver(), [&host, &c](int row) {
            if (host.busy())
                return;
            auto &list = static_cast<ListBox &>(c);
            // A negative row means that there is no current item, as after clear(). In a
            // multi-select list the current row can move without anything being chosen, so it is
            // not reported as a choice.
            if (row < 0 || row == list.listIndex() || list.multiSelect() != 0)
                return;
            host.dispatch([&] { c.form().userChoose(list, row); });
        });
        QObject::connect(l, &QListWidget::itemClicked, host.receiver(), [&host, &c, l](QListWidgetItem *item) {
            auto &list = static_cast<ListBox &>(c);
            if (host.busy() || list.multiSelect() == 0)
                return;
            const int row = l->row(item);
            // Sends the state the item has when the click is reported, so a click can select it or
            // take it out.
            host.dispatch([&] { c.form().userSetItemSelected(list, row, item->isSelected()); });
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, host.receiver(), [&host, &c](QListWidgetItem *) {
            host.dispatch([&] { c.form().userDblClick(c); });
        });
        host.own(l->viewport(), c);
    }
    void apply(Control &c) override
    {
        auto *l = static_cast<QListWidget *>(widget_);
        const auto &m = static_cast<const ListBox &>(c);
        l->setViewMode(m.view() == ListBox::Icons ? QListView::IconMode : QListView::ListMode);
        if (m.view() == ListBox::Icons) {
            // Icon mode would otherwise let the user drag the icons about. Adjust lays them out
            // again when the list changes its width.
            l->setMovement(QListView::Static);
            l->setResizeMode(QListView::Adjust);
            l->setWordWrap(true);
            l->setSpacing(8);  // room between the icons, as an icon list view shows them
        }
        // 0 allows one selected entry, 1 lets each click switch an entry on or off, and any other
        // value selects with Ctrl and Shift. The mode is set before the items are filled in, since
        // single selection could not keep several of them selected.
        l->setSelectionMode(m.multiSelect() == 0   ? QAbstractItemView::SingleSelection
                            : m.multiSelect() == 1 ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::ExtendedSelection);
        if (itemsRevision_ != m.itemsRevision()) {
            itemsRevision_ = m.itemsRevision();
            l->clear();
            for (const ListItem &it : m.items()) {
                // Giving the list as parent appends the item to it and makes the list its owner,
                // so clear() deletes it.
                auto *item = new QListWidgetItem(host_.iconOf(it.icon), displayText(it.text), l);
                item->setData(Qt::UserRole, it.data);
                if (m.multiSelect() != 0)
                    item->setSelected(it.selected);
            }
        }
        // With a single choice the current row is also the selection. With several, only the
        // current row moves, as NoUpdate keeps the selected entries as they are.
        if (l->currentRow() != m.listIndex())
            l->setCurrentRow(m.listIndex(), m.multiSelect() == 0 ? QItemSelectionModel::ClearAndSelect
                                                                   : QItemSelectionModel::NoUpdate);
    }

private:
    std::uint64_t itemsRevision_ = 0;
};

// A frame with neither border nor caption is a plain container; any other
// is a group box with its caption.
class FrameBinding final : public ControlBinding {
public:
    FrameBinding(Control &c, BindingHost &host, QWidget *parent)
        : ControlBinding(host, plain(c) ? static_cast<QWidget *>(new FrameWidget(parent)) : new QGroupBox(parent)),
          plain_(plain(c))
    {
        widget_->setFocusPolicy(focusable(c) ? Qt::StrongFocus : Qt::NoFocus);
    }
    // The widget's class depends on plain(), so a plain frame that gets a caption, or a border, no
    // longer fits and needs a group box instead.
    bool fits(const Control &c) const override { return plain(c) == plain_; }
    void apply(Control &c) override
    {
        // The cast gives null for a plain frame, which has neither caption nor border to bring up
        // to date.
        if (auto *g = qobject_cast<QGroupBox *>(widget_)) {
            if (g->title() != displayText(c.caption()))
                g->setTitle(displayText(c.caption()));
            g->setFlat(c.borderStyle() == 0);
        }
    }
    bool tabStop(const Control &c) const override { return focusable(c); }
    bool clickedByView() const override { return true; }
    Naming naming() const override { return Naming::Caption; }
    bool fillsBack() const override { return true; }

private:
    static bool plain(const Control &c) { return c.borderStyle() == 0 && c.caption().isEmpty(); }
    static bool focusable(const Control &c) { return static_cast<const Frame &>(c).focusable(); }

    const bool plain_;
};

// Shapes, pictures and images paint themselves from their control.
class PaintedBinding : public ControlBinding {
public:
    using ControlBinding::ControlBinding;
    // Nothing is copied: the widget got a pointer to the control when it was made and needs just a
    // repaint. The control must therefore live as long as the widget paints.
    void apply(Control &) override { widget_->update(); }
};

class ShapeBinding final : public PaintedBinding {
public:
    ShapeBinding(Control &c, BindingHost &host, QWidget *parent) : PaintedBinding(host, new ShapeWidget(&c, parent))
    {
        // Mouse events pass through the shape to what lies beneath it.
        widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget_->setFocusPolicy(Qt::NoFocus);
    }
    bool tabStop(const Control &) const override { return false; }
};

class PictureBoxBinding final : public PaintedBinding {
public:
    PictureBoxBinding(Control &c, BindingHost &host, QWidget *parent)
        : PaintedBinding(host, new PictureWidget(&c, parent))
    {
        // Takes the focus on a click but not by the Tab key.
        widget_->setFocusPolicy(Qt::ClickFocus);
    }
    bool clickedByView() const override { return true; }
};

class ImageBinding final : public PaintedBinding {
public:
    ImageBinding(Control &c, BindingHost &host, QWidget *parent) : PaintedBinding(host, new ImageWidget(&c, parent))
    {
        widget_->setFocusPolicy(Qt::NoFocus);
    }
    void apply(Control &c) override
    {
        // Set again at each apply(), since focusable() may change; tabStop() reads the same flag.
        widget_->setFocusPolicy(focusable(c) ? Qt::StrongFocus : Qt::NoFocus);
        PaintedBinding::apply(c);
    }
    bool tabStop(const Control &c) const override { return focusable(c); }
    bool clickedByView() const override { return true; }

private:
    static bool focusable(const Control &c) { return static_cast<const Image &>(c).focusable(); }
};

// Tells the form of selection, double clicks and opened or closed nodes. A selection by click is
// sent with true as the last argument of userSelectNode(), one made otherwise with false.
class TreeBinding final : public EntriesBinding {
public:
    TreeBinding(Control &c, BindingHost &host, QWidget *parent)
        : EntriesBinding(host, new NodeTreeView([&host](const QString &name) { return host.iconOf(name); }, parent))
    {
        auto *t = static_cast<NodeTreeView *>(widget_);
        auto &tree = static_cast<Tree &>(c);
        QObject::connect(t, &NodeTreeView::nodeClicked, host.receiver(), [&host, &tree](int n) {
            host.dispatch([&] { tree.form().userSelectNode(tree, n, true); });
        });
        QObject::connect(t, &NodeTreeView::currentNodeChanged, host.receiver(), [&host, &tree](int n) {
            // A mouse click reports itself through nodeClicked.
            if (host.busy() || QApplication::mouseButtons() != Qt::NoButton || n == tree.selectedNode())
                return;
            host.dispatch([&] { tree.form().userSelectNode(tree, n, false); });
        });
        QObject::connect(t, &NodeTreeView::nodeDoubleClicked, host.receiver(), [&host, &c](int) {
            host.dispatch([&] { c.form().userDblClick(c); });
        });
        QObject::connect(t, &NodeTreeView::nodeExpandedChanged, host.receiver(), [&host, &tree](int n, bool on) {
            // Skips a node number past the model's end and a state the model already has, so that
            // opening nodes to match the model is not reported back.
            if (!host.busy() && n < tree.nodeCount() && tree.node(n).expanded != on)
                host.dispatch([&] { tree.form().userExpandNode(tree, n, on); });
        });
        host.own(t->viewport(), c);
    }

    void apply(Control &c) override { static_cast<NodeTreeView *>(widget_)->bringUpTo(static_cast<const Tree &>(c)); }
};

class StatusBarBinding final : public ControlBinding {
public:
    StatusBarBinding(Control &, BindingHost &host, QWidget *parent) : ControlBinding(host, new QStatusBar(parent))
    {
        static_cast<QStatusBar *>(widget_)->setSizeGripEnabled(false);
        widget_->setFocusPolicy(Qt::NoFocus);
    }
    void apply(Control &c) override
    {
        auto *s = static_cast<QStatusBar *>(widget_);
        const auto &m = static_cast<const StatusBar &>(c);
        // A simple bar has one label for its one text; any other has a label for each panel, which
        // may be none.
        const size_t wanted = m.style() == StatusBar::Simple ? 1 : size_t(m.panelCount());
        if (panels_.size() != wanted) {
            for (QLabel *l : panels_) {
                // removeWidget() takes the label off the bar and hides it but does not delete it,
                // hence deleteLater().
                s->removeWidget(l);
                l->deleteLater();
            }
            panels_.clear();
            for (size_t i = 0; i < wanted; ++i) {
                auto *l = new QLabel(s);
                l->setTextFormat(Qt::PlainText);
                l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                l->setObjectName(QStringLiteral("panel%1").arg(i));
                // The style is asked first, so a simple bar does not look up a panel. A stretch of
                // 1 lets a label take a share of the width left over, while 0 keeps it to the
                // width it needs.
                const bool spring = m.style() == StatusBar::Simple || m.panel(int(i)).spring;
                s->addWidget(l, spring ? 1 : 0);
                l->show();
                panels_.push_back(l);
            }
        }
        for (size_t i = 0; i < panels_.size(); ++i) {
            QLabel *l = panels_[i];
            l->setFont(toQFont(m.font()));
            if (m.style() == StatusBar::Simple) {
                l->setText(displayText(m.simpleText()));
            } else {
                const StatusPanel &p = m.panel(int(i));
                l->setText(displayText(p.text));
                // A twip is 1/1440 of an inch, so a panel of 1440 twips is 96 pixels wide at 96
                // dpi. This is the least width: a long text or a stretch can make the label wider.
                l->setMinimumWidth(twipsToPixels(p.width, host_.dpiX()));
                l->setAlignment(qtAlignment(p.alignment) | Qt::AlignVCenter);
            }
        }
    }
    bool tabStop(const Control &) const override { return false; }
    bool clickedByView() const override { return true; }
    bool fillsBack() const override { return true; }

private:
    // In the order of the panels, so that the index is the panel's number. The status bar owns the
    // labels as their parent.
    std::vector<QLabel *> panels_;
};

template <class B>
std::unique_ptr<ControlBinding> make(Control &c, BindingHost &host, QWidget *parent)
{
    return std::make_unique<B>(c, host, parent);
}

}  // namespace

// Gives the caller a new binding, or null for timers and menus, which get no widget here, so the
// result must be checked. The constructors mostly leave the control's state to apply(), which has
// to run before the widget shows it. For a text box, multiLine() decides here just as it does in
// fits().
std::unique_ptr<ControlBinding> bindControl(Control &c, BindingHost &host, QWidget *parent)
{
    switch (c.kind()) {
    case Kind::Label: return make<LabelBinding>(c, host, parent);
    case Kind::Button: return make<ButtonBinding>(c, host, parent);
    case Kind::CheckBox: return make<CheckBoxBinding>(c, host, parent);
    case Kind::OptionButton: return make<OptionBinding>(c, host, parent);
    case Kind::TextBox:
        if (static_cast<const TextBox &>(c).multiLine())
            return make<PlainTextBinding>(c, host, parent);
        return make<LineEditBinding>(c, host, parent);
    case Kind::ComboBox: return make<ComboBoxBinding>(c, host, parent);
    case Kind::ListBox: return make<ListBoxBinding>(c, host, parent);
    case Kind::Frame: return make<FrameBinding>(c, host, parent);
    case Kind::Shape: return make<ShapeBinding>(c, host, parent);
    case Kind::PictureBox: return make<PictureBoxBinding>(c, host, parent);
    case Kind::Image: return make<ImageBinding>(c, host, parent);
    case Kind::Tree: return make<TreeBinding>(c, host, parent);
    case Kind::StatusBar: return make<StatusBarBinding>(c, host, parent);
    case Kind::Timer:
    case Kind::Menu: break;
    }
    return nullptr;
}

}  // namespace orbita::forms::qt
