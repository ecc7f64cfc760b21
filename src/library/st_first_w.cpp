/*
 * Runs the main window: it lists today's tests in a tree under their banks and starts the one
 * chosen. onLoad lays the controls out and fills the tree through FillLibraryTree, which the
 * library menu calls again later. Selecting a node goes through treeClicked, which updates the
 * lower status bar and enables or disables the testing menu; the menu, a double click or Enter
 * then leads to StartSelectedTest, which hands the node and a set of callbacks to the library
 * function of the same name. A file-level pointer to the window lets the free function
 * ShowStationStatus reach it from elsewhere.
 */
#include "library/st_first_w.h"

#include "common/clock.h"
#include "common/log.h"
#include "common/pictures.h"
#include "db/station_settings.h"
#include "db/database.h"
#include "forms/message_box.h"
#include "forms/modal.h"
#include "forms/screen.h"
#include "forms/services.h"
#include "library/bank_connection.h"
#include "library/data_error.h"
#include "library/station_status.h"
#include "review/orb_about.h"
#include "startup/station_state.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace orbita::library {

using namespace forms;

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no main window exists;
// callers must test it.
St_FirstW *theMainWindow = nullptr;

// The whole-number half of a difference of twips, as the window has always
// placed its pictures.
double halfOf(double difference)
{
    // The difference is rounded first, then divided as an integer, which drops an odd twip towards
    // zero: 2160 gives 1080, 2161 also gives 1080, and -3 gives -1. Dividing as a double would
    // leave half twips.
    return double(std::llround(difference) / 2);
}

}  // namespace

TestStarter::~TestStarter() = default;

// Takes the number apart from the description, so failures that are not a DbError can be reported
// here too.
void ShowDataError(int number, const QString &subject, const QString &description)
{
    const QString text = dataErrorText(number, subject, description);
    Beeper::current().beep();
    msgBox(text, msgbox::OKOnly | msgbox::Exclamation);
}

// dataErrorDescription returns a phrase without a full stop, so one is added before the blank
// line.
QString scheduleErrorMessage(const db::DbError &e)
{
    return QStringLiteral("Не удалось прочитать расписание тестов на сегодня (таблицы grafik, bibliotest и RGBT "
                          "системной базы данных): ") +
           dataErrorDescription(e) + QLatin1Char('.') + QLatin1Char('\r') + QLatin1Char('\r') +
           QStringLiteral("Обратитесь к администратору ОРБ.");
}

void ShowScheduleError(const db::DbError &e)
{
    // The description is filled in last, so a "%1" or "%2" inside the backend's text is not
    // replaced.
    qCWarning(lcLibrary).noquote() << QStringLiteral("today's schedule cannot be read: error %1: %2")
                                          .arg(e.number())
                                          .arg(e.description());
    Beeper::current().beep();
    msgBox(scheduleErrorMessage(e), msgbox::OKOnly | msgbox::Exclamation);
}

void ShowStationStatus()
{
    // Without a main window the request is dropped silently.
    if (St_FirstW *main = St_FirstW::instance())
        main->ShowStationStatus();
}

St_FirstW *St_FirstW::instance()
{
    return theMainWindow;
}

QString St_FirstW::helpFilePath()
{
    // Beside the program (a build), else in the data folder of an
    // installation (<prefix>/share/orbita beside <prefix>/bin).
    const QDir program(db::programFolder());
    const QString beside = program.filePath(QStringLiteral("orb_otvet.html"));
    const QString installed = program.filePath(QStringLiteral("../share/orbita/orb_otvet.html"));
    // The installed copy is used only when it exists and the one beside the program does not. If
    // neither exists the path beside the program is returned, so the result is never empty but may
    // name a file that is not there.
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? QDir::cleanPath(installed) : beside;
}

St_FirstW::St_FirstW(TestStarter *starter) : Form(QStringLiteral("St_FirstW")), starter_(starter)
{
    // Done first, so instance() already answers while the controls below are still being made. If
    // a second window were constructed, it would take the place of the first.
    theMainWindow = this;
    setCaption(QStringLiteral("Орбита "));
    setBorderStyle(BorderStyle::None);
    setWindowState(WindowState::Maximized);
    setMovable(false);
    setShowInTaskbar(false);
    setControlBox(false);
    setBackColor(colors::LightGrey);
    setFont(Font{QStringLiteral("Arial"), 12});

    tree_ = &add<Tree>(QStringLiteral("TrvBT"));
    // No label names the library: a screen reader says what it holds.
    tree_->setAccessibleName(QStringLiteral("Тесты на сегодня"));
    auto &tree = *tree_;
    tree.setLabelEdit(false);
    tree.setTabIndex(0);

    auto &library = add<StatusBar>(QStringLiteral("StBar"), LibraryBar);
    // Controls that share a name are told apart by index. bars_, pictures_ and menu_ keep them by
    // that index for statusBar(), picture() and menuItem().
    bars_.set(LibraryBar, library);
    library.setStyle(StatusBar::Simple);
    library.addPanel(QString(), 1440, true);
    auto &bankAndTest = add<StatusBar>(QStringLiteral("StBar"), BankAndTestBar);
    bars_.set(BankAndTestBar, bankAndTest);
    bankAndTest.addPanel(QString(), 1440, true);

    // The empty area at the top right, the help icon and the emblem.
    auto &area = add<Image>(QStringLiteral("ImgFon"), EmptyArea);
    pictures_.set(EmptyArea, area);
    area.setStretch(true);
    // The sizes given here are the ones that count; onLoad moves the pictures to their places
    // using these widths and heights.
    area.move(0, 0, 2880, 2160);
    area.setToolTip(QStringLiteral("Здесь щелкните мышью"));
    auto &help = add<Image>(QStringLiteral("ImgFon"), HelpIcon);
    pictures_.set(HelpIcon, help);
    help.setStretch(true);
    help.move(0, 0, 720, 720);
    const common::Picture helpPicture = common::helpPicture();
    help.setPicture(helpPicture.bytes, helpPicture.size);
    help.setToolTip(QStringLiteral("Инструкции"));
    help.setMousePointer(pointer::Hand);
    // The help and about pictures are commands: Tab reaches them after the
    // tree, Enter or Space opens them.
    help.setFocusable(true);
    help.setTabIndex(1);
    auto &emblem = add<Image>(QStringLiteral("ImgFon"), Emblem);
    pictures_.set(Emblem, emblem);
    emblem.setStretch(true);
    emblem.move(0, 0, 1920, 1920);
    const common::Picture emblemPicture = common::emblemPicture();
    emblem.setPicture(emblemPicture.bytes, emblemPicture.size);
    emblem.setToolTip(QStringLiteral("Здесь щелкните мышью"));
    emblem.setMousePointer(pointer::Hand);
    emblem.setFocusable(true);
    emblem.setTabIndex(2);

    const QStringList menus{QStringLiteral("Библиотека "), QStringLiteral("Тестирование"),
                            QStringLiteral("Инструкции"), QStringLiteral("Выход")};
    // Captions are matched by position, menu i taking menus[i - 1], so the list must follow the
    // order of the menu constants, which start at 1.
    for (int i = LibraryMenu; i <= ExitMenu; ++i) {
        auto &item = add<Menu>(QStringLiteral("MnuTest"), i);
        item.setCaption(menus[i - 1]);
        menu_.set(i, item);
    }
    // No test is selected yet; treeClicked enables the menu once one is.
    menuItem(TestingMenu).setEnabled(false);
}

St_FirstW::~St_FirstW()
{
    // Only the window currently registered clears the pointer, so destroying an older one does not
    // unregister its successor.
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

void St_FirstW::onLoad()
{
    const ScreenInfo &s = screen();
    move(0, 0, s.width, s.height);

    for (const Bar b : {LibraryBar, BankAndTestBar}) {
        auto &bar = statusBar(b);
        bar.setAlign(Align::Bottom);
        bar.setFontSize(10);
        // Like the status bars of the windows, a bar is as high as its font
        // needs (a line of text, its sunken panel and the bar's margins).
        const double needed = TextMetrics::current().measure(QStringLiteral("Ag"), bar.font()).height() +
                              9 * s.twipsPerPixelY();
        // The bar only ever grows: a height that already suffices is kept.
        bar.setHeight(std::max(bar.height(), needed));
    }

    const double inner = scaleWidth();
    auto &area = picture(EmptyArea);
    auto &help = picture(HelpIcon);
    auto &emblem = picture(Emblem);
    // With an inner width of 15360 the area starts at 15360 - 2880 = 12480. The help icon is
    // centred under it at 12480 + 1080 = 13560, from 2160 + 0.65 * 720 = 2628 down to 3348; the
    // emblem starts at 2160 + 1440 = 3600, clear of it. The area has to be moved first, since the
    // other two are placed from its left edge.
    area.move(inner - area.width(), 0);
    help.move(area.left() + halfOf(area.width() - help.width()), area.height() + 0.65 * help.height());
    emblem.move(area.left() + halfOf(area.width() - emblem.width()), area.height() + 2 * help.height());

    auto &tree = *tree_;
    tree.move(0, 0, inner - area.width(), scaleHeight());
    // Hidden until it has tests to show. FillLibraryTree also reads this as the sign that no
    // earlier tree is there to fall back on.
    tree.hide();

    FillLibraryTree();
}

void St_FirstW::FillLibraryTree()
{
    // The date is taken once and used for both the schedule and the "no tests" message, so the two
    // agree even when midnight passes in between.
    const QDate today = common::Clock::current().today();
    // The qualifier is needed: inside the class the plain name finds the member function, which
    // hides the free one.
    LibraryTree built = library::FillLibraryTree(startup::station(), today);
    // Comes before the schedule check, so the library's name is shown even when the schedule
    // cannot be read.
    if (built.headerRead)
        statusBar(LibraryBar).setSimpleText(built.statusText);
    if (built.scheduleError) {
        ShowScheduleError(*built.scheduleError);
        // A tree shown stays as it was; at load there is nothing to show.
        if (!tree_->visible())
            unload();
        return;
    }
    // Tells a day with nothing scheduled from one whose tests could not be matched to a bank; the
    // user sees the same message for both. SysDb is not null here, because the call above throws
    // without it.
    if (!built.available() && built.scheduledTests > 0)
        qCWarning(lcLibrary).noquote()
            << QStringLiteral("today's schedule in %1 names %2 tests, none of them in bibliotest with its bank in RGBT")
                   .arg(startup::station().SysDb->source())
                   .arg(built.scheduledTests);

    // From here on a failing step is passed over.
    auto &tree = *tree_;
    tree.setMousePointer(pointer::ArrowHourglass);
    tree.setLabelEdit(false);
    tree.clear();
    static const QString bankIcon = QString::number(BankNodeImage);
    static const QString testIcon = QString::number(TestNodeImage);
    // One batch: the tree tells its views once, not node by node; a node
    // whose key is taken is left out. The nodes' texts move into the tree,
    // which is where they are kept.
    std::vector<forms::NewTreeNode> batch;
    batch.reserve(built.nodes.size());
    // A node's parent is its position in built.nodes. Every node goes into the batch in the same
    // order, and repeated keys were already emptied when the tree was built, so these numbers
    // still point to the right bank. The strings are moved out, so the nodes must not be read
    // after this loop.
    for (LibraryNode &node : built.nodes)
        batch.push_back({node.parent, std::move(node.key), std::move(node.text),
                         node.image == BankNodeImage ? bankIcon : testIcon, std::move(node.tag)});
    tree.addNodes(std::move(batch));

    // A bank whose tests could not be read can stand alone in the tree; that single node counts as
    // no tests.
    if (tree.nodeCount() < 2) {
        tree.hide();
        msgBox(noTestsMessage(today), msgbox::OKOnly, caption());
        unload();
        return;
    }
    tree.show();
    tree.setSelectedNode(0);
    // Only the first bank's tests are sorted; the other banks keep the order in which their nodes
    // were added.
    tree.setSorted(0, true);
    tree.expandAll();
    tree.setMousePointer(pointer::Default);
}

void St_FirstW::treeClicked()
{
    auto &tree = *tree_;
    auto &bar = statusBar(BankAndTestBar);
    auto &testing = menuItem(TestingMenu);
    const int n = tree.selectedNode();
    // The index is tested first, as -1 must not reach node(). The tag separates tests from banks,
    // so selecting a bank takes the other branch and turns testing off.
    if (n >= 0 && tree.node(n).tag == QLatin1String(TestNodeTag)) {
        const int parent = tree.node(n).parent;
        const QString bank = parent >= 0 ? tree.node(parent).text : QString();
        // Test "Оптика" in bank "Физика" shows as "Физика-Оптика".
        bar.setPanelText(0, bank + QLatin1Char('-') + tree.node(n).text);
        bar.setFontBold(true);
        testing.setEnabled(true);
    } else {
        bar.setPanelText(0, QStringLiteral("Тест не выбран"));
        bar.setFontBold(false);
        testing.setEnabled(false);
    }
}

void St_FirstW::StartSelectedTest()
{
    const auto &tree = *tree_;
    const int n = tree.selectedNode();
    // Only the absence of a selection is handled here. A bank node is passed on too, with its tag,
    // since a double click arrives without a look at the testing menu.
    if (n < 0)
        return;
    const TreeNode &node = tree.node(n);
    SelectedNode selected;
    selected.tag = node.tag;
    selected.key = node.key;
    selected.text = node.text;
    // For a test this is its bank's key, which holds the bank's path; for a bank, which has no
    // parent, it stays as SelectedNode initialises it.
    if (node.parent >= 0)
        selected.parentKey = tree.node(node.parent).key;
    TestLaunch launch;
    // The callbacks hold this window's pointer, so they must not be called after it is destroyed.
    // starter_ may be null, in which case starting does nothing; it is tested when the callback
    // runs.
    launch.startTesting = [this] {
        if (starter_)
            starter_->startTesting();
    };
    launch.showDataError = [](int number, const QString &subject, const QString &description) {
        ShowDataError(number, subject, description);
    };
    launch.showStationStatus = [this] { ShowStationStatus(); };
    library::StartSelectedTest(startup::station(), selected, launch);
}

void St_FirstW::ShowStationStatus()
{
    // Text and weight of both bars are taken from the station's state, replacing what treeClicked
    // wrote about the selection.
    const StationStatus status = stationStatus(startup::station());
    auto &library = statusBar(LibraryBar);
    library.setPanelText(0, status.library.text);
    library.setFontBold(status.library.bold);
    auto &bankAndTest = statusBar(BankAndTestBar);
    bankAndTest.setPanelText(0, status.bankAndTest.text);
    bankAndTest.setFontBold(status.bankAndTest.bold);
}

void St_FirstW::openHelp()
{
    HelpViewer::current().showHelp(helpFilePath(), HelpCommand::Contents);
}

void St_FirstW::openAbout()
{
    // The window lives on the stack, so showModal must not return before it has been closed.
    review::ORB_About about;
    ModalShower::current().showModal(about);
}

void St_FirstW::onClick(Control &c)
{
    // Controls are recognised by address, because the pictures share one name and so do the menus.
    if (&c == tree_) {
        treeClicked();
    } else if (&c == &picture(HelpIcon)) {
        openHelp();
    } else if (&c == &picture(Emblem)) {
        openAbout();
    } else if (&c == &menuItem(LibraryMenu)) {
        // Filling the tree throws when the header cannot be read, which happens before anything on
        // screen is touched. Schedule failures do not arrive here: FillLibraryTree reports those
        // itself.
        try {
            FillLibraryTree();
        } catch (const db::DbError &e) {
            // The library header could not be read: the tree stays as it was.
            logDataError(e);
            ShowDataError(e.number(), QString(), dataErrorDescription(e));
        }
    } else if (&c == &menuItem(TestingMenu)) {
        StartSelectedTest();
    } else if (&c == &menuItem(InstructionsMenu)) {
        openHelp();
    } else if (&c == &menuItem(ExitMenu)) {
        unload();
    }
}

// A node chosen with the arrow keys acts as a click on it: the status bar
// and "Тестирование" follow the selection, so that Enter then starts it.
void St_FirstW::onNodeClick(Tree &t, int)
{
    if (&t == tree_)
        treeClicked();
}

void St_FirstW::onDblClick(Control &c)
{
    if (&c == tree_)
        StartSelectedTest();
}

void St_FirstW::onKeyPress(Control &c, int &ch)
{
    // 13 is the carriage return that Enter sends. The menu's state stands for "a test is
    // selected", so Enter on a bank does nothing.
    if (&c == tree_ && ch == 13 && menuItem(TestingMenu).enabled())
        StartSelectedTest();
}

}  // namespace orbita::library
