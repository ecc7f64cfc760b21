// The window model on its own: addressing controls, the events that
// programmatic changes report, containers, docking, self-sizing labels,
// trees, the window's geometry, observers, and reading scripts.

#include "forms/control_array.h"
#include "forms/form.h"
#include "forms/screen.h"
#include "forms/script.h"

#include <QtTest>

using namespace orbita::forms;

namespace {

// Records the handlers that ran.
class Probe : public Form {
public:
    Probe() : Form(QStringLiteral("Probe")) {}
    // Handler calls in the order they ran, such as "click FieldForCheck(2)". Tests compare the
    // whole list, so an extra or missing event fails as well as a wrong one.
    QStringList log;

protected:
    void onClick(Control &c) override { log << QStringLiteral("click %1").arg(c.displayName()); }
    void onChange(Control &c) override { log << QStringLiteral("change %1").arg(c.displayName()); }
};

// Counts each kind of notice instead of recording it, which is enough to tell one notice for a
// whole event from one notice for each change.
class CountingObserver : public FormObserver {
public:
    int changed = 0, finished = 0, unloaded = 0, destroyed = 0;
    void formChanged(Form &) override { ++changed; }
    void handlerFinished(Form &) override { ++finished; }
    void formUnloaded(Form &) override { ++unloaded; }
    void formDestroyed(Form &) override { ++destroyed; }
};

}  // namespace

// Each test builds its own form and drives it through the model's calls: setters stand for the
// program's changes, and the user... calls stand for the mouse and keyboard. No real window is
// involved, so results are read back from the controls, from the Probe's log or from the
// observer's counts.
class TestFormsModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before every test function and every data row. The screen is shared by
    // all forms, so without this reset the large screen set in maximisedAndCentredWindows() would
    // leak into later tests.
    void init() { setScreen(ScreenInfo{}); }

    void controlRefs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");  // -2: not a control name

        QTest::newRow("single") << "cmdOK" << "cmdOK" << -1;
        QTest::newRow("array member") << "FieldForCheck(3)" << "FieldForCheck" << 3;
        // Blanks are dropped around the name, around the brackets and inside them, and the
        // reference keeps only "Nom" and 19.
        QTest::newRow("blanks around") << "  Nom ( 19 ) " << "Nom" << 19;
        QTest::newRow("underscore and digits") << "Txt_Time2" << "Txt_Time2" << -1;
        QTest::newRow("empty") << "" << "" << -2;
        QTest::newRow("starts with a digit") << "1abc" << "" << -2;
        // Index -1 means a single control inside ControlRef. Refusing a written negative index
        // keeps that value from being spelled in a text.
        QTest::newRow("negative index") << "Nom(-1)" << "" << -2;
        QTest::newRow("unclosed") << "Nom(1" << "" << -2;
        QTest::newRow("two indices") << "Nom(1)(2)" << "" << -2;
        QTest::newRow("Cyrillic name") << "Кнопка" << "" << -2;
    }

    void controlRefs()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, index);
        // Rows marked -2 must throw. They return here because there is no parsed reference for the
        // checks below.
        if (index == -2) {
            QVERIFY_THROWS_EXCEPTION(FormsError, ControlRef::parse(text));
            return;
        }
        const ControlRef r = ControlRef::parse(text);
        QCOMPARE(r.name, name);
        QCOMPARE(r.index, index);
        // Writing a reference out and parsing it again must give an equal one, so toString() has
        // to keep both the name and the index.
        QCOMPARE(ControlRef::parse(r.toString()), r);
    }

    void controlsAreFoundByNameAndIndex()
    {
        Form f(QStringLiteral("Surface"));
        // The indices have a gap on purpose: an array's members need not be consecutive, and
        // indices() must list just those that exist.
        for (int i : {0, 1, 19})
            f.add<CheckBox>(QStringLiteral("FieldForCheck"), i);
        f.add<Label>(QStringLiteral("Fraza"));
        // The addresses are compared, not the names, to show that both spellings reach the same
        // object whatever the case of the letters.
        QCOMPARE(&f.control("fieldforcheck(19)"), &f.control("FieldForCheck(19)"));
        QCOMPARE(f.get<CheckBox>("FieldForCheck(1)").index(), 1);
        const int i = 19;
        // The same control can be addressed with an index known only at run time, without building
        // a text such as "FieldForCheck(19)" first.
        QCOMPARE(&f.get<CheckBox>({QStringLiteral("FieldForCheck"), i}), &f.get<CheckBox>("FieldForCheck(19)"));
        QCOMPARE(f.indices(QStringLiteral("FIELDFORCHECK")), QList<int>({0, 1, 19}));
        // Asking a single control for its indices gives an empty list and does not throw.
        QVERIFY(f.indices(QStringLiteral("Fraza")).isEmpty());
        QVERIFY(!f.has("FieldForCheck(2)"));
        QVERIFY(f.control("Fraza").is(QStringLiteral("FRAZA")));
    }

    void badControlsAreRefused_data()
    {
        // Picks the case of the switch in badControlsAreRefused() that makes the mistake. A new
        // row needs a case with the same number, or the test ends in "no error".
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("message");

        QTest::newRow("same name and index twice") << 0 << "already has a control FieldForCheck(0)";
        QTest::newRow("single name used as an array") << 1 << "Fraza is a single control";
        QTest::newRow("array name used as a single control") << 2 << "FieldForCheck is a control array";
        QTest::newRow("names differ only in case") << 3 << "already has a control fraza";
        QTest::newRow("not a name") << 4 << "is not a control name";
        QTest::newRow("a label cannot contain") << 5 << "cannot hold controls";
        QTest::newRow("asked for another kind") << 6 << "Fraza is a label, not a text box";
        QTest::newRow("an array asked for without an index") << 7 << "FieldForCheck is a control array; give an index";
        QTest::newRow("a frame inside itself") << 8 << "cannot lie inside itself";
        QTest::newRow("a handle beyond its array") << 9 << "FieldForCheck(3): no such member; the control array has members 0..2";
        QTest::newRow("a handle to a member left out") << 10 << "FieldForCheck(1): no such member";
        QTest::newRow("a handle below its array") << 11 << "FieldForCheck(-1): no such member";
    }

    void badControlsAreRefused()
    {
        QFETCH(int, what);
        QFETCH(QString, message);
        Form f(QStringLiteral("Surface"));
        // Three slots, of which only 0 and 2 are set. That gives the handle a hole at 1 besides
        // its two ends, and cases 9 to 11 try one of each.
        ControlArray<CheckBox, 3> checks;
        checks.set(0, f.add<CheckBox>(QStringLiteral("FieldForCheck"), 0));
        checks.set(2, f.add<CheckBox>(QStringLiteral("FieldForCheck"), 2));
        auto &fraza = f.add<Label>(QStringLiteral("Fraza"));
        auto &frame = f.add<Frame>(QStringLiteral("FrmCircle"), 0);
        // Inner lies in FrmCircle(0), so putting the frame into Inner in case 8 would close a loop
        // of containers.
        auto &inner = f.add<Frame>(QStringLiteral("Inner"), &frame);
        const auto before = f.controls().size();
        try {
            switch (what) {
            case 0: f.add<CheckBox>(QStringLiteral("FieldForCheck"), 0); break;
            case 1: f.add<Label>(QStringLiteral("Fraza"), 1); break;
            case 2: f.add<Label>(QStringLiteral("FieldForCheck")); break;
            case 3: f.add<Label>(QStringLiteral("fraza")); break;
            case 4: f.add<Label>(QStringLiteral("my label")); break;
            case 5: f.add<Label>(QStringLiteral("Nom"), 0, &fraza); break;
            case 6: f.get<TextBox>("Fraza"); break;
            case 7: f.control("FieldForCheck"); break;
            case 8: frame.setContainer(&inner); break;
            case 9: checks[3]; break;
            case 10: checks[1]; break;
            case 11: checks[-1]; break;
            }
            QFAIL("no error");
        } catch (const FormsError &e) {
            // Only a part of the message is compared, so the wording around it may change while
            // the control's name and the reason must stay.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // A refused call must leave the form as it was: no control half added by cases 0 to 5, and
        // no container set on the frame by case 8.
        QCOMPARE(f.controls().size(), before);
        QCOMPARE(frame.container(), nullptr);
    }

    // A window's handles answer for its own controls only: a namesake on
    // another window, or a member of another array with the same index, is
    // none of them.
    void controlArraysKnowTheirMembers()
    {
        Form f(QStringLiteral("One")), other(QStringLiteral("Two"));
        ControlArray<Button, 3> commands;
        // Filling starts at 1, so slot 0 stays empty. The has() checks at the end need that.
        for (int i = 1; i <= 2; ++i)
            commands.set(i, f.add<Button>(QStringLiteral("Cmd"), i));
        auto &label = f.add<Label>(QStringLiteral("Lbl"), 1);
        auto &namesake = other.add<Button>(QStringLiteral("Cmd"), 1);
        QCOMPARE(&commands[2], &f.get<Button>("Cmd(2)"));
        QCOMPARE(commands.indexOf(f.get<Button>("Cmd(1)")), 1);
        // The namesake has the same type, name and index but belongs to another form. indexOf()
        // therefore has to compare the control itself, not its name or index.
        QCOMPARE(commands.indexOf(namesake), -1);
        QCOMPARE(commands.indexOf(label), -1);
        // has() answers false for an empty slot and also for 3, which lies past the end, whereas
        // operator[] throws for such an index.
        QVERIFY(!commands.has(0) && commands.has(1) && !commands.has(3));
    }

    void removingAContainerRemovesWhatItHolds()
    {
        Form f(QStringLiteral("Surface"));
        auto &frame = f.add<Frame>(QStringLiteral("FrmCircle"), 4);
        f.add<Shape>(QStringLiteral("Circ"), 4, &frame);
        auto &nom = f.add<Label>(QStringLiteral("Nom"), 4, &frame);
        // Shares the name of the control inside the frame but lies on the form itself. It must
        // survive, so removal has to go by container and not by array name.
        f.add<Label>(QStringLiteral("Nom"), 5);
        nom.setFocus();  // labels take no focus
        QCOMPARE(f.focused(), nullptr);
        const auto structure = f.structureRevision();
        f.remove("FrmCircle(4)");
        QVERIFY(!f.has("FrmCircle(4)"));
        QVERIFY(!f.has("Circ(4)"));
        QVERIFY(!f.has("Nom(4)"));
        QVERIFY(f.has("Nom(5)"));
        QCOMPARE(f.indices(QStringLiteral("Nom")), QList<int>({5}));
        // The structure revision must rise when controls go, so that a reader that remembered the
        // old number can tell its list of controls is out of date.
        QVERIFY(f.structureRevision() > structure);
    }

    void programmaticChangesReportEventsOnceLoaded()
    {
        Probe f;
        auto &check = f.add<CheckBox>(QStringLiteral("FieldForCheck"), 2);
        auto &text = f.add<TextBox>(QStringLiteral("OtvetTZ"));
        auto &combo = f.add<ComboBox>(QStringLiteral("ComboJur"));
        combo.addItem(QStringLiteral("a"), 10);
        combo.addItem(QStringLiteral("b"), 20);
        // The design state reports nothing.
        check.setValue(1);
        text.setText(QStringLiteral("design"));
        combo.setListIndex(0);
        QVERIFY(f.log.isEmpty());
        f.load();
        check.setValue(1);  // no change
        // The design state left the box at 1, so this is the first real change after load() and
        // gives the first entry in the log.
        check.setValue(0);
        text.setText(QStringLiteral("typed"));
        text.setText(QStringLiteral("typed"));  // no change
        // Choosing an item by its position reports a click, while setting the text of this combo
        // box reports a change, even when the text matches an item and moves the selection.
        combo.setListIndex(1);
        QCOMPARE(combo.text(), QStringLiteral("b"));
        combo.setText(QStringLiteral("A"));  // the edit field: a change; the selection follows the text
        QCOMPARE(combo.listIndex(), 0);
        combo.setText(QStringLiteral("zz"));
        QCOMPARE(combo.listIndex(), -1);
        // Five entries for seven calls: the two calls that set the value already there left no
        // trace.
        QCOMPARE(f.log, QStringList({"click FieldForCheck(2)", "change OtvetTZ", "click ComboJur", "change ComboJur",
                                     "change ComboJur"}));
        // Two items make 0 and 1 the valid positions here, and a check box takes 0 to 2. A value
        // outside the range throws instead of being clamped.
        QVERIFY_THROWS_EXCEPTION(FormsError, combo.setListIndex(2));
        QVERIFY_THROWS_EXCEPTION(FormsError, check.setValue(3));
    }

    void dropDownListTakesOnlyItsItems()
    {
        Probe f;
        auto &list = f.add<ComboBox>(QStringLiteral("Cmb"));
        list.setStyle(ComboBox::DropDownList);
        list.addItem(QStringLiteral("Жесткий"));
        list.addItem(QStringLiteral("Мягкий"));
        f.load();
        // The text matches its item without regard to case, and the list then shows the item's own
        // spelling with its capital letter.
        list.setText(QStringLiteral("мягкий"));
        QCOMPARE(list.listIndex(), 1);
        QCOMPARE(list.text(), QStringLiteral("Мягкий"));
        // A text that is no item throws in this style, where the default style of the test above
        // takes it and drops the selection to -1.
        QVERIFY_THROWS_EXCEPTION(FormsError, list.setText(QStringLiteral("Само")));
        QCOMPARE(list.listIndex(), 1);
        // In this style choosing by text reports a click and no change, and the refused text adds
        // nothing to the log.
        QCOMPARE(f.log, QStringList({"click Cmb"}));
    }

    void optionButtonsAreExclusiveWithinTheirContainer()
    {
        Probe f;
        auto &frame = f.add<Frame>(QStringLiteral("Frame1"));
        auto &a = f.add<OptionButton>(QStringLiteral("Opt"), 0, &frame);
        auto &b = f.add<OptionButton>(QStringLiteral("Opt"), 1, &frame);
        // Added without a container, so it lies on the form and belongs to another group than the
        // two buttons in the frame.
        auto &outside = f.add<OptionButton>(QStringLiteral("Other"));
        f.load();
        outside.setValue(true);
        a.setValue(true);
        // Setting b clears a, and that clearing reports no event of its own: the log holds one
        // click for each button that was turned on.
        b.setValue(true);
        QVERIFY(!a.value());
        QVERIFY(b.value());
        QVERIFY(outside.value());
        b.setValue(false);  // clearing reports nothing
        QCOMPARE(f.log, QStringList({"click Other", "click Opt(0)", "click Opt(1)"}));
    }

    void userClicksFollowTheControlKind()
    {
        Probe f;
        auto &frame = f.add<Frame>(QStringLiteral("FrmCircle"), 0);
        auto &circ = f.add<Shape>(QStringLiteral("Circ"), 0, &frame);
        auto &check = f.add<CheckBox>(QStringLiteral("FieldForCheck"), 0);
        auto &greyed = f.add<CheckBox>(QStringLiteral("FieldForCheck"), 1);
        // Set before the form is shown, so reaching the greyed state logs nothing.
        greyed.setValue(2);
        f.show();
        f.userClick(circ);    // a shape passes the click to its container
        // The click is logged because the value changed, not in addition to it, so each click of
        // the user gives one entry and not two.
        f.userClick(check);   // toggles on, the value change is the click
        f.userClick(check);   // and off
        f.userClick(greyed);  // greyed goes to ticked, as the system's check boxes do
        QCOMPARE(f.log, QStringList({"click FrmCircle(0)", "click FieldForCheck(0)", "click FieldForCheck(0)",
                                     "click FieldForCheck(1)"}));
        QCOMPARE(check.value(), 0);
        QCOMPARE(greyed.value(), 1);
        // A user's click moves the focus too, so the last box clicked holds it.
        QCOMPARE(f.focused(), &greyed);
    }

    void textBoxSelectionAndTyping()
    {
        Probe f;
        auto &box = f.add<TextBox>(QStringLiteral("Text3"));
        box.setMaxLength(5);
        f.show();
        box.setText(QStringLiteral("abcd"));
        box.setSelStart(1);
        // Of the four characters three follow position 1, so a length of 10 is cut to 3.
        box.setSelLength(10);  // clamped to the text
        QCOMPARE(box.selLength(), 3);
        QCOMPARE(box.selText(), QStringLiteral("bcd"));
        QVERIFY(box.setFocus());
        // Typed text goes to the control with the focus, so setFocus() must come first. "bcd" is
        // replaced, and "a" with the four new letters just reaches the limit of 5.
        f.userInsertText(QStringLiteral("XYZW"));  // the selection goes, the rest up to the limit
        QCOMPARE(box.text(), QStringLiteral("aXYZW"));
        QCOMPARE(box.selStart(), 5);
        // The box is full and nothing is selected, so the character is dropped without an error.
        f.userInsertText(QStringLiteral("!"));
        QCOMPARE(box.text(), QStringLiteral("aXYZW"));
        // Locking stops typing but not selecting. The refused letter leaves the text as it was and
        // all five characters selected.
        box.setLocked(true);
        box.selectAll();
        f.userInsertText(QStringLiteral("q"));
        QCOMPARE(box.text(), QStringLiteral("aXYZW"));
        QCOMPARE(box.selLength(), 5);
        // Setting the text by code puts the caret at the start.
        box.setText(QStringLiteral("new"));
        QCOMPARE(box.selStart(), 0);
        QCOMPARE(box.selLength(), 0);
    }

    void focusNeedsAShownEnabledControl()
    {
        Probe f;
        auto &frame = f.add<Frame>(QStringLiteral("Panel"));
        auto &inside = f.add<TextBox>(QStringLiteral("Text3"), &frame);
        // A refused focus is reported by the return value and does not throw, so callers that
        // depend on it have to look at the result.
        QVERIFY(!inside.setFocus());  // not loaded
        f.show();
        frame.setVisible(false);
        // The text box itself is still visible. It loses the right to the focus because its
        // container is hidden, and the same holds below for a disabled container and a hidden
        // form.
        QVERIFY(!inside.canTakeFocus());
        frame.setVisible(true);
        frame.setEnabled(false);
        QVERIFY(!inside.setFocus());
        frame.setEnabled(true);
        QVERIFY(inside.setFocus());
        QVERIFY(inside.hasFocus());
        f.hide();
        QVERIFY(!inside.canTakeFocus());
    }

    void dockedControlsFollowTheClientArea()
    {
        Form f(QStringLiteral("Main"));
        // Without a border the client area equals the window, so the expected positions can be
        // reckoned from 9000 by 6000 directly.
        f.setBorderStyle(BorderStyle::None);
        f.move(0, 0, 9000, 6000);
        auto &bar0 = f.add<StatusBar>(QStringLiteral("StBar"), 0);
        auto &bar1 = f.add<StatusBar>(QStringLiteral("StBar"), 1);
        auto &down = f.add<PictureBox>(QStringLiteral("PctDown"));
        down.setHeight(420);
        down.setAlign(Align::Bottom);
        auto &side = f.add<PictureBox>(QStringLiteral("PctSide"));
        side.setWidth(1000);
        side.setAlign(Align::Left);
        QCOMPARE(bar0.top(), 6000.0 - 315);
        // Bars stack upwards in the order they were added: each is 315 high, so the second one
        // starts 630 above the bottom.
        QCOMPARE(bar1.top(), 6000.0 - 630);
        QCOMPARE(down.top(), 6000.0 - 630 - 420);
        QCOMPARE(down.width(), 9000.0);
        // The left panel gets only the height the bottom ones leave, 6000 - 630 - 420 = 4950,
        // although its own height was never set.
        QCOMPARE(side.height(), 6000.0 - 630 - 420);
        // The layout follows a resize by the user with no further call: the panel's top moves to
        // 8000 - 630 - 420 = 6950.
        f.userResize(12000, 8000);
        QCOMPARE(bar0.width(), 12000.0);
        QCOMPARE(down.top(), 8000.0 - 630 - 420);
        bar1.setVisible(false);  // a hidden bar takes no room
        QCOMPARE(down.top(), 8000.0 - 315 - 420);
        // Changing the height of a docked control lays out its neighbours again: with one bar
        // left, both the top of this panel and the height of the side one become 8000 - 315 - 500
        // = 7185.
        down.setHeight(500);
        QCOMPARE(down.top(), 8000.0 - 315 - 500);
        QCOMPARE(side.height(), 8000.0 - 315 - 500);
    }

    void windowGeometry_data()
    {
        QTest::addColumn<int>("border");
        QTest::addColumn<bool>("controlBox");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("scaleWidth");
        QTest::addColumn<double>("scaleHeight");

        QTest::newRow("borderless: the client is the window") << int(BorderStyle::None) << true << "x" << 6000.0 << 4000.0;
        // A fixed border takes 90 twips from each dimension and the caption bar another 330 from
        // the height: 4000 - 90 - 330 = 3580.
        QTest::newRow("fixed dialog with a caption bar") << int(BorderStyle::FixedDialog) << false << "ОРБ " << 5910.0 << 3580.0;
        // With neither a caption nor a control box there is no caption bar, so only the 90 twips
        // of the border are lost.
        QTest::newRow("fixed, no caption and no control box: no caption bar")
            << int(BorderStyle::FixedSingle) << false << "" << 5910.0 << 3910.0;
        // The sizable border takes 120 twips. The caption is empty here, but the control box alone
        // is enough for a caption bar: 4000 - 120 - 330 = 3550.
        QTest::newRow("sizable") << int(BorderStyle::Sizable) << true << "" << 5880.0 << 3550.0;
    }

    void windowGeometry()
    {
        QFETCH(int, border);
        QFETCH(bool, controlBox);
        QFETCH(QString, caption);
        QFETCH(double, scaleWidth);
        QFETCH(double, scaleHeight);
        Form f(QStringLiteral("W"));
        f.setBorderStyle(BorderStyle(border));
        f.setControlBox(controlBox);
        f.setCaption(caption);
        f.move(100, 200, 6000, 4000);
        QCOMPARE(f.scaleWidth(), scaleWidth);
        QCOMPARE(f.scaleHeight(), scaleHeight);
        // Setting the client size must work backwards through the same border and caption sums,
        // and must leave the window where it stands.
        f.setClientSize(3000, 2000);
        QCOMPARE(f.scaleWidth(), 3000.0);
        QCOMPARE(f.scaleHeight(), 2000.0);
        QCOMPARE(f.left(), 100.0);
    }

    void maximisedAndCentredWindows()
    {
        ScreenInfo s;
        s.width = 19200;
        s.height = 10800;
        setScreen(s);
        Form main(QStringLiteral("St_FirstW"));
        main.setBorderStyle(BorderStyle::None);
        main.move(300, 300, 5000, 4000);
        // Borderless and maximised, the window's client area covers the whole screen set above.
        main.setWindowState(WindowState::Maximized);
        QCOMPARE(main.left(), 0.0);
        QCOMPARE(main.scaleWidth(), 19200.0);
        QCOMPARE(main.scaleHeight(), 10800.0);
        main.setWindowState(WindowState::Normal);
        // The size and place from before maximising are kept and come back with the normal state.
        QCOMPARE(main.width(), 5000.0);
        QCOMPARE(main.top(), 300.0);

        Form dialog(QStringLiteral("BasedWindow"));
        dialog.setStartUpPosition(StartUpPosition::CenterScreen);
        dialog.move(0, 0, 4800, 2400);
        dialog.show();
        // Centring gives (19200 - 4800) / 2 = 7200 across and (10800 - 2400) / 2 = 4200 down, and
        // replaces the position passed to move().
        QCOMPARE(dialog.left(), 7200.0);
        QCOMPARE(dialog.top(), 4200.0);
        // Only the first showing centres.
        dialog.hide();
        dialog.move(10, 20);
        dialog.show();
        QCOMPARE(dialog.left(), 10.0);
        // A ScreenInfo whose third field is 0 is refused with an exception.
        QVERIFY_THROWS_EXCEPTION(FormsError, setScreen(ScreenInfo{100, 100, 0, 96}));
    }

    void labelsSizeThemselves_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");

        // 10 points: 200 twips an em; 110 twips a character, 240 a line.
        QTest::newRow("one line") << "abcd" << false << 440.0 << 240.0;
        // A pair of \r\n, a lone \r and a lone \n each end one line. That makes four lines, 4 *
        // 240 = 960, as wide as the longest, 4 * 110 = 440.
        QTest::newRow("line breaks of every kind") << "ab\r\nabcd\rx\ny" << false << 440.0 << 960.0;
        QTest::newRow("access key mark is not shown") << "&Далее" << false << 550.0 << 240.0;
        // 1000 twips hold nine characters of 110. Two words never fit together, so there are three
        // lines: 3 * 240 = 720.
        QTest::newRow("wrapped to the width, the width kept") << "aaaaaaaa bbbbbbbb cccc" << true << 1000.0 << 720.0;
        QTest::newRow("empty text keeps one line") << "" << true << 1000.0 << 240.0;
    }

    void labelsSizeThemselves()
    {
        QFETCH(QString, caption);
        QFETCH(bool, wordWrap);
        QFETCH(double, width);
        QFETCH(double, height);
        Form f(QStringLiteral("W"));
        auto &l = f.add<Label>(QStringLiteral("Fraza"));
        l.setFontSize(10);
        l.move(0, 0, 1000, 100);
        l.setWordWrap(wordWrap);
        l.setCaption(caption);
        // Turned on last, so the label measures itself with the font, the wrapping and the caption
        // already set. The size from move() holds until then, and its width is the one the
        // wrapping rows keep.
        l.setAutoSize(true);
        QCOMPARE(l.width(), width);
        QCOMPARE(l.height(), height);
        // A bigger font grows it again.
        l.setFontSize(20);
        // In the wrapped row a character is now 220 twips wide, so "aaaaaaaa" needs 1760 and no
        // longer fits into 1000. The height still only doubles, which means that a long word stays
        // whole on its line.
        QCOMPARE(l.height(), height * 2);
    }

    // Window captions, tool tips and tree nodes hold at most 1,000
    // characters: a longer text is cut and ends in "…".
    void longShownTextsAreCapped_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("ten million") << 10'000'000;
        QTest::newRow("one more than the cap") << int(MaxShownTextLength) + 1;
        QTest::newRow("the cap") << int(MaxShownTextLength);
    }
    void longShownTextsAreCapped()
    {
        QFETCH(int, length);
        // The last character differs from the rest, so the row that just fits the cap shows that
        // the end of the text was kept.
        const QString text = QString(length - 1, QChar(0x0411)) + QLatin1Char('z');
        // The ellipsis counts towards the cap: a cut text keeps 999 characters and adds one.
        const QString expected =
            length <= MaxShownTextLength ? text : text.left(MaxShownTextLength - 1) + QChar(0x2026);
        Form f(QStringLiteral("W"));
        f.setCaption(text);
        auto &tree = f.add<Tree>(QStringLiteral("TreeView1"));
        const int added = tree.addNode(-1, QStringLiteral("k1"), text);
        const int renamed = tree.addNode(-1, QStringLiteral("k2"), QStringLiteral("short"));
        // Renaming a node is a second way in for long texts, so it is checked apart from adding
        // one.
        tree.setNodeText(renamed, text);
        tree.setToolTip(text);
        for (const QString &shown : {f.caption(), tree.node(added).text, tree.node(renamed).text, tree.toolTip()})
            QCOMPARE(shown, expected);
        // Cutting never splits a surrogate pair.
        f.setCaption(QString(MaxShownTextLength - 2, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600\U0001F600"));
        // The text is 998 letters and two pairs, 1002 units in all. Cutting after 999 would leave
        // half a pair, so one unit more has to go. The result may thus be shorter than the cap,
        // hence <= and not ==.
        QVERIFY(f.caption().size() <= MaxShownTextLength);
        // The last character is the ellipsis, so the one before it is where a split pair would
        // show.
        QVERIFY(!f.caption().at(f.caption().size() - 2).isHighSurrogate());
    }

    void treeKeysAndSorting()
    {
        Form f(QStringLiteral("W"));
        auto &t = f.add<Tree>(QStringLiteral("TrvBT"));
        const int bank = t.addNode(-1, QStringLiteral("C:\\Banks\\a.mdb"), QStringLiteral("Банк"));
        const int other = t.addNode(-1, QStringLiteral("C:\\Banks\\b.mdb"), QStringLiteral("Второй"));
        for (const QString &name : {QStringLiteral("яблоко"), QStringLiteral("Жук"), QStringLiteral("ель"),
                                    QStringLiteral("Ёлка"), QStringLiteral("Банан"), QStringLiteral("арбуз")})
            t.addNode(bank, QString(), name);
        // These two are added against the alphabet on purpose, to show below that sorting one node
        // leaves the children of another alone.
        t.addNode(other, QStringLiteral("9key1"), QStringLiteral("Я"));
        t.addNode(other, QStringLiteral("3key2"), QStringLiteral("А"));
        // A key that is taken adds nothing.
        const int before = t.nodeCount();
        // The taken key lies under the other root, so keys must be unique in the whole tree and
        // not just among the children of one node.
        QVERIFY_THROWS_EXCEPTION(FormsError, t.addNode(bank, QStringLiteral("9key1"), QStringLiteral("x")));
        QCOMPARE(t.nodeCount(), before);
        QVERIFY_THROWS_EXCEPTION(FormsError, t.addNode(99, QStringLiteral("k"), QStringLiteral("x")));
        t.setSorted(bank, true);
        QStringList texts;
        for (int n : t.children(bank))
            texts << t.node(n).text;
        // In the alphabet's order, ignoring case, Ё with Е.
        QCOMPARE(texts, QStringList({"арбуз", "Банан", "Ёлка", "ель", "Жук", "яблоко"}));
        // Other branches keep their order; later children of a sorted node fall into place.
        QCOMPARE(t.node(t.children(other)[0]).key, QStringLiteral("9key1"));
        t.addNode(bank, QString(), QStringLiteral("Вишня"));
        // "Вишня" falls between "Банан" and "Ёлка", so it stands at position 2 although it was
        // added last.
        QCOMPARE(t.node(t.children(bank)[2]).text, QStringLiteral("Вишня"));
        QCOMPARE(t.findKey(QStringLiteral("3key2")), t.children(other)[1]);
        // Nodes may go without a key, and several here do. An empty key therefore finds nothing,
        // not the first node without one.
        QCOMPARE(t.findKey(QString()), -1);
        const int under = t.addNodeUnder(QStringLiteral("C:\\Banks\\b.mdb"), QStringLiteral("5key4"), QStringLiteral("Б"));
        QCOMPARE(t.node(under).parent, other);
        QVERIFY_THROWS_EXCEPTION(FormsError, t.addNodeUnder(QStringLiteral("nope"), QString(), QStringLiteral("x")));
        t.setSelectedNode(bank);
        t.clear();
        // The selection is a node number, so clear() has to drop it, or it would point at a node
        // that is gone.
        QCOMPARE(t.selectedNode(), -1);
        QVERIFY(t.roots().empty());
    }

    // A batch adds what addNode would one by one: a taken key leaves its
    // node out, and with it the node's children; a sorted parent keeps order.
    void treeAddsABatch()
    {
        Form f(QStringLiteral("W"));
        auto &t = f.add<Tree>(QStringLiteral("TrvBT"));
        const int old = t.addNode(-1, QStringLiteral("taken"), QStringLiteral("Старый"));
        t.setSorted(old, true);
        t.addNode(old, QString(), QStringLiteral("Б"));
        const std::uint64_t revision = t.nodesRevision();
        // The first field is the parent's position within the batch, not its number in the tree,
        // and -1 makes a root. It can point only to an earlier entry, because a parent must have
        // its number before its children are added.
        const std::vector<int> numbers = t.addNodes({
            {-1, QStringLiteral("a.mdb"), QStringLiteral("Банк"), QStringLiteral("1"), QStringLiteral("NTZ")},
            {0, QStringLiteral("9key1"), QStringLiteral("Тест"), QStringLiteral("2"), QStringLiteral("Test")},
            {-1, QStringLiteral("taken"), QStringLiteral("Занят"), {}, {}},
            {2, QStringLiteral("8key2"), QStringLiteral("Под занятым"), {}, {}},
            {0, QStringLiteral("9key1"), QStringLiteral("Тот же ключ"), {}, {}},
            {0, QString(), QStringLiteral("Без ключа"), {}, {}},
            {7, QString(), QStringLiteral("Родитель позже"), {}, {}},
        });
        // One answer for each entry, in order. Nodes 0 and 1 were there before, so the entries
        // that get in become 2, 3 and 4. The -1s are the taken key, the child under it, the key
        // repeated within the batch, and the parent position past the end.
        QCOMPARE(numbers, std::vector<int>({2, 3, -1, -1, -1, 4, -1}));
        QCOMPARE(t.nodeCount(), 5);
        // The whole batch raises the revision once, so whoever watches that number sees one change
        // and not three.
        QCOMPARE(t.nodesRevision(), revision + 1);
        QCOMPARE(t.node(3).parent, 2);
        QCOMPARE(t.node(3).icon, QStringLiteral("2"));
        QCOMPARE(t.node(3).tag, QStringLiteral("Test"));
        QCOMPARE(t.children(2), std::vector<int>({3, 4}));
        QCOMPARE(t.findKey(QStringLiteral("9key1")), 3);
        // An entry left out because of its parent must not leave its key behind, or the key would
        // stay taken by no node.
        QCOMPARE(t.findKey(QStringLiteral("8key2")), -1);
        QCOMPARE(t.roots(), std::vector<int>({0, 2}));
        t.addNodes({{-1, QString(), QStringLiteral("x"), {}, {}}, {0, QString(), QStringLiteral("А"), {}, {}}});
        // The second entry named parent 0 and landed under node 5, the first entry of its own
        // batch, not under node 0 of the tree.
        QCOMPARE(t.node(5).children, std::vector<int>({6}));
        // A cleared tree takes the keys it had anew.
        t.clear();
        QCOMPARE(t.nodeCount(), 0);
        QCOMPARE(t.findKey(QStringLiteral("taken")), -1);
        // Numbers start again at 0 after clear(), so node numbers remembered from before must not
        // be used any more.
        QCOMPARE(t.addNodes({{-1, QStringLiteral("taken"), QStringLiteral("Снова"), {}, {}}}), std::vector<int>({0}));
    }

    // A batch of many keys, some repeated, leaves out what adding the nodes
    // one by one leaves out.
    void treeBatchOfManyKeysAsOneByOne()
    {
        std::vector<NewTreeNode> batch;
        for (int i = 0; i < 3000; ++i) {
            // Entries come in threes: the first is a root and the next two are its children. For i
            // = 7 the parent is 7 - 1 = 6.
            const int parent = i % 3 == 0 ? -1 : i - i % 3;
            // Every fifth entry has no key. The others repeat after 2200 entries, as 7 and 2200
            // share no factor: entry 2200 gets k0 again, like entry 0.
            const QString key = i % 5 == 4 ? QString() : QStringLiteral("k%1").arg((i * 7) % 2200);
            batch.push_back({parent, key, QStringLiteral("n%1").arg(i), {}, {}});
        }
        Form f(QStringLiteral("W"));
        auto &byBatch = f.add<Tree>(QStringLiteral("Batch"));
        auto &oneByOne = f.add<Tree>(QStringLiteral("OneByOne"));
        std::vector<int> expected(batch.size(), -1);
        for (size_t i = 0; i < batch.size(); ++i) {
            const NewTreeNode &n = batch[i];
            // Turns the parent's position in the batch into its number in this tree. A parent that
            // was left out has -1 here, which must not be taken for a root, so the next check
            // compares it with the original field.
            const int parent = n.parent < 0 ? -1 : expected[size_t(n.parent)];
            if (n.parent >= 0 && parent < 0)
                continue;
            // addNode() throws on a taken key, while a batch just leaves the node out, so the key
            // is looked up first.
            if (!n.key.isEmpty() && oneByOne.findKey(n.key) >= 0)
                continue;
            expected[i] = oneByOne.addNode(parent, n.key, n.text);
        }
        QCOMPARE(byBatch.addNodes(batch), expected);
        QCOMPARE(byBatch.nodeCount(), oneByOne.nodeCount());
        for (int n = 0; n < byBatch.nodeCount(); ++n) {
            QCOMPARE(byBatch.node(n).key, oneByOne.node(n).key);
            // Every key must lead back to its own node number, which checks the key lookup built
            // by the batch and not only the nodes.
            QCOMPARE(byBatch.findKey(byBatch.node(n).key), byBatch.node(n).key.isEmpty() ? -1 : n);
        }
    }

    void statusBarsAndPictureBoxes()
    {
        Form f(QStringLiteral("W"));
        auto &bar = f.add<StatusBar>(QStringLiteral("StBar"), 1);
        bar.addPanel(QStringLiteral("Тест не выбран"), 3000, true);
        bar.setPanelText(0, QStringLiteral("Банк-Физика"));
        QCOMPARE(bar.panelText(0), QStringLiteral("Банк-Физика"));
        QVERIFY_THROWS_EXCEPTION(FormsError, bar.setPanelText(1, QStringLiteral("x")));

        auto &pic = f.add<PictureBox>(QStringLiteral("PctRezultTesting"));
        pic.setFontSize(10);
        pic.move(0, 0, 8055, 6495);
        // The border takes 60 twips of the width, 30 on each side if shared evenly, and gives them
        // back once it is turned off.
        QCOMPARE(pic.innerWidth(), 8055.0 - 60);
        pic.setBorderStyle(0);
        QCOMPARE(pic.innerWidth(), 8055.0);
        // The colour is recorded with each drawing step as it is made, so it must be set before
        // print().
        pic.setForeColor(0x00FF00);
        pic.print(QStringLiteral("Итоги"));
        pic.print(QStringLiteral("two"));
        pic.box(10, 20, 110, 220, 0x0000FF, true);
        // A fill style of 0 makes the circle filled in the current fill colour. The box before it
        // did not need this, as its last argument asks for the filling.
        pic.setFillStyle(0);
        pic.setFillColor(0x80FF);
        // The radius may be given as negative and is recorded by its size, 175.
        pic.circle(500, 500, -175, 0);
        QCOMPARE(pic.drawing().size(), size_t(4));
        QCOMPARE(pic.drawing()[1].y1, 240.0);  // the second line under the first
        QCOMPARE(pic.drawing()[1].color, Color(0x00FF00));
        QCOMPARE(pic.drawing()[2].type, DrawOp::FilledBox);
        QCOMPARE(pic.drawing()[3].radius, 175.0);
        QVERIFY(pic.drawing()[3].filled);
        QCOMPARE(pic.drawing()[3].fillColor, Color(0x80FF));
        // Clearing drops the recorded steps and also moves the print position back to the top, so
        // the next text starts on the first line.
        pic.cls();
        QVERIFY(pic.drawing().empty());
        QCOMPARE(pic.currentY(), 0.0);
    }

    void imagesTakeThePictureSizeUnlessStretched()
    {
        Form f(QStringLiteral("W"));
        auto &img = f.add<Image>(QStringLiteral("ImgBook"));
        img.move(100, 100, 384, 384);
        // 32 by 16 pixels at 15 twips each make 480 by 240, which replaces the size from move().
        // The size is passed in beside the bytes, so these need not be a real picture.
        img.setPicture(QByteArray("BM..."), QSize(32, 16));
        QCOMPARE(img.width(), 480.0);
        QCOMPARE(img.height(), 240.0);
        img.setStretch(true);
        img.move(100, 100, 384, 384);
        img.setPicture(QByteArray("BM.."), QSize(64, 64));
        QCOMPARE(img.width(), 384.0);
    }

    void observersHearChangesAndTheEndOfEachEvent()
    {
        // Declared outside the inner block so that it outlives the form. The form calls it while
        // being destroyed, and the last count is read after that.
        CountingObserver o;
        {
            Probe f;
            auto &b = f.add<Button>(QStringLiteral("cmd"));
            f.addObserver(&o);
            f.show();
            const int afterShow = o.finished;  // the load ran as one event
            QCOMPARE(afterShow, 1);
            // Two equal captions in a row raise the revision once, since setting the value already
            // there is no change.
            const auto rev = b.revision();
            b.setCaption(QStringLiteral("x"));
            b.setCaption(QStringLiteral("x"));
            QCOMPARE(b.revision(), rev + 1);
            QVERIFY(o.changed > 0);
            // The user's click ends in exactly one finished notice, even where no handler does
            // anything.
            f.userClick(b);  // one event, however many changes inside
            QCOMPARE(o.finished, afterShow + 1);
            f.unload();
            QCOMPARE(o.unloaded, 1);
        }
        QCOMPARE(o.destroyed, 1);
    }

    void scriptsAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("actions");  // Action::describe() of each

        // Covers the forms that are normalised on reading: a bare number is milliseconds, 30s and
        // 2min become 30000ms and 120000ms, "esc" becomes Esc, and texts gain quotes. Comments,
        // blank lines and a closing \r\n give no action.
        QTest::newRow("every action") << "# a comment\n\n"
                                         "choose ComboJur \"Demo system\"\nchoose ComboJur #1\n"
                                         "type txtPassword secret\nretype txtPassword \"a \\\"b\\\"\\n\"\n"
                                         "click CmdTest(2)\ndblclick TrvBT\npress Ctrl+Alt+F5\npress esc\n"
                                         "tick FieldForCheck(3)\nuntick FieldForCheck(3)\nnode TrvBT 17key3\n"
                                         "wait 30s\nwait 1500\nwait 2min\nwait 250ms\nfocus Text3\nmousedown Image1 120 240 2\nclose\r\n"
                                      << QStringList{"choose ComboJur \"Demo system\"",
                                                     "choose ComboJur #1",
                                                     "type txtPassword \"secret\"",
                                                     "retype txtPassword \"a \\\"b\\\"\\n\"",
                                                     "click CmdTest(2)",
                                                     "dblclick TrvBT",
                                                     "press Ctrl+Alt+F5",
                                                     "press Esc",
                                                     "tick FieldForCheck(3)",
                                                     "untick FieldForCheck(3)",
                                                     "node TrvBT \"17key3\"",
                                                     "wait 30000ms",
                                                     "wait 1500ms",
                                                     "wait 120000ms",
                                                     "wait 250ms",
                                                     "focus Text3",
                                                     "mousedown Image1 120 240 2",
                                                     "close"};
        QTest::newRow("Cyrillic texts") << "choose ComboJur Вторая" << QStringList{"choose ComboJur \"Вторая\""};
        // "early 0" is the same as a plain press, so describe() leaves it out.
        QTest::newRow("held and early keys") << "press Enter repeat\npress Space early 0.3s\npress A early 0"
                                             << QStringList{"press Enter repeat", "press Space early 300ms", "press A"};
    }

    void scriptsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, actions);
        const Script s = Script::parse(text);
        QStringList got;
        for (const Action &a : s.actions())
            got << a.describe();
        QCOMPARE(got, actions);
        // What describe() writes reads back the same.
        QStringList again;
        // Reads the written form once more. This catches a describe() whose quoting or units
        // parse() would refuse or take differently.
        const Script reread = Script::parse(got.join(QLatin1Char('\n')));
        for (const Action &a : reread.actions())
            again << a.describe();
        QCOMPARE(again, actions);
    }

    void badScriptsNameTheLine_data()
    {
        QTest::addColumn<QString>("text");
        // The beginning of the expected message. Some rows give only the line number and leave the
        // rest of the wording open.
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown action") << "click a\njump b" << "line 2: unknown action \"jump\"";
        QTest::newRow("missing argument") << "type txtPassword" << "line 1: type takes 2 argument(s), not 1";
        QTest::newRow("extra argument") << "close now" << "line 1: close takes 0 argument(s), not 1";
        // Blank lines are counted, so the number is the one an editor shows for the script and not
        // the position of the action.
        QTest::newRow("bad control name") << "\n\nclick cmd(x)" << "line 3:";
        QTest::newRow("unknown key") << "press Hyper+Q" << "line 1: \"Hyper+Q\" is no key: unknown modifier";
        QTest::newRow("unknown key name") << "press F13" << "line 1: \"F13\" is no key";
        QTest::newRow("bad duration") << "wait soon" << "line 1: \"soon\" is no duration";
        QTest::newRow("negative duration") << "wait -5" << "line 1:";
        QTest::newRow("unclosed quote") << "type a \"abc" << "line 1: a quoted text is not closed";
        QTest::newRow("bad escape") << "type a \"\\q\"" << "line 1: unknown escape \\q";
        QTest::newRow("bad item position") << "choose ComboJur #x" << "line 1: \"#x\" is no item position";
        // Button 3 is refused, where the table of good scripts has button 2 accepted.
        QTest::newRow("bad mouse button") << "mousedown Img 1 2 3" << "line 1:";
        QTest::newRow("a key held sideways") << "press Enter sideways" << "line 1: press takes a key, then";
        QTest::newRow("early without a time") << "press Enter early" << "line 1: press takes a key, then";
        QTest::newRow("early by no time") << "press Enter early soon" << "line 1: \"soon\" is no duration";
    }

    void badScriptsNameTheLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            Script::parse(text);
            QFAIL("no error");
        } catch (const ScriptError &e) {
            // startsWith() is stricter than a search: the message must open with the line number.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }
};

// Runs with a core application only, with no GUI behind it, so the model has to work without
// widgets or a display.
QTEST_GUILESS_MAIN(TestFormsModel)
#include "tst_forms_model.moc"
