/*
 * Plays one script action as synthetic mouse and key events, or as a triggered menu action, so
 * that the widgets' normal handlers run. performOnWidgets picks the route by action type;
 * reachable first turns a control reference into a visible, enabled widget or throws. Clicks then
 * go through mouseClick. Typing and key presses go through sendKey to whichever widget has the
 * focus at that moment. Events are sent, not posted, so their handlers have run when the call
 * returns, and a widget may be gone by then.
 */
#include "forms/qt/widget_actions.h"

#include "forms/qt/convert.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>

namespace orbita::forms::qt {

namespace {

// The widget of a control that the user could reach now.
QWidget *reachable(FormView &view, const ControlRef &ref)
{
    Form *form = view.form();
    Control *c = form ? form->find(ref) : nullptr;
    if (!c)
        throw FormsError(QStringLiteral("%1 has no control %2").arg(form ? form->name() : QStringLiteral("the window"),
                                                                    ref.toString()));
    QWidget *w = view.widgetOf(*c);
    if (!w)
        throw FormsError(QStringLiteral("%1 has no widget to act on").arg(c->displayName()));
    // isVisible is also false while a parent is hidden, so a control on a hidden page or frame is
    // refused as well.
    if (!w->isVisible())
        throw FormsError(QStringLiteral("%1 is not visible").arg(c->displayName()));
    if (!w->isEnabled())
        throw FormsError(QStringLiteral("%1 is disabled").arg(c->displayName()));
    return w;
}

// Where a click lands: on the box of a check box or option button, else in
// the middle of the widget.
QPoint clickPoint(const QWidget *w)
{
    // A check box wider than its label ignores clicks on the empty part, so the middle may miss. A
    // box 100 wide and 20 high is hit at (6, 10), one only 8 wide at x = 4.
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return QPoint(std::min(6, w->width() / 2), w->height() / 2);
    return w->rect().center();
}

void mouseClick(QWidget *w)
{
    QPointer<QWidget> target(w);
    const QPoint local = clickPoint(w);
    const QPointF global = w->mapToGlobal(QPointF(local));
    // The two button arguments are the button that changed and the buttons held afterwards: left
    // and left for the press, left and none for the release.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The press may have taken the widget away (a window closed).
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The widget keys go to: the focus widget when it lies in the view, else
// the view itself.
QWidget *keyTarget(FormView &view)
{
    // The focus may lie in another window of the application, whose widgets must not receive this
    // view's keys.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == &view || view.isAncestorOf(focus)))
        return focus;
    return &view;
}

void sendKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // A key can close the window and delete the widget. QPointer turns null then, and the release
    // is dropped instead of going to freed memory.
    QPointer<QWidget> target(w);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

Qt::KeyboardModifiers modifiersOf(int shiftMask)
{
    Qt::KeyboardModifiers m;
    if (shiftMask & shift::Shift)
        m |= Qt::ShiftModifier;
    if (shiftMask & shift::Ctrl)
        m |= Qt::ControlModifier;
    if (shiftMask & shift::Alt)
        m |= Qt::AltModifier;
    return m;
}

void typeText(FormView &view, QWidget *box, const QString &text)
{
    for (const QChar ch : text) {
        // Asked again for each character, because the handler of the last one may have moved the
        // focus. The rest of the text then follows the focus within the view.
        QWidget *w = QApplication::focusWidget() == box || box->isAncestorOf(QApplication::focusWidget())
                         ? QApplication::focusWidget()
                         : keyTarget(view);
        // A line break is sent as the Return key; other characters travel only in the event's
        // text, without a key code.
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            sendKey(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else
            sendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    }
}

}  // namespace

bool performOnWidgets(FormView &view, const Action &a)
{
    switch (a.type) {
    case Action::Click: {
        // A menu item is chosen through its action, as from the menu bar.
        const Control *c = view.form() ? view.form()->find(a.target) : nullptr;
        // A menu item goes by its QAction, so reachable's widget checks are replaced by the
        // action's own state. An unknown control gives null here and falls through to reachable,
        // which throws.
        if (c && c->kind() == Kind::Menu) {
            QAction *action = view.actionOf(a.target);
            if (!action)
                return false;
            if (!action->isEnabled() || !action->isVisible())
                throw FormsError(QStringLiteral("%1 is disabled").arg(c->displayName()));
            action->trigger();
            return true;
        }
        mouseClick(reachable(view, a.target));
        return true;
    }
    case Action::Check: {
        QWidget *w = reachable(view, a.target);
        auto *box = qobject_cast<QAbstractButton *>(w);
        if (!box || !box->isCheckable())
            throw FormsError(QStringLiteral("%1 is no check box").arg(a.target.toString()));
        // A click flips the state, so a box already in the wanted state must be left alone.
        if (box->isChecked() != a.flag)
            mouseClick(w);
        return true;
    }
    case Action::TypeText: {
        QWidget *w = reachable(view, a.target);
        QWidget *box = w;
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (!combo->isEditable())
                throw FormsError(QStringLiteral("%1 takes no typing").arg(a.target.toString()));
            // The keys belong to the line edit inside the combo box; it exists only when the box
            // is editable, hence the check before.
            box = combo->lineEdit();
        } else if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w)) {
            throw FormsError(QStringLiteral("%1 takes no typing").arg(a.target.toString()));
        }
        // The mouse reason matters: a line edit that gets the focus by Tab selects its whole text,
        // and plain typing would then replace it.
        box->setFocus(Qt::MouseFocusReason);
        if (a.flag) {
            if (auto *edit = qobject_cast<QLineEdit *>(box))
                edit->selectAll();
            else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
                plain->selectAll();
        }
        typeText(view, box, a.text);
        return true;
    }
    case Action::Press: {
        const int key = qtKeyOf(a.key, a.shift);
        if (key == Qt::Key_unknown)
            return false;
        QString text;
        // The event needs its text as well as its key, since edit fields insert the text. Letter
        // codes are upper case: 'A' without Shift gives "a", with Shift "A". With Ctrl or Alt a
        // letter or digit carries no text here.
        if (const int typed = typedCharOf(key))
            text = QString(QChar(char16_t(typed)));
        else if (a.key == keys::Space)
            text = QStringLiteral(" ");
        else if (!(a.shift & (shift::Ctrl | shift::Alt)) && ((a.key >= 'A' && a.key <= 'Z') || (a.key >= '0' && a.key <= '9')))
            text = QString(QChar(a.shift & shift::Shift ? a.key : QChar(a.key).toLower().unicode()));
        sendKey(keyTarget(view), key, modifiersOf(a.shift), text);
        return true;
    }
    case Action::Focus:
        reachable(view, a.target)->setFocus(Qt::TabFocusReason);
        return true;
    default:
        return false;
    }
}

}  // namespace orbita::forms::qt
