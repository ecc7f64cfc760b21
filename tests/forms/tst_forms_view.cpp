// The Qt renderer, offscreen: widgets follow the model (places in pixels,
// captions, colours, visibility, enablement), input reaches the handlers and
// the re-render shows their effect, and the Qt modal loop returns when the
// form closes.

#include "demo_forms.h"

#include "common/clock.h"
#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/qt/qt_translation.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

// Finds the widget the view made for a control and casts it to the wanted class. A missing widget
// and one of another class both give null. The warning names the reference but does not fail a
// test, so callers check the pointer with QVERIFY before they use it.
template <class W>
W *widget(const FormView &view, const char *ref)
{
    auto *w = qobject_cast<W *>(view.widgetOf(ControlRef(ref)));
    if (!w)
        qWarning("no widget of the right kind for %s", ref);
    return w;
}

// A library-like window: a tree with icons, a status bar, a picture box with
// drawing, a check box; a tree click writes the status bar.
class Library : public Form {
public:
    // Builds the whole form before it is shown. The tests rely on the numbers fixed here: the bank
    // is node 0 and its two children are nodes 1 and 2, in the order they are added.
    Library() : Form(QStringLiteral("Library"))
    {
        setCaption(QStringLiteral("Орбита "));
        setBorderStyle(BorderStyle::None);
        move(0, 0, 9000, 6000);
        auto &tree = add<Tree>(QStringLiteral("TrvBT"));
        tree.move(0, 0, 6000, 4000);
        // A parent of -1 makes a top-level node. The next four arguments are the key, the text,
        // the icon name and the tag. The tests find the key in the log and the icon name in the
        // icon callback, and onNodeClick branches on the tag.
        const int bank = tree.addNode(-1, QStringLiteral("C:\\b.mdb"), QStringLiteral("Банк"), QStringLiteral("bank"), QStringLiteral("NTZ"));
        tree.addNode(bank, QStringLiteral("17key3"), QStringLiteral("Физика"), QStringLiteral("test"), QStringLiteral("Test"));
        tree.addNode(bank, QStringLiteral("4key1"), QStringLiteral("Алгебра"), QStringLiteral("test"), QStringLiteral("Test"));
        tree.expandAll();
        tree.setSelectedNode(bank);
        // The number after the name is the control's index, so this bar is referred to as
        // "StBar(1)". An index of 0 counts as an index too: the check box below is
        // "FieldForCheck(0)", not plain "FieldForCheck".
        auto &bar = add<StatusBar>(QStringLiteral("StBar"), 1);
        bar.addPanel(QStringLiteral("Тест не выбран"), 4000, true);
        bar.setFontSize(10);
        auto &pic = add<PictureBox>(QStringLiteral("Pct"));
        pic.setBorderStyle(0);
        pic.move(6000, 0, 1500, 1500);
        pic.setBackColor(0xFFFFFF);
        // Colours hold red in the low byte and blue in the high one: 0x0000FF is red and 0xFF0000
        // is blue. The box is filled, while the circle is an outline around (1050, 1050), so its
        // centre keeps the white background. The pixel checks in treeClicksAndPaintedControls
        // depend on both.
        pic.box(150, 150, 600, 600, 0x0000FF, true);
        pic.circle(1050, 1050, 300, 0xFF0000);
        auto &check = add<CheckBox>(QStringLiteral("FieldForCheck"), 0);
        check.move(6000, 1800, 372, 372);
        auto &img = add<Image>(QStringLiteral("ImgFon"), 1);
        img.move(7500, 0, 600, 600);
        img.setStretch(true);
        img.setToolTip(QStringLiteral("Здесь щелкните мышью"));
        // The picture is 2 by 2 pixels, far smaller than the 600 by 600 twips of the control, so a
        // red pixel near the control's far corner proves that it was stretched.
        QImage red(2, 2, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        // The format has to be named because a buffer has no file name to take it from.
        red.save(&buf, "PNG");
        img.setPicture(png, red.size());
        const QStringList menus{QStringLiteral("Библиотека "), QStringLiteral("Тестирование"),
                                QStringLiteral("Инструкции"), QStringLiteral("Выход")};
        // Menu indexes start at 1 and the list at 0, hence menus[i - 1]. MnuTest(2) therefore
        // carries the second caption and becomes the second action in the menu bar.
        for (int i = 1; i <= 4; ++i)
            add<Menu>(QStringLiteral("MnuTest"), i).setCaption(menus[i - 1]);
        get<Menu>("MnuTest(2)").setEnabled(false);
    }
    QStringList log;

protected:
    // Logs the node's key, then writes the panel. For a node tagged "Test" the text is the
    // parent's text, a dash and its own text, in bold: node 1 gives "Банк-Физика". A node with
    // that tag must have a parent, because the parent's number is used to look up a node. Other
    // nodes put back the initial text and normal weight.
    void onNodeClick(Tree &t, int n) override
    {
        log << QStringLiteral("node %1").arg(t.node(n).key);
        auto &bar = get<StatusBar>("StBar(1)");
        if (t.node(n).tag == QLatin1String("Test")) {
            bar.setPanelText(0, t.node(t.node(n).parent).text + QLatin1Char('-') + t.node(n).text);
            bar.setFontBold(true);
        } else {
            bar.setPanelText(0, QStringLiteral("Тест не выбран"));
            bar.setFontBold(false);
        }
    }
    // Logs clicks from the form's controls in one place. The display name includes the index where
    // there is one, which gives entries such as "click ImgFon(1)" and "click TrvBT".
    void onClick(Control &c) override { log << QStringLiteral("click %1").arg(c.displayName()); }
};

}  // namespace

class TestFormsView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the Qt screen is in use before a
    // form is built.
    void initTestCase() { useQtScreen(); }

    // Checks the first rendering property by property, then changes the model from outside a
    // handler and checks that the same widgets pick the changes up.
    void widgetsFollowTheModel()
    {
        demo::Login login;
        login.show();
        FormView view(login);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Expected places are computed from the view's own resolution, so the checks do not assume
        // a particular DPI. The worked numbers in the comments below use 96 DPI, where one pixel
        // is 15 twips.
        const double dx = view.logicalDpiX(), dy = view.logicalDpiY();
        QCOMPARE(view.windowTitle(), QStringLiteral("Вход"));

        auto *ok = widget<QPushButton>(view, "cmdOK");
        auto *cancel = widget<QPushButton>(view, "cmdCancel");
        auto *journal = widget<QLabel>(view, "lblJournal");
        auto *status = widget<QLabel>(view, "lblStatus");
        auto *combo = widget<QComboBox>(view, "ComboJur");
        auto *password = widget<QLineEdit>(view, "txtPassword");
        QVERIFY(ok && cancel && journal && status && combo && password);

        // Width and height are differences of converted edges, not converted lengths, so controls
        // that touch in twips also touch in pixels. At 96 DPI the left edge 1080 becomes 72 and
        // the right edge 2295 becomes 153, giving a width of 81; the top 1200 becomes 80 and the
        // bottom 1575 becomes 105, giving a height of 25.
        QCOMPARE(ok->geometry(), QRect(qt::twipsToPixels(1080, dx), qt::twipsToPixels(1200, dy),
                                       qt::twipsToPixels(1080 + 1215, dx) - qt::twipsToPixels(1080, dx),
                                       qt::twipsToPixels(1200 + 375, dy) - qt::twipsToPixels(1200, dy)));
        // The overload for whole rectangles takes x, y, width and height in twips. At 96 DPI the
        // result is 72, 38, 224 and 21 pixels.
        QCOMPARE(password->geometry(), qt::twipsToPixels(1080, 570, 3360, 315, dx, dy));
        QCOMPARE(view.clientArea()->size(),
                 QSize(qt::twipsToPixels(login.scaleWidth(), dx), qt::twipsToPixels(login.scaleHeight(), dy)));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(ok->toolTip(), QStringLiteral("Войти"));
        QVERIFY(ok->isDefault());
        QCOMPARE(journal->text(), QStringLiteral("Журнал:"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QStringLiteral("Вторая"));
        QVERIFY(combo->isEditable());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!status->isVisible());
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(view.clientArea()->palette().color(QPalette::Window), QColor(192, 192, 192));
        QVERIFY(view.windowFlags() & Qt::Dialog);
        QVERIFY(!(view.windowFlags() & Qt::WindowCloseButtonHint));

        // Changes outside a handler are rendered on the next turn, into the same widgets.
        login.get<Button>("cmdCancel").setEnabled(false);
        login.get<Button>("cmdOK").move(120, 1200, 2000, 375);
        login.get<Label>("lblStatus").setCaption(QStringLiteral("Готово"));
        login.get<Label>("lblStatus").setVisible(true);
        // 0x8000 sets the middle byte to 128, which is the green part, hence QColor(0, 128, 0)
        // below.
        login.get<Label>("lblStatus").setForeColor(0x8000);
        // Runs the event loop until the pending render has happened. The changes above were made
        // in one turn and are rendered together, so the checks that follow need no waiting of
        // their own.
        QTRY_VERIFY(!cancel->isEnabled());
        QCOMPARE(widget<QPushButton>(view, "cmdCancel"), cancel);
        QCOMPARE(ok->x(), qt::twipsToPixels(120, dx));
        // The right edge is 120 + 2000 = 2120 twips. At 96 DPI the edges fall on pixels 141 and 8,
        // so the width is 133.
        QCOMPARE(ok->width(), qt::twipsToPixels(2120, dx) - qt::twipsToPixels(120, dx));
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Готово"));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    // Drives the widgets as a user would and checks the model after each input, then checks what
    // the handlers' changes look like in the widgets.
    void inputReachesTheHandlers()
    {
        demo::Login login;
        login.show();
        FormView view(login);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *ok = widget<QPushButton>(view, "cmdOK");
        auto *status = widget<QLabel>(view, "lblStatus");
        auto *combo = widget<QComboBox>(view, "ComboJur");
        auto *password = widget<QLineEdit>(view, "txtPassword");
        QVERIFY(ok && status && combo && password);

        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("nope"));
        // Typing must reach the model without a sync, and the widget's focus must become the
        // form's focused control.
        QCOMPARE(login.get<TextBox>("txtPassword").text(), QStringLiteral("nope"));
        QCOMPARE(login.focused(), &login.get<TextBox>("txtPassword"));
        // mouseClick delivers its events directly, so the handler and the render after it have
        // finished when it returns. This is why the checks below do not wait.
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(login.log.filter(QStringLiteral("click cmdOK")).size(), 1);
        // The re-render after the handler shows its effect at once.
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Неверный пароль"));
        QCOMPARE(password->text(), QString());

        // The user's choice of an item runs the click handler with the item's data.
        combo->setCurrentIndex(2);
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user, so the test emits it itself.
        Q_EMIT combo->activated(2);
        QCOMPARE(login.get<ComboBox>("ComboJur").listIndex(), 2);
        QCOMPARE(login.get<ComboBox>("ComboJur").itemData(2), 2);

        // Esc goes to the cancel button through the model, not to the widget.
        password->setFocus();
        // The key is sent to the password box, which has the focus, yet the log must show a click
        // on cmdCancel. That handler unloads the form at once; the window may disappear on a later
        // turn, so its check waits.
        QTest::keyClick(password, Qt::Key_Escape);
        QVERIFY(!login.isLoaded());
        QVERIFY(login.log.contains(QStringLiteral("click cmdCancel")));
        QTRY_VERIFY(!view.isVisible());
    }

    void treeClicksAndPaintedControls()
    {
        // Declared before the view because the icon callback, which the view is given, holds a
        // reference to it.
        QStringList iconsAsked;
        Library lib;
        lib.show();
        // The view asks this callback for an icon by the name stored in a node. It records the
        // names, so the test can see that both "bank" and "test" were requested.
        FormView view(lib, [&](const QString &name) {
            iconsAsked << name;
            QPixmap pm(16, 16);
            pm.fill(name == QLatin1String("bank") ? Qt::blue : Qt::green);
            return QIcon(pm);
        });
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.windowFlags() & Qt::FramelessWindowHint);

        auto *tree = widget<QTreeView>(view, "TrvBT");
        QVERIFY(tree);
        const QAbstractItemModel *nodes = tree->model();
        QCOMPARE(nodes->rowCount(), 1);
        const QModelIndex bank = nodes->index(0, 0);
        QCOMPARE(bank.data().toString(), QStringLiteral("Банк"));
        QCOMPARE(nodes->rowCount(bank), 2);
        QVERIFY(tree->isExpanded(bank));
        QCOMPARE(tree->currentIndex(), bank);
        QVERIFY(!bank.data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(iconsAsked.contains(QStringLiteral("bank")));
        QVERIFY(iconsAsked.contains(QStringLiteral("test")));

        auto *bar = widget<QStatusBar>(view, "StBar(1)");
        QVERIFY(bar);
        // Panels are labels inside the status bar, found by an object name made of "panel" and the
        // panel's number from 0.
        auto *panel = bar->findChild<QLabel *>(QStringLiteral("panel0"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("Тест не выбран"));
        QVERIFY(!panel->font().bold());

        const QModelIndex physics = nodes->index(0, 0, bank);
        // An item view takes mouse input through its viewport, and visualRect is in viewport
        // coordinates, so the click must go there and not to the tree widget. The row is the
        // bank's first child, which is node 1 in the model. One click produces both a node click
        // and a plain click in the log.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(physics).center());
        QCOMPARE(lib.get<Tree>("TrvBT").selectedNode(), 1);
        QVERIFY(lib.log.contains(QStringLiteral("node 17key3")));
        QVERIFY(lib.log.contains(QStringLiteral("click TrvBT")));
        QCOMPARE(panel->text(), QStringLiteral("Банк-Физика"));
        QVERIFY(panel->font().bold());

        // A selection by code moves the tree's current item.
        lib.get<Tree>("TrvBT").setSelectedNode(2);
        // Node 2 is the bank's second child, so it sits at row 1 under the bank. The change came
        // from code, hence the wait for the next render.
        QTRY_COMPARE(tree->currentIndex(), nodes->index(1, 0, bank));

        // The picture box paints its drawing in twips.
        QWidget *pic = view.widgetOf(ControlRef("Pct"));
        QVERIFY(pic);
        // Grabbing paints the widget into an image whose pixels can be read.
        const QImage img = pic->grab().toImage();
        const double dx = pic->logicalDpiX(), dy = pic->logicalDpiY();
        // The three points are inside the filled box, at the circle's centre and outside both
        // shapes. At 96 DPI the first lies at pixel (25, 25) and the box starts at pixel 10. The
        // second shows that the circle is not filled and the third shows the background colour.
        QCOMPARE(img.pixelColor(qt::twipsToPixels(375, dx), qt::twipsToPixels(375, dy)), QColor(255, 0, 0));
        QCOMPARE(img.pixelColor(qt::twipsToPixels(1050, dx), qt::twipsToPixels(1050, dy)), QColor(255, 255, 255));
        QCOMPARE(img.pixelColor(qt::twipsToPixels(100, dx), qt::twipsToPixels(1400, dy)), QColor(255, 255, 255));

        // A check box click toggles the model, and the model's value shows.
        auto *check = widget<QCheckBox>(view, "FieldForCheck(0)");
        QVERIFY(check);
        // The click is aimed near the left edge at half height, where the check mark is drawn,
        // since a check box does not react over its whole rectangle.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        QCOMPARE(lib.get<CheckBox>("FieldForCheck(0)").value(), 1);
        QVERIFY(lib.log.contains(QStringLiteral("click FieldForCheck(0)")));
        lib.get<CheckBox>("FieldForCheck(0)").setValue(0);
        QTRY_VERIFY(!check->isChecked());

        // An image stretches its picture; a click on it reaches the handler.
        QWidget *image = view.widgetOf(ControlRef("ImgFon(1)"));
        QVERIFY(image);
        QCOMPARE(image->toolTip(), QStringLiteral("Здесь щелкните мышью"));
        // At 96 DPI the image is 40 pixels wide and high, so this reads pixel (38, 38), which an
        // unstretched 2 by 2 picture in the top left corner would not cover.
        QCOMPARE(image->grab().toImage().pixelColor(image->width() - 2, image->height() - 2), QColor(255, 0, 0));
        QTest::mouseClick(image, Qt::LeftButton);
        QVERIFY(lib.log.contains(QStringLiteral("click ImgFon(1)")));
    }

    // The tree view follows its control's nodes (texts, expansion, a tree
    // built anew) and passes keys on as the user's selection and expansion.
    void treeViewFollowsItsNodes()
    {
        Library lib;
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *tree = widget<QTreeView>(view, "TrvBT");
        QVERIFY(tree);
        const QAbstractItemModel *nodes = tree->model();
        auto &model = lib.get<Tree>("TrvBT");
        // Reads the rows from the item model behind the widget, not from the control, so it tells
        // what the view currently shows. An invalid parent index stands for the top level.
        const auto rowTexts = [&](const QModelIndex &parent) {
            QStringList texts;
            for (int row = 0; row < nodes->rowCount(parent); ++row)
                texts << nodes->index(row, 0, parent).data().toString();
            return texts;
        };

        // Keys move the current node and collapse and expand it in the model.
        tree->setFocus();
        // The bank is selected at the start and is expanded, so Down moves to its first child,
        // node 1, and Up returns to node 0.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(model.selectedNode(), 1);
        QVERIFY(lib.log.contains(QStringLiteral("node 17key3")));
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(model.selectedNode(), 0);
        // Left on an expanded node collapses it. The control has to learn of this, or the next
        // render would open the node again.
        QTest::keyClick(tree, Qt::Key_Left);
        QVERIFY(!model.node(0).expanded);
        QVERIFY(!tree->isExpanded(nodes->index(0, 0)));
        model.setExpanded(0, true);
        QTRY_VERIFY(tree->isExpanded(nodes->index(0, 0)));

        // A new text shows in its row; a sorted node shows its children in order.
        model.setNodeText(2, QStringLiteral("Геометрия"));
        QTRY_COMPARE(rowTexts(nodes->index(0, 0)), (QStringList{QStringLiteral("Физика"), QStringLiteral("Геометрия")}));
        // Sorting changes the rows, not the node numbers the test uses: Геометрия moves above
        // Физика although it is still node 2. The bank must stay expanded through the reordering.
        model.setSorted(0, true);
        QTRY_COMPARE(rowTexts(nodes->index(0, 0)), (QStringList{QStringLiteral("Геометрия"), QStringLiteral("Физика")}));
        QVERIFY(tree->isExpanded(nodes->index(0, 0)));

        // Built anew: until the view follows, it shows (and paints) the rows
        // it had, not nodes that are gone.
        model.clear();
        const int second = model.addNode(-1, QStringLiteral("C:\\c.mdb"), QStringLiteral("Второй банк"));
        model.addNode(second, QStringLiteral("5key1"), QStringLiteral("Химия"));
        model.addNode(-1, QStringLiteral("C:\\d.mdb"), QStringLiteral("Третий банк"));
        // No event loop has run since clear(), so the view still lists the old bank. This works
        // only if the view's rows do not depend on the control's nodes, which have already been
        // replaced. Painting at this moment must work as well.
        QCOMPARE(rowTexts({}), QStringList{QStringLiteral("Банк")});
        QVERIFY(!tree->grab().isNull());
        QTRY_COMPARE(rowTexts({}), (QStringList{QStringLiteral("Второй банк"), QStringLiteral("Третий банк")}));
        QCOMPARE(rowTexts(nodes->index(0, 0)), QStringList{QStringLiteral("Химия")});
        // The new nodes start collapsed and without a selection; nothing is carried over from the
        // old bank, even though the new first node takes the same row.
        QVERIFY(!tree->isExpanded(nodes->index(0, 0)));
        QCOMPARE(tree->currentIndex(), QModelIndex());
    }

    // A tree built anew over the same roots (keys in the same rows) keeps
    // handles on its roots; any other tree is taken anew. Either way the view
    // shows the new children, the expansion the control asks for and its
    // selected node, and a handle on a child that is gone is invalid.
    void treeBuiltAnewOverItsRoots_data()
    {
        QTest::addColumn<QString>("secondKey");
        QTest::addColumn<bool>("rootsKept");
        QTest::newRow("same roots") << QStringLiteral("C:\\b.mdb") << true;
        QTest::newRow("another root") << QStringLiteral("C:\\c.mdb") << false;
        QTest::newRow("a root without key") << QString() << false;
    }
    void treeBuiltAnewOverItsRoots()
    {
        QFETCH(QString, secondKey);
        QFETCH(bool, rootsKept);
        Library lib;
        auto &model = lib.get<Tree>("TrvBT");
        const auto build = [&model](const QString &key, const QStringList &first, const QStringList &second) {
            model.clear();
            const int a = model.addNode(-1, QStringLiteral("C:\\a.mdb"), QStringLiteral("Банк А"));
            for (const QString &text : first)
                model.addNode(a, text + QStringLiteral("key1"), text);
            const int b = model.addNode(-1, key, QStringLiteral("Банк Б"));
            for (const QString &text : second)
                model.addNode(b, text + QStringLiteral("key2"), text);
            model.setExpanded(a, true);
            return b;
        };
        build(QStringLiteral("C:\\b.mdb"), {QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3")});
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *tree = widget<QTreeView>(view, "TrvBT");
        QVERIFY(tree);
        const QAbstractItemModel *nodes = tree->model();
        const auto rowTexts = [&](const QModelIndex &parent) {
            QStringList texts;
            for (int row = 0; row < nodes->rowCount(parent); ++row)
                texts << nodes->index(row, 0, parent).data().toString();
            return texts;
        };
        QVERIFY(tree->isExpanded(nodes->index(0, 0)));
        QVERIFY(!tree->isExpanded(nodes->index(1, 0)));
        const QPersistentModelIndex root = nodes->index(1, 0);
        const QPersistentModelIndex child = nodes->index(1, 0, nodes->index(0, 0));

        const int b = build(secondKey, {QStringLiteral("4")}, {QStringLiteral("5"), QStringLiteral("6")});
        model.setExpanded(b, true);
        model.setSelectedNode(model.findKey(QStringLiteral("6key2")));
        view.sync();
        QCOMPARE(rowTexts({}), (QStringList{QStringLiteral("Банк А"), QStringLiteral("Банк Б")}));
        QCOMPARE(rowTexts(nodes->index(0, 0)), QStringList{QStringLiteral("4")});
        QCOMPARE(rowTexts(nodes->index(1, 0)), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
        QVERIFY(tree->isExpanded(nodes->index(0, 0)));
        QVERIFY(tree->isExpanded(nodes->index(1, 0)));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("6"));
        QVERIFY(!child.isValid());
        QCOMPARE(root.isValid(), rootsKept);
        if (rootsKept)
            QCOMPARE(root.data().toString(), QStringLiteral("Банк Б"));

        // Taken anew again with the first root collapsed: the view follows.
        build(QStringLiteral("C:\\b.mdb"), {QStringLiteral("7")}, {});
        model.setExpanded(0, false);
        view.sync();
        QCOMPARE(rowTexts(nodes->index(0, 0)), QStringList{QStringLiteral("7")});
        QCOMPARE(nodes->rowCount(nodes->index(1, 0)), 0);
        QVERIFY(!tree->isExpanded(nodes->index(0, 0)));
        QCOMPARE(tree->currentIndex(), QModelIndex());
        QVERIFY(!tree->grab().isNull());
    }

    void menusAreTheMenuBar()
    {
        Library lib;
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.menuBar());
        const QList<QAction *> actions = view.menuBar()->actions();
        QCOMPARE(actions.size(), 4);
        // The caption was set without an ampersand, while the action's text has one before the
        // first letter. The trailing space of the caption is kept.
        QCOMPARE(actions[0]->text(), QStringLiteral("&Библиотека "));
        QVERIFY(!actions[1]->isEnabled());
        // The controls' client area starts below the menu bar.
        QCOMPARE(view.clientArea()->y(), view.menuBar()->height());
        // The client area keeps the full height the form asks for, so the menu bar takes no room
        // from the controls.
        QCOMPARE(view.clientArea()->height(), qt::twipsToPixels(lib.scaleHeight(), view.logicalDpiY()));
        lib.get<Menu>("MnuTest(2)").setEnabled(true);
        QTRY_VERIFY(actions[1]->isEnabled());
        view.actionOf(ControlRef("MnuTest(2)"))->trigger();
        QVERIFY(lib.log.contains(QStringLiteral("click MnuTest(2)")));
    }

    void controlsAddedAndRemovedAtRunTime()
    {
        Library lib;
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Adds a second member to the FieldForCheck array while the window is already on screen.
        auto &extra = lib.add<CheckBox>(QStringLiteral("FieldForCheck"), 1);
        extra.move(6000, 2400, 372, 372);
        // sync() renders now instead of on the next turn, so the new widget can be looked up
        // straight away.
        view.sync();
        // A QPointer turns null when its widget is destroyed, which lets the test watch for the
        // deletion without touching a dead object.
        QPointer<QWidget> w = view.widgetOf(extra);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        lib.remove("FieldForCheck(1)");
        view.sync();
        // The view forgets the widget during the sync, but the widget itself may be deleted on a
        // later turn, so only the second check waits. The lookup goes by reference because the
        // control has just been removed from the form.
        QVERIFY(!view.widgetOf(ControlRef("FieldForCheck(1)")));
        QTRY_VERIFY(w.isNull());
    }

    // A frame given a caption becomes a group box and a text box made
    // multi-line a plain text edit once the structure is rendered again;
    // what lies in the frame moves into the new widget and still takes its
    // clicks.
    void widgetReplacedWhenTheControlNeedsAnother()
    {
        Library lib;
        auto &frame = lib.add<Frame>(QStringLiteral("Fra"));
        // Without a border and a caption the frame does not need a group box; the caption set
        // later is what calls for one.
        frame.setBorderStyle(0);
        frame.move(0, 4200, 3000, 1500);
        auto &inner = lib.add<Label>(QStringLiteral("LblIn"), &frame);
        inner.setCaption(QStringLiteral("внутри"));
        inner.move(200, 400, 1500, 300);
        auto &box = lib.add<TextBox>(QStringLiteral("Txt"));
        box.move(3200, 4200, 2000, 400);
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!qobject_cast<QGroupBox *>(view.widgetOf(frame)));
        QVERIFY(qobject_cast<QLineEdit *>(view.widgetOf(box)));

        frame.setCaption(QStringLiteral("Группа"));
        box.setMultiLine(true);
        // Adding a control changes the form's structure, so here the replacements happen together
        // with a structural render. widgetReplacedAtRunTime covers the case where nothing is
        // added.
        lib.add<CheckBox>(QStringLiteral("FieldForCheck"), 1).move(6000, 2400, 372, 372);
        view.sync();
        auto *group = qobject_cast<QGroupBox *>(view.widgetOf(frame));
        QVERIFY(group);
        QCOMPARE(group->title(), QStringLiteral("Группа"));
        QVERIFY(qobject_cast<QPlainTextEdit *>(view.widgetOf(box)));
        QWidget *label = view.widgetOf(inner);
        // The label must now be a child of the new group box. Had it stayed in the old frame's
        // widget, it would go away with it.
        QCOMPARE(label->parentWidget(), group);
        QVERIFY(label->isVisible());
        // Clearing the log lets the check below demand exactly one entry, so a label connected
        // twice after the move would be noticed.
        lib.log.clear();
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(lib.log, QStringList{QStringLiteral("click LblIn")});
    }

    // A control changed at run time so that it needs another kind of widget
    // gets it at the next sync, with no control added or removed: the focus
    // and the text stay, what lies in the frame moves into the new widget
    // and still takes its clicks, and no other widget is made anew.
    void widgetReplacedAtRunTime_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("kindBefore");
        QTest::addColumn<QString>("kindAfter");
        QTest::newRow("text box made multi-line") << "Txt" << "QLineEdit" << "QPlainTextEdit";
        QTest::newRow("frame given a caption") << "Fra" << "orbita::forms::qt::FrameWidget" << "QGroupBox";
    }

    void widgetReplacedAtRunTime()
    {
        QFETCH(QString, changed);
        QFETCH(QString, kindBefore);
        QFETCH(QString, kindAfter);
        Form form(QStringLiteral("Answer"));
        form.move(0, 0, 9000, 6000);
        auto &frame = form.add<Frame>(QStringLiteral("Fra"));
        frame.setBorderStyle(0);
        frame.move(0, 0, 4000, 3000);
        auto &inner = form.add<Button>(QStringLiteral("CmdIn"), &frame);
        inner.setCaption(QStringLiteral("Внутри"));
        inner.move(200, 400, 1500, 400);
        auto &box = form.add<TextBox>(QStringLiteral("Txt"));
        box.move(4500, 0, 3000, 1200);
        box.setText(QStringLiteral("мой ответ"));
        form.show();
        FormView view(form);
        view.present();
        // Qt reports a focus widget only for an active window, so being exposed is not enough for
        // the focus check at the end.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The focus is set in the model, and the sync passes it on to the widget. It must then
        // survive the replacement, both when the text box itself is replaced and when the frame
        // is.
        QVERIFY(box.setFocus());
        view.sync();
        // The cast gives both branches of the conditional a common type, so the reference binds to
        // the control itself. The other control is kept as the one whose widget must stay the same
        // object.
        Control &c = changed == QLatin1String("Txt") ? static_cast<Control &>(box) : frame;
        const Control &unchanged = &c == &box ? static_cast<Control &>(frame) : box;
        QPointer<QWidget> before = view.widgetOf(c);
        const QWidget *other = view.widgetOf(unchanged);
        // Compares the exact class name, because a cast would also accept derived classes.
        QCOMPARE(before->metaObject()->className(), kindBefore);

        if (&c == &box)
            box.setMultiLine(true);
        else
            frame.setCaption(QStringLiteral("Группа"));
        view.sync();

        QWidget *after = view.widgetOf(c);
        QCOMPARE(after->metaObject()->className(), kindAfter);
        QVERIFY(after->isVisible());
        QCOMPARE(view.widgetOf(unchanged), other);
        // The old widget may outlive the sync for a turn, so its deletion is awaited.
        QTRY_VERIFY(before.isNull());
        QWidget *text = view.widgetOf(box);
        // The two text widgets expose their content under different property names, so the name is
        // chosen by the kind found.
        QCOMPARE(text->property(qobject_cast<QPlainTextEdit *>(text) ? "plainText" : "text").toString(), QStringLiteral("мой ответ"));
        // The focus may sit on the widget itself or on a child of it, and either one counts.
        QTRY_VERIFY(text == QApplication::focusWidget() || text->isAncestorOf(QApplication::focusWidget()));
        QWidget *button = view.widgetOf(inner);
        QCOMPARE(button->parentWidget(), view.widgetOf(frame));
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // A click that moves the form's focus to the button shows that the button is still
        // connected to its control after the frame's widget was exchanged.
        QCOMPARE(form.focused(), &inner);
    }

    void maximisedBorderlessWindowReportsItsSize()
    {
        Library lib;
        lib.setWindowState(WindowState::Maximized);
        lib.show();
        FormView view(lib);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The model's client area becomes what the window really got.
        QTRY_COMPARE(qt::twipsToPixels(lib.scaleWidth(), view.logicalDpiX()), view.clientArea()->width());
        QTRY_COMPARE(qt::twipsToPixels(lib.scaleHeight(), view.logicalDpiY()), view.clientArea()->height());
        // Two sizes of zero would also agree, so the width is checked on its own.
        QVERIFY(view.clientArea()->width() > 0);
    }

    // The window manager's close request (Alt+F4, the close box, a close
    // message) reaches the view as a close event: the model decides. A
    // window without a close box stays loaded and shown, its unload
    // handlers never run, and the station says that it ignored the request.
    void closeRequestNeedsACloseBox_data()
    {
        QTest::addColumn<int>("border");
        QTest::addColumn<bool>("controlBox");
        QTest::addColumn<bool>("closes");
        QTest::newRow("control box: closes") << int(BorderStyle::FixedSingle) << true << true;
        QTest::newRow("no control box: stays") << int(BorderStyle::FixedSingle) << false << false;
        QTest::newRow("dialog without control box: stays") << int(BorderStyle::FixedDialog) << false << false;
        QTest::newRow("borderless: stays") << int(BorderStyle::None) << true << false;
    }
    void closeRequestNeedsACloseBox()
    {
        QFETCH(int, border);
        QFETCH(bool, controlBox);
        QFETCH(bool, closes);
        struct Window : Form {
            Window() : Form(QStringLiteral("ORB_Test")) {}
            QList<int> queried;
            void onQueryUnload(bool &, UnloadMode mode) override { queried << int(mode); }
        } form;
        form.setBorderStyle(BorderStyle(border));
        form.setControlBox(controlBox);
        form.setCaption(QStringLiteral("ОРБ "));
        form.move(600, 600, 4800, 3600);
        form.add<Button>(QStringLiteral("cmdOK")).move(120, 120, 1200, 375);
        form.show();
        FormView view(form);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        if (!closes)
            QTest::ignoreMessage(QtInfoMsg, "ORB_Test: the request to close the window is ignored (it has no close box)");
        QCloseEvent ev;
        QApplication::sendEvent(&view, &ev);
        // The widget never closes by itself: it follows the model.
        QVERIFY(!ev.isAccepted());
        QCOMPARE(form.isLoaded(), !closes);
        QCOMPARE(view.isVisible(), !closes);
        QCOMPARE(form.queried, closes ? QList<int>{int(UnloadMode::ControlMenu)} : QList<int>{});
        if (!closes) {
            // Still working: a click reaches the window.
            QTest::mouseClick(widget<QPushButton>(view, "cmdOK"), Qt::LeftButton);
            QCOMPARE(form.focused(), &form.control(ControlRef("cmdOK")));
        }
    }

    // A text box that takes only what is typed: Ctrl+V, Shift+Insert and a
    // middle click bring nothing in; its context menu has every entry but
    // Paste, in Russian once Qt's translation is loaded.
    void textBoxWithoutPaste()
    {
        installQtTranslation(*QCoreApplication::instance());
        Form form(QStringLiteral("Answer"));
        form.move(0, 0, 6000, 3000);
        auto &box = form.add<TextBox>(QStringLiteral("OtvetTZ"));
        box.move(120, 120, 4000, 375);
        box.setPasteAllowed(false);
        // The second box has pasting left on. It shows that the clipboard holds text and that the
        // shortcut works, so the unchanged first box is due to setPasteAllowed(false).
        auto &free = form.add<TextBox>(QStringLiteral("Other"));
        free.move(120, 720, 4000, 375);
        form.show();
        FormView view(form);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *edit = widget<QLineEdit>(view, "OtvetTZ");
        auto *other = widget<QLineEdit>(view, "Other");
        QVERIFY(edit && other);
        QGuiApplication::clipboard()->setText(QStringLiteral("подсказка"));

        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("otvet"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(edit, Qt::MiddleButton);
        // Both sides are compared, since pasted text could show up in the widget without reaching
        // the model, or the other way round.
        QCOMPARE(box.text(), QStringLiteral("otvet"));
        QCOMPARE(edit->text(), QStringLiteral("otvet"));
        // Another box pastes as usual.
        other->setFocus();
        QTest::keyClick(other, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(free.text(), QStringLiteral("подсказка"));

        // The menu offered: the edit's own, in Russian, less its paste entry.
        const auto entries = [](QMenu *menu) {
            QStringList texts;
            for (QAction *a : menu->actions())
                texts << a->text().remove(QLatin1Char('&'));
            return texts;
        };
        // The caller owns the menu that createStandardContextMenu returns. It serves as the
        // yardstick, and the check that it has exactly one paste entry also shows that the Russian
        // translation is loaded.
        std::unique_ptr<QMenu> standard(edit->createStandardContextMenu());
        QVERIFY2(entries(standard.get()).filter(QStringLiteral("Вставить")).size() == 1,
                 qPrintable(entries(standard.get()).join(QLatin1Char('|'))));
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        // The event is delivered directly, and the test can go on only if the menu opens without a
        // loop of its own. The popup is then looked up through the application.
        QApplication::sendEvent(edit, &ev);
        QMenu *shown = nullptr;
        QTRY_VERIFY((shown = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        const QStringList offered = entries(shown);
        QVERIFY2(offered.filter(QStringLiteral("Вставить")).isEmpty(), qPrintable(offered.join(QLatin1Char('|'))));
        QVERIFY(!offered.filter(QStringLiteral("Копировать")).isEmpty());
        // Exactly one entry fewer means that nothing but the paste entry was dropped, separators
        // included.
        QCOMPARE(offered.size(), entries(standard.get()).size() - 1);
        // An open popup takes the mouse and keyboard input, so it is closed before the test ends.
        shown->close();
    }

    // What the accessibility bridge reads off the widgets: a container's
    // children in their reading order (rows from the top, each from the
    // left) whatever order they were made in; the name, role and picked
    // state the model gives; a label that names a box, for its name and as
    // its labelled-by relation; a check box named by the text on its right;
    // a button that shows a picture named by its tool tip; a window without
    // a caption named as the model says.
    void accessibilityFollowsTheModel()
    {
        Form form(QStringLiteral("Answer"));
        form.move(0, 0, 9000, 6000);
        form.setAccessibleName(QStringLiteral("Ответ"));
        auto &panel = form.add<PictureBox>(QStringLiteral("Pct"));
        panel.move(0, 0, 8000, 5000);
        auto &value = form.add<Label>(QStringLiteral("Value"), &panel);  // made first, stands right
        value.move(4000, 600, 1000, 300);
        value.setCaption(QStringLiteral("12"));
        auto &below = form.add<TextBox>(QStringLiteral("Box"), &panel);
        below.move(120, 1800, 2000, 375);
        auto &caption = form.add<Label>(QStringLiteral("Caption"), &panel);
        caption.move(120, 600, 3000, 300);
        caption.setCaption(QStringLiteral("Всего заданий:"));
        caption.setLabelFor(&value);
        auto &unit = form.add<Label>(QStringLiteral("Unit"), &panel);
        unit.move(2200, 1800, 600, 300);
        unit.setCaption(QStringLiteral("мин"));
        unit.setLabelFor(&below);
        auto &circle = form.add<Frame>(QStringLiteral("Circle"), &panel);
        circle.move(120, 3000, 400, 400);
        circle.setBorderStyle(0);
        circle.setFocusable(true);
        circle.setAccessibleRole(AccessibleRole::Button);
        circle.setAccessibleName(QStringLiteral("Париж, номер 2"));
        circle.setAccessiblePick(AccessiblePick::Picked);
        form.add<Label>(QStringLiteral("Inside"), &circle).setCaption(QStringLiteral("2"));
        auto &option = form.add<CheckBox>(QStringLiteral("Check"), &panel);
        option.move(3000, 3000, 372, 372);
        auto &optionText = form.add<Label>(QStringLiteral("OptionText"), &panel);
        optionText.move(3500, 3000, 2000, 300);
        optionText.setCaption(QStringLiteral("Москва"));
        auto &help = form.add<Button>(QStringLiteral("Help"));
        help.move(6000, 5200, 400, 400);
        help.setToolTip(QStringLiteral("Правила ответа"));
        form.show();
        FormView view(form);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto told = [&](const Control &c) { return QAccessible::queryAccessibleInterface(view.widgetOf(c)); };

        QAccessibleInterface *pane = told(panel);
        QStringList order;
        for (int i = 0; i < pane->childCount(); ++i)
            order << pane->child(i)->object()->objectName();
        QCOMPARE(order, (QStringList{"Caption", "Value", "Box", "Unit", "Circle", "Check", "OptionText"}));
        QCOMPARE(pane->indexOfChild(told(value)), 1);

        QCOMPARE(told(below)->text(QAccessible::Name), QStringLiteral("мин"));
        // A check box without a caption: its text stands on its right.
        QCOMPARE(told(option)->text(QAccessible::Name), QStringLiteral("Москва"));
        const auto labelled = told(value)->relations(QAccessible::Label);
        QCOMPARE(labelled.size(), 1);
        QCOMPARE(labelled.first().first->object(), view.widgetOf(caption));
        QCOMPARE(told(caption)->relations(QAccessible::Labelled).first().first->object(), view.widgetOf(value));

        QAccessibleInterface *button = told(circle);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Париж, номер 2"));
        QCOMPARE(button->childCount(), 0);
        QVERIFY(button->state().checked);
        circle.setAccessiblePick(AccessiblePick::NotPicked);
        view.sync();
        QVERIFY(!button->state().checked);

        QCOMPARE(told(help)->text(QAccessible::Name), QStringLiteral("Правила ответа"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), QStringLiteral("Ответ"));
    }

    // Runs a modal form that opens a second one from its handler, with timers playing the user.
    // The order of the steps shows that the inner loop ended before the outer handler continued.
    void qtModalLoopReturnsWhenTheFormCloses()
    {
        // Time on this clock moves when the test advances it, so the tick count at the end does
        // not depend on how fast the test runs. The scoped objects come after what they install
        // and are therefore undone first.
        common::ManualClock clock;
        common::ScopedClock useClock(clock);
        QtModalShower shower;
        ScopedModalShower use(shower);
        demo::Login login;
        QStringList steps;
        bool typed = false, waited = false, cancelled = false;

        // Plays the user from timers, whichever loop is running. Each turn
        // schedules the next one first: a timer does not fire again while its
        // own handler waits in a nested loop.
        bool done = false;
        QObject context;  // pending timers die with it
        // A std::function is used because the callback passes itself to the next timer, which an
        // auto lambda cannot do by name.
        std::function<void()> poll = [&] {
            if (done)
                return;
            QTimer::singleShot(20, &context, poll);
            Form *top = shower.topForm();
            // Acts only on a top form that is active and already has a view. In between, while a
            // window is opening or closing, the turn does nothing and the next one tries again.
            FormView *view = top && top->isActive() ? shower.viewOf(*top) : nullptr;
            if (!view)
                return;
            if (top == &login && !typed) {
                // Set before the keys are sent, because Return opens the welcome window and
                // further turns run inside its loop while this one is still waiting. The steps are
                // recorded as type, wait, back, cancel: "wait" comes from such a nested turn, and
                // "back" follows once the welcome window has closed.
                typed = true;
                steps << QStringLiteral("type");
                auto *box = qobject_cast<QLineEdit *>(view->widgetOf(ControlRef("txtPassword")));
                box->setFocus();
                QTest::keyClicks(box, QStringLiteral("alpha"));
                QTest::keyClick(box, Qt::Key_Return);  // returns when the welcome window has closed
                steps << QStringLiteral("back");
            } else if (top->name() == QLatin1String("Welcome") && !waited) {
                waited = true;
                steps << QStringLiteral("wait");
                // Advancing the clock by 2000 yields the two welcome ticks checked at the end. It
                // has to happen before the click that closes the window.
                clock.advance(2000);
                QTest::mouseClick(qobject_cast<QPushButton *>(view->widgetOf(ControlRef("cmdClose"))), Qt::LeftButton);
            } else if (top == &login && typed && !cancelled) {
                cancelled = true;
                steps << QStringLiteral("cancel");
                QTest::mouseClick(qobject_cast<QPushButton *>(view->widgetOf(ControlRef("cmdCancel"))), Qt::LeftButton);
            }
        };
        // This timer cannot fire yet; it runs once showModal has started its loop.
        QTimer::singleShot(0, &context, poll);
        // Nothing may hang: after a while every open form is closed.
        QTimer::singleShot(20000, &context, [&] {
            // Unloading the forms ends their modal loops, so showModal returns and the checks
            // below report the failure.
            for (Form *f : shower.openForms())
                f->unload();
        });
        shower.showModal(login);
        // Turns off polling, so a timer still pending does nothing if events are processed during
        // the checks.
        done = true;
        QCOMPARE(steps, QStringList({"type", "wait", "back", "cancel"}));
        QCOMPARE(login.opened, 0);
        QCOMPARE(login.welcomeTicks, 2);
        QCOMPARE(login.log.filter(QStringLiteral("activate")).size(), 3);  // login twice, welcome once
        QVERIFY(shower.openForms().empty());
    }
};

// Provides main with a QApplication, which the widgets need, and runs the private slots as tests.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestFormsView)
#include "tst_forms_view.moc"
