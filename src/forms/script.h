#pragma once
// A script of user actions for running windows headless: choose an item,
// type, click, double-click, press a key, tick a check box, select a tree
// node, let time pass, close a window, or run a piece of test code. A script
// is built in C++ (Script().choose(...).type(...)) or read from text, one
// action a line:
//
//   # a comment (a line whose first non-blank character is "#")
//   choose ComboJur "Demo system"     an item by its text
//   choose ComboJur #1                an item by its position (from 0)
//   type txtPassword "secret"         typed at the caret ("\n" presses Enter)
//   retype txtPassword "other"        replaces the whole text
//   click cmdOK                       also click CmdTest(2)
//   dblclick TrvBT
//   press Enter                       also Esc, Tab, F5, Ctrl+Alt+F5, Shift+Tab, A
//   press Enter repeat                the repeat of a key held down
//   press Enter early 300ms           a key that went down 300 ms before
//                                     (while the action before still ran)
//   tick FieldForCheck(3)             untick FieldForCheck(3)
//   node TrvBT "17key3"               selects the tree node with that key
//   wait 30s                          also 1500 (milliseconds), 1500ms, 2min
//   focus txtPassword
//   mousedown Image1 120 240          x and y in twips; optional button 1, 2 or 4
//   close                             the close box of the window on top
//
// Texts are words or double-quoted strings with the escapes \" \\ \n \r \t.

#include "forms/types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace orbita::forms {

class Form;

// A script that cannot be read or played: the message names the line or step.
class ScriptError : public FormsError {
public:
    using FormsError::FormsError;
};

struct Action {
    enum Type { Choose, TypeText, Click, DblClick, Press, Check, SelectNode, Wait, Close, Focus, MouseDown, Call };
    Type type = Click;
    ControlRef target;
    QString text;       // Choose: item text; TypeText: the text; SelectNode: the key
    int item = -1;      // Choose: the item's position when >= 0
    bool flag = false;  // TypeText: replace the text; Check: ticked; Press: a repeat
    int key = 0;        // Press
    int shift = 0;      // Press
    std::int64_t ms = 0;  // Wait; Press: how long before the key went down
    MouseEvent mouse;     // MouseDown
    std::function<void(Form &)> call;  // Call
    QString note;         // Call: what it does, for messages

    // The action as a script line.
    QString describe() const;
    // The same, for reports and logs: text typed into a secret box of form
    // (TextBox::isSecret) shows as as many "*", a key that types a character
    // into the secret box that has the focus as "press *".
    QString describeOn(const Form &form) const;
    // The action as a script line with what it types masked so.
    QString describeMasked() const;
    // Whether the action types into a secret box of form (text into a box
    // form does not have counts), or presses a character key while the focus
    // is in one.
    bool typesSecretOn(const Form &form) const;
    // Whether a Press types a character (a letter, a digit or the blank,
    // without Ctrl or Alt).
    bool typesCharacter() const;
};

// Splits one script line into words and double-quoted texts (with the
// escapes above); ScriptError "line N: ..." for an unknown escape or an
// unclosed quote. Programs that add lines of their own read them with it.
QStringList ScriptWords(const QString &line, int lineNo);

class Script {
public:
    Script() = default;

    Script &choose(const ControlRef &list, const QString &itemText);
    Script &chooseIndex(const ControlRef &list, int item);
    Script &type(const ControlRef &box, const QString &text);
    Script &retype(const ControlRef &box, const QString &text);
    Script &click(const ControlRef &c);
    Script &dblClick(const ControlRef &c);
    Script &press(int keyCode, int shiftMask = shift::None);
    // A key in the written form, "Enter", "Ctrl+Alt+F5" (ScriptError if unknown).
    Script &press(const QString &key);
    // The repeat of a key held down (KeyTiming::autoRepeat).
    Script &pressRepeat(const QString &key);
    // A key that went down earlyMs (>= 0) before the action is played: a
    // press the window system delivers only after the handler before it.
    Script &pressEarly(const QString &key, std::int64_t earlyMs);
    Script &tick(const ControlRef &box) { return check(box, true); }
    Script &untick(const ControlRef &box) { return check(box, false); }
    Script &check(const ControlRef &box, bool ticked);
    Script &selectNode(const ControlRef &tree, const QString &key);
    Script &wait(std::int64_t ms);
    Script &close();
    Script &focus(const ControlRef &c);
    Script &mouseDown(const ControlRef &c, double x, double y, int button = mouse::Left);
    // Runs test code on the window on top at this point of the script.
    Script &call(std::function<void(Form &)> fn, const QString &note = {});
    Script &append(const Script &other);

    const std::vector<Action> &actions() const { return actions_; }
    qsizetype size() const { return qsizetype(actions_.size()); }

    // Reads a script from text (see above); ScriptError names the line.
    static Script parse(const QString &text);

private:
    std::vector<Action> actions_;
};

// "Enter", "Esc", "F5", "Ctrl+Alt+F5", "Shift+Tab", "A", "7": the key code and
// the shift mask. Throws ScriptError for anything else.
std::pair<int, int> parseKey(const QString &text);
// The written form of a key ("Ctrl+Alt+F5").
QString keyName(int keyCode, int shiftMask);

}  // namespace orbita::forms
