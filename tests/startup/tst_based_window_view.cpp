// The start-up window rendered with Qt, offscreen: the widgets follow the
// model, and a whole login runs through Qt's modal loops: the password typed
// into the line edit, OK, the borderless main window, "Выход", back to the
// login, Cancel.
#include "../forms/view_keys.h"
#include "startup/based_window.h"

#include "common/clock.h"
#include "demo/generator.h"
#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/services.h"
#include "library/st_first_w.h"
#include "startup/station_state.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;
using startup::BasedWindow;

namespace {

// Finds the Qt widget that stands for a model control and casts it to the expected class. A null
// view and a widget of another class both give null, so one pointer check at the caller covers
// both.
template <class W>
W *widget(const FormView *view, const Control &c)
{
    return view ? qobject_cast<W *>(view->widgetOf(c)) : nullptr;
}


using test::pressKey;

}  // namespace

// The two tests share only the demo databases, which initTestCase writes once. Each builds its own
// BasedWindow, and no state of one window reaches the other test.
class TestBasedWindowView : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Empty until initTestCase fills it. The files lie under dir_ and are removed with it.
    demo::DemoFiles demo_;
    const QDate demoDay{2026, 3, 5};

    // Names the demo journal as the source of the database list. Call it only after initTestCase,
    // since before that the path is still empty.
    BasedWindow::Options given() const
    {
        BasedWindow::Options o;
        o.journal = demo_.journal;
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        useQtScreen();
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), demoDay);
    }

    // The window gets an empty factory and is shown without a modal loop. OK is therefore
    // inspected here but not clicked; the login itself is left to loginThroughQt.
    void widgetsFollowTheModel()
    {
        HeadlessServices services;
        BasedWindow w({}, given());
        w.show();
        FormView view(w);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The model measures in twips, 1440 to the inch, so expected pixel sizes depend on the
        // view's resolution. At 96 dpi one pixel is 15 twips, and a control 1500 twips wide takes
        // 100 pixels.
        const double dx = view.logicalDpiX(), dy = view.logicalDpiY();
        QCOMPARE(view.windowTitle(), w.caption());
        QVERIFY(!(view.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(view.size(), view.minimumSize());  // a fixed dialog
        QCOMPARE(view.clientArea()->size(), QSize(twipsToPixels(w.scaleWidth(), dx), twipsToPixels(w.scaleHeight(), dy)));
        QCOMPARE(view.clientArea()->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));

        auto *combo = widget<QComboBox>(&view, w.journalBox());
        auto *password = widget<QLineEdit>(&view, w.passwordBox());
        auto *ok = widget<QPushButton>(&view, w.cmdOK());
        auto *cancel = widget<QPushButton>(&view, w.cmdCancel());
        auto *journal = widget<QLabel>(&view, w.journalLabel());
        auto *passwordLabel = widget<QLabel>(&view, w.passwordLabel());
        // Stops the test at a missing widget or one of the wrong class, before the lines below
        // dereference the pointers.
        QVERIFY(combo && password && ok && cancel && journal && passwordLabel);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("Демонстрационная СБД"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // The default button is the one Enter presses in a dialog.
        QVERIFY(ok->isDefault());
        QCOMPARE(journal->text(), QStringLiteral("Журнал:"));
        QCOMPARE(passwordLabel->text(), QStringLiteral("Пароль:"));
        QCOMPARE(view.widgetOf(w.emblem())->toolTip(), QStringLiteral("Здесь щелкните мышью"));
        // The list holds pointers because an initializer list cannot hold references. Each
        // control's twips go through the same conversion as the client area above.
        for (const Control *placed : std::initializer_list<const Control *>{
                 &w.journalBox(), &w.passwordBox(), &w.cmdOK(), &w.cmdCancel(), &w.journalLabel(), &w.emblem()}) {
            const Control &c = *placed;
            QCOMPARE(view.widgetOf(c)->geometry(), twipsToPixels(c.left(), c.top(), c.width(), c.height(), dx, dy));
        }
        // The labels' texts fit them as Qt sets them.
        QVERIFY(journal->sizeHint().width() <= journal->width());
        QVERIFY(passwordLabel->sizeHint().width() <= passwordLabel->width());
        // Typing reaches the model.
        password->setFocus();
        // The key events are delivered before keyClicks returns, so the model can be compared at
        // once without another turn of the event loop.
        QTest::keyClicks(password, QStringLiteral("abc"));
        QCOMPARE(w.passwordBox().text(), QStringLiteral("abc"));
        QCOMPARE(password->text(), QStringLiteral("abc"));
    }

    // showModal blocks until the login closes, so the test body cannot act on the windows itself.
    // The poll lambda does it from timers that fire inside the modal loops, and step counts the
    // stages: 0 types the password and clicks OK, 1 inspects and leaves the main window, 2
    // inspects the login again and cancels it.
    void loginThroughQt()
    {
        // The clock stands at 10:00 on the day the demo data were written for, so the run does not
        // depend on the real date.
        common::ManualClock clock(QDateTime(demoDay, QTime(10, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        QtModalShower shower;
        ScopedModalShower use(shower);
        // The station state outlives a single window, so it is reset before the login and examined
        // after it.
        startup::station().reset();

        BasedWindow login([] { return std::make_unique<library::St_FirstW>(); }, given());
        bool mainFrameless = false, mainMaximised = false;
        // The starting values here and below are ones that a finished run cannot leave behind. For
        // the index it is -2, because -1 already means "nothing selected" in a combo box.
        int treeRoots = -1;
        QString passwordAfter = QStringLiteral("unset");
        int indexAfter = -2;
        int step = 0;
        // Receiver of all the timers below. When it is destroyed, timers still pending are
        // dropped, so the 20-second guard cannot fire later into locals that are gone.
        QObject context;
        // Each turn schedules the next one first: a click that runs a window
        // modally returns only when that window has closed.
        std::function<void()> poll = [&] {
            if (step >= 3)
                return;
            QTimer::singleShot(20, &context, poll);
            Form *top = shower.topForm();
            FormView *view = top ? shower.viewOf(*top) : nullptr;
            // A window that is still opening or closing is left alone; the turn scheduled above
            // tries again 20 ms later.
            if (!view || !view->isVisible() || !top->isActive())
                return;
            if (step == 0 && top == &login) {
                auto *password = widget<QLineEdit>(view, login.passwordBox());
                password->setFocus();
                QTest::keyClicks(password, QStringLiteral("demo"));
                // Raised before the click, because the click returns only after the main window
                // has closed. The nested turns must already see step 1, or they would never handle
                // that window.
                ++step;
                QTest::mouseClick(widget<QPushButton>(view, login.cmdOK()), Qt::LeftButton);  // runs the main window
            } else if (auto *main = dynamic_cast<library::St_FirstW *>(top); step == 1 && main) {
                // Results are stored and compared after showModal. A failing QVERIFY in here would
                // leave only the lambda, not the test.
                mainFrameless = view->windowFlags() & Qt::FramelessWindowHint;
                mainMaximised = view->windowState() & Qt::WindowMaximized;
                treeRoots = widget<QTreeView>(view, main->tree())->model()->rowCount();
                ++step;
                view->actionOf(main->menuItem(library::St_FirstW::ExitMenu).ref())->trigger();  // "Выход"
            } else if (step == 2 && top == &login) {
                passwordAfter = widget<QLineEdit>(view, login.passwordBox())->text();
                indexAfter = widget<QComboBox>(view, login.journalBox())->currentIndex();
                ++step;
                pressKey(view, Qt::Key_Escape);  // Cancel: the program ends
            }
        };
        // Nothing runs yet: the timer fires once showModal spins an event loop.
        QTimer::singleShot(0, &context, poll);
        // A login that stalls ends the test instead of hanging it.
        QTimer::singleShot(20000, &context, [&] { services.program.end(); });
        shower.showModal(login);
        // The guard timer ends the program too, so only a step of 3 tells a completed run from one
        // that stalled.
        QCOMPARE(step, 3);
        QVERIFY(mainFrameless);
        QVERIFY(mainMaximised);
        QVERIFY(treeRoots >= 1);
        QCOMPARE(passwordAfter, QString());
        QCOMPARE(indexAfter, 0);
        QVERIFY(services.program.ended());
        QVERIFY(!startup::station().SysDb);
    }
};

QTEST_MAIN(TestBasedWindowView)
#include "tst_based_window_view.moc"
