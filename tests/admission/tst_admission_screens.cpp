// Pictures of the two admission windows on the demo databases, through the
// Qt renderer, saved as PNG files (into ORBITA_SCREENSHOTS, by default
// screenshots/ in the build folder) for looking at; and the checks that
// can be made on them: no label, button or list text is cut off, no two
// visible controls of a panel overlap.
//
// Under Xvfb (QT_QPA_PLATFORM=xcb, DISPLAY=:N) the pictures show the real
// fonts of the desktop; offscreen they show Qt's own rendering.
#include "admission/qt/admission_icons.h"
#include "engine/testing_session.h"
#include "admission/st_frm01.h"
#include "admission/st_frm06.h"
#include "admission_fixtures.h"
#include "demo/generator.h"
#include "engine/run_state.h"
#include "forms/message_box.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "startup/station_state.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

// ORBITA_BUILD_DIR is a string literal from the build, joined with the folder name at compile
// time. mkpath also makes missing parent folders and accepts a folder that exists; if it cannot
// make one, the failed save in shoot reports it.
QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("ORBITA_SCREENSHOTS", QStringLiteral(ORBITA_BUILD_DIR "/screenshots"));
    QDir().mkpath(dir);
    return dir;
}

// Steps played on the window on top once it is on screen, one per turn of
// the event loop so that the renderer catches up in between.
class Player : public QObject {
public:
    using Step = std::function<void(QtModalShower &)>;
    // The shower is held by reference and the steps may hold references to the test's locals, so a
    // Player is declared after them and destroyed first. It is also built before showModal: the
    // timer starts here but can tick only once the modal event loop runs.
    Player(QtModalShower &shower, std::vector<Step> steps) : shower_(shower), steps_(std::move(steps))
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { next(); });
        timer_.start();
    }
    // Counts steps that were started, not finished, since at_ moves on before a step runs. It is
    // read after showModal has returned, when the two amount to the same.
    bool done() const { return at_ >= steps_.size() && errors.isEmpty(); }
    QStringList errors;

private:
    void next()
    {
        Form *top = shower_.topForm();
        FormView *view = top ? shower_.viewOf(*top) : nullptr;
        // A tick that finds no window, a view not yet on screen or an inactive form does nothing
        // and leaves the step for a later tick, 50 ms on. busy_ covers the gap between queueing a
        // step and its start, so that two steps are not queued at once.
        if (busy_ || !view || !view->isVisible() || !top->isActive() || done())
            return;
        // A step may show a window modally (a message box) and return only
        // when later steps have closed it: it runs from a timer of its own,
        // so that this one goes on ticking in the nested event loop.
        busy_ = true;
        // The index moves on before the step runs. If step 5 opens a message box and blocks, ticks
        // in the nested loop must find step 6, not step 5 again.
        const size_t step = at_++;
        QTimer::singleShot(0, this, [this, step] {
            // Cleared before the step is called, not after it: a step that blocks in a message box
            // would otherwise keep busy_ set, and the step that closes the box would not be
            // played.
            busy_ = false;
            // Qt does not support exceptions passing through its event loop, so they end here and
            // become text for the test's final check.
            try {
                steps_[step](shower_);
            } catch (const std::exception &e) {
                errors << QStringLiteral("step %1: %2").arg(step).arg(QString::fromUtf8(e.what()));
                // With an error recorded done() stays false even past the last step, so next()
                // would go on playing steps and could index beyond the end; the timer has to stop.
                // Unloading the windows then lets the waiting showModal call come back to the
                // test.
                timer_.stop();
                if (shower_.topForm())
                    shower_.unloadAll();
            }
        });
    }
    bool busy_ = false;
    QtModalShower &shower_;
    std::vector<Step> steps_;
    size_t at_ = 0;
    QTimer timer_;
};

// Needs a window on top that has a view. Player::next() checks both before it queues a step.
FormView &topView(QtModalShower &s)
{
    return *s.viewOf(*s.topForm());
}

// Grabs the window on top into NAME.png and checks that its texts fit.
Player::Step shoot(const QString &name, QStringList &problems)
{
    // The name is copied, but problems is a reference to the test's own list, which must outlive
    // the Player. Findings are gathered rather than thrown, so one run reports the faults of
    // several pictures.
    return [name, &problems](QtModalShower &s) {
        FormView &view = topView(s);
        const QPixmap shot = view.grab();
        const QString file = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!shot.save(file))
            problems << QStringLiteral("%1: cannot save %2").arg(name, file);
        // Asks about visibility relative to the window, so controls inside a hidden panel are
        // skipped along with the panel.
        const auto visible = [&view](QWidget *w) { return w->isVisibleTo(&view); };
        for (QLabel *l : view.findChildren<QLabel *>()) {
            if (!visible(l) || l->text().isEmpty())
                continue;
            // A wrapping label has its width given and can only run out of height, so its need is
            // the height at the present width. Other labels are measured by their size hint in
            // both directions.
            const QSize need = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
            // One pixel of rounding is allowed: a label 100 wide passes with a need of 101 and is
            // reported at 102.
            if (need.width() > l->width() + 1 || need.height() > l->height() + 1)
                problems << QStringLiteral("%1: label %2 \"%3\" needs %4x%5, has %6x%7")
                                .arg(name, l->objectName(), l->text())
                                .arg(need.width()).arg(need.height()).arg(l->width()).arg(l->height());
        }
        for (QPushButton *b : view.findChildren<QPushButton *>()) {
            // The 12 pixels leave room for the button's frame: a text 60 pixels wide needs a
            // button of at least 72.
            if (visible(b) && b->fontMetrics().horizontalAdvance(b->text()) + 12 > b->width())
                problems << QStringLiteral("%1: button %2 \"%3\" is too narrow").arg(name, b->objectName(), b->text());
        }
        for (QComboBox *c : view.findChildren<QComboBox *>()) {
            // Goes through the whole list, not just the current item, as a long entry may be one
            // that no step selects. The 30 pixels allow for frame and arrow, so a 170 pixel text
            // needs a box 200 wide.
            for (int i = 0; visible(c) && i < c->count(); ++i)
                if (c->fontMetrics().horizontalAdvance(c->itemText(i)) + 30 > c->width())
                    problems << QStringLiteral("%1: %2 cuts off \"%3\"").arg(name, c->objectName(), c->itemText(i));
        }
        for (QListWidget *l : view.findChildren<QListWidget *>()) {
            for (int i = 0; visible(l) && i < l->count(); ++i) {
                // Item rectangles are in viewport coordinates. An item that is partly or wholly
                // scrolled out is reported too, so the list has to fit without scrolling.
                const QRect r = l->visualItemRect(l->item(i));
                if (!l->viewport()->rect().contains(r))
                    problems << QStringLiteral("%1: list item \"%2\" outside the list").arg(name, l->item(i)->text());
            }
        }
        // Visible controls in the same container must not overlap.
        const Form &form = *s.topForm();
        // Controls without a widget and hidden ones are left out; panels that take turns in the
        // same place would otherwise count as overlapping.
        std::vector<QWidget *> shown;
        for (Control *c : form.controls()) {
            QWidget *w = view.widgetOf(*c);
            if (w && visible(w))
                shown.push_back(w);
        }
        // Starting j at i + 1 compares each pair once and no control with itself. geometry() is
        // relative to the parent, so rectangles are comparable only between siblings. Touching
        // edges are fine: x 0 to 9 and x 10 to 19 do not intersect.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->parentWidget() == shown[j]->parentWidget() &&
                    shown[i]->geometry().intersects(shown[j]->geometry()))
                    problems << QStringLiteral("%1: %2 overlaps %3").arg(name, shown[i]->objectName(), shown[j]->objectName());
    };
}

// The top form is looked up when the step is played, not when the list is built. The same helper
// therefore reaches the message box once that is on top of the window.
Player::Step act(std::function<void(Form &)> f)
{
    return [f](QtModalShower &s) { f(*s.topForm()); };
}

}  // namespace

class TestAdmissionScreens : public QObject {
    Q_OBJECT

    engine::TestingSession session;

    QTemporaryDir dir_;

private Q_SLOTS:
    // The station is filled in by hand with an open database and a chosen test, so the windows can
    // be shown without going through the program's startup.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        useQtScreen();
        // Affects QLocale objects made from here on, so it comes before the databases are written
        // and the windows are built.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const demo::DemoFiles files = demo::writeDemoDatabases(dir_.path(), QDate::currentDate());
        auto &st = startup::station();
        st.SysDb = db::Connection::open(files.systemDatabase, db::OpenMode::ReadWrite);
        st.IdNTZ = 1;
        st.IdTest = 12;
        st.TestName = QStringLiteral("Демонстрационный тест");
    }
    // Runs before the test object, and with it the temporary folder holding the database files, is
    // destroyed.
    void cleanupTestCase() { startup::station().reset(); }

    void identificationWindow()
    {
        QtModalShower shower(admission::qt::withAdmissionIcons());
        ScopedModalShower scoped(shower);
        QStringList problems;
        // The text is looked up when the step runs, because the boxes open in turn and a lower
        // level has its entries only after the choice above it.
        auto choose = [](int level, const QString &text) {
            return act([level, text](Form &f) {
                auto &c = test::idw(f).box(level);
                f.userChoose(c, c.findText(text));
            });
        };
        // The order matters: faculty, course, group and person open the way to Next, and Next to
        // the code entry. Return on the wrong code brings a message box, and its step stays
        // blocked until the next but one presses button 0. Were another window on top, the cast to
        // MessageBox would throw and be recorded as an error. Cancel comes last so that showModal
        // returns.
        Player player(shower, {
            shoot("st_frm06_1_open", problems),
            choose(1, "Физико-математический факультет"),
            choose(2, "1 курс"),
            choose(3, "ФМ-11"),
            shoot("st_frm06_2_group", problems),
            choose(admission::ST_frm06::PersonLevel, "Петрова Анна Сергеевна"),
            shoot("st_frm06_3_person", problems),
            act([](Form &f) { f.userClick(test::idw(f).command(admission::ST_frm06::Next)); }),
            act([](Form &f) { f.userInsertText(QStringLiteral("abd")); }),
            shoot("st_frm06_4_code", problems),
            act([](Form &f) { f.userKeyDown(keys::Return, 0); f.userKeyPress(13); }),
            shoot("st_frm06_5_wrong_code", problems),
            act([](Form &f) { f.userClick(dynamic_cast<MessageBox &>(f).button(0)); }),
            act([](Form &f) { f.userKeyPress(27); }),
            act([](Form &f) { f.userResize(11000, 5200); }),
            shoot("st_frm06_6_wide", problems),
            act([](Form &f) { f.userResize(100, 100); }),
            shoot("st_frm06_7_least", problems),
            act([](Form &f) { f.userClick(test::idw(f).command(admission::ST_frm06::Cancel)); }),
        });
        // Blocks until the window is closed; the steps are played inside this call.
        ModalShower::current().showModal(admission::ST_frm06::instance());
        // Drops the shared instance, so that the next test does not start with the choices made
        // here.
        admission::ST_frm06::release();
        // Checked before the problems: an empty problem list proves little if the window closed
        // before the later pictures were taken.
        QVERIFY2(player.done(), qPrintable(player.errors.join(QLatin1Char('\n'))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void identificationRefusal()
    {
        QtModalShower shower(admission::qt::withAdmissionIcons());
        ScopedModalShower scoped(shower);
        QStringList problems;
        // Takes the same path through the boxes for a person whom Next answers with a message box.
        // The last step just dismisses that box and no Cancel follows, so the test also relies on
        // the window closing by itself afterwards.
        Player player(shower, {
            act([](Form &f) {
                auto &c = test::idw(f).box(1);
                f.userChoose(c, c.findText("Физико-математический факультет"));
            }),
            act([](Form &f) { f.userChoose(test::idw(f).box(2), 0); }),
            act([](Form &f) { f.userChoose(test::idw(f).box(3), test::idw(f).box(3).findText("ФМ-12")); }),
            act([](Form &f) {
                auto &c = test::idw(f).box(admission::ST_frm06::PersonLevel);
                f.userChoose(c, c.findText("Смирнов Алексей Викторович"));
            }),
            act([](Form &f) { f.userClick(test::idw(f).command(admission::ST_frm06::Next)); }),
            shoot("st_frm06_8_in_testing", problems),
            act([](Form &f) { f.userClick(dynamic_cast<MessageBox &>(f).button(0)); }),
        });
        ModalShower::current().showModal(admission::ST_frm06::instance());
        admission::ST_frm06::release();
        QVERIFY2(player.done(), qPrintable(player.errors.join(QLatin1Char('\n'))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void controlModeWindow_data()
    {
        QTest::addColumn<QString>("modes");
        QTest::addColumn<int>("select");
        QTest::newRow("st_frm01_111") << "111" << 0;
        QTest::newRow("st_frm01_111_soft") << "111" << 1;
        QTest::newRow("st_frm01_111_hard") << "111" << 2;
        QTest::newRow("st_frm01_101") << "101" << 0;
    }
    void controlModeWindow()
    {
        QFETCH(QString, modes);
        QFETCH(int, select);
        QtModalShower shower(admission::qt::withAdmissionIcons());
        ScopedModalShower scoped(shower);
        QStringList problems;
        Player player(shower, {
            act([select](Form &f) { f.userChoose(test::modeWindow(f).list(), select); }),
            shoot(QString::fromLatin1(QTest::currentDataTag()), problems),
            act([](Form &f) { f.userClick(test::modeWindow(f).command(admission::ST_frm01::Cancel)); }),
        });
        admission::ST_frm01 &form = admission::ST_frm01::instance(session.run);
        form.FormaControl = modes;
        ModalShower::current().showModal(form);
        admission::ST_frm01::release();
        QVERIFY2(player.done(), qPrintable(player.errors.join(QLatin1Char('\n'))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestAdmissionScreens)
#include "tst_admission_screens.moc"
