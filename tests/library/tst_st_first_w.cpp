// The main window St_FirstW headless: its layout, the tree of today's demo
// schedule, tree clicks and the status bars, starting a test (the testing
// engine's entry is a seam here), a bank that fails to open, the message when
// no test is scheduled and the one when the schedule cannot be read, the
// menu, the help and the about window.
#include "library/st_first_w.h"

#include "../forms/window_harness.h"
#include "../log_capture.h"
#include "forms/screen.h"
#include "demo/generator.h"
#include "library/bank_connection.h"
#include "library_fixtures.h"
#include "review/orb_about.h"
#include "startup/station_state.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace orbita;
using namespace orbita::forms;
using library::St_FirstW;
using orbita::demo::DbKind;

namespace {

// The demo databases are written for this date and demoTime() sets the harness clock to it, so
// "today" has a schedule. Both must come from the same constant, or the tree would be built for a
// day with other entries.
const QDate demoDay(2026, 3, 5);

// A copy of one panel's text and weight, taken during a script step, so that a test can compare it
// after the window itself is gone.
struct Bar {
    QString text;
    bool bold = false;
};

// The main window behind a form a script reaches.
const St_FirstW &mainOf(const Form &f) { return dynamic_cast<const St_FirstW &>(f); }
// The cast is to a reference, so a form of another class, such as the about window, throws
// std::bad_cast here instead of giving a null pointer.
St_FirstW &mainOf(Form &f) { return dynamic_cast<St_FirstW &>(f); }

// Reads panel 0 of the bar. The tree test reads simpleText() of the library bar instead.
Bar barOf(const Form &f, St_FirstW::Bar i)
{
    const auto &bar = mainOf(f).statusBar(i);
    return {bar.panelText(0), bar.font().bold};
}

// The key of the first test node under the bank node with that text.
QString firstTestUnder(const Tree &tree, const QString &bankText)
{
    // Looks at the roots only and passes over a bank without tests, so a later bank with the same
    // text can still match. With no match the key is empty.
    for (int root : tree.roots()) {
        if (tree.node(root).text == bankText && !tree.node(root).children.empty())
            return tree.node(tree.node(root).children.front()).key;
    }
    return {};
}

// Records each call of the testing engine's entry with the chosen test.
class EngineSeam : public library::TestStarter {
public:
    // Writes the bank id, the test id and the test name, parted by spaces. startingATest() cuts
    // the line at the spaces, so both ids must stay in front: a name may itself hold spaces. The
    // name is also filled in last, so a "%" in it cannot be taken for a marker of a later arg().
    void startTesting() override
    {
        const auto &st = startup::station();
        calls << QStringLiteral("%1 %2 %3").arg(st.IdNTZ).arg(st.IdTest).arg(st.TestName);
    }
    QStringList calls;
};

}  // namespace

class TestStFirstW : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Written once and shared by the tests. A test that drops a table works on its own copy of the
    // system database, or the tests after it would fail.
    demo::DemoFiles demo_;
    // Numbers the database files made by single tests. QFile::copy does not overwrite, so each
    // file needs a new name: if the first is "1-sys.mdb", the next is "2-copy.mdb".
    int files_ = 0;

    // Resets the station first, so that no test or bank chosen earlier survives, then opens the
    // database. It has to come before the window is shown, because the schedule is read through
    // this connection.
    void login(const QString &systemDatabase)
    {
        startup::station().reset();
        startup::station().SysDb = db::Connection::open(systemDatabase, db::OpenMode::ReadWrite);
    }
    // Runs the main window on the demo system database with a script.
    void run(test::WindowHarness &h, const QString &systemDatabase = {}, library::TestStarter *starter = nullptr)
    {
        // An empty path stands for the shared demo database.
        login(systemDatabase.isEmpty() ? demo_.systemDatabase : systemDatabase);
        // The window lives only as long as this call. Tests therefore copy what they want to check
        // into their own variables during the script; those that inspect the window after it has
        // closed create it themselves.
        St_FirstW w(starter);
        h.show(w);
    }
    static QDateTime demoTime() { return QDateTime(demoDay, QTime(10, 0)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The message for a day without tests holds a date in the short format of the default
        // locale. Fixing the locale keeps these tests independent of the machine's settings.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), demoDay);
    }
    // Qt Test calls this after each test and each data row, also when a failed check has left the
    // function early, so no station state reaches the next one.
    void cleanup() { startup::station().reset(); }

    void designState()
    {
        // The window is only constructed, not shown, so these are the values it has before
        // loading. No database is needed for them.
        St_FirstW w;
        // The space at the end belongs to the caption and is compared too.
        QCOMPARE(w.caption(), QStringLiteral("Орбита "));
        QCOMPARE(w.borderStyle(), BorderStyle::None);
        QCOMPARE(w.windowState(), WindowState::Maximized);
        QVERIFY(!w.movable());
        QVERIFY(!w.showInTaskbar());
        QCOMPARE(w.backColor(), colors::LightGrey);
        QCOMPARE(w.font().name, QStringLiteral("Arial"));
        QCOMPARE(w.font().size, 12.0);
        const QStringList menus{QStringLiteral("Библиотека "), QStringLiteral("Тестирование"),
                                QStringLiteral("Инструкции"), QStringLiteral("Выход")};
        // The menu items count from 1 but the list above from 0, hence menus[i - 1]: MnuTest(4) is
        // compared with menus[3], "Выход".
        QCOMPARE(w.indices(QStringLiteral("MnuTest")), (QList<int>{1, 2, 3, 4}));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(w.menuItem(St_FirstW::MenuItem(i)).caption(), menus[i - 1]);
        QVERIFY(!w.menuItem(St_FirstW::TestingMenu).enabled());
        QCOMPARE(w.picture(St_FirstW::EmptyArea).toolTip(), QStringLiteral("Здесь щелкните мышью"));
        QCOMPARE(w.picture(St_FirstW::Emblem).toolTip(), QStringLiteral("Здесь щелкните мышью"));
        QVERIFY(w.picture(St_FirstW::EmptyArea).picture().isEmpty());
        QVERIFY(!w.picture(St_FirstW::HelpIcon).picture().isEmpty());
        QVERIFY(!w.picture(St_FirstW::Emblem).picture().isEmpty());
        // The instance is set by construction alone, before the window is shown. The last test
        // checks the opposite case, with no window.
        QCOMPARE(St_FirstW::instance(), &w);
    }

    void loadPlacesTheControls()
    {
        const ScreenInfo &scr = screen();
        // A failed check inside the step leaves only the lambda, and the script goes on to
        // MnuTest(4), "Выход", which closes the window. The failure is still recorded for the
        // test.
        test::WindowHarness h(Script().call(
            [&](Form &f) {
                QCOMPARE(f.left(), 0.0);
                QCOMPARE(f.top(), 0.0);
                QCOMPARE(f.width(), scr.width);
                QCOMPARE(f.height(), scr.height);
                // The controls are placed within the inner width, not the outer width compared
                // with the screen above.
                const double inner = f.scaleWidth();
                const auto &a = mainOf(f).picture(St_FirstW::EmptyArea);
                const auto &b = mainOf(f).picture(St_FirstW::HelpIcon);
                const auto &c = mainOf(f).picture(St_FirstW::Emblem);
                QCOMPARE(a.left(), inner - a.width());
                QCOMPARE(a.top(), 0.0);
                // The icon is centred under the empty area and the offset rounded down: widths of
                // 1000 and 301 would give floor(349.5) = 349.
                QCOMPARE(b.left(), a.left() + std::floor((a.width() - b.width()) / 2));
                QCOMPARE(b.top(), a.height() + 0.65 * b.height());
                QCOMPARE(c.left(), a.left() + std::floor((a.width() - c.width()) / 2));
                // The icon starts 0.65 of its height below the empty area and so ends at 1.65
                // heights. The emblem starts at 2, which leaves a gap of 0.35 icon heights between
                // them.
                QCOMPARE(c.top(), a.height() + 2 * b.height());
                const auto &tree = mainOf(f).tree();
                QCOMPARE(tree.left(), 0.0);
                QCOMPARE(tree.top(), 0.0);
                QCOMPARE(tree.width(), inner - a.width());
                // The tree takes the full inner height, so the status bars cover its lower edge.
                // That is why their order is checked further down.
                QCOMPARE(tree.height(), f.scaleHeight());
                QVERIFY(tree.visible());
                for (const auto i : {St_FirstW::LibraryBar, St_FirstW::BankAndTestBar}) {
                    const auto &bar = mainOf(f).statusBar(i);
                    QCOMPARE(bar.align(), Align::Bottom);
                    QCOMPARE(bar.font().size, 10.0);
                    QCOMPARE(bar.width(), inner);
                    QVERIFY(bar.bottom() <= f.scaleHeight());
                }
                // The status bars lie in front of the tree.
                const auto &order = f.controls();
                // The position in controls() is the stacking order: a control found later lies in
                // front of an earlier one.
                const auto at = [&](const Control &x) { return std::find(order.begin(), order.end(), &x); };
                QVERIFY(at(tree) < at(mainOf(f).statusBar(St_FirstW::LibraryBar)));
                QVERIFY(at(tree) < at(mainOf(f).statusBar(St_FirstW::BankAndTestBar)));
            },
            QStringLiteral("check the layout")).click("MnuTest(4)"), demoTime());
        run(h);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
    }

    void treeOfTodaysSchedule()
    {
        // The library's own view of today's schedule is what the window shows.
        login(demo_.systemDatabase);
        // The expected tree is built before the window runs, from the same database and for the
        // same day. The station is then reset, and run() logs in afresh.
        const library::LibraryTree expected = library::buildLibraryTree(*startup::station().SysDb, demoDay);
        startup::station().reset();
        QVERIFY(expected.available());

        QStringList shown;
        // Neither a node's index nor the -1 that stands for the parent of the roots, so a step
        // that was not played cannot pass for a result.
        int selected = -2;
        QString simpleText;
        bool expandedAll = true;
        test::WindowHarness h(Script().call(
            [&](Form &f) {
                const auto &tree = mainOf(f).tree();
                // Walks depth first and writes one line per node, indented by two spaces for each
                // level: a test under a bank starts with two spaces. It is a std::function because
                // the lambda calls itself.
                const std::function<void(int, int)> walk = [&](int parent, int depth) {
                    for (int n : tree.children(parent)) {
                        const TreeNode &node = tree.node(n);
                        shown << QStringLiteral("%1%2|%3|%4|%5")
                                     .arg(QString(depth * 2, QLatin1Char(' ')), node.text, node.key, node.tag, node.icon);
                        // A node without children has nothing to expand, so it does not count
                        // against the result.
                        expandedAll = expandedAll && (node.children.empty() || node.expanded);
                        walk(n, depth + 1);
                    }
                };
                walk(-1, 0);
                selected = tree.selectedNode();
                simpleText = mainOf(f).statusBar(St_FirstW::LibraryBar).simpleText();
            },
            QStringLiteral("read the tree")).click("MnuTest(4)"), demoTime());
        run(h);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));

        QStringList wanted;
        // The same walk and the same line format over the library's own nodes, so that order,
        // depth, text, key, tag and image are all compared at once.
        const std::function<void(int, int)> walk = [&](int parent, int depth) {
            for (int n : expected.children(parent)) {
                const library::LibraryNode &node = expected.nodes[size_t(n)];
                wanted << QStringLiteral("%1%2|%3|%4|%5")
                              .arg(QString(depth * 2, QLatin1Char(' ')), node.text, node.key, node.tag)
                              .arg(node.image);
                walk(n, depth + 1);
            }
        };
        walk(-1, 0);
        QCOMPARE(shown, wanted);
        // Pins the tag and image of the first bank and its first test to fixed values. The
        // comparison above could not notice a wrong value that comes from buildLibraryTree()
        // itself, since both sides would have it.
        QVERIFY(shown.first().endsWith(QStringLiteral("|NTZ|1")));
        QVERIFY(shown.at(1).endsWith(QStringLiteral("|Test|2")));
        QCOMPARE(selected, 0);
        QVERIFY(expandedAll);
        QCOMPARE(simpleText, expected.statusText);
    }

    void treeClickSetsTheStatusBar()
    {
        Bar onTest, onBank;
        // Each flag starts as the opposite of what is expected, so a step that does not run makes
        // the test fail.
        bool testingOnTest = false, testingOnBank = true;
        QString bankText, testText;
        Script s;
        s.call(
            [&](Form &f) {
                const auto &tree = mainOf(f).tree();
                const TreeNode &test = tree.node(tree.node(tree.roots().front()).children.front());
                bankText = tree.node(test.parent).text;
                testText = test.text;
                f.userSelectNode(mainOf(f).tree(), tree.findKey(test.key), true);
                onTest = barOf(f, St_FirstW::BankAndTestBar);
                testingOnTest = mainOf(f).menuItem(St_FirstW::TestingMenu).enabled();
                // Clicking the bank has to undo what the click on its test did: the text, the bold
                // type and the enabled menu item.
                f.userSelectNode(mainOf(f).tree(), tree.roots().front(), true);
                onBank = barOf(f, St_FirstW::BankAndTestBar);
                testingOnBank = mainOf(f).menuItem(St_FirstW::TestingMenu).enabled();
            },
            QStringLiteral("click a test, then its bank"));
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // A click writes the text without spaces in front. Once a test has been started the bar
        // has two, as startingATest() checks.
        QCOMPARE(onTest.text, bankText + QLatin1Char('-') + testText);
        QVERIFY(onTest.bold);
        QVERIFY(testingOnTest);
        QCOMPARE(onBank.text, QStringLiteral("Тест не выбран"));
        QVERIFY(!onBank.bold);
        QVERIFY(!testingOnBank);
    }

    // Moving the selection with the arrow keys acts as a click: the status
    // bar and "Тестирование" follow, and Enter starts the test selected.
    void arrowKeysActAsAClick()
    {
        EngineSeam engine;
        Bar onTest;
        bool testingOnBank = true, testingOnTest = false;
        QString expected;
        Script s;
        s.call(
            [&](Form &f) {
                auto &tree = mainOf(f).tree();
                // The key presses that follow go to the control with the focus, so the tree must
                // have it first.
                f.userFocus(&tree);
                testingOnBank = mainOf(f).menuItem(St_FirstW::TestingMenu).enabled();
            },
            QStringLiteral("focus the tree on its first bank"));
        // After loading, the first bank is selected and all nodes are expanded, so one step down
        // lands on that bank's first test.
        s.press(keys::Down);
        s.call(
            [&](Form &f) {
                const auto &tree = mainOf(f).tree();
                const TreeNode &test = tree.node(tree.selectedNode());
                expected = tree.node(test.parent).text + QLatin1Char('-') + test.text;
                onTest = barOf(f, St_FirstW::BankAndTestBar);
                testingOnTest = mainOf(f).menuItem(St_FirstW::TestingMenu).enabled();
            },
            QStringLiteral("read the status bar"));
        s.press(keys::Return);
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h, {}, &engine);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY(!testingOnBank);
        QVERIFY(testingOnTest);
        QCOMPARE(onTest.text, expected);
        QVERIFY(onTest.bold);
        // Exactly one call: Enter must neither be lost nor start the test twice.
        QCOMPARE(engine.calls.size(), 1);
    }

    // Each way of starting the selected test reaches the engine's entry with
    // the test's bank open; the status bars then show the station state.
    void startingATest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("clickFirst");
        QTest::addColumn<bool>("starts");
        QTest::newRow("double click") << "dblclick" << false << true;
        QTest::newRow("menu after a click") << "menu" << true << true;
        QTest::newRow("Enter after a click") << "enter" << true << true;
        // The node is selected but was not clicked, so Enter must start nothing. The double click
        // row also goes without an earlier click, yet it does start the test.
        QTest::newRow("Enter without a click") << "enter" << false << false;
    }
    void startingATest()
    {
        QFETCH(QString, how);
        QFETCH(bool, clickFirst);
        QFETCH(bool, starts);
        EngineSeam engine;
        QString key, testName, bankName;
        Bar library, bankAndTest;
        Script s;
        s.call(
            [&](Form &f) {
                auto &tree = mainOf(f).tree();
                key = firstTestUnder(tree, tree.node(tree.roots().front()).text);
                const int n = tree.findKey(key);
                testName = tree.node(n).text;
                // userSelectNode() acts as the user's click, while setSelectedNode() only moves
                // the selection from code. This difference is what separates the two Enter rows.
                if (clickFirst)
                    f.userSelectNode(tree, n, true);
                else
                    tree.setSelectedNode(n);  // by the keyboard: no click
                f.userFocus(&tree);
            },
            QStringLiteral("select the first test"));
        // The double click names only the tree, so it relies on the node selected in the step
        // before.
        if (how == QLatin1String("dblclick"))
            s.dblClick("TrvBT");
        else if (how == QLatin1String("menu"))
            s.click("MnuTest(2)");
        else
            s.press(keys::Return);
        s.call(
            [&](Form &f) {
                library = barOf(f, St_FirstW::LibraryBar);
                bankAndTest = barOf(f, St_FirstW::BankAndTestBar);
                bankName = startup::station().NtzName;
            },
            QStringLiteral("read the status bars"));
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h, {}, &engine);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // When nothing is started there is no bank or test name to compare, so the checks below
        // are left out.
        if (!starts) {
            QVERIFY(engine.calls.isEmpty());
            return;
        }
        QCOMPARE(engine.calls.size(), 1);
        // Field 1 of the recorded line is the test id, and everything from field 2 on is the name:
        // "3 17 Физика 2" gives "17" and "Физика 2".
        QCOMPARE(engine.calls.first().section(QLatin1Char(' '), 1, 1).toInt(), library::testIdOfKey(key));
        QCOMPARE(engine.calls.first().section(QLatin1Char(' '), 2), testName);
        QVERIFY(!bankName.isEmpty());
        QCOMPARE(bankAndTest.text, QStringLiteral("  ") + bankName + QLatin1Char('-') + testName);
        QVERIFY(bankAndTest.bold);
        QVERIFY(library.text.startsWith(QLatin1Char(' ')));
        QVERIFY(library.bold);
        QVERIFY(h.services.beeper.count() == 0);
    }

    // A bank whose file has gone: beep, the data-access message, no testing,
    // and "  Тест не определен" in the bank and test bar.
    void bankThatFailsToOpen()
    {
        const QString sys = dir_.filePath(QStringLiteral("%1-sys.mdb").arg(++files_));
        auto c = test::createDatabase(sys, DbKind::System);
        test::insertRow(*c, QStringLiteral("BSTLevel0"), {1, "Колледж", "Колледж", 4, "Ф", "К", "Г", "ФИО"});
        // The bank is registered under a path where no file is ever created. The tree can still
        // list it, and the failure comes only when the test is started.
        test::insertRow(*c, QStringLiteral("RGBT"), {1, "Пропавший банк", dir_.filePath(QStringLiteral("gone.mdb"))});
        test::insertRow(*c, QStringLiteral("bibliotest"), {1, 1, 17, "Физика"});
        // Schedules the bank for the demo day. Without this row the window would report that no
        // tests are available and never reach the double click.
        test::insertRow(*c, QStringLiteral("grafik"), {QVariant(), QDateTime(demoDay, QTime(0, 0)), 1});
        // Closed here because login() opens the same file again.
        c->close();

        EngineSeam engine;
        QString text, caption, icon;
        Bar after;
        bool treeUsable = false;
        Script s;
        s.selectNode("TrvBT", QStringLiteral("17key1"));
        s.dblClick("TrvBT");
        test::expectMessage(s, &text, &caption, &icon);
        // The message is open at this point, so Return goes to it and not to the tree. The bar can
        // be read only after it has closed.
        s.press(keys::Return);
        s.call(
            [&](Form &f) {
                after = barOf(f, St_FirstW::BankAndTestBar);
                treeUsable = mainOf(f).tree().isShown() && mainOf(f).tree().enabled();
            },
            QStringLiteral("read the bank and test bar"));
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h, sys, &engine);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(text, QStringLiteral("Неверно зарегистрировано расположение БТЗ.\r\rОбратитесь к администратору."));
        QCOMPARE(caption, programTitle());
        QCOMPARE(icon, QStringLiteral("exclamation"));
        QCOMPARE(h.services.beeper.count(), 1);
        QVERIFY(engine.calls.isEmpty());
        QCOMPARE(after.text, QStringLiteral("  Тест не определен"));
        QVERIFY(!after.bold);
        QVERIFY(treeUsable);
        const auto &st = startup::station();
        // The failed start must leave no half-chosen test behind. The station outlives the window
        // and is reset only in cleanup(), so it can still be read here.
        QVERIFY(st.NtzSource.isEmpty() && st.NtzName.isEmpty());
        QCOMPARE(st.IdTest, 0);
        QCOMPARE(st.IdNTZ, 0);
    }

    void noTestScheduledToday()
    {
        QString text, caption;
        Script s;
        test::expectMessage(s, &text, &caption);
        s.click("cmdButton(0)");
        // Forty days after 5 March 2026 is 14 April, a day the demo schedule has no tests for.
        const QDate otherDay = demoDay.addDays(40);
        test::WindowHarness h(s, QDateTime(otherDay, QTime(10, 0)));
        login(demo_.systemDatabase);
        // Created here and not through run(), because its state is checked after it has closed.
        St_FirstW w;
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // The date is formatted with the default locale set in initTestCase().
        QCOMPARE(text, QLocale().toString(otherDay, QLocale::ShortFormat) +
                           QStringLiteral(" Тесты недоступны.\rОбратитесь к администратору ОРБ."));
        QCOMPARE(caption, QStringLiteral("Орбита "));
        QVERIFY(!w.isLoaded());
        QVERIFY(!w.tree().visible());
        // Not only is the tree hidden, no nodes were put into it either.
        QCOMPARE(w.tree().nodeCount(), 0);
    }

    // Today's schedule cannot be read (grafik dropped): the data-access
    // message naming the table, never "Тесты недоступны", with a beep and a
    // log line. At load the window then closes; at a rebuild the tree shown
    // stays as it was.
    void unreadableScheduleIsTold_data()
    {
        QTest::addColumn<bool>("atLoad");
        QTest::newRow("at load") << true;
        QTest::newRow("at a rebuild") << false;
    }
    void unreadableScheduleIsTold()
    {
        QFETCH(bool, atLoad);
        const QString sys = dir_.filePath(QStringLiteral("%1-copy.mdb").arg(++files_));
        QVERIFY(QFile::copy(demo_.systemDatabase, sys));
        // For the load case the table must be gone before the window opens the file. The
        // connection is closed so that login() starts from the changed database.
        if (atLoad) {
            auto c = db::Connection::open(sys, db::OpenMode::ReadWrite);
            c->execute(QStringLiteral("DROP TABLE grafik"));
            c->close();
        }
        QString text, caption, icon;
        int nodesBefore = 0, nodesAfter = -1;
        Script s;
        // For the rebuild case the window first loads normally. The table is then dropped through
        // the window's own connection, and "Библиотека" builds the tree again.
        if (!atLoad) {
            s.call(
                [&](Form &f) {
                    nodesBefore = mainOf(f).tree().nodeCount();
                    startup::station().SysDb->execute(QStringLiteral("DROP TABLE grafik"));
                },
                QStringLiteral("drop the schedule"));
            s.click("MnuTest(1)");
        }
        test::expectMessage(s, &text, &caption, &icon);
        s.press(keys::Return);
        // At load the window closes by itself after the message, so more steps would never be
        // played. At a rebuild it stays open and has to be closed through the menu.
        if (!atLoad) {
            s.call([&](Form &f) { nodesAfter = mainOf(f).tree().nodeCount(); }, QStringLiteral("count the nodes"));
            s.click("MnuTest(4)");
        }
        // Must exist before the window is shown, since in the load case the line is logged while
        // the window loads.
        test::LogCapture log;
        test::WindowHarness h(s, demoTime());
        login(sys);
        St_FirstW w;
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // The expected text comes from the library's own function, given an error made by hand.
        // The next check looks for the table and file names separately, so the two cannot merely
        // agree on a text without them.
        QCOMPARE(text, library::scheduleErrorMessage(db::DbError(db::err::NoSuchTable, QString(), sys, "grafik")));
        QVERIFY2(text.contains(QStringLiteral("нет таблицы grafik в БД ") + sys), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Тесты недоступны")));
        QCOMPARE(caption, programTitle());
        QCOMPARE(icon, QStringLiteral("exclamation"));
        QCOMPARE(h.services.beeper.count(), 1);
        const QStringList lines = log.lines.filter(QStringLiteral("orbita.library: today's schedule cannot be read"));
        // One line only: the failure is logged once, not again on the way out.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QStringLiteral("error 3078")) && lines[0].contains(QStringLiteral("grafik")),
                 qPrintable(lines[0]));
        QVERIFY(!w.isLoaded());
        if (!atLoad) {
            // At least a bank and a test were shown, so the equal counts do not just compare two
            // empty trees.
            QVERIFY(nodesBefore >= 2);
            QCOMPARE(nodesAfter, nodesBefore);
        }
    }

    // A rebuild forgets the open bank but keeps the status bar and the menu
    // as the last click left them.
    void libraryRebuild()
    {
        EngineSeam engine;
        QString sourceBefore, sourceAfter;
        Bar barBefore, barAfter;
        bool testingAfter = false;
        int selectedAfter = -2;
        Script s;
        s.call(
            [&](Form &f) {
                auto &tree = mainOf(f).tree();
                f.userSelectNode(tree, tree.findKey(firstTestUnder(tree, tree.node(tree.roots().front()).text)), true);
            },
            QStringLiteral("click the first test"));
        // Starting the test opens its bank, which fills the NtzSource that the rebuild is expected
        // to clear.
        s.click("MnuTest(2)");
        s.call(
            [&](Form &f) {
                sourceBefore = startup::station().NtzSource;
                barBefore = barOf(f, St_FirstW::BankAndTestBar);
            },
            QStringLiteral("note the open bank"));
        s.click("MnuTest(1)");
        s.call(
            [&](Form &f) {
                sourceAfter = startup::station().NtzSource;
                barAfter = barOf(f, St_FirstW::BankAndTestBar);
                testingAfter = mainOf(f).menuItem(St_FirstW::TestingMenu).enabled();
                selectedAfter = mainOf(f).tree().selectedNode();
            },
            QStringLiteral("look after the rebuild"));
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h, {}, &engine);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY(!sourceBefore.isEmpty());
        QVERIFY(sourceAfter.isEmpty());
        QCOMPARE(barAfter.text, barBefore.text);
        QCOMPARE(barAfter.bold, barBefore.bold);
        // The menu item stays enabled although the selection is back on the first bank: a rebuild
        // does not count as a click on that node.
        QVERIFY(testingAfter);
        QCOMPARE(selectedAfter, 0);
    }

    // Rebuilding when the library header has become unreadable: the
    // data-access message, and the tree stays as it was.
    void rebuildWithoutALibraryHeader()
    {
        const QString sys = dir_.filePath(QStringLiteral("%1-copy.mdb").arg(++files_));
        QVERIFY(QFile::copy(demo_.systemDatabase, sys));
        QString text, caption, icon;
        // The two start values differ, so they cannot compare equal if the counting steps are not
        // played.
        int nodesBefore = -1, nodesAfter = -2;
        Script s;
        s.call(
            [&](Form &f) {
                nodesBefore = mainOf(f).tree().nodeCount();
                startup::station().SysDb->execute(QStringLiteral("DROP TABLE BSTLevel0"));
            },
            QStringLiteral("drop the library header"));
        s.click("MnuTest(1)");
        test::expectMessage(s, &text, &caption, &icon);
        // Escape closes the message here, where the other tests of this message use Return.
        s.press(keys::Escape);
        s.call([&](Form &f) { nodesAfter = mainOf(f).tree().nodeCount(); }, QStringLiteral("count the nodes"));
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h, sys);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // Only the opening words are compared, as the rest depends on the error.
        QVERIFY(text.startsWith(QStringLiteral("Возникла ошибка в исполнении программы: ")));
        QCOMPARE(icon, QStringLiteral("exclamation"));
        QCOMPARE(h.services.beeper.count(), 1);
        QVERIFY(nodesBefore >= 2);
        QCOMPARE(nodesAfter, nodesBefore);
    }

    void helpOpensBesideTheProgram_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("picture") << "ImgFon(1)";
        QTest::newRow("menu") << "MnuTest(3)";
    }
    void helpOpensBesideTheProgram()
    {
        QFETCH(QString, control);
        // The row's text names the control, so the picture and the menu item go through the same
        // script and must both open the same page.
        test::WindowHarness h(Script().click(ControlRef(control)).click("MnuTest(4)"), demoTime());
        run(h);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        const auto &opened = h.services.helpViewer.opened();
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened.front().filePath, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orb_otvet.html")));
        QCOMPARE(opened.front().command, HelpCommand::Contents);
        // The build puts the page beside the program.
        QVERIFY(QFile::exists(opened.front().filePath));
    }

    void aboutWindowFromThePicture()
    {
        QString caption, version;
        Script s;
        s.click("ImgFon(0)");  // nothing happens
        s.click("ImgFon(2)");
        s.call(
            [&](Form &f) {
                caption = f.caption();
                // The form passed in is now the about window, opened on top of the main one. The
                // cast throws if another form is there.
                version = dynamic_cast<review::ORB_About &>(f).versionLabel(review::ORB_About::VersionNumber).caption();
            },
            QStringLiteral("read the about window"));
        s.press(keys::Escape);
        s.click("MnuTest(4)");
        test::WindowHarness h(s, demoTime());
        run(h);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(caption, QStringLiteral("Об Орбите ОРБ_ТЕСТ"));
        QCOMPARE(version, review::ORB_About::programVersion());
        // Help belongs to ImgFon(1) alone, so the clicks on the other two pictures must not have
        // opened it.
        QVERIFY(h.services.helpViewer.opened().empty());
    }

    void showStationStatusWithoutAMainWindow()
    {
        // The windows of the tests before this one were local to them, and the instance must be
        // null again once they are destroyed.
        QVERIFY(!St_FirstW::instance());
        library::ShowStationStatus();  // nothing to write into, nothing happens
    }
};

// Runs with a QCoreApplication, so no display is needed. The help test depends on that object for
// the program's directory.
QTEST_GUILESS_MAIN(TestStFirstW)
#include "tst_st_first_w.moc"
