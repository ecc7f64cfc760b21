// The two admission windows on screen (offscreen): shown modally through
// the Qt renderer, their widgets follow the models, and input on the
// widgets reaches the models' handlers.
#include "admission/qt/admission_icons.h"
#include "admission/st_forst.h"
#include "admission/st_frm01.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "engine/run_state.h"
#include "engine/testing_session.h"
#include "forms/qt/convert.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;
using admission::ST_frm01;
using admission::ST_frm06;

namespace {

// Looks up the Qt widget that shows the model control c and casts it to W. A null result can mean
// two things: there is no view, or the widget is of another class, since qobject_cast gives null
// for a wrong type.
template <class W>
W *widget(FormView *view, const Control &c)
{
    return view ? qobject_cast<W *>(view->widgetOf(c)) : nullptr;
}

// Runs check once the form's view is on screen, inside its modal loop.
void whenShown(QtModalShower &shower, Form &form, std::function<void(FormView &)> check)
{
    // showModal blocks until the window closes, so the check has to be arranged beforehand. This
    // timer ticks inside the modal loop and tries again every 10 ms. The shower and the form are
    // captured by reference and must outlive it, while check is copied.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &shower, &form, check] {
        FormView *view = shower.viewOf(form);
        // Returning here leaves the timer running, so the next tick tries again until the view
        // exists, is visible and its form is active.
        if (!view || !view->isVisible() || !form.isActive())
            return;
        // The timer stops before check runs, because check processes events itself (clicks,
        // QTRY_VERIFY). A tick arriving then would start a second check inside the first.
        timer->stop();
        timer->deleteLater();
        check(*view);
    });
    timer->start();
}

}  // namespace

class TestAdmissionView : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void initTestCase() { useQtScreen(); }

    void identificationWindowFollowsTheModel()
    {
        test::Station station;
        test::fillLibrary(station.create());
        // whenShown asks this very shower for the view, so the form has to be shown through it;
        // under another shower viewOf would give no view for the check to work on.
        QtModalShower shower(admission::qt::withAdmissionIcons());
        ScopedModalShower scoped(shower);
        admission::ST_frm06 &form = admission::ST_frm06::instance();
        // A failed QVERIFY inside the lambda returns from the lambda only. The flag is set near
        // its end, so the test can tell a check that ran through from one that stopped early or
        // never began.
        bool checked = false;
        whenShown(shower, form, [&](FormView &view) {
            const double dx = view.logicalDpiX(), dy = view.logicalDpiY();
            QCOMPARE(view.windowTitle(), QStringLiteral("Ввод идентификационных данных Тестируемого"));
            QVERIFY(!(view.windowFlags() & Qt::WindowCloseButtonHint));
            auto *faculty = widget<QComboBox>(&view, form.box(1));
            auto *course = widget<QComboBox>(&view, form.box(2));
            auto *persons = widget<QComboBox>(&view, form.box(ST_frm06::PersonLevel));
            auto *next = widget<QPushButton>(&view, form.command(ST_frm06::Next));
            auto *hint = widget<QLabel>(&view, form.levelCaption(ST_frm06::Instruction));
            QVERIFY(faculty && course && persons && next && hint);
            QCOMPARE(faculty->count(), 2);
            QCOMPARE(faculty->itemText(1), QStringLiteral("Физмат"));
            QVERIFY(!faculty->isEditable());
            QVERIFY(!course->isEnabled());
            QVERIFY(!next->isEnabled());
            QCOMPARE(next->toolTip(), QStringLiteral("Начать тестирование"));
            // The model breaks its lines with a carriage return; the label must hold line feeds
            // instead, with no carriage return left over.
            QVERIFY(hint->text().contains(QLatin1Char('\n')));
            QVERIFY(!hint->text().contains(QLatin1Char('\r')));
            // Box 4 sits in the selection panel at its twips place.
            const auto &box4 = form.box(ST_frm06::PersonLevel);
            // The same conversion is applied to the model's numbers with the view's own
            // resolution. There are 1440 twips to an inch, so a top of 360 twips is 24 pixels at
            // 96 dpi.
            QCOMPARE(persons->geometry(), twipsToPixels(box4.left(), box4.top(), box4.width(), box4.height(), dx, dy));

            // Choosing on the widgets runs the handlers; the boxes open in turn.
            faculty->setCurrentIndex(1);
            // Qt sends activated only when the user picks an item, not for setCurrentIndex, so the
            // test emits it by hand to reach the model's handler.
            Q_EMIT faculty->activated(1);
            QVERIFY(course->isEnabled());
            QCOMPARE(course->count(), 2);
            Q_EMIT course->activated(0);
            auto *group = widget<QComboBox>(&view, form.box(3));
            Q_EMIT group->activated(0);
            QVERIFY(persons->isEnabled());
            QCOMPARE(persons->itemText(2), QStringLiteral("Петрова Анна"));
            Q_EMIT persons->activated(2);
            QVERIFY(next->isEnabled());

            // "Далее" for a person with a code: the red code panel replaces the lists.
            QTest::mouseClick(next, Qt::LeftButton);
            QWidget *codePanel = view.widgetOf(form.codePanel());
            QWidget *selection = view.widgetOf(form.selectionPanel());
            QVERIFY(codePanel && selection);
            QVERIFY(codePanel->isVisible());
            QVERIFY(!selection->isVisible());
            const QImage shot = codePanel->grab().toImage();
            // Samples the painted picture rather than a palette entry, so the red is checked as it
            // appears on screen.
            QCOMPARE(QColor(shot.pixel(shot.width() / 2, 4)), QColor(255, 0, 0));
            auto *code = widget<QLineEdit>(&view, form.codeBox());
            QVERIFY(code && code->isVisible());
            QCOMPARE(widget<QLabel>(&view, form.codePrompt())->text(), QStringLiteral("Введите код доступа:"));
            // Focus arrives through the event loop, so the test waits for it; keys sent earlier
            // might not reach the code box.
            QTRY_VERIFY(code->hasFocus());
            QTest::keyClicks(code, QStringLiteral("ABC"));
            QCOMPARE(form.codeBox().text(), QStringLiteral("ABC"));
            checked = true;
            // Enter accepts the code and ends the modal loop, so this comes last. The stored code
            // matches "ABC" regardless of case, and person 3 is then identified.
            QTest::keyClick(code, Qt::Key_Return);
        });
        ModalShower::current().showModal(form);
        admission::ST_frm06::release();
        QVERIFY(checked);
        QCOMPARE(int(startup::station().CurrentIdST), 3);
        QCOMPARE(startup::station().CurrentFio, QStringLiteral("Петрова Анна"));
    }

    void controlModeWindowFollowsTheModel()
    {
        QtModalShower shower(admission::qt::withAdmissionIcons());
        ScopedModalShower scoped(shower);
        // No mode has the value 9, so the 2 found at the end must have been written by the window.
        session.run.ControlMode = engine::ControlModeKind(9);
        bool checked = false;
        admission::ST_frm01 &form = admission::ST_frm01::instance(session.run);
        whenShown(shower, form, [&](FormView &view) {
            QCOMPARE(view.windowTitle(), QStringLiteral("Выбор режима "));
            QVERIFY(!(view.windowFlags() & Qt::WindowCloseButtonHint));
            QCOMPARE(view.clientArea()->palette().color(QPalette::Window), QColor(192, 224, 255));
            auto *list = widget<QListWidget>(&view, form.list());
            auto *explain = widget<QLabel>(&view, form.explanation());
            QVERIFY(list && explain);
            QCOMPARE(list->viewMode(), QListView::IconMode);
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->item(0)->text(), QStringLiteral("Само - контроль"));
            QCOMPARE(list->item(1)->text(), QStringLiteral("Мягкий\nКонтроль"));
            QCOMPARE(list->item(2)->text(), QStringLiteral("Жесткий\nКонтроль"));
            // The icon names are resolved by the provider handed to the shower above; a name it
            // did not know would show up here as a null icon.
            for (int i = 0; i < 3; ++i)
                QVERIFY(!list->item(i)->icon().isNull());
            QCOMPARE(list->currentRow(), 0);
            QVERIFY(explain->text().startsWith(QStringLiteral("Допускается прерывание процесса тестирования.\n\nРезультаты")));
            QCOMPARE(widget<QPushButton>(&view, form.command(ST_frm01::Next))->toolTip(), QStringLiteral("Начать Тестирование"));
            QCOMPARE(widget<QPushButton>(&view, form.command(ST_frm01::Cancel))->toolTip(), QStringLiteral("Возврат к списку тестов"));
            QWidget *picture = view.widgetOf(form.picture());
            QVERIFY(picture && picture->isVisible());
            // The picture is 64 pixels square at 96 dpi and grows with the resolution: at 120 dpi,
            // 64 * 120 / 96 gives 80.
            QCOMPARE(picture->size(), QSize(64, 64) * view.logicalDpiX() / 96);

            // Moving in the list explains the item; Enter takes it.
            QTRY_VERIFY(list->hasFocus());
            // Down moves from row 0 to row 1, the soft mode. The model must follow the widget
            // first, and then the label must follow the model. Enter takes that row, which gives
            // mode 2.
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(form.list().listIndex(), 1);
            QTRY_VERIFY(explain->text().contains(QStringLiteral("по желанию тестируемого")));
            checked = true;
            QTest::keyClick(list, Qt::Key_Return);
        });
        // Set after whenShown but before showModal. The check cannot run in between, because no
        // event loop is turning yet, and the list is filled from these three characters.
        form.FormaControl = QStringLiteral("111");
        ModalShower::current().showModal(form);
        admission::ST_frm01::release();
        QVERIFY(checked);
        QCOMPARE(int(session.run.ControlMode), 2);
    }
};

// Real widgets need a QApplication, which this macro creates when Qt Widgets is in use.
QTEST_MAIN(TestAdmissionView)
#include "tst_admission_view.moc"
