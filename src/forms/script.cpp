/*
 * Builds scripts of user actions on a form and writes the actions out again as text. Script::parse
 * splits each line into words, checks them and calls the same builder methods that code may call
 * directly; a builder appends one Action to the list. Action describes itself in a form close to
 * the script's own, and hides what is typed into a secret box when the form is given. Bad input
 * ends in a ScriptError, which parse makes sure carries the line number.
 */
#include "forms/script.h"

#include "forms/controls.h"
#include "forms/form.h"

#include <QHash>
#include <QStringList>

namespace orbita::forms {

namespace {

// Maps the names a script may use to key codes, several names sharing one code. The names are
// stored in lower case, so a lookup must lower its text first. The table is built once, on first
// use.
const QHash<QString, int> &namedKeys()
{
    static const QHash<QString, int> keys = [] {
        QHash<QString, int> k{
            {QStringLiteral("enter"), keys::Return},    {QStringLiteral("return"), keys::Return},
            {QStringLiteral("esc"), keys::Escape},      {QStringLiteral("escape"), keys::Escape},
            {QStringLiteral("tab"), keys::Tab},         {QStringLiteral("space"), keys::Space},
            {QStringLiteral("backspace"), keys::Back},  {QStringLiteral("back"), keys::Back},
            {QStringLiteral("delete"), keys::Delete},   {QStringLiteral("del"), keys::Delete},
            {QStringLiteral("insert"), keys::Insert},   {QStringLiteral("ins"), keys::Insert},
            {QStringLiteral("home"), keys::Home},       {QStringLiteral("end"), keys::End},
            {QStringLiteral("pageup"), keys::PageUp},   {QStringLiteral("pgup"), keys::PageUp},
            {QStringLiteral("pagedown"), keys::PageDown}, {QStringLiteral("pgdn"), keys::PageDown},
            {QStringLiteral("left"), keys::Left},       {QStringLiteral("right"), keys::Right},
            {QStringLiteral("up"), keys::Up},           {QStringLiteral("down"), keys::Down},
        };
        // Relies on the function keys having consecutive codes: f5 is F1 + 4.
        for (int i = 1; i <= 12; ++i)
            k.insert(QStringLiteral("f%1").arg(i), keys::F1 + i - 1);
        return k;
    }();
    return keys;
}

// Writes the escapes that ScriptWords undoes, so a text with blanks, quotes or line breaks reads
// back as one word.
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Gives milliseconds; a number without a unit already counts as milliseconds.
std::int64_t parseDuration(const QString &text, int lineNo)
{
    QString t = text.toLower();
    double factor = 1;
    // "ms" must be tried before "s", since 1500ms ends in both and would otherwise leave "1500m",
    // which is no number.
    if (t.endsWith(QLatin1String("ms"))) {
        t.chop(2);
    } else if (t.endsWith(QLatin1String("min"))) {
        t.chop(3);
        factor = 60000;
    } else if (t.endsWith(QLatin1Char('s'))) {
        t.chop(1);
        factor = 1000;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v < 0)
        throw ScriptError(QStringLiteral("line %1: \"%2\" is no duration (1500, 1500ms, 30s, 2min)").arg(lineNo).arg(text));
    // Adding 0.5 rounds to the nearest millisecond: "1.5s" gives 1500, "0.0006s" gives 0.6 + 0.5 =
    // 1.1 and so 1.
    return std::int64_t(v * factor + 0.5);
}

// Turns the FormsError of a malformed reference into a ScriptError with the line number, so that a
// bad target is reported like other script errors.
ControlRef parseTarget(const QString &text, int lineNo)
{
    try {
        return ControlRef::parse(text);
    } catch (const FormsError &e) {
        throw ScriptError(QStringLiteral("line %1: %2").arg(lineNo).arg(e.message()));
    }
}

}  // namespace

// Splits a line at blanks, except inside quotes: type Box "a b" gives three words. A word is
// quoted only if it starts with a quote; the quotes are dropped and the escapes resolved.
QStringList ScriptWords(const QString &line, int lineNo)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        QString tok;
        if (line[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = line[i++];
                // The word ends at the closing quote even if no blank follows, so "a""b" gives two
                // words.
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (c == QLatin1Char('\\')) {
                    // A backslash at the very end leaves closed false, and the text is reported as
                    // not closed.
                    if (i >= n)
                        break;
                    const QChar e = line[i++];
                    switch (e.unicode()) {
                    case 'n': tok += QLatin1Char('\n'); break;
                    case 'r': tok += QLatin1Char('\r'); break;
                    case 't': tok += QLatin1Char('\t'); break;
                    case '"': tok += QLatin1Char('"'); break;
                    case '\\': tok += QLatin1Char('\\'); break;
                    default:
                        throw ScriptError(QStringLiteral("line %1: unknown escape \\%2").arg(lineNo).arg(e));
                    }
                    continue;
                }
                tok += c;
            }
            if (!closed)
                throw ScriptError(QStringLiteral("line %1: a quoted text is not closed").arg(lineNo));
        } else {
            // In a bare word quotes and backslashes are ordinary characters, so a"b stays as
            // written.
            while (i < n && !line[i].isSpace())
                tok += line[i++];
        }
        // An empty quoted text is appended too; "" thus counts as an argument.
        out.append(tok);
    }
    return out;
}

// Returns the key code and the modifier mask, "Ctrl+Alt+F5" giving F5 with Ctrl and Alt. The case
// of the letters does not matter. Errors carry no line number here; parse adds it.
std::pair<int, int> parseKey(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('+'));
    // "Ctrl++" would be the plus key; not needed.
    int mask = shift::None;
    // Stops before the last part, which is the key itself; the parts before it must be modifiers,
    // in any order.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString m = parts[i].trimmed().toLower();
        if (m == QLatin1String("shift"))
            mask |= shift::Shift;
        else if (m == QLatin1String("ctrl") || m == QLatin1String("control"))
            mask |= shift::Ctrl;
        else if (m == QLatin1String("alt"))
            mask |= shift::Alt;
        else
            throw ScriptError(QStringLiteral("\"%1\" is no key: unknown modifier \"%2\"").arg(text, parts[i]));
    }
    const QString k = parts.isEmpty() ? QString() : parts.last().trimmed();
    // A letter or digit has its upper-case character as key code, so "a" gives 65. Another single
    // character falls through to the name table, which has no name that short, and is refused.
    if (k.size() == 1) {
        const QChar c = k[0].toUpper();
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return {int(c.unicode()), mask};
    }
    const auto it = namedKeys().find(k.toLower());
    if (it == namedKeys().end())
        throw ScriptError(QStringLiteral("\"%1\" is no key (Enter, Esc, Tab, F5, Ctrl+Alt+F5, A, 7, ...)").arg(text));
    return {*it, mask};
}

// Writes the modifiers in a fixed order and one name a key, so equal keys read the same however
// the script spelled them: "alt+ctrl+pgup" comes back as "Ctrl+Alt+PageUp".
QString keyName(int keyCode, int shiftMask)
{
    QString name;
    if (shiftMask & shift::Ctrl)
        name += QStringLiteral("Ctrl+");
    if (shiftMask & shift::Alt)
        name += QStringLiteral("Alt+");
    if (shiftMask & shift::Shift)
        name += QStringLiteral("Shift+");
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9'))
        return name + QChar(keyCode);
    if (keyCode >= keys::F1 && keyCode <= keys::F12)
        return name + QStringLiteral("F%1").arg(keyCode - keys::F1 + 1);
    static const QHash<int, QString> names{
        {keys::Return, QStringLiteral("Enter")}, {keys::Escape, QStringLiteral("Esc")},
        {keys::Tab, QStringLiteral("Tab")},      {keys::Space, QStringLiteral("Space")},
        {keys::Back, QStringLiteral("Backspace")}, {keys::Delete, QStringLiteral("Delete")},
        {keys::Insert, QStringLiteral("Insert")}, {keys::Home, QStringLiteral("Home")},
        {keys::End, QStringLiteral("End")},      {keys::PageUp, QStringLiteral("PageUp")},
        {keys::PageDown, QStringLiteral("PageDown")}, {keys::Left, QStringLiteral("Left")},
        {keys::Right, QStringLiteral("Right")},  {keys::Up, QStringLiteral("Up")},
        {keys::Down, QStringLiteral("Down")},
    };
    // A code without a name is shown by its number, such as Key255, which parseKey does not read
    // back.
    return name + names.value(keyCode, QStringLiteral("Key%1").arg(keyCode));
}

QString Action::describe() const
{
    switch (type) {
    case Choose:
        // An item of 0 or more means a choice by position and is shown as #2; otherwise the text
        // is shown.
        return item >= 0 ? QStringLiteral("choose %1 #%2").arg(target.toString()).arg(item)
                         : QStringLiteral("choose %1 %2").arg(target.toString(), quoted(text));
    case TypeText:
        // The strings go into one arg call, so that a "%1" inside the typed text is not taken for
        // a placeholder. Splitting it into chained calls would break such texts.
        return QStringLiteral("%1 %2 %3").arg(flag ? QStringLiteral("retype") : QStringLiteral("type"),
                                              target.toString(), quoted(text));
    case Click: return QStringLiteral("click %1").arg(target.toString());
    case DblClick: return QStringLiteral("dblclick %1").arg(target.toString());
    case Press: {
        const QString line = QStringLiteral("press %1").arg(keyName(key, shift));
        // A repeat takes precedence; the early time is shown only for a press that is no repeat,
        // and only above 0.
        if (flag)
            return line + QStringLiteral(" repeat");
        return ms > 0 ? line + QStringLiteral(" early %1ms").arg(ms) : line;
    }
    case Check: return QStringLiteral("%1 %2").arg(flag ? QStringLiteral("tick") : QStringLiteral("untick"), target.toString());
    case SelectNode: return QStringLiteral("node %1 %2").arg(target.toString(), quoted(text));
    case Wait: return QStringLiteral("wait %1ms").arg(ms);
    case Close: return QStringLiteral("close");
    case Focus: return QStringLiteral("focus %1").arg(target.toString());
    case MouseDown:
        return QStringLiteral("mousedown %1 %2 %3 %4").arg(target.toString()).arg(mouse.x).arg(mouse.y).arg(mouse.button);
    case Call: return note.isEmpty() ? QStringLiteral("(test code)") : QStringLiteral("(%1)").arg(note);
    }
    return {};
}

// Tells whether describing the action could reveal a secret. A key press names no control, so the
// focused one decides; typed text is judged by its target.
bool Action::typesSecretOn(const Form &form) const
{
    // The kind is tested before the cast, which holds only for a text box; no control at all
    // counts as not secret.
    const auto secret = [](const Control *c) {
        return c && c->kind() == Kind::TextBox && static_cast<const TextBox *>(c)->isSecret();
    };
    if (type == Press)
        return typesCharacter() && secret(form.focused());
    if (type != TypeText)
        return false;
    // Text meant for a box this window does not have may be a password
    // typed one window too late: it is masked too.
    const Control *c = form.find(target);
    return !c || secret(c);
}

bool Action::typesCharacter() const
{
    // Shift still types a character, Ctrl and Alt do not: Shift+A counts, Ctrl+A is a command.
    // Only letters, digits and the space bar are recognised.
    const bool letterOrDigit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    return type == Press && (shift & (shift::Ctrl | shift::Alt)) == 0 && (letterOrDigit || key == keys::Space);
}

// A press loses its key and modifiers altogether; in other actions each character of the text
// becomes an asterisk, so "abc" is shown as "***". The action itself is not changed, only a copy.
QString Action::describeMasked() const
{
    if (type == Press)
        return QStringLiteral("press *");
    Action masked = *this;
    // Describing does not use the function, so the copy lets go of it.
    masked.call = nullptr;
    masked.text = QString(text.size(), QLatin1Char('*'));
    return masked.describe();
}

// The answer depends on the form as it is now, above all on its focus, so ask while the focus is
// where the key will go.
QString Action::describeOn(const Form &form) const
{
    return typesSecretOn(form) ? describeMasked() : describe();
}

// Only records the choice; neither the list nor the item is looked up here, since no form is at
// hand. The builders return the script itself, so that calls can be chained.
Script &Script::choose(const ControlRef &list, const QString &itemText)
{
    Action a;
    a.type = Action::Choose;
    a.target = list;
    a.text = itemText;
    actions_.push_back(a);
    return *this;
}

Script &Script::chooseIndex(const ControlRef &list, int item)
{
    // A negative position must not get in, as describe takes it for a choice by text.
    if (item < 0)
        throw ScriptError(QStringLiteral("choose %1: an item position is 0 or more, not %2").arg(list.toString()).arg(item));
    Action a;
    a.type = Action::Choose;
    a.target = list;
    a.item = item;
    actions_.push_back(a);
    return *this;
}

Script &Script::type(const ControlRef &box, const QString &text)
{
    Action a;
    a.type = Action::TypeText;
    a.target = box;
    a.text = text;
    actions_.push_back(a);
    return *this;
}

// Lets type append the action and then marks it; flag is what tells the two apart.
Script &Script::retype(const ControlRef &box, const QString &text)
{
    type(box, text);
    actions_.back().flag = true;
    return *this;
}

Script &Script::click(const ControlRef &c)
{
    Action a;
    a.type = Action::Click;
    a.target = c;
    actions_.push_back(a);
    return *this;
}

Script &Script::dblClick(const ControlRef &c)
{
    Action a;
    a.type = Action::DblClick;
    a.target = c;
    actions_.push_back(a);
    return *this;
}

Script &Script::press(int keyCode, int shiftMask)
{
    // Codes run from 1 to 255; the modifiers travel apart in shiftMask and are not checked.
    if (keyCode <= 0 || keyCode > 255)
        throw ScriptError(QStringLiteral("press: %1 is no key code").arg(keyCode));
    Action a;
    a.type = Action::Press;
    a.key = keyCode;
    a.shift = shiftMask;
    actions_.push_back(a);
    return *this;
}

Script &Script::press(const QString &key)
{
    // A bad key throws here, before anything is appended.
    const auto [code, mask] = parseKey(key);
    return press(code, mask);
}

// For a press, flag means a repeat. If press throws, the last action is not reached, so an earlier
// one is not marked by mistake.
Script &Script::pressRepeat(const QString &key)
{
    press(key);
    actions_.back().flag = true;
    return *this;
}

Script &Script::pressEarly(const QString &key, std::int64_t earlyMs)
{
    // Refused before press is called, so that the error leaves the script as it was. An early time
    // of 0 is allowed and describes itself as a plain press.
    if (earlyMs < 0)
        throw ScriptError(QStringLiteral("press: %1 ms early is no time").arg(earlyMs));
    press(key);
    actions_.back().ms = earlyMs;
    return *this;
}

// Here flag holds the state wanted, not a change of state: true is described as tick, false as
// untick.
Script &Script::check(const ControlRef &box, bool ticked)
{
    Action a;
    a.type = Action::Check;
    a.target = box;
    a.flag = ticked;
    actions_.push_back(a);
    return *this;
}

// The node's key travels in the text field, as the item text does for choose.
Script &Script::selectNode(const ControlRef &tree, const QString &key)
{
    Action a;
    a.type = Action::SelectNode;
    a.target = tree;
    a.text = key;
    actions_.push_back(a);
    return *this;
}

Script &Script::wait(std::int64_t ms)
{
    // Waiting 0 ms is allowed.
    if (ms < 0)
        throw ScriptError(QStringLiteral("wait: time cannot pass backwards (%1 ms)").arg(ms));
    Action a;
    a.type = Action::Wait;
    a.ms = ms;
    actions_.push_back(a);
    return *this;
}

Script &Script::close()
{
    Action a;
    a.type = Action::Close;
    actions_.push_back(a);
    return *this;
}

Script &Script::focus(const ControlRef &c)
{
    Action a;
    a.type = Action::Focus;
    a.target = c;
    actions_.push_back(a);
    return *this;
}

Script &Script::mouseDown(const ControlRef &c, double x, double y, int button)
{
    // One button at a time: the values are 1, 2 and 4, so a sum such as 3 is refused. The position
    // is taken as given.
    if (button != mouse::Left && button != mouse::Right && button != mouse::Middle)
        throw ScriptError(QStringLiteral("mousedown %1: the button is 1, 2 or 4, not %2").arg(c.toString()).arg(button));
    Action a;
    a.type = Action::MouseDown;
    a.target = c;
    a.mouse = MouseEvent{button, shift::None, x, y};
    actions_.push_back(a);
    return *this;
}

// Available from code only, since parse has no word for it. The note is what describe shows, as
// the function has no text of its own.
Script &Script::call(std::function<void(Form &)> fn, const QString &note)
{
    Action a;
    a.type = Action::Call;
    a.call = std::move(fn);
    a.note = note;
    actions_.push_back(a);
    return *this;
}

Script &Script::append(const Script &other)
{
    actions_.insert(actions_.end(), other.actions_.begin(), other.actions_.end());
    return *this;
}

// Reads the whole text or throws at the first bad line; no half-read script is returned. A text
// with nothing but blank and comment lines gives an empty script.
Script Script::parse(const QString &text)
{
    Script s;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Counted from 1 over the raw lines, blank and comment lines included, so the number
        // agrees with an editor's.
        const int lineNo = i + 1;
        QString line = lines[i];
        // Files with CR LF line ends keep the CR after the split at LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // The line is not blank, so there is at least one word and t[0] exists.
        const QStringList t = ScriptWords(line, lineNo);
        const QString cmd = t[0].toLower();
        // Counts the words after the command: "wait 2s" has one. It must run before t[1] or t[2]
        // is read, as it guards those accesses.
        const auto need = [&](int args) {
            if (t.size() != args + 1)
                throw ScriptError(QStringLiteral("line %1: %2 takes %3 argument(s), not %4")
                                      .arg(lineNo).arg(t[0]).arg(args).arg(t.size() - 1));
        };
        try {
            if (cmd == QLatin1String("choose")) {
                need(2);
                const ControlRef target = parseTarget(t[1], lineNo);
                // "#3" means the item at position 3; a lone "#" is taken as the item's text.
                if (t[2].startsWith(QLatin1Char('#')) && t[2].size() > 1) {
                    bool ok = false;
                    const int item = t[2].mid(1).toInt(&ok);
                    if (!ok || item < 0)
                        throw ScriptError(QStringLiteral("line %1: \"%2\" is no item position").arg(lineNo).arg(t[2]));
                    s.chooseIndex(target, item);
                } else {
                    s.choose(target, t[2]);
                }
            } else if (cmd == QLatin1String("type") || cmd == QLatin1String("retype")) {
                need(2);
                if (cmd == QLatin1String("type"))
                    s.type(parseTarget(t[1], lineNo), t[2]);
                else
                    s.retype(parseTarget(t[1], lineNo), t[2]);
            } else if (cmd == QLatin1String("click")) {
                need(1);
                s.click(parseTarget(t[1], lineNo));
            } else if (cmd == QLatin1String("dblclick")) {
                need(1);
                s.dblClick(parseTarget(t[1], lineNo));
            } else if (cmd == QLatin1String("press")) {
                // The word count decides the form: "press F5", "press F5 repeat" or "press F5
                // early 200ms". Unlike the command, "repeat" and "early" must be in lower case.
                if (t.size() == 3 && t[2] == QLatin1String("repeat"))
                    s.pressRepeat(t[1]);
                else if (t.size() == 4 && t[2] == QLatin1String("early"))
                    s.pressEarly(t[1], parseDuration(t[3], lineNo));
                else if (t.size() == 2)
                    s.press(t[1]);
                else
                    throw ScriptError(QStringLiteral("line %1: press takes a key, then \"repeat\" or \"early\" "
                                                     "and a time")
                                          .arg(lineNo));
            } else if (cmd == QLatin1String("tick") || cmd == QLatin1String("untick")) {
                need(1);
                s.check(parseTarget(t[1], lineNo), cmd == QLatin1String("tick"));
            } else if (cmd == QLatin1String("node")) {
                need(2);
                s.selectNode(parseTarget(t[1], lineNo), t[2]);
            } else if (cmd == QLatin1String("wait")) {
                need(1);
                s.wait(parseDuration(t[1], lineNo));
            } else if (cmd == QLatin1String("close")) {
                need(0);
                s.close();
            } else if (cmd == QLatin1String("focus")) {
                need(1);
                s.focus(parseTarget(t[1], lineNo));
            } else if (cmd == QLatin1String("mousedown")) {
                if (t.size() != 4 && t.size() != 5)
                    throw ScriptError(QStringLiteral("line %1: mousedown takes a control, x, y and optionally a button").arg(lineNo));
                // okB starts true because the button may be left out, in which case no conversion
                // runs and the left one is used.
                bool okX = false, okY = false, okB = true;
                const double x = t[2].toDouble(&okX);
                const double y = t[3].toDouble(&okY);
                const int b = t.size() == 5 ? t[4].toInt(&okB) : mouse::Left;
                if (!okX || !okY || !okB)
                    throw ScriptError(QStringLiteral("line %1: mousedown needs numbers for x, y and the button").arg(lineNo));
                s.mouseDown(parseTarget(t[1], lineNo), x, y, b);
            } else {
                throw ScriptError(QStringLiteral("line %1: unknown action \"%2\"").arg(lineNo).arg(t[0]));
            }
        } catch (const ScriptError &e) {
            if (e.message().startsWith(QStringLiteral("line ")))
                throw;
            throw ScriptError(QStringLiteral("line %1: %2").arg(lineNo).arg(e.message()));
        }
    }
    return s;
}

}  // namespace orbita::forms
