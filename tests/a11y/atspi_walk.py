#!/usr/bin/python3
"""The demo's overview test (test 11, one item of each kind) as a screen
reader meets it: the accessibility tree of the station, read over AT-SPI,
at the identification window, at every item and at the result screen.

The station plays its --script up to the identification window and through
it (tests/a11y/atspi-walk.sh); from the first item on this walk answers
every item through the accessibility actions alone (toggle a check box,
press a numbered circle, press "Готово" and "Следующее"), as a screen
reader's user can, and types the open answers with xdotool.

Checked at each step:
- no focusable control shown to the examinee lacks a role or a name;
- check boxes are named by their options, numbered circles by their
  elements ("<text>, номер <n>" / "<text>, не выбран"), the picked number
  of a matching item is a checked state, pictures have names;
- on a new item the focus is on its first answer control, which carries
  the question as its description; the instruction line is a heading;
- the windows are frames and dialogs named by their captions; the result
  screen's bars are named by their shares and the focus does not start on
  "Выход"; the review of the wrong answers has no nameless control either.

Every tree is written to the dump folder (first argument). Exit 0 when all
held, 1 with the failures on standard error.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

DUMP = sys.argv[1] if len(sys.argv) > 1 else "."
failures = []
step = 0

CIRCLE = re.compile(r"^.+, (номер \d+(, в паре)?|не выбран)$")


def fail(what):
    failures.append(what)
    print("atspi-walk: FAIL: " + what, file=sys.stderr)


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


def has(node, state):
    st = states(node)
    return st is not None and st.contains(state)


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            c = node.getChildAtIndex(i)
        except Exception:
            c = None
        if c is not None:
            out.append(c)
    return out


def walk(node):
    """The node and every node below it that is shown."""
    yield node
    for c in children(node):
        if has(c, pyatspi.STATE_SHOWING):
            yield from walk(c)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def description(node):
    try:
        return node.description or ""
    except Exception:
        return ""


def dump(node, label):
    global step
    step += 1
    path = os.path.join(DUMP, "%02d-%s.txt" % (step, label))
    with open(path, "w", encoding="utf-8") as f:
        def write(n, depth):
            flags = []
            for st, word in ((pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_FOCUSED, "FOCUSED"),
                             (pyatspi.STATE_CHECKABLE, "checkable"), (pyatspi.STATE_CHECKED, "CHECKED"),
                             (pyatspi.STATE_SENSITIVE, "sensitive")):
                if has(n, st):
                    flags.append(word)
            f.write("%s[%s] %r%s %s\n" % ("  " * depth, role(n), name(n),
                                         (" desc=%r" % description(n)) if description(n) else "", " ".join(flags)))
            for c in children(n):
                if has(c, pyatspi.STATE_SHOWING):
                    write(c, depth + 1)
        write(node, 0)


def within(seconds, probe, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            got = probe()
        except Exception:
            got = None
        if got:
            return got
        time.sleep(0.2)
    raise SystemExit("atspi-walk: gave up waiting for " + what)


def station():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and name(app).startswith("orbita"):
            return app
    return None


def window(prefix):
    app = station()
    for w in children(app) if app else []:
        if has(w, pyatspi.STATE_SHOWING) and name(w).startswith(prefix):
            return w
    return None


def press(node):
    action = node.queryAction()
    action.doAction(0)


def buttons(win, caption):
    return [n for n in walk(win) if role(n) == "push button" and name(n) == caption]


def enabled_button(win, caption):
    for b in buttons(win, caption):
        if has(b, pyatspi.STATE_SENSITIVE):
            return b
    return None


def focused(win):
    for n in walk(win):
        if has(n, pyatspi.STATE_FOCUSED):
            return n
    return None


def check_named(win, where):
    """No focusable control shown lacks a role or a name."""
    for n in walk(win):
        if n is win or not has(n, pyatspi.STATE_FOCUSABLE):
            continue
        if role(n) in ("filler", "unknown", "invalid") or not name(n).strip():
            fail("%s: a focusable control without a role or a name: [%s] %r" % (where, role(n), name(n)))


def check_pictures(win, where):
    for n in walk(win):
        if role(n) == "image" and not name(n).strip():
            fail("%s: a picture without a name" % where)


def item_kind(win):
    nodes = list(walk(win))
    if any(role(n) == "check box" for n in nodes):
        return "choice"
    circles = [n for n in nodes if role(n) in ("push button", "toggle button") and CIRCLE.match(name(n))]
    if circles:
        # A matching item's numbered column has its numbers from the start.
        return "matching" if any(", номер " in name(n) for n in circles) else "ordering"
    if any(role(n) == "text" and has(n, pyatspi.STATE_EDITABLE) for n in nodes):
        return "open"
    return "?"


def circles_of(win):
    return [n for n in walk(win) if role(n) in ("push button", "toggle button") and CIRCLE.match(name(n))]


def check_item(win, number):
    kind = item_kind(win)
    where = "item %d (%s)" % (number, kind)
    dump(win, "item%02d-%s" % (number, kind))
    check_named(win, where)
    check_pictures(win, where)
    nodes = list(walk(win))
    if not any(role(n) == "heading" and name(n).strip() for n in nodes):
        fail(where + ": no instruction line as a heading")
    if kind == "choice":
        boxes = [n for n in nodes if role(n) == "check box"]
        for b in boxes:
            if not name(b).strip():
                fail(where + ": a check box without its option's name")
    elif kind in ("ordering", "matching"):
        circles = circles_of(win)
        if len(circles) < 3:
            fail(where + ": only %d numbered circles named by their elements" % len(circles))
        for n in nodes:
            if role(n) == "push button" and name(n).startswith(","):
                fail(where + ": a numbered circle without its element's text: %r" % name(n))
    elif kind == "?":
        fail(where + ": no answer control named as the examinee reads it")
    first = focused(win)
    if first is None:
        fail(where + ": nothing has the focus")
    elif role(first) == "push button" and not CIRCLE.match(name(first)):
        fail(where + ": the focus is on the button %r, not on the first answer control" % name(first))
    elif not description(first).strip():
        fail(where + ": the focused answer control %r does not carry the question" % name(first))
    return kind


def numbered_column(win):
    """The circles of a matching item that hand out numbers: those named
    by a number before any is handed out."""
    return [name(c) for c in circles_of(win) if ", номер " in name(c)]


def answer(win, kind, numbered):
    if kind == "open":
        subprocess.run(["xdotool", "type", "--delay", "60", "Москва"], check=False,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    elif kind == "choice":
        box = next(n for n in walk(win) if role(n) == "check box")
        press(box)
    elif kind == "ordering":
        for c in circles_of(win):
            press(c)
            time.sleep(0.3)
    elif kind == "matching":
        for _ in range(20):
            circles = circles_of(win)
            free_numbers = [c for c in circles if name(c) in numbered]
            free_entries = [c for c in circles if name(c).endswith("не выбран")]
            if not free_numbers or not free_entries:
                break
            press(free_numbers[0])
            time.sleep(0.3)
            picked = [c for c in circles_of(win) if has(c, pyatspi.STATE_CHECKED)]
            if not picked:
                fail("matching: the picked number is not told as checked")
            press(free_entries[0])
            time.sleep(0.3)
        dump(win, "matching-answered")
        if not any(name(c).endswith("в паре") for c in circles_of(win)):
            fail("matching: no numbered circle is told as paired after the pairs were made")


def main():
    os.makedirs(DUMP, exist_ok=True)
    within(60, station, "the station on the accessibility bus")

    library = within(60, lambda: window("Орбита") if window("Орбита") and role(window("Орбита")) == "frame" else None,
                     "the library window")
    time.sleep(1.0)
    dump(library, "library")
    check_named(library, "library")

    mode = within(30, lambda: window("Выбор режима"), "the choice of control mode")
    time.sleep(1.0)
    dump(mode, "control-mode")
    if role(mode) != "dialog":
        fail("the choice of control mode is a %s, not a dialog" % role(mode))
    lists = [n for n in walk(mode) if role(n) == "list"]
    if not lists or any(not name(n).strip() for n in lists):
        fail("control mode: the list of modes is not named by its title")
    check_named(mode, "control mode")

    ident = within(60, lambda: window("Ввод идентификационных данных"), "the identification window")
    dump(ident, "identification")
    if role(ident) != "dialog":
        fail("the identification window is a %s, not a dialog" % role(ident))
    combos = [n for n in walk(ident) if role(n) == "combo box"]
    if not combos:
        fail("identification: no combo boxes")
    for c in combos:
        if not name(c).strip():
            fail("identification: a combo box without its label's name")
    check_named(ident, "identification")

    test = within(60, lambda: window("ОРБ "), "the testing window")
    if role(test) != "frame":
        fail("the testing window is a %s, not a frame" % role(test))
    kinds = []
    for number in range(1, 13):
        # The item laid out ("Следующее" is disabled until it is judged).
        time.sleep(1.0)
        test = window("ОРБ ")
        kind = check_item(test, number)
        kinds.append(kind)
        answer(test, kind, numbered_column(test) if kind == "matching" else [])
        done = within(10, lambda: enabled_button(window("ОРБ "), "Готово"), "an enabled \"Готово\" on item %d" % number)
        press(done)
        nxt = within(10, lambda: enabled_button(window("ОРБ "), "Следующее"), "\"Следующее\" after the verdict")
        time.sleep(0.5)
        f = focused(window("ОРБ "))
        if f is None or name(f) != "Следующее":
            fail("item %d: after \"Готово\" the focus is on %r, not on \"Следующее\"" % (number, name(f) if f else None))
        press(nxt)
        if number < 12:
            within(10, lambda: window("ОРБ ") and enabled_button(window("ОРБ "), "Следующее") is None,
                   "item %d after \"Следующее\"" % (number + 1))
    for kind in ("open", "choice", "ordering", "matching"):
        if kind not in kinds:
            fail("no %s item was met (kinds: %s)" % (kind, kinds))

    result = within(30, lambda: window("Орбита ORB"), "the result screen")
    time.sleep(1.0)
    result = window("Орбита ORB")
    dump(result, "result")
    check_named(result, "result screen")
    f = focused(result)
    if f is not None and name(f) == "Выход":
        fail("the result screen's focus starts on \"Выход\"")
    bars = [n for n in walk(result) if "%" in name(n) and role(n) in ("label", "static")]
    if not any(re.search(r"\d+(,\d+)?%", name(b)) and len(name(b)) > 5 for b in bars):
        fail("result screen: the chart's bars are not named by their shares")

    # The review of the wrong answers, opened from the result screen.
    protocol = enabled_button(result, "Протокол")
    if protocol is None:
        fail("result screen: no enabled \"Протокол\" after wrong answers")
    else:
        press(protocol)
        review = within(30, lambda: window("Орбита  ПРОСМОТР"), "the review window")
        time.sleep(1.0)
        review = window("Орбита  ПРОСМОТР")
        dump(review, "review")
        if role(review) != "frame":
            fail("the review window is a %s, not a frame" % role(review))
        check_named(review, "review")
        check_pictures(review, "review")
        press(within(10, lambda: enabled_button(window("Орбита  ПРОСМОТР"), "Выход"), "the review's \"Выход\""))

    if failures:
        print("atspi-walk: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("atspi-walk: the overview test read as a screen reader reads it, %d items" % len(kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
