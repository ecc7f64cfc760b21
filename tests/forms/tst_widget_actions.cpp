// Script actions played as input to the real widgets (offscreen): clicks,
// ticks, typing with Enter, key presses and menu items reach the model's
// handlers through the renderer; a control that cannot be reached is named
// in the error and nothing happens; actions without a widget form are left
// to the model.

#include "forms/qt/form_view.h"
#include "forms/qt/qt_screen.h"
#include "forms/qt/widget_actions.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

// A form with one control for each case the tests play, the three CmdTest buttons being told apart
// by index. Its handlers only append to the log, so a test sees which events came through and in
// what order.
class Answers : public Form {
public:
    Answers() : Form(QStringLiteral("Answers"))
    {
        setBorderStyle(BorderStyle::None);
        move(0, 0, 9000, 6000);
        // With key preview on, the form's own key handler runs even while a control holds the
        // focus; the test needs that to see Enter typed into the text box.
        setKeyPreview(true);
        auto &box = add<TextBox>(QStringLiteral("OtvetTZ"));
        box.move(600, 600, 4000, 315);
        add<CheckBox>(QStringLiteral("FieldForCheck"), 0).move(600, 1200, 372, 372);
        // Index 2 is the button that can be clicked, 0 is hidden and 4 is disabled. Index 9 must
        // stay unused, because the "missing" row relies on it.
        auto &next = add<Button>(QStringLiteral("CmdTest"), 2);
        next.setCaption(QStringLiteral("Следующее"));
        next.move(600, 1800, 1815, 372);
        auto &hidden = add<Button>(QStringLiteral("CmdTest"), 0);
        hidden.move(2600, 1800, 1815, 372);
        hidden.hide();
        auto &off = add<Button>(QStringLiteral("CmdTest"), 4);
        off.move(4600, 1800, 1815, 372);
        off.setEnabled(false);
        auto &nom = add<Label>(QStringLiteral("Nom"), 3);
        nom.move(600, 2400, 350, 350);
        add<Menu>(QStringLiteral("MnuTest"), 1).setCaption(QStringLiteral("Библиотека"));
        auto &list = add<ComboBox>(QStringLiteral("ComboJur"));
        list.addItem(QStringLiteral("Первая"));
        list.move(600, 3000, 3000, 315);
    }
    QStringList log;

protected:
    void onClick(Control &c) override { log << QStringLiteral("click %1").arg(c.displayName()); }
    void onChange(Control &c) override { log << QStringLiteral("change %1 %2").arg(c.displayName(), c.text()); }
    void onFormKeyDown(KeyEvent &e) override { log << QStringLiteral("key %1 %2").arg(e.keyCode).arg(e.shift); }
};

}  // namespace

class TestWidgetActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useQtScreen(); }

    void actionsReachTheHandlers()
    {
        Answers form;
        form.show();
        // The view works on the form it is given, so the form is declared first and destroyed
        // last.
        FormView view(form);
        view.present();
        // Exposure and activation are both awaited, since typed keys need an active window with a
        // focused widget.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Plays the first action of a one-line script. True means the widgets took it, false that
        // it is left to the model; a control that cannot be reached raises FormsError instead.
        const auto play = [&](const QString &line) {
            const Script s = Script::parse(line);
            return performOnWidgets(view, s.actions().front());
        };

        // The script receives a backslash and an n, which it plays as Enter: the text box keeps
        // only the words, and the form logs key 13 with shift 0.
        QVERIFY(play(QStringLiteral("type OtvetTZ \"Мос ква\\n\"")));
        QCOMPARE(form.get<TextBox>("OtvetTZ").text(), QStringLiteral("Мос ква"));
        QCOMPARE(form.focused(), &form.get<TextBox>("OtvetTZ"));
        QVERIFY(form.log.contains(QStringLiteral("key 13 0")));
        QVERIFY(play(QStringLiteral("retype OtvetTZ \"Рим\"")));
        QCOMPARE(form.get<TextBox>("OtvetTZ").text(), QStringLiteral("Рим"));

        QVERIFY(play(QStringLiteral("tick FieldForCheck(0)")));
        QCOMPARE(form.get<CheckBox>("FieldForCheck(0)").value(), 1);
        QVERIFY(play(QStringLiteral("tick FieldForCheck(0)")));  // already ticked: stays
        QCOMPARE(form.get<CheckBox>("FieldForCheck(0)").value(), 1);
        // Two ticks but one click, as the second found the value already 1. This count has to come
        // before the plain click below, which adds an entry of its own and turns 1 back to 0.
        QCOMPARE(form.log.filter(QStringLiteral("click FieldForCheck(0)")).size(), 1);
        QVERIFY(play(QStringLiteral("click FieldForCheck(0)")));
        QCOMPARE(form.get<CheckBox>("FieldForCheck(0)").value(), 0);

        QVERIFY(play(QStringLiteral("click CmdTest(2)")));
        QVERIFY(play(QStringLiteral("click Nom(3)")));
        QVERIFY(play(QStringLiteral("click MnuTest(1)")));
        QVERIFY(form.log.contains(QStringLiteral("click CmdTest(2)")));
        QVERIFY(form.log.contains(QStringLiteral("click Nom(3)")));
        QVERIFY(form.log.contains(QStringLiteral("click MnuTest(1)")));

        // Emptied so the whole log can be compared: the chord must give exactly one entry, F5 as
        // 116 and Ctrl with Alt as 6, and none for the modifiers alone.
        form.log.clear();
        QVERIFY(play(QStringLiteral("press Ctrl+Alt+F5")));
        QCOMPARE(form.log, QStringList{QStringLiteral("key 116 6")});

        // Left to the model: choosing a list item, letting time pass.
        QVERIFY(!play(QStringLiteral("choose ComboJur #0")));
        QVERIFY(!play(QStringLiteral("wait 2s")));
    }

    // A control the user could not reach: an error naming it, and no click.
    void unreachableControls_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("hidden") << QStringLiteral("click CmdTest(0)") << QStringLiteral("CmdTest(0) is not visible");
        QTest::newRow("disabled") << QStringLiteral("click CmdTest(4)") << QStringLiteral("CmdTest(4) is disabled");
        // With no such control to describe, the message names the form that was searched.
        QTest::newRow("missing") << QStringLiteral("click CmdTest(9)") << QStringLiteral("Answers has no control CmdTest(9)");
        QTest::newRow("no typing") << QStringLiteral("type CmdTest(2) \"x\"") << QStringLiteral("CmdTest(2) takes no typing");
        QTest::newRow("no check box") << QStringLiteral("tick CmdTest(2)") << QStringLiteral("CmdTest(2) is no check box");
    }
    void unreachableControls()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        Answers form;
        form.show();
        FormView view(form);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Stays empty when nothing is thrown, and then the comparison with the expected error
        // fails.
        QString message;
        try {
            performOnWidgets(view, Script::parse(line).actions().front());
        } catch (const FormsError &e) {
            message = e.message();
        }
        QCOMPARE(message, error);
        QVERIFY(form.log.filter(QStringLiteral("click")).isEmpty());
    }
};

QTEST_MAIN(TestWidgetActions)
#include "tst_widget_actions.moc"
