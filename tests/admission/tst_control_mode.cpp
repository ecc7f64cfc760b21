// ChooseControlMode and the control-mode window ST_frm01, headless.
#include "admission/st_forst.h"
#include "admission/st_frm01.h"
#include "admission_fixtures.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "forms/driver.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using admission::ST_frm01;

namespace {

// The models break lines with a lone carriage return, so the expected texts are built with one; a
// line feed would fail the comparison.
const QString CR = QStringLiteral("\r");

const QString SelfText = QStringLiteral("Само - контроль");
const QString SoftText = QStringLiteral("Мягкий") + CR + QStringLiteral("Контроль");
const QString HardText = QStringLiteral("Жесткий") + CR + QStringLiteral("Контроль");
const QString SelfExplained = QStringLiteral("Допускается прерывание процесса тестирования.") + CR + CR +
                              QStringLiteral("Результаты тестирования не регистрируются.");
const QString SoftExplained = QStringLiteral("Допускается прерывание процесса тестирования.") + CR + CR +
                              QStringLiteral("Регистрация результатов тестирования не обязательна и осуществляется по "
                                             "желанию тестируемого");
const QString HardExplained = QStringLiteral("Не допускается прерывание процесса тестирования.") + CR + CR +
                              QStringLiteral("Регистрация результатов тестирования обязательна.");

// What the window showed when it was first activated.
struct Seen {
    // The defaults differ from what an opened window gives (a selected row of 0, a focused list),
    // so a look that never ran cannot pass for a good one.
    bool shown = false;
    QString caption;
    QStringList texts, keys, icons;
    int selected = -1;
    QString explanation;
    bool listFocused = false;
};

Script look(Seen &seen)
{
    // The step only runs later, inside test::play, and writes through the reference, so seen must
    // live until play has returned. Everything is copied out here because the window is released
    // before the checks are made.
    return Script().call(
        [&seen](Form &f) {
            seen.shown = true;
            seen.caption = f.caption();
            const auto &list = test::modeWindow(f).list();
            for (const ListItem &it : list.items()) {
                seen.texts << it.text;
                seen.keys << it.key;
                seen.icons << it.icon;
            }
            seen.selected = list.listIndex();
            seen.explanation = test::modeWindow(f).explanation().caption();
            // Compares addresses: the focused control must be the list itself, not just one of the
            // same name.
            seen.listFocused = f.focused() == &list;
        },
        QStringLiteral("look at ST_frm01"));
}

}  // namespace

class TestControlMode : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees the mode left
    // by the one before.
    void init() { session = engine::TestingSession{}; }

    // One allowed mode: taken at once; an empty script fails if a window opens.
    void oneModeNeedsNoWindow_data()
    {
        // The position of the "1" in the string is the number of the mode: first hard (1), second
        // soft (2), third self-control (3). "x1 " therefore gives 2, and in "0019" the fourth
        // character is ignored and the third gives 3.
        QTest::addColumn<QString>("modes");
        QTest::addColumn<int>("expected");
        QTest::newRow("100 hard") << "100" << 1;
        QTest::newRow("010 soft") << "010" << 2;
        QTest::newRow("001 self") << "001" << 3;
        QTest::newRow("non-digits count 0") << "x1 " << 2;
        QTest::newRow("only three characters count") << "0019" << 3;
    }
    void oneModeNeedsNoWindow()
    {
        QFETCH(QString, modes);
        QFETCH(int, expected);
        // 7 is not a mode that can be chosen, so the expected value can only come from
        // ChooseControlMode.
        session.run.ControlMode = engine::ControlModeKind(7);
        bool finished = false;
        test::play(Script(), [&] { admission::ChooseControlMode(session.run, modes); }, &finished);
        QCOMPARE(int(session.run.ControlMode), expected);
    }

    // Several modes: the list in the order self, soft, hard, the first
    // selected and explained; then the examinee's action decides.
    void windowOffersTheAllowedModes_data()
    {
        // The action column holds steps separated by blanks, which the test turns into script
        // calls. Row numbers in it are places in the list, not modes: in "111", choose2 picks the
        // third item, hard, and the result is 1.
        QTest::addColumn<QString>("modes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        const QStringList all{SelfText, SoftText, HardText};
        const QStringList selfAndHard{SelfText, HardText};
        QTest::newRow("111 Enter takes self-control") << "111" << all << "Enter" << 3;
        QTest::newRow("111 Esc cancels") << "111" << all << "Esc" << 0;
        QTest::newRow("111 hard chosen, Далее") << "111" << all << "choose2 Cmd(0)" << 1;
        QTest::newRow("111 soft double-clicked") << "111" << all << "dbl1" << 2;
        QTest::newRow("111 Отмена") << "111" << all << "Cmd(1)" << 0;
        QTest::newRow("101 Esc in the list gives 0") << "101" << selfAndHard << "Esc" << 0;
        QTest::newRow("101 Down, Enter takes hard") << "101" << selfAndHard << "Down Enter" << 1;
        QTest::newRow("110 Далее takes soft") << "110" << QStringList{SoftText, HardText} << "Cmd(0)" << 2;
        // A string of two characters has no third one, so self-control is not offered. Soft then
        // heads the list, and Enter takes it, giving 2.
        QTest::newRow("short 11: soft and hard") << "11" << QStringList{SoftText, HardText} << "Enter" << 2;
    }
    void windowOffersTheAllowedModes()
    {
        QFETCH(QString, modes);
        QFETCH(QStringList, texts);
        QFETCH(QString, action);
        QFETCH(int, expected);
        session.run.ControlMode = engine::ControlModeKind(7);
        Seen seen;
        Script script = look(seen);
        // "choose" has six letters and "dbl" three, so mid(6) and mid(3) leave the row number.
        // "Cmd(0)" and "Cmd(1)" are used whole as the control's name, and whatever is left, such
        // as "Down", is pressed as a key.
        for (const QString &a : action.split(QLatin1Char(' '))) {
            if (a.startsWith(QLatin1String("choose")))
                script.chooseIndex("Lst", a.mid(6).toInt());
            else if (a.startsWith(QLatin1String("dbl")))
                script.chooseIndex("Lst", a.mid(3).toInt()).dblClick("Lst");
            else if (a.startsWith(QLatin1String("Cmd")))
                script.click(ControlRef(a));
            else
                script.press(a);
        }
        bool finished = false;
        test::play(script, [&] { admission::ChooseControlMode(session.run, modes); }, &finished);
        QVERIFY(finished);
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Выбор режима "));
        QCOMPARE(seen.texts, texts);
        QCOMPARE(seen.selected, 0);
        QVERIFY(seen.listFocused);
        // A key is the number of the mode followed by "A", so the first key follows from the first
        // text.
        const QString firstKey = texts.first() == SelfText ? "3A" : texts.first() == SoftText ? "2A" : "1A";
        QCOMPARE(seen.keys.first(), firstKey);
        // Hard comes last in the list and the window opens only for two modes or more, so hard is
        // never the first item. Two explanations are enough here.
        QCOMPARE(seen.explanation, texts.first() == SelfText ? SelfExplained : SoftExplained);
        QCOMPARE(int(session.run.ControlMode), expected);
    }

    // The items carry their keys and icons; a click or key shows the
    // clicked item's explanation.
    void itemsAndExplanations()
    {
        QStringList keys, icons, explained;
        Script script;
        script.call([&](Form &f) {
            for (const ListItem &it : test::modeWindow(f).list().items()) {
                keys << it.key;
                icons << it.icon;
            }
        });
        // Choosing each row in turn collects three explanations. Up then moves from row 2 back to
        // row 1, so the soft text appears a second time as the fourth entry.
        for (int i = 0; i < 3; ++i)
            script.chooseIndex("Lst", i).call([&](Form &f) { explained << test::modeWindow(f).explanation().caption(); });
        script.press("Up").call([&](Form &f) { explained << test::modeWindow(f).explanation().caption(); });
        script.click("Cmd(1)");
        test::play(script, [this] { admission::ChooseControlMode(session.run, QStringLiteral("111")); });
        QCOMPARE(keys, (QStringList{"3A", "2A", "1A"}));
        // Icons are numbered by place in the list while keys carry the mode: self-control has key
        // "3A" but icon 1, and hard has key "1A" but icon 3.
        QCOMPARE(icons, (QStringList{ST_frm01::iconName(1), ST_frm01::iconName(2), ST_frm01::iconName(3)}));
        QCOMPARE(explained, (QStringList{SelfExplained, SoftExplained, HardExplained, SoftExplained}));
    }

    // No mode to offer: no window, and nothing starts (ControlMode 0), not
    // the mode of the run before.
    void nothingToOfferCancels_data()
    {
        // Only the digit 1 offers a mode. The 9 in "900" and the 2 in "020" are digits other than
        // zero and still offer nothing.
        QTest::addColumn<QString>("modes");
        QTest::newRow("000") << "000";
        QTest::newRow("empty") << "";
        QTest::newRow("900: digits add up to 9, none is 1") << "900";
        QTest::newRow("020") << "020";
    }
    void nothingToOfferCancels()
    {
        QFETCH(QString, modes);
        // Starts from a real mode, so that the 0 checked below shows it was cleared and not merely
        // never set.
        session.run.ControlMode = engine::ControlModeKind::Soft;
        bool finished = false;
        test::play(Script(), [&] { admission::ChooseControlMode(session.run, modes); }, &finished);
        QVERIFY(finished);
        QCOMPARE(int(session.run.ControlMode), 0);
    }

    // The window is released after use: the next showing starts afresh,
    // and has no close box to leave it by.
    void windowIsReleasedAndHasNoCloseBox()
    {
        QString second;
        bool closeRefused = false;
        // Row 2 of "111" is hard, which leaves a chosen row behind. The second showing offers only
        // soft and self-control, so a row 2 carried over would not even exist there.
        test::play(Script().chooseIndex("Lst", 2).click("Cmd(0)"), [this] { admission::ChooseControlMode(session.run, "111"); });
        QCOMPARE(int(session.run.ControlMode), 1);
        test::play(Script()
                       .call([&](Form &f) {
                           second = test::modeWindow(f).list().item(test::modeWindow(f).list().listIndex()).key;
                           // userClose must report that it did not close the form, and the form
                           // must still be loaded. Esc then leaves it in the regular way, with
                           // mode 0.
                           closeRefused = !f.userClose() && f.isLoaded();
                       })
                       .press("Esc"),
                   [this] { admission::ChooseControlMode(session.run, "011"); });
        QCOMPARE(second, QStringLiteral("3A"));
        QVERIFY(closeRefused);
        QCOMPARE(int(session.run.ControlMode), 0);
    }
};

// The window runs as a bare model here, driven by scripts, so a QCoreApplication without any
// display is enough.
QTEST_GUILESS_MAIN(TestControlMode)
#include "tst_control_mode.moc"
