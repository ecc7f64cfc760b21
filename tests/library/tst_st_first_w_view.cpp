// The main window rendered with Qt, offscreen: borderless and maximised,
// the menu, the tree with its icons, the status bars at the bottom, the
// pictures placed from twips with their tool tips, and a click on a test
// reaching the model and coming back as the bold status bar.
#include "library/st_first_w.h"

#include "common/clock.h"
#include "demo/generator.h"
#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/services.h"
#include "startup/station_state.h"
#include "../forms/view_keys.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;
using library::St_FirstW;

namespace {

QIcon testIcon(const QString &name)
{
    if (name != QLatin1String("1") && name != QLatin1String("2"))
        return {};
    QPixmap pm(16, 16);
    pm.fill(name == QLatin1String("1") ? Qt::blue : Qt::green);
    return QIcon(pm);
}

}  // namespace

class TestStFirstWView : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    demo::DemoFiles demo_;
    const QDate demoDay{2026, 3, 5};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        useQtScreen();
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), demoDay);
    }

    void widgetsFollowTheModel()
    {
        common::ManualClock clock(QDateTime(demoDay, QTime(10, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        startup::station().reset();
        startup::station().SysDb = db::Connection::open(demo_.systemDatabase, db::OpenMode::ReadWrite);

        St_FirstW w;
        w.show();
        QVERIFY(w.tree().nodeCount() >= 2);
        FormView view(w, testIcon);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const double dx = view.logicalDpiX(), dy = view.logicalDpiY();

        QVERIFY(view.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(view.windowState() & Qt::WindowMaximized);
        QCOMPARE(view.windowTitle(), QStringLiteral("Орбита "));

        // The menu bar.
        QVERIFY(view.menuBar());
        QStringList menus;
        for (QAction *a : view.menuBar()->actions())
            menus << a->text();
        // Each with a mnemonic: Alt+Б, Alt+Т, Alt+И, Alt+В.
        QCOMPARE(menus, (QStringList{QStringLiteral("&Библиотека "), QStringLiteral("&Тестирование"),
                                     QStringLiteral("&Инструкции"), QStringLiteral("&Выход")}));
        QAction *testing = view.actionOf(w.menuItem(St_FirstW::TestingMenu).ref());
        QVERIFY(testing && !testing->isEnabled());

        // The tree: its place, its nodes and icons.
        auto *tree = qobject_cast<QTreeView *>(view.widgetOf(w.tree()));
        QVERIFY(tree);
        const Tree &model = w.tree();
        QCOMPARE(tree->geometry(), twipsToPixels(model.left(), model.top(), model.width(), model.height(), dx, dy));
        const QAbstractItemModel *nodes = tree->model();
        QCOMPARE(nodes->rowCount(), int(model.roots().size()));
        const QModelIndex bank = nodes->index(0, 0);
        QCOMPARE(bank.data().toString(), model.node(model.roots().front()).text);
        QVERIFY(tree->isExpanded(bank));
        const QIcon bankIcon = bank.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!bankIcon.isNull());
        QVERIFY(nodes->rowCount(bank) > 0);
        const QModelIndex test = nodes->index(0, 0, bank);
        QCOMPARE(test.data().toString(), model.node(model.node(model.roots().front()).children.front()).text);
        const QIcon testNodeIcon = test.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!testNodeIcon.isNull());
        QVERIFY(bankIcon.pixmap(16).toImage().pixelColor(8, 8) != testNodeIcon.pixmap(16).toImage().pixelColor(8, 8));

        // The status bars at the bottom, in front of the tree.
        auto *library = qobject_cast<QStatusBar *>(view.widgetOf(w.statusBar(St_FirstW::LibraryBar)));
        auto *bankAndTest = qobject_cast<QStatusBar *>(view.widgetOf(w.statusBar(St_FirstW::BankAndTestBar)));
        QVERIFY(library && bankAndTest);
        QCOMPARE(library->geometry().bottom(), view.clientArea()->height() - 1);
        QCOMPARE(bankAndTest->geometry().bottom() + 1, library->geometry().top());
        QCOMPARE(library->width(), view.clientArea()->width());
        QVERIFY(library->isVisible() && bankAndTest->isVisible());
        const auto children = view.clientArea()->children();
        QVERIFY(children.indexOf(library) > children.indexOf(tree));
        auto *libraryText = library->findChild<QLabel *>();
        QVERIFY(libraryText);
        // The panels are as high as their text needs: nothing is cut off.
        QVERIFY(library->height() >= library->minimumSizeHint().height());
        QVERIFY(libraryText->height() >= libraryText->sizeHint().height());
        QCOMPARE(libraryText->text(), w.statusBar(St_FirstW::LibraryBar).simpleText());
        QVERIFY(!libraryText->text().isEmpty());

        // The pictures.
        for (const auto i : {St_FirstW::EmptyArea, St_FirstW::HelpIcon, St_FirstW::Emblem}) {
            const Image &img = w.picture(i);
            QWidget *pic = view.widgetOf(img);
            QVERIFY(pic);
            QCOMPARE(pic->geometry(), twipsToPixels(img.left(), img.top(), img.width(), img.height(), dx, dy));
            QCOMPARE(pic->toolTip(), img.toolTip());
            QVERIFY(pic->geometry().left() >= tree->geometry().right());
        }
        QCOMPARE(view.widgetOf(w.picture(St_FirstW::Emblem))->toolTip(), QStringLiteral("Здесь щелкните мышью"));

        // A click on a test: the model hears it, the status bar turns bold.
        const QRect r = tree->visualRect(test);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        auto *panel = bankAndTest->findChild<QLabel *>();
        QVERIFY(panel);
        QTRY_COMPARE(panel->text(), bank.data().toString() + QLatin1Char('-') + test.data().toString());
        QVERIFY(panel->font().bold() || bankAndTest->font().bold());
        QVERIFY(testing->isEnabled());

        // The menu "Инструкции" and a click on the help icon ask the help viewer.
        view.actionOf(w.menuItem(St_FirstW::InstructionsMenu).ref())->trigger();
        QCOMPARE(services.helpViewer.opened().size(), size_t(1));
        QTest::mouseClick(view.widgetOf(w.picture(St_FirstW::HelpIcon)), Qt::LeftButton);
        QCOMPARE(services.helpViewer.opened().size(), size_t(2));
        QCOMPARE(services.helpViewer.opened().back().filePath, St_FirstW::helpFilePath());
        startup::station().reset();
    }

    // Enter on a test node starts it once: the key that opened the first
    // window of the start does not go on to the tree once that window has
    // closed.
    void enterStartsTheTestOnce()
    {
        common::ManualClock clock(QDateTime(demoDay, QTime(10, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        QtModalShower shower;
        ScopedModalShower scopedShower(shower);
        startup::station().reset();
        startup::station().SysDb = db::Connection::open(demo_.systemDatabase, db::OpenMode::ReadWrite);

        // Each start shows the first window of a start, closed at once as a
        // cancel would.
        struct ProbeStarter final : library::TestStarter {
            explicit ProbeStarter(QObject &timers) : timers(timers) {}
            void startTesting() override
            {
                ++starts;
                Form probe(QStringLiteral("Probe"));
                probe.move(0, 0, 2400, 1200);
                QTimer::singleShot(50, &timers, [&probe] { probe.close(); });
                ModalShower::current().showModal(probe);
            }
            QObject &timers;
            int starts = 0;
        } starter(probe_);
        const int &starts = starter.starts;

        St_FirstW w(&starter);
        w.show();
        FormView view(w, testIcon);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *tree = qobject_cast<QTreeView *>(view.widgetOf(w.tree()));
        QVERIFY(tree);
        const QModelIndex test = tree->model()->index(0, 0, tree->model()->index(0, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(test).center());
        QTRY_VERIFY(view.actionOf(w.menuItem(St_FirstW::TestingMenu).ref())->isEnabled());
        tree->setFocus();

        test::pressKey(&view, Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(starts, 1);

        // A double click, too, starts it once.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(test).center());
        QTest::qWait(200);
        QCOMPARE(starts, 2);

        startup::station().reset();
    }

private:
    QObject probe_;
};

QTEST_MAIN(TestStFirstWView)
#include "tst_st_first_w_view.moc"
