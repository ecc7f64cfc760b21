/*
 * Plays a script of user actions on forms without a screen. HeadlessModalShower::run calls step
 * until the form is no longer loaded; step takes the next action, records it and hands it to
 * perform, which turns it into the form's user calls: mouse, keys, focus, choice and close. Keys
 * go through typeChar or press, which offer them to the form's handlers first and give the
 * control's own behaviour only to what was not swallowed. The position in the script is shared by
 * nested modal forms, so it moves on before an action is played.
 */
#include "forms/driver.h"

#include <algorithm>
#include <functional>

namespace orbita::forms {

// With a caption the result reads like Login ("Sign in"). The two-argument arg fills both places
// in one pass, so a percent sign in a name or caption is not taken for a place marker.
QString describeForm(const Form &form)
{
    return form.caption().isEmpty() ? form.name() : QStringLiteral("%1 (\"%2\")").arg(form.name(), form.caption());
}

// The clock is kept as a plain pointer and not owned, so it must outlive the driver.
ScriptDriver::ScriptDriver(Script script, common::ManualClock *clock) : script_(std::move(script)), clock_(clock) {}

common::ManualClock &ScriptDriver::manualClock() const
{
    // A clock given to the constructor wins. Otherwise the current clock is looked up at each
    // wait, and any other kind of clock ends in a ScriptError, which step passes on without adding
    // the action's number.
    if (clock_)
        return *clock_;
    if (auto *manual = dynamic_cast<common::ManualClock *>(&common::Clock::current()))
        return *manual;
    throw ScriptError(QStringLiteral("time can pass in a script only on a manual clock"));
}

void ScriptDriver::step(Form &form)
{
    if (finished()) {
        QString msg = QStringLiteral("the script ran out while %1 is still open").arg(describeForm(form));
        if (!played_.isEmpty())
            msg += QStringLiteral("; the last action was %1").arg(played_.last());
        throw ScriptError(msg);
    }
    const Action &action = script_.actions()[size_t(pos_)];
    // The position moves on before perform runs, because a handler may show another form modally,
    // and that form's steps must start at the following action. The number therefore counts from
    // 1: the first action has index 0 and number 1.
    const qsizetype number = ++pos_;
    if (action.typesSecretOn(form))
        secretActions_.insert(number);
    // The description is taken before the action runs, since the action may change or close the
    // form, and the line is recorded even when the action then fails.
    const QString description = action.describeOn(form);
    played_.append(QStringLiteral("%1: %2").arg(form.name(), description));
    try {
        perform(form, action);
    } catch (const ScriptError &) {
        // An error from a nested form's step already names its own action, so it passes through
        // unchanged instead of being wrapped once per open form.
        throw;
    } catch (const FormsError &e) {
        // The number is filled in first and the three texts together, so percent signs in a
        // description or a message are left alone.
        throw ScriptError(QStringLiteral("action %1 (%2) on %3: %4")
                              .arg(number).arg(description, describeForm(form), e.message()));
    }
}

// Finds the control and refuses it unless a user could reach it. form.control throws for an
// unknown name; the other refusals are FormsErrors, to which step adds the action's number and the
// form.
Control &ScriptDriver::usable(Form &form, const ControlRef &ref) const
{
    Control &c = form.control(ref);
    if (!c.isShown())
        throw FormsError(QStringLiteral("%1 is not visible").arg(c.displayName()));
    if (!c.isEnabledInForm())
        throw FormsError(QStringLiteral("%1 is disabled").arg(c.displayName()));
    if (c.kind() == Kind::Menu) {
        // A menu item is reachable only if each menu above it is visible and enabled, so the whole
        // chain of parents is checked and the first one that blocks is named.
        for (const Menu *m = static_cast<Menu &>(c).parentMenu(); m; m = m->parentMenu()) {
            if (!m->visible() || !m->enabled())
                throw FormsError(QStringLiteral("%1 is in the menu %2, which is hidden or disabled")
                                     .arg(c.displayName(), m->displayName()));
        }
    }
    return c;
}

void ScriptDriver::click(Form &form, Control &c)
{
    // Menus and timers get no mouse events, only the click. Other controls see button down and up
    // at their middle first: a control 1200 by 400 is hit at 600, 200.
    if (c.kind() != Kind::Menu && c.kind() != Kind::Timer) {
        const MouseEvent e{mouse::Left, shift::None, c.width() / 2, c.height() / 2};
        form.userMouseDown(&c, e);
        form.userMouseUp(&c, e);
    }
    form.userClick(c);
}

void ScriptDriver::perform(Form &form, const Action &a)
{
    switch (a.type) {
    case Action::Choose: {
        Control &c = usable(form, a.target);
        if (c.kind() != Kind::ComboBox && c.kind() != Kind::ListBox)
            throw FormsError(QStringLiteral("%1 is a %2, not a list").arg(c.displayName(), kindName(c.kind())));
        auto &list = static_cast<ListControl &>(c);
        int item = a.item;
        // A negative item means that the text decides. An item equal to the text is preferred over
        // whatever findText would accept, so an exact entry further down is not lost to a looser
        // match above it.
        if (item < 0) {
            for (int i = 0; i < list.count() && item < 0; ++i) {
                if (list.itemText(i) == a.text)
                    item = i;
            }
            if (item < 0)
                item = list.findText(a.text);
            if (item < 0) {
                QStringList texts;
                for (const ListItem &it : list.items())
                    texts.append(QLatin1Char('"') + it.text + QLatin1Char('"'));
                throw FormsError(QStringLiteral("%1 has no item \"%2\" (it has %3)")
                                     .arg(c.displayName(), a.text,
                                          texts.isEmpty() ? QStringLiteral("none") : texts.join(QStringLiteral(", "))));
            }
        } else if (item >= list.count()) {
            throw FormsError(QStringLiteral("%1 has no item %2 (it has %3)").arg(c.displayName()).arg(item).arg(list.count()));
        }
        form.userChoose(list, item);
        return;
    }
    case Action::TypeText: {
        Control &c = usable(form, a.target);
        const bool typable = c.kind() == Kind::TextBox ||
                             (c.kind() == Kind::ComboBox && static_cast<ComboBox &>(c).editable());
        if (!typable)
            throw FormsError(QStringLiteral("%1 is a %2, which takes no typing").arg(c.displayName(), kindName(c.kind())));
        form.userFocus(&c);
        // userFocus silently ignores a control that cannot take the focus, and a focus handler may
        // send the focus elsewhere. Without this check the text would go into another control.
        if (form.focused() != &c)
            throw FormsError(QStringLiteral("%1 did not take the focus").arg(c.displayName()));
        // With the flag set the old text is to be replaced. In a text box it is only selected, so
        // the first character typed overwrites it; a combo box is emptied by an edit of its own.
        if (a.flag) {
            if (c.kind() == Kind::TextBox)
                form.userSelectText(static_cast<TextBox &>(c), 0, int(c.text().size()));
            else
                form.userEditText(c, QString(), 0, 0);
        }
        // Line by line: Enter is pressed between lines; a long line goes in
        // at once.
        const QStringList lines = a.text.split(QLatin1Char('\n'));
        // The text "ab\ncd" gives two lines and one Return between them, and "ab\n" ends with a
        // Return because the split leaves an empty last line. A line of 1000 characters is still
        // typed key by key; one of 1001 is inserted without key events.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                typeChar(form, QLatin1Char('\n'));
            if (lines[i].size() > PasteAbove) {
                form.userInsertText(lines[i]);
            } else {
                for (const QChar ch : lines[i])
                    typeChar(form, ch);
            }
        }
        return;
    }
    case Action::Click:
        click(form, usable(form, a.target));
        return;
    case Action::DblClick: {
        Control &c = usable(form, a.target);
        click(form, c);
        form.userDblClick(c);
        return;
    }
    case Action::Press: {
        KeyTiming timing;
        // The key counts as pressed a.ms milliseconds ago: at 2000 on the clock and with 500 the
        // press time is 1500. With 0 it stays unset and userKeyDown uses the present time.
        timing.autoRepeat = a.flag;
        if (a.ms > 0)
            timing.pressedMs = common::Clock::current().elapsedMs() - a.ms;
        press(form, a.key, a.shift, timing);
        return;
    }
    case Action::Check: {
        Control &c = usable(form, a.target);
        if (c.kind() != Kind::CheckBox)
            throw FormsError(QStringLiteral("%1 is a %2, not a check box").arg(c.displayName(), kindName(c.kind())));
        // Only the value 1 counts as checked. A click is made just when the state has to change,
        // so a box that already stands right runs no handlers.
        if ((static_cast<CheckBox &>(c).value() == 1) != a.flag)
            click(form, c);
        return;
    }
    case Action::SelectNode: {
        Tree &tree = form.get<Tree>(a.target);
        // Called for its checks alone; the tree itself was fetched with its type by get.
        usable(form, a.target);
        const int n = tree.findKey(a.text);
        if (n < 0)
            throw FormsError(QStringLiteral("%1 has no node with the key \"%2\"").arg(tree.displayName(), a.text));
        form.userSelectNode(tree, n, true);
        return;
    }
    case Action::Wait:
        manualClock().advance(a.ms);
        return;
    case Action::Close:
        // userClose merely logs a request on a form without a close box, so that case is turned
        // into an error here. A close refused by the form's own handlers is no error: the script
        // goes on with the form still open.
        if (!form.hasCloseBox())
            throw FormsError(QStringLiteral("%1 has no close box").arg(form.name()));
        form.userClose();
        return;
    case Action::Focus: {
        Control &c = usable(form, a.target);
        if (!c.canTakeFocus())
            throw FormsError(QStringLiteral("%1 cannot take the focus").arg(c.displayName()));
        form.userFocus(&c);
        return;
    }
    case Action::MouseDown: {
        Control &c = usable(form, a.target);
        // Button down and up carry the same event, and no click follows.
        form.userMouseDown(&c, a.mouse);
        form.userMouseUp(&c, a.mouse);
        return;
    }
    case Action::Call:
        if (a.call)
            a.call(form);
        return;
    }
}

namespace {

// The character a key types, as the windows receive it (0: none).
int characterOf(int keyCode, int shiftMask)
{
    // Alt never gives a character, and Ctrl gives one only with a letter: Ctrl+C is 67 - 65 + 1 =
    // 3. A result of 0 makes press skip the key press event.
    if (shiftMask & shift::Alt)
        return 0;
    if (keyCode >= 'A' && keyCode <= 'Z') {
        if (shiftMask & shift::Ctrl)
            return keyCode - 'A' + 1;
        return (shiftMask & shift::Shift) ? keyCode : keyCode + ('a' - 'A');
    }
    if (shiftMask & shift::Ctrl)
        return 0;
    if (keyCode >= '0' && keyCode <= '9')
        return (shiftMask & shift::Shift) ? 0 : keyCode;
    switch (keyCode) {
    case keys::Return: return 13;
    case keys::Escape: return 27;
    case keys::Back: return 8;
    case keys::Space: return 32;
    default: return 0;
    }
}

// The key that types a character (0 for characters without their own key here).
std::pair<int, int> keyOf(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= 'a' && u <= 'z')
        return {u - 'a' + 'A', shift::None};
    if (u >= 'A' && u <= 'Z')
        return {u, shift::Shift};
    if (u >= '0' && u <= '9')
        return {u, shift::None};
    if (u == ' ')
        return {keys::Space, shift::None};
    return {0, shift::None};
}

}  // namespace

void ScriptDriver::typeChar(Form &form, QChar ch)
{
    if (ch == QLatin1Char('\n')) {
        press(form, keys::Return, shift::None);
        return;
    }
    // An 'A' becomes key 65 with Shift and an 'a' key 65 without. Characters without a key here,
    // such as a comma, have code 0 and cause a key press event but neither key down nor key up.
    const auto [code, mask] = keyOf(ch);
    if (code && form.userKeyDown(code, mask)) {
        // The key down handler may have closed the form, and a form that is no longer loaded gets
        // no key up.
        if (form.isLoaded())
            form.userKeyUp(code, mask);
        return;
    }
    // The handlers may replace the character or return 0 to swallow it, so what is inserted is the
    // result and not ch. A tab goes into the text here, while the Tab key in press moves the
    // focus.
    const int typed = form.userKeyPress(ch.unicode());
    if (typed >= 32 || typed == '\t')
        form.userInsertText(QString(QChar(char16_t(typed))));
    else if (typed == 8)
        nativeKey(form, keys::Back, shift::None);
    if (code && form.isLoaded())
        form.userKeyUp(code, mask);
}

void ScriptDriver::press(Form &form, int keyCode, int shiftMask, const KeyTiming &timing)
{
    if (!form.userKeyDown(keyCode, shiftMask, timing)) {
        const int ch = characterOf(keyCode, shiftMask);
        int typed = 0;
        if (ch)
            typed = form.userKeyPress(ch);
        if (typed >= 32)
            form.userInsertText(QString(QChar(char16_t(typed))));
        // Keys without a character, such as arrows and Tab, go straight to the control. Those with
        // one go there only if no handler set it to 0. Return relies on this: 13 is not inserted
        // above, and the line break comes from nativeKey.
        if (!ch || typed)
            nativeKey(form, keyCode, shiftMask);
    }
    if (form.isLoaded())
        form.userKeyUp(keyCode, shiftMask);
}

// What the focused control itself does with a key nobody swallowed.
void ScriptDriver::nativeKey(Form &form, int keyCode, int shiftMask)
{
    Control *c = form.focused();
    if (keyCode == keys::Tab && !(shiftMask & (shift::Ctrl | shift::Alt))) {
        moveFocus(form, shiftMask & shift::Shift);
        return;
    }
    if (!c)
        return;
    switch (c->kind()) {
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::OptionButton:
        if (keyCode == keys::Space && shiftMask == shift::None)
            form.userClick(*c);
        return;
    case Kind::TextBox: {
        auto &box = static_cast<TextBox &>(*c);
        QString t = box.text();
        int start = box.selStart();
        int len = box.selLength();
        if (keyCode == keys::Return && box.multiLine() && !box.locked()) {
            form.userInsertText(QStringLiteral("\r\n"));
        } else if ((keyCode == keys::Back || keyCode == keys::Delete) && !box.locked()) {
            // Without a selection, one character is marked for removal: the one before the caret
            // for Back, the one after it for Delete. In "abc" with the caret at 3, Back removes
            // position 2 and leaves the caret there. At either end of the text nothing happens.
            if (len == 0) {
                if (keyCode == keys::Back && start > 0) {
                    --start;
                    len = 1;
                } else if (keyCode == keys::Delete && start < t.size()) {
                    len = 1;
                }
            }
            if (len > 0) {
                t.remove(start, len);
                form.userEditText(box, t, start, 0);
            }
        } else if (keyCode == keys::Home) {
            form.userSelectText(box, 0, 0);
        } else if (keyCode == keys::End) {
            form.userSelectText(box, int(t.size()), 0);
        } else if (keyCode == keys::Left) {
            form.userSelectText(box, std::max(start - 1, 0), 0);
        } else if (keyCode == keys::Right) {
            // The caret lands one past the end of the selection, limited to the text's length;
            // Shift is not consulted, so a selection is never extended.
            form.userSelectText(box, std::min(start + len + 1, int(t.size())), 0);
        }
        return;
    }
    case Kind::ComboBox:
    case Kind::ListBox: {
        auto &list = static_cast<ListControl &>(*c);
        // With nothing chosen the index is -1, so Down picks item 0. Neither key wraps around at
        // the ends.
        if (keyCode == keys::Down && list.listIndex() + 1 < list.count())
            form.userChoose(list, list.listIndex() + 1);
        else if (keyCode == keys::Up && list.listIndex() > 0)
            form.userChoose(list, list.listIndex() - 1);
        else if (c->kind() == Kind::ComboBox && keyCode == keys::Back && static_cast<ComboBox &>(list).editable() &&
                 !list.text().isEmpty())
            form.userEditText(list, list.text().chopped(1), 0, 0);
        return;
    }
    case Kind::Tree: {
        auto &tree = static_cast<Tree &>(*c);
        // The nodes as they stand on screen: expanded branches only.
        std::vector<int> order;
        const std::function<void(const std::vector<int> &)> walk = [&](const std::vector<int> &nodes) {
            for (int n : nodes) {
                order.push_back(n);
                if (tree.node(n).expanded)
                    walk(tree.node(n).children);
            }
        };
        walk(tree.roots());
        const auto at = std::find(order.begin(), order.end(), tree.selectedNode());
        if (keyCode == keys::Down) {
            // If the selected node is not on screen, because there is none or its branch is
            // collapsed, Down starts at the first node and Up does nothing.
            const auto next = at == order.end() ? order.begin() : at + 1;
            if (next != order.end())
                form.userSelectNode(tree, *next, false);
        } else if (keyCode == keys::Up && at != order.end() && at != order.begin()) {
            form.userSelectNode(tree, *(at - 1), false);
        }
        return;
    }
    default:
        return;
    }
}

void ScriptDriver::moveFocus(Form &form, bool back)
{
    std::vector<Control *> stops;
    for (Control *c : form.controls()) {
        if (c->tabStop() && c->canTakeFocus())
            stops.push_back(c);
    }
    if (stops.empty())
        return;
    // A stable sort keeps the form's own order among controls with the same tab index.
    std::stable_sort(stops.begin(), stops.end(), [](const Control *a, const Control *b) { return a->tabIndex() < b->tabIndex(); });
    auto at = std::find(stops.begin(), stops.end(), form.focused());
    Control *next;
    // If the focus is on none of the stops, Tab enters at the first and Shift+Tab at the last.
    // Otherwise both wrap around: from the last of three stops Tab leads to the first.
    if (at == stops.end())
        next = back ? stops.back() : stops.front();
    else if (back)
        next = at == stops.begin() ? stops.back() : *(at - 1);
    else
        next = at + 1 == stops.end() ? stops.front() : *(at + 1);
    form.userFocus(next);
}

void HeadlessModalShower::run(Form &form)
{
    for (;;) {
        // Activation may run handlers that unload the form, so the loaded state is tested after it
        // and before the next action is taken.
        activateTopIfNeeded();
        if (!form.isLoaded())
            return;
        driver_.step(form);
    }
}

}  // namespace orbita::forms
