// Windows driven headless by scripts: modal showing, nested windows, timers
// through the manual clock, keys, and scripts that go wrong.

#include "demo_forms.h"

#include "common/clock.h"
#include "forms/driver.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;

namespace {

// Plays a script on a form shown modally; returns its modal result.
struct Run {
    // Declaration order matters here, because members are destroyed in reverse: the scoped objects
    // go first, then the shower, the driver and last the clock, so nothing is left holding a
    // reference to an object that is already gone.
    common::ManualClock clock;
    common::ScopedClock useClock{clock};
    std::unique_ptr<ScriptDriver> driver;
    std::unique_ptr<HeadlessModalShower> shower;
    std::unique_ptr<ScopedModalShower> useShower;

    // Builds the chain from the inside out: the driver gets the script and the clock, the shower
    // gets the driver. Callers often pass a temporary script that dies at the end of the
    // declaration, so nothing may depend on this reference afterwards.
    explicit Run(const Script &script)
    {
        driver = std::make_unique<ScriptDriver>(script, &clock);
        shower = std::make_unique<HeadlessModalShower>(*driver);
        useShower = std::make_unique<ScopedModalShower>(*shower);
    }
    // Blocks until the form is closed and returns the value given to close(). A ScriptError from
    // the script passes straight through to the test.
    int show(Form &form) { return shower->showModal(form); }
};

// Records the keys a form sees; a text box, a multi-line box, a default button.
class KeyForm : public Form {
public:
    // The tab order is txtLine, txtMemo, cmdOK, cmdOther; the Tab and Shift+Tab row relies on
    // txtMemo following txtLine.
    KeyForm() : Form(QStringLiteral("KeyForm"))
    {
        add<TextBox>(QStringLiteral("txtLine")).setTabIndex(0);
        auto &memo = add<TextBox>(QStringLiteral("txtMemo"));
        memo.setMultiLine(true);
        memo.setTabIndex(1);
        auto &ok = add<Button>(QStringLiteral("cmdOK"));
        ok.setTabIndex(2);
        // Enter in the single-line box clicks this button, while in txtMemo it makes a line break.
        setDefaultButton(&ok);
        add<Button>(QStringLiteral("cmdOther")).setTabIndex(3);
    }
    // Handlers append in the order they are called. The tests compare whole entries or search for
    // fragments of them, so the wording of each entry is part of the tests.
    QStringList log;
    QString swallowKeysOf;  // the preview swallows these characters
    bool swallowF5 = false;
    // Refuses the keys that went down before this moment, and repeats.
    std::int64_t refuseBeforeMs = -1;

protected:
    // Asked before any key-down handler runs. It logs refused keys too, so a test can see the
    // timing of a key that had no other effect.
    bool acceptsKey(const KeyEvent &e) override
    {
        log << QStringLiteral("key %1 at %2%3").arg(e.keyCode).arg(e.pressedMs).arg(e.autoRepeat ? " repeat" : "");
        // With the default of -1 every key is accepted. With 1000, a key pressed at 500 is
        // refused, one pressed at exactly 1000 is accepted, and a repeat is refused whatever its
        // time.
        return refuseBeforeMs < 0 || (!e.autoRepeat && e.pressedMs >= refuseBeforeMs);
    }
    void onFormKeyDown(KeyEvent &e) override
    {
        // Logged before the code is cleared, so a swallowed F5 still shows up as "form down
        // 116/0".
        log << QStringLiteral("form down %1/%2").arg(e.keyCode).arg(e.shift);
        if (swallowF5 && e.keyCode == keys::F5)
            e.keyCode = 0;
    }
    void onKeyDown(Control &c, KeyEvent &e) override
    {
        log << QStringLiteral("%1 down %2/%3").arg(c.displayName()).arg(e.keyCode).arg(e.shift);
    }
    void onFormKeyPress(int &ch) override
    {
        // Setting the character to 0 drops it: the control neither gets its key press event nor
        // receives the text.
        if (swallowKeysOf.contains(QChar(char16_t(ch))))
            ch = 0;
    }
    void onKeyPress(Control &c, int &ch) override
    {
        // The log keeps the character as it arrived; the replacement below shows only in the text
        // of the box. Typing x therefore logs 120 but leaves "y".
        log << QStringLiteral("%1 press %2").arg(c.displayName()).arg(ch);
        if (ch == 'x')
            ch = 'y';  // the control gets another character
    }
    void onClick(Control &c) override
    {
        log << QStringLiteral("click %1").arg(c.displayName());
        // Result 1 tells a click on OK apart from a close made by the script, which passes another
        // value.
        if (c.is(QStringLiteral("cmdOK")))
            close(1);
    }
    void onGotFocus(Control &c) override { log << QStringLiteral("got %1").arg(c.displayName()); }
    void onLostFocus(Control &c) override { log << QStringLiteral("lost %1").arg(c.displayName()); }
};

// A message window shown modally from a timer tick of TickForm.
// Counts the changes of its text box.
class ChangeCounter : public Form {
public:
    ChangeCounter() : Form(QStringLiteral("Counter"))
    {
        // Multi-line, so that an Enter in the typed text goes into the box as a line break.
        add<TextBox>(QStringLiteral("txtAnswer")).setMultiLine(true);
        add<Button>(QStringLiteral("cmdOK"));
    }
    int changes = 0;

protected:
    // The text box is the control whose changes are counted; however many characters one change
    // brings in, it adds one.
    void onChange(Control &) override { ++changes; }
    void onClick(Control &c) override
    {
        if (c.is(QStringLiteral("cmdOK")))
            close();
    }
};

// The smallest window that can be shown over another one: a single button that closes it. Tests
// open it from inside a handler of the outer form, and one derives from it to replace the click
// handler.
class Message : public Form {
public:
    Message() : Form(QStringLiteral("Message"))
    {
        add<Button>(QStringLiteral("cmdOK"));
    }

protected:
    void onClick(Control &c) override
    {
        if (c.is(QStringLiteral("cmdOK")))
            close();
    }
};

// Counts the ticks of timer tmr; on the ticks listed in messageOn shows a
// message window modally from the tick; closes on cmdStop.
class TickForm : public Form {
public:
    // The interval is in milliseconds, the unit in which the tests also give their expected tick
    // times.
    explicit TickForm(int interval) : Form(QStringLiteral("TickForm"))
    {
        add<Timer>(QStringLiteral("tmr")).setInterval(interval);
        add<Button>(QStringLiteral("cmdStop"));
        add<Button>(QStringLiteral("cmdToggle"));
    }
    // Tick numbers count from 1, as count is raised before the lookup.
    QList<int> messageOn;
    QStringList log;  // tick numbers with the time of day (ms since 09:00)

protected:
    void onTimer(Timer &) override
    {
        ++count;
        // Read from the current clock, not the system's, so the times are exact. The logged offset
        // relies on the manual clock starting at 09:00: a first tick after one second gives
        // "1@1000".
        const QTime t = common::Clock::current().timeOfDay();
        log << QStringLiteral("%1@%2").arg(count).arg(QTime(9, 0).msecsTo(t));
        if (messageOn.contains(count)) {
            Message m;
            // Does not return until the message is closed. Meanwhile the timer goes on and this
            // handler is entered again for later ticks, which is why the count and the log entry
            // are completed before the call.
            ModalShower::current().showModal(m);
        }
    }
    void onClick(Control &c) override
    {
        if (c.is(QStringLiteral("cmdStop")))
            close(count);
        else if (c.is(QStringLiteral("cmdToggle")))
            get<Timer>(QStringLiteral("tmr")).setEnabled(!get<Timer>(QStringLiteral("tmr")).enabled());
    }

public:
    int count = 0;
};

}  // namespace

// Each test builds its form before the Run, so the form outlives the objects that play the script
// on it, and then judges the outcome by the form's log and state. Slots ending in _data supply the
// rows for the slot of the same name, which runs once per row.
class TestFormsScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modalCallReturnsWhenTheFormCloses()
    {
        demo::Login login;
        // One script serves both windows: after cmdOK the wait and cmdClose go to the welcome
        // window, and Escape goes to the dialog once that window is gone. The 3500 ms cover ticks
        // at 1000, 2000 and 3000.
        Run run(Script()
                    .type("txtPassword", "alpha")
                    .click("cmdOK")
                    .wait(3500)
                    .click("cmdClose")
                    .press(keys::Escape));
        run.show(login);
        QCOMPARE(login.opened, 0);
        QCOMPARE(login.welcomeTicks, 3);
        QVERIFY(!login.isLoaded());
        // The second "activate" comes after "Welcome unload", and "click cmdCancel" is the effect
        // of Escape.
        QCOMPARE(login.log, QStringList({"load", "activate", "click cmdOK", "Welcome load", "Welcome activate",
                                         "Welcome tick 1", "Welcome tick 2", "Welcome tick 3",
                                         "Welcome click cmdClose", "Welcome unload", "activate", "click cmdCancel",
                                         "unload"}));
        QVERIFY(run.driver->finished());
        // The welcome window's timer stopped with it.
        QCOMPARE(run.clock.activeTimers(), 0);
    }

    // The column opened holds the index of the entry expected to open, or -1 when the password is
    // refused. The value -2 is a marker of this table alone and means that the dialog was
    // cancelled.
    void passwordEntries_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("opened");

        // Blanks around the typed text are dropped before the comparison, so "  alpha " opens
        // entry 0.
        QTest::newRow("first entry, typed with blanks around") << "type txtPassword \"  alpha \"\nclick cmdOK" << 0;
        QTest::newRow("by name: the first of two equal names") << "choose ComboJur Вторая\ntype txtPassword beta\nclick cmdOK" << 1;
        // Positions count from 0, so #2 is the third entry. Its name equals that of entry 1 but
        // its password differs, so beta is refused here although it is accepted in the row above.
        QTest::newRow("by position: the second of two equal names")
            << "choose ComboJur #2\ntype txtPassword beta\nclick cmdOK" << -1;
        // The typed text loses its trailing blank and the stored password keeps it, so the two
        // differ even when typed exactly as stored.
        QTest::newRow("a stored trailing blank never matches") << "choose ComboJur #2\ntype txtPassword \"gamma \"\nclick cmdOK" << -1;
        QTest::newRow("Enter in the password box presses the default button") << "type txtPassword \"alpha\\n\"" << 0;
        QTest::newRow("Enter on the focused Cancel presses Cancel, not OK")
            << "type txtPassword alpha\nfocus cmdCancel\npress Enter" << -2;
        QTest::newRow("Esc presses Cancel") << "type txtPassword alpha\npress Esc" << -2;
        QTest::newRow("Tab from the password box reaches OK, Space presses it")
            << "type txtPassword alpha\npress Tab\npress Space" << 0;
        // Removing one letter from "alphaa" leaves "alpha", which Enter then submits through the
        // default button.
        QTest::newRow("Backspace edits the typed text") << "type txtPassword alphaa\npress Backspace\npress Enter" << 0;
        // type adds to what the box holds and retype clears it first; with a plain type the box
        // would hold "wrongalpha".
        QTest::newRow("retype replaces the text") << "type txtPassword wrong\nretype txtPassword alpha\nclick cmdOK" << 0;
    }

    void passwordEntries()
    {
        QFETCH(QString, script);
        QFETCH(int, opened);
        demo::Login login;
        Script s = Script::parse(script);
        // Whatever happened: leave the welcome window if it opened, then the dialog.
        s.call([](Form &f) {
             // When the password was refused, the dialog itself is on top here and must stay open,
             // hence the check by name. The next call closes the dialog in either case.
             if (f.name() == QLatin1String("Welcome"))
                 f.close();
         }, QStringLiteral("close the welcome window"));
        s.call([](Form &f) {
            if (f.isLoaded())
                f.close();
        });
        Run run(s);
        run.show(login);
        // The form reports -1 both for a refusal and for a cancel, so a cancel has to be
        // recognised by the button click in the log.
        if (opened == -2) {
            QCOMPARE(login.opened, -1);
            QVERIFY(login.log.contains(QStringLiteral("click cmdCancel")));
            // Guards against Enter reaching both the focused Cancel button and the default button.
            QVERIFY(!login.log.contains(QStringLiteral("click cmdOK")));
        } else {
            QCOMPARE(login.opened, opened);
            QCOMPARE(login.log.contains(QStringLiteral("Welcome load")), opened >= 0);
            // The status label is the sign of a refusal: it shows exactly when no entry was
            // opened.
            QCOMPARE(login.get<Label>("lblStatus").visible(), opened < 0);
        }
    }

    void wrongPasswordClearsAndFocusesTheBox()
    {
        demo::Login login;
        // The checks run as script actions because the state they look at exists only while the
        // dialog is open. After a refusal the next typed character must hide the message again.
        Run run(Script()
                    .type("txtPassword", "nope")
                    .click("cmdOK")
                    .call([](Form &f) {
                        // The check macros return from the lambda alone by default: a failure is
                        // recorded, but the rest of the script still plays and the dialog is still
                        // closed.
                        auto &box = f.get<TextBox>("txtPassword");
                        QCOMPARE(box.text(), QString());
                        QVERIFY(box.hasFocus());
                        QCOMPARE(f.get<Label>("lblStatus").caption(), QStringLiteral("Неверный пароль"));
                        QVERIFY(f.get<Label>("lblStatus").isShown());
                    })
                    .type("txtPassword", "x")
                    .call([](Form &f) { QVERIFY(!f.get<Label>("lblStatus").visible()); })
                    .click("cmdCancel"));
        run.show(login);
        // A dialog that closed too early would leave actions unplayed, and with them the checks
        // inside the script.
        QVERIFY(run.driver->finished());
        QCOMPARE(login.opened, -1);
    }

    void keysReachFormAndControl_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("swallow");
        QTest::addColumn<QStringList>("wanted");  // entries expected in the log, in order
        QTest::addColumn<QString>("line");        // text of txtLine afterwards

        // Key-down carries a key code and key press a character, so the letter a gives 65 first
        // and then 97. The number after the slash is the shift mask.
        QTest::newRow("no preview: the control alone sees the key")
            << "type txtLine a" << false << "" << QStringList{"txtLine down 65/0", "txtLine press 97"} << "a";
        QTest::newRow("preview: the form first, then the control")
            << "type txtLine a" << true << "" << QStringList{"form down 65/0", "txtLine down 65/0", "txtLine press 97"} << "a";
        // Key code 65 is the same as for a small a; the mask 1 and the character 65 make the
        // difference.
        QTest::newRow("capital letters carry the shift mask")
            << "type txtLine A" << false << "" << QStringList{"txtLine down 65/1", "txtLine press 65"} << "A";
        // The missing 98 is the b: the form sees the character before the control does, so the
        // control's press event never comes.
        QTest::newRow("the preview swallows a character") << "type txtLine abc" << true << "b"
                                                          << QStringList{"txtLine press 97", "txtLine press 99"} << "ac";
        // No log entries are asked for, as the log would show the original x; the row is decided
        // by the text alone.
        QTest::newRow("the control changes the character") << "type txtLine x" << false << "" << QStringList{} << "y";
        // 1046 is the Unicode value of Ж; the row makes no demand on the key codes.
        QTest::newRow("Cyrillic text is typed as characters") << "type txtLine Жук" << false << ""
                                                              << QStringList{"txtLine press 1046"} << "Жук";
        // Mask 6 combines the bits for Ctrl and Alt, without the 1 that stands for Shift. F5 types
        // nothing, so the line stays empty.
        QTest::newRow("Ctrl+Alt+F5 with its mask")
            << "focus txtLine\npress Ctrl+Alt+F5" << true << "" << QStringList{"form down 116/6", "txtLine down 116/6"} << "";
        QTest::newRow("Enter in a multi-line box is a line break, not the default button")
            << "type txtMemo \"a\\nb\"" << false << "" << QStringList{"txtMemo press 13"} << "";
        // The control that loses the focus is told before the one that gains it, in both
        // directions.
        QTest::newRow("Tab moves the focus in tab order")
            << "focus txtLine\npress Tab\npress Shift+Tab" << false << ""
            << QStringList{"lost txtLine", "got txtMemo", "lost txtMemo", "got txtLine"} << "";
    }

    void keysReachFormAndControl()
    {
        QFETCH(QString, script);
        QFETCH(bool, preview);
        QFETCH(QString, swallow);
        QFETCH(QStringList, wanted);
        QFETCH(QString, line);
        KeyForm form;
        form.setKeyPreview(preview);
        form.swallowKeysOf = swallow;
        // The added call closes the form after the row's actions; without it the script would run
        // out and showModal would throw.
        Run run(Script::parse(script).call([](Form &f) { f.close(); }));
        run.show(form);
        qsizetype at = 0;
        for (const QString &w : wanted) {
            // Each search starts just after the last match, so the wanted entries must come in
            // order but others may lie between them. Entries match as a whole, not in part.
            const qsizetype found = form.log.indexOf(w, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("%1 missing in order from %2").arg(w, form.log.join(QLatin1String(" | ")))));
            at = found + 1;
        }
        // The list is joined first because contains() on a string list matches whole entries, and
        // here any entry with this beginning counts.
        if (!preview)
            QVERIFY(!form.log.join(QLatin1Char('|')).contains(QLatin1String("form down")));
        QCOMPARE(form.get<TextBox>("txtLine").text(), line);
        // Comparing with a QByteArray compares the text, not the pointers. The tag must stay equal
        // to the row's name, or this check is silently skipped.
        if (QTest::currentDataTag() == QByteArray("Enter in a multi-line box is a line break, not the default button")) {
            QCOMPARE(form.get<TextBox>("txtMemo").text(), QStringLiteral("a\r\nb"));
            QVERIFY(!form.log.contains(QStringLiteral("click cmdOK")));
        }
    }

    void previewCanSwallowAKeyForTheControl()
    {
        KeyForm form;
        form.setKeyPreview(true);
        form.swallowF5 = true;
        Run run(Script().focus("txtLine").press(keys::F5).call([](Form &f) { f.close(); }));
        run.show(form);
        // Both sides are needed: the form did see F5, and clearing the key code there kept it from
        // the control.
        QVERIFY(form.log.contains(QStringLiteral("form down 116/0")));
        QVERIFY(!form.log.contains(QStringLiteral("txtLine down 116/0")));
    }

    // A key-down carries its timing from the script (a repeat, a press
    // that went down earlier) or the clock's present moment; a key the
    // form refuses does nothing at all: no button clicked, nothing typed.
    void keyTimingReachesTheForm_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("seen");  // what acceptsKey saw of the last key
        QTest::addColumn<bool>("acted");
        // The wait brings the clock to 2000, and a press without a timing of its own takes that
        // moment.
        QTest::newRow("a fresh Enter") << "wait 2s\npress Enter" << "key 13 at 2000" << true;
        QTest::newRow("the repeat of a held Enter") << "wait 2s\npress Enter repeat" << "key 13 at 2000 repeat" << false;
        // 2000 - 1500 = 500, which lies before the limit of 1000 set in the test, so the key is
        // refused.
        QTest::newRow("an Enter from before") << "wait 2s\npress Enter early 1500ms" << "key 13 at 500" << false;
        // 2000 - 1000 = 1000, exactly the limit; the comparison includes it, so this key acts.
        QTest::newRow("an Enter from just the moment") << "wait 2s\npress Enter early 1s" << "key 13 at 1000" << true;
        QTest::newRow("a letter repeated") << "focus txtLine\nwait 2s\npress A repeat" << "key 65 at 2000 repeat" << false;
    }
    void keyTimingReachesTheForm()
    {
        QFETCH(QString, script);
        QFETCH(QString, seen);
        QFETCH(bool, acted);
        KeyForm form;
        form.refuseBeforeMs = 1000;
        // Closing with 2 keeps the two endings apart: 1 means that Enter clicked cmdOK, 2 that the
        // key did nothing and the script closed the form.
        Run run(Script::parse(script).call([](Form &f) { f.close(2); }));
        const int result = run.show(form);
        const QStringList keys = form.log.filter(QStringLiteral("key "));
        // Entries from acceptsKey alone contain "key " with the blank. value() gives an empty
        // string if there are none, so the comparison fails instead of reading outside the list.
        QCOMPARE(keys.value(keys.size() - 1), seen);
        const bool typed = !form.get<TextBox>("txtLine").text().isEmpty();
        QCOMPARE(result == 1 || typed, acted);
        if (!acted) {
            // A refused key must stop before the key-down handlers, not merely fail to type or
            // click.
            QVERIFY(form.log.filter(QStringLiteral(" down ")).isEmpty());
            QVERIFY(form.log.filter(QStringLiteral("click")).isEmpty());
        }
    }

    void scriptRunningOutIsReported_data()
    {
        QTest::addColumn<QString>("script");
        // The message must name the window that was waiting for input, which is the nested one
        // once it has opened.
        QTest::addColumn<QString>("open");  // the window named in the message

        QTest::newRow("empty script") << "" << "DemoLogin";
        QTest::newRow("ends in the dialog") << "type txtPassword alpha" << "DemoLogin";
        QTest::newRow("ends in the nested window") << "type txtPassword alpha\nclick cmdOK\nwait 1s" << "Welcome";
    }

    void scriptRunningOutIsReported()
    {
        QFETCH(QString, script);
        QFETCH(QString, open);
        demo::Login login;
        Run run(Script::parse(script));
        try {
            run.show(login);
            // By default QFAIL records the failure and returns, so it does not land in the catch
            // below.
            QFAIL("the script ran out without an error");
        } catch (const ScriptError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("ran out")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(open), qPrintable(e.message()));
        }
        // The shower's stack is empty again: another run can follow.
        QVERIFY(run.shower->openForms().empty());
    }

    void badActionsAreReported_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown control") << "click cmdNothing" << "no control cmdNothing";
        // An index is part of the name looked up, so it does not fall back to the single control
        // cmdOK.
        QTest::newRow("array index on a single control") << "click cmdOK(1)" << "no control cmdOK(1)";
        QTest::newRow("hidden control") << "click lblStatus" << "lblStatus is not visible";
        // The test disables this button before the dialog is shown.
        QTest::newRow("disabled control") << "click cmdCancel" << "cmdCancel is disabled";
        QTest::newRow("item that is not there") << "choose ComboJur Третья" << "no item \"Третья\"";
        // The combo box has three items at positions 0 to 2, so 3 is the first position that does
        // not exist.
        QTest::newRow("item position past the end") << "choose ComboJur #3" << "no item 3";
        QTest::newRow("typing into a label") << "type lblJournal abc" << "takes no typing";
        QTest::newRow("ticking a button") << "tick cmdOK" << "not a check box";
        QTest::newRow("a node in a combo box") << "node ComboJur k" << "combo box, not a tree";
        QTest::newRow("the close box of a window without one") << "close" << "DemoLogin has no close box";
    }

    void badActionsAreReported()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        demo::Login login;
        login.get<Button>("cmdCancel").setEnabled(false);
        // The valid typing is action 1, which makes the bad one action 2 in the message. It also
        // leaves text in the box, so the test can see that the failing action changed nothing.
        Run run(Script().type("txtPassword", "be").append(Script::parse(action)));
        try {
            run.show(login);
            QFAIL("no error");
        } catch (const ScriptError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("action 2")), qPrintable(e.message()));
        }
        // Nothing was done by the bad action.
        QCOMPARE(login.get<TextBox>("txtPassword").text(), QStringLiteral("be"));
        QVERIFY(!login.log.join(QLatin1Char('|')).contains(QLatin1String("click")));
    }

    // A long line goes in at once: one change, not one a character. Short
    // lines are still typed key by key.
    void longTextsAreTypedAtOnce()
    {
        const QString line(5'000'000, QLatin1Char('a'));
        ChangeCounter form;
        // The line break splits the text into one very long line and a short one, so both ways of
        // typing occur in a single action.
        Run run(Script().type("txtAnswer", line + QLatin1Char('\n') + QStringLiteral("bc")).click("cmdOK"));
        run.show(form);
        QCOMPARE(form.get<TextBox>("txtAnswer").text(), line + QStringLiteral("\r\nbc"));  // Enter puts CR LF
        // Four allows one change for the long line, one for the line break and one each for b and
        // c. Typing the long line by keys would give millions.
        QVERIFY2(form.changes <= 4, qPrintable(QString::number(form.changes)));
        QVERIFY(form.get<TextBox>("txtAnswer").text().endsWith(QStringLiteral("bc")));
    }

    // What is typed into a box with a password character, or into a box the
    // window does not have, is reported as as many "*": in what was played
    // and in the error that names the action.
    void secretsAreMaskedInReports_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("shown");  // how the failing action is named
        QTest::newRow("after the password") << "click cmdNothing" << "click cmdNothing";
        // No such box exists, so it cannot be asked whether it is secret; the text is masked
        // anyway, five stars for five letters.
        QTest::newRow("into a box that is not there") << "type txtPasswort \"tajna\"" << "type txtPasswort \"*****\"";
        // Z types a character into the password box and must be masked, while Tab types none and
        // may be named.
        QTest::newRow("a key pressed into it") << "focus txtPassword\npress Z\npress Tab\nclick cmdNothing"
                                               << "click cmdNothing";
    }
    void secretsAreMaskedInReports()
    {
        QFETCH(QString, failing);
        QFETCH(QString, shown);
        demo::Login login;
        Run run(Script().type("txtPassword", "alpha").append(Script::parse(failing)));
        // Stays empty if nothing is thrown, and the check for the action's name then fails.
        QString error;
        try {
            run.show(login);
        } catch (const ScriptError &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(shown), qPrintable(error));
        const QString played = run.driver->played().join(QLatin1Char('\n'));
        QVERIFY2(played.contains(QStringLiteral("type txtPassword \"*****\"")), qPrintable(played));
        // Both texts are searched, since what was typed could come out through either the error or
        // the list of played actions.
        for (const QString &report : {error, played}) {
            QVERIFY2(!report.contains(QLatin1String("alpha")), qPrintable(report));
            QVERIFY2(!report.contains(QLatin1String("tajna")), qPrintable(report));
            QVERIFY2(!report.contains(QLatin1String("press Z")), qPrintable(report));
        }
        // A key that types no character is named as it is.
        const TextBox &password = login.get<TextBox>("txtPassword");
        if (failing.contains(QLatin1String("press Z"))) {
            // Played entries carry the name of their window. Finding the two lines next to each
            // other shows that Z became a star and Tab kept its name.
            QVERIFY2(played.contains(QStringLiteral("press *\nDemoLogin: press Tab")), qPrintable(played));
            // Without Shift the key Z types a small z, added at the end of the text already there.
            QCOMPARE(password.text(), QStringLiteral("alphaz"));  // the key did type
        }
        QVERIFY(run.driver->typedSecret(1));
        QCOMPARE(reportedText(password), QString(password.text().size(), QLatin1Char('*')));
        // Added after the run, to check reportedText() on one box before and after it becomes
        // secret: the same four characters are first shown as they are, then as four stars.
        TextBox &code = login.add<TextBox>(QStringLiteral("txtCode"));
        code.setText(QStringLiteral("K-17"));
        QCOMPARE(reportedText(code), QStringLiteral("K-17"));
        code.setSecret(true);
        QCOMPARE(reportedText(code), QStringLiteral("****"));
    }

    void waitNeedsAManualClock()
    {
        demo::Login login;
        // Unlike in Run, the driver gets no clock here, so it has nothing to move forward for the
        // wait and must report an error.
        ScriptDriver driver(Script().wait(10));
        HeadlessModalShower shower(driver);
        ScopedModalShower use(shower);
        QVERIFY_THROWS_EXCEPTION(ScriptError, shower.showModal(login));
    }

    void timersTickThroughTheClock_data()
    {
        // A negative interval is a marker of this table: the timer runs at the absolute value, and
        // the first tick also opens a message window.
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("ticks");

        QTest::newRow("not yet due") << 1000 << "wait 999" << QStringList{};
        QTest::newRow("due exactly") << 1000 << "wait 1000" << QStringList{"1@1000"};
        QTest::newRow("three in 3.5 s, each at its moment") << 1000 << "wait 3500" << QStringList{"1@1000", "2@2000", "3@3000"};
        // 600 + 600 = 1200, so the tick falls inside the second wait and is still stamped with its
        // due time of 1000.
        QTest::newRow("waits add up") << 1000 << "wait 600\nwait 600" << QStringList{"1@1000"};
        // Stopped at 1500 and started again at 6500, the timer ticks at 7500. The 500 ms that had
        // passed before the stop are not carried over, or the tick would come at 7000.
        QTest::newRow("disabling stops, enabling starts the count anew")
            << 1000 << "wait 1500\nclick cmdToggle\nwait 5s\nclick cmdToggle\nwait 1500"
            << QStringList{"1@1000", "2@7500"};
        QTest::newRow("30 s verdict timer") << 30000 << "wait 29999\nwait 1" << QStringList{"1@30000"};
        // Tick 1 opens the message at 1000. The two waits bring the clock to 3500, so ticks 2 and
        // 3 come while it is open; cmdOK closes it, and the last wait reaches 4500, past tick 4.
        QTest::newRow("a message shown from a tick takes the next actions; time passes under it")
            << -1000 << "wait 1500\nwait 2000\nclick cmdOK\nwait 1000"
            << QStringList{"1@1000", "2@2000", "3@3000", "4@4000"};
    }

    void timersTickThroughTheClock()
    {
        QFETCH(int, interval);
        QFETCH(QString, script);
        QFETCH(QStringList, ticks);
        TickForm form(std::abs(interval));
        if (interval < 0)
            form.messageOn = {1};
        // The added click ends the run and returns the tick count as the modal result.
        Run run(Script::parse(script).click("cmdStop"));
        QCOMPARE(run.show(form), int(ticks.size()));
        QCOMPARE(form.log, ticks);
        // Closing the form must also take its timer off the clock.
        QCOMPARE(run.clock.activeTimers(), 0);
    }

    void timerOfAFormUnderAModalWindowKeepsTicking()
    {
        // The welcome window shown over a ticking form: both clocks run.
        class Outer : public TickForm {
        public:
            // At 700 ms the timer ticks at 700, 1400 and 2100, so the wait of 2100 ends exactly on
            // the third tick.
            Outer() : TickForm(700) {}
            QStringList welcomeLog;

        protected:
            void onClick(Control &c) override
            {
                // cmdToggle is given another use here, so the base handler must not see that
                // click, or it would switch the timer off. Other clicks go on to the base, where
                // cmdStop closes the form with the count.
                if (c.is(QStringLiteral("cmdToggle"))) {
                    // The window writes into the list of the outer form, which is still there to
                    // be checked after the window is gone.
                    demo::Welcome w(welcomeLog);
                    ModalShower::current().showModal(w);
                    return;
                }
                TickForm::onClick(c);
            }
        } outer;
        Run run(Script().click("cmdToggle").wait(2100).click("cmdClose").click("cmdStop"));
        QCOMPARE(run.show(outer), 3);
        // The welcome window ticks once a second, so 2100 ms give two ticks, against three for the
        // form beneath it.
        QCOMPARE(outer.welcomeLog.filter(QStringLiteral("tick")).size(), 2);
    }

    void deactivationAndReactivationAroundANestedWindow()
    {
        class Outer : public Form {
        public:
            Outer() : Form(QStringLiteral("Outer")) { add<Button>(QStringLiteral("cmdOpen")); }
            QStringList log;

        protected:
            void onActivate() override { log << QStringLiteral("activate"); }
            void onDeactivate() override { log << QStringLiteral("deactivate"); }
            void onClick(Control &) override
            {
                // The window lives on the stack of the handler, which works because showModal
                // returns only after it has closed.
                Message m;
                ModalShower::current().showModal(m);
                log << QStringLiteral("back");
            }
        } outer;
        Run run(Script().click("cmdOpen").click("cmdOK").close());
        run.show(outer);
        // Activation comes after the handler has returned, not inside it.
        QCOMPARE(outer.log, QStringList({"activate", "deactivate", "back", "activate"}));
    }

    void formClosingAtActivationReturnsWithoutInput()
    {
        // With no entries to choose from, the dialog closes itself during activation.
        demo::Login empty(QList<demo::Login::Entry>{});
        // An empty script doubles as a check: had the form asked for even one action, the run
        // would have failed with a ScriptError.
        Run run(Script{});
        QCOMPARE(run.show(empty), 0);
        QCOMPARE(empty.log, QStringList({"load", "activate", "unload"}));
    }

    void unloadingEveryWindowEndsEveryModalCall()
    {
        // The program's end: a nested window closes every window at once.
        class Ender : public Message {
        protected:
            // Replaces the handler of Message, so the button does not close this window alone but
            // unloads the outer one with it, while the outer form's own click handler is still
            // running.
            void onClick(Control &) override { ModalShower::current().unloadAll(); }
        };
        class Outer : public Form {
        public:
            Outer() : Form(QStringLiteral("Outer")) { add<Button>(QStringLiteral("cmdOpen")); }
            QStringList log;

        protected:
            void onClick(Control &) override
            {
                Ender e;
                ModalShower::current().showModal(e);
                // The outer form is already unloaded when the nested call returns to it; the
                // handler still runs to its end and logs 0 for isLoaded().
                log << QStringLiteral("back, loaded %1").arg(isLoaded());
            }
            void onQueryUnload(bool &, UnloadMode mode) override { log << QStringLiteral("mode %1").arg(int(mode)); }
        } outer;
        // The third action must stay unplayed, as no window is left to take it; this is why the
        // position checked below is 2.
        Run run(Script().click("cmdOpen").click("cmdOK").click("cmdOpen"));
        run.show(outer);
        QCOMPARE(outer.log, QStringList({"mode 2", "back, loaded 0"}));
        QCOMPARE(run.driver->position(), 2);
        QVERIFY(run.shower->openForms().empty());
    }

    void queryUnloadCanRefuseTheCloseBox()
    {
        class Stubborn : public Form {
        public:
            Stubborn() : Form(QStringLiteral("Stubborn")) { add<CheckBox>(QStringLiteral("chkMayClose")); }
            QList<int> modes;

        protected:
            void onQueryUnload(bool &cancel, UnloadMode mode) override
            {
                // Recorded before the decision, so a refused attempt counts as well as the one
                // that succeeds.
                modes << int(mode);
                // Closing is refused while the box is unticked.
                cancel = get<CheckBox>(QStringLiteral("chkMayClose")).value() == 0;
            }
        } form;
        // The first close is refused and the form stays open for the tick; the second one goes
        // through and ends the run.
        Run run(Script().close().tick("chkMayClose").close());
        run.show(form);
        QCOMPARE(form.modes, QList<int>({int(UnloadMode::ControlMenu), int(UnloadMode::ControlMenu)}));
        QVERIFY(run.driver->finished());
    }

    void treeNodesAndLists()
    {
        class TreeForm : public Form {
        public:
            TreeForm() : Form(QStringLiteral("TreeForm"))
            {
                auto &t = add<Tree>(QStringLiteral("TrvBT"));
                // addNode returns the index of the new node, which serves as parent for the next
                // two; -1 puts a node at the top level.
                const int bank = t.addNode(-1, QStringLiteral("C:\\b.mdb"), QStringLiteral("Банк"), QStringLiteral("bank"), QStringLiteral("NTZ"));
                t.addNode(bank, QStringLiteral("17key3"), QStringLiteral("Физика"), QStringLiteral("test"), QStringLiteral("Test"));
                t.addNode(bank, QStringLiteral("4key1"), QStringLiteral("Алгебра"), QStringLiteral("test"), QStringLiteral("Test"));
                t.expandAll();
                auto &l = add<ListBox>(QStringLiteral("Lst"));
                l.addItem(QStringLiteral("Само - контроль"));
                l.addItem(QStringLiteral("Мягкий\rКонтроль"));
            }
            QStringList log;

        protected:
            void onNodeClick(Tree &t, int n) override { log << QStringLiteral("node %1").arg(t.node(n).key); }
            void onClick(Control &c) override
            {
                // The cast below is valid only after this check of the kind.
                if (c.kind() == Kind::ListBox)
                    log << QStringLiteral("list %1").arg(static_cast<ListBox &>(c).listIndex());
                else
                    log << QStringLiteral("click %1").arg(c.displayName());
            }
            void onDblClick(Control &c) override { log << QStringLiteral("dbl %1").arg(c.displayName()); }
            void onKeyPress(Control &c, int &ch) override
            {
                if (ch == 13)
                    log << QStringLiteral("enter in %1").arg(c.displayName());
            }
        } form;
        // The last action fails on purpose and ends the run, so no closing action is needed.
        // Choosing #1 twice shows that picking the item already chosen still raises a click.
        Run run(Script::parse("node TrvBT 17key3\npress Down\npress Enter\ndblclick TrvBT\nchoose Lst #1\nchoose Lst #1\n"
                              "node TrvBT missing")
                    );
        try {
            run.show(form);
            QFAIL("no error for the missing key");
        } catch (const ScriptError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("no node with the key \"missing\"")), qPrintable(e.message()));
        }
        // Down moves to the next node and raises a node click, but no plain click follows before
        // the Enter entry.
        QCOMPARE(form.log, QStringList({"node 17key3", "click TrvBT", "node 4key1", "enter in TrvBT", "click TrvBT",
                                        "dbl TrvBT", "list 1", "list 1"}));
        // Nodes are numbered in the order they were added, so 2 is "4key1", reached by Down; the
        // failed search for a missing key did not move the selection.
        QCOMPARE(form.get<Tree>("TrvBT").selectedNode(), 2);
    }
};

// Runs the tests on a QCoreApplication, without a GUI, which suits windows that are driven
// headless.
QTEST_GUILESS_MAIN(TestFormsScript)
#include "tst_forms_script.moc"
