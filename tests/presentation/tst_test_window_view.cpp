// The testing window and its dialogs on real widgets (offscreen): a run of
// an open-answer, a choice, an ordering and a matching item answered with
// mouse clicks and typing sent to the widgets, the widgets checked against
// the models (places in pixels from twips, colours, visibility, captions,
// focus), the verdict panel, the error mark key, the result screen with its
// painted background and bars; the level and conditions dialogs and the
// error window.

#include "../engine/engine_fixtures.h"
#include "engine/testing_session.h"
#include "window_services.h"
#include "common/clock.h"
#include "common/random.h"
#include "engine/judge.h"
#include "presentation/orb_info.h"
#include "presentation/orb_level.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/services.h"
#include "items/current_item.h"
#include "items/messages.h"
#include "items/orb_errs.h"
#include "presentation/orb_test.h"
#include "startup/station_state.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace orbita;
using namespace orbita::forms;
using presentation::BarButton;
using presentation::Itogi;
using presentation::ORB_Test;
using presentation::ResultButton;
using presentation::Share;
using presentation::TestButton;

namespace {

// Plays steps on the real windows: each step runs once, when the window on
// top is shown, active and its view exposed. A failed check ends the run:
// every window is unloaded. Nothing hangs: after a while all windows close.
class Player {
public:
    using Step = std::function<void(Form &, qt::FormView &)>;
    // The shower is kept by reference and has to outlive the player; the tests declare it first.
    // Steps are queued with add(), and start() has to come before the call that opens the window,
    // because that call returns only when the window closes.
    explicit Player(qt::QtModalShower &shower) : shower_(shower) {}
    // A step for the window of that name (any window when empty).
    void add(const QString &name, const QString &window, Step step)
    {
        // Steps are played strictly in the order they are added. A step whose window does not come
        // up holds back the ones after it until the time limit ends the run.
        steps_.push_back({name, window, std::move(step)});
    }
    // A click that opens a window is played after the step has returned,
    // so that the steps of the new window run in its loop.
    void later(std::function<void()> f) { QTimer::singleShot(0, &context_, std::move(f)); }
    // Only sets timers. They fire once an event loop runs, which is the modal loop of the window
    // the test opens next.
    void start()
    {
        QTimer::singleShot(0, &context_, [this] { poll(); });
        // The limit is 30 seconds of real time, independent of a manual clock. Unloading the
        // windows ends their modal loops, so the test function gets control back and can report
        // the steps left over.
        QTimer::singleShot(30000, &context_, [this] {
            stuck_ = true;
            shower_.unloadAll();
        });
    }
    // Steps not played (the run ended early), and whether time ran out.
    QStringList unplayed() const
    {
        QStringList names;
        for (size_t i = next_; i < steps_.size(); ++i)
            names << steps_[i].name;
        return names;
    }
    bool stuck() const { return stuck_; }

private:
    // Called every 20 milliseconds while steps remain. It plays at most one step a call, and
    // returns without doing anything when the window on top is not yet ready or is not the one the
    // step waits for.
    void poll()
    {
        if (next_ >= steps_.size())
            return;
        // Scheduled first: a step that opens a window returns only when it closes.
        QTimer::singleShot(20, &context_, [this] { poll(); });
        Form *top = shower_.topForm();
        // A form can be on top in the model before its view is shown or active. Until both agree
        // the view stays null here, and the next call tries again.
        qt::FormView *view = top && top->visible() && top->isActive() ? shower_.viewOf(*top) : nullptr;
        if (!view || !view->isVisible() || busy_)
            return;
        if (!steps_[next_].window.isEmpty() && top->name() != steps_[next_].window)
            return;
        // A step may run an event loop of its own, as QTRY_COMPARE does, and the timer set above
        // fires in it. The flag keeps the next step from starting inside the one still running.
        busy_ = true;
        // The index moves on before the step runs, so a step is never played twice and counts as
        // played even if it closes the window.
        const auto step = steps_[next_++];
        step.run(*top, *view);
        busy_ = false;
        // A failing check returns only from the step or helper it stands in, not from the test
        // function, so the result is asked for here. The remaining steps are dropped and the
        // windows unloaded, which lets the call that opened them return.
        if (QTest::currentTestFailed()) {
            qWarning("step \"%s\" failed", qPrintable(step.name));
            next_ = steps_.size();
            shower_.unloadAll();
        }
    }
    qt::QtModalShower &shower_;
    // An empty window name matches whichever window is on top; the dialog tests, which open a
    // single window, use that.
    struct Entry {
        QString name;
        QString window;
        Step run;
    };
    std::vector<Entry> steps_;
    size_t next_ = 0;
    bool busy_ = false;
    bool stuck_ = false;
    // The context of the timers set here. Timers still waiting, such as the 30 second one, are
    // dropped when it is destroyed with the player, so they cannot call into a player that is
    // gone.
    QObject context_;
};

// Gives null, with a warning that names the control, both when the view has no widget for it and
// when the widget is of another class. Callers that go on to use the pointer check it or rely on
// an earlier check.
template <class W = QWidget>
W *widgetOf(qt::FormView &view, const ControlRef &ref)
{
    auto *w = qobject_cast<W *>(view.widgetOf(ref));
    if (!w)
        qWarning("no widget of the right kind for %s", qPrintable(ref.toString()));
    return w;
}
template <class W = QWidget>
W *widgetOf(qt::FormView &view, const Control &c)
{
    return widgetOf<W>(view, c.ref());
}

// Where the model places a control, in pixels inside its container's widget.
QRect placeOf(const Control &c, const QWidget &w)
{
    QRect r = qt::twipsToPixels(c.left(), c.top(), c.width(), c.height(), w.logicalDpiX(), w.logicalDpiY());
    if (const Control *box = c.container())
        r.translate(qt::twipsToPixels(box->innerLeft(), w.logicalDpiX()), qt::twipsToPixels(box->innerTop(), w.logicalDpiY()));
    return r;
}

// The tolerance applies to each channel by itself and is inclusive: with 40, a red of 215 still
// counts as near 255, and 214 does not.
bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the image is near the colour.
bool hasColour(const QImage &img, const QColor &c, int tolerance = 40, QRect within = {})
{
    const QRect r = within.isNull() ? img.rect() : within.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(img.pixelColor(x, y), c, tolerance))
                return true;
    return false;
}

// Types text as the keyboard does, one character a key (Cyrillic included).
void typeInto(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The widget has to be visible and enabled, so that a click which could have no effect is reported
// here and not by some later check. A failure returns from this helper only; the step goes on, and
// Player::poll notices it afterwards.
void click(qt::FormView &view, const ControlRef &ref)
{
    QWidget *w = widgetOf(view, ref);
    QVERIFY2(w && w->isVisible() && w->isEnabled(), qPrintable(ref.toString() + QStringLiteral(" cannot be clicked")));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
void click(qt::FormView &view, const Control &c) { click(view, c.ref()); }

// The element index whose text control shows this caption.
int elementWith(ORB_Test &w, const QString &caption, int count)
{
    for (int i = 0; i < count; ++i)
        if (w.surface().elementText(i).caption() == caption)
            return i;
    return -1;
}

// Checks that the widgets of these controls stand where the model puts them,
// show what it shows and are visible as it says.
void followsModel(qt::FormView &view, const std::vector<const Control *> &controls)
{
    for (const Control *c : controls) {
        QWidget *w = view.widgetOf(*c);
        QVERIFY2(w, qPrintable(c->displayName()));
        QCOMPARE(w->geometry(), placeOf(*c, *w));
        QCOMPARE(w->isVisible(), c->isShown());
        if (c->isShown())
            QCOMPARE(w->isEnabled(), c->isEnabledInForm());
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            QCOMPARE(b->text(), c->caption());
            QCOMPARE(b->toolTip(), c->toolTip());
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            QCOMPARE(l->text(), qt::displayText(c->caption()));
        }
    }
}

// A bank of the four item families and the station pointed at it.
struct Bank {
    QTemporaryDir dir;
    std::unique_ptr<test::FixtureBank> bank;
    std::unique_ptr<test::ScopedBank> use;

    Bank()
    {
        bank = std::make_unique<test::FixtureBank>(dir.filePath(QStringLiteral("bank.db")), false);
        // Adds the row of an item: its id, its kind, its phrase and its scheme. The content,
        // options, elements or pairs are added separately under the same id, and the kinds 1, 3,
        // 11 and 21 come back as TypeTZ in the steps.
        auto row = [&](int id, int kind, const QString &fraza, const QString &scheme) {
            QVariantList r = test::FixtureBank::testZad(id, kind, fraza, scheme);
            bank->insert(QStringLiteral("TestZad"), r);
        };
        row(1, 1, QStringLiteral("Впишите ответ"), QStringLiteral("111"));
        // The "###" marks the gap. The window shows it as " ... " while the answer is empty and as
        // the typed text between spaces afterwards.
        bank->addContent(1, QStringLiteral("Столица России – город ###."));
        bank->addAnswer(1, QStringLiteral("Москва"));
        row(2, 3, QStringLiteral("Отметьте простое число"), QStringLiteral("111"));
        bank->addContent(2, QStringLiteral("Какое из чисел простое?"));
        bank->addOption(2, QStringLiteral("4"), false);
        // The one option added as right, so ticking just "7" is the answer that gives "Верный
        // ответ".
        bank->addOption(2, QStringLiteral("7"), true);
        bank->addOption(2, QStringLiteral("9"), false);
        row(3, 11, QStringLiteral("Расположите по возрастанию"), QStringLiteral("111"));
        // The last argument is the place of the element in the right order, which the ordering
        // steps follow when they click.
        bank->addElement(3, 0, QStringLiteral("один"), 1);
        bank->addElement(3, 0, QStringLiteral("два"), 2);
        bank->addElement(3, 0, QStringLiteral("три"), 3);
        row(4, 21, QStringLiteral("Сопоставьте"), QStringLiteral("111"));
        bank->addPair(4, QStringLiteral("Франция"), QStringLiteral("Париж"));
        bank->addPair(4, QStringLiteral("Италия"), QStringLiteral("Рим"));
        bank->addPair(4, QStringLiteral("Испания"), QStringLiteral("Мадрид"));
        use = std::make_unique<test::ScopedBank>(bank->path(), false);
        auto &st = startup::station();
        // No file of this name is created. The name matters because the error mark is written
        // beside it: "Physics.mdb" gives "Physics-error-1" for item 1.
        st.NtzSource = dir.filePath(QStringLiteral("Physics.mdb"));
        st.NtzName = QStringLiteral("Физика");
        st.TestName = QStringLiteral("Механика");
        st.CurrentFio = QStringLiteral("Иванов И.");
    }
};

// Sets up the run the steps are written for. The tests' steps expect the four items of Bank in the
// order of their ids, one after another, so a change of the selection mode here would upset them.
void setRegime(engine::TestingSession &session)
{
    session = engine::TestingSession{};
    engine::TestingRun &run = session.run;
    run.ControlMode = engine::ControlModeKind::SelfControl;
    run.SelectionMode = engine::SelectionModeKind::OrderedByMera1;
    run.ScoringMethod = engine::ScoringMethodKind::RightShare;
    run.ResultDisplay = QStringLiteral("111");
    QString scale = engine::GradeScaleA;
    engine::ParseGradeScale(session.run, scale);
    run.TimeMode = engine::TimeModeKind::NoLimit;
    // The verdict panel that judgeAndGoOn looks for between the two clicks depends on this
    // setting.
    run.ShowAnswerResult = true;
    run.ShowClock = true;
    run.ShowCounter = true;
}

// A wrong window here means that the steps are out of order, and nothing after it could make
// sense, so the program stops with the window's name instead of going on with a null pointer.
ORB_Test &testWindow(Form &f)
{
    auto *w = dynamic_cast<ORB_Test *>(&f);
    if (!w)
        qFatal("the testing window is not on top but %s", qPrintable(f.name()));
    return *w;
}

// Judges the item with "Готово" and goes on with "Следующее", checking the
// verdict panel in the top right corner between the two.
void judgeAndGoOn(Form &f, qt::FormView &view, const QString &verdict)
{
    ORB_Test &w = testWindow(f);
    click(view, w.cmdTest(TestButton::Answer));
    auto &label = w.rezAnswer();
    QCOMPARE(label.caption(), verdict);
    auto *pict = widgetOf(view, w.rezAnswerPict());
    auto *rez = widgetOf<QLabel>(view, w.rezAnswer());
    QVERIFY(pict && rez);
    QVERIFY(pict->isVisible());
    // QRect counts its right edge inside the rectangle, so a panel touching the edge of an area
    // 1024 pixels wide ends at 1023.
    QCOMPARE(pict->geometry().right(), view.clientArea()->width() - 1);
    // Right below the caption strip.
    QCOMPARE(pict->geometry().top(), widgetOf(view, w.captionStrip().strip())->geometry().bottom() + 1);
    QCOMPARE(rez->text(), verdict);
    QVERIFY(hasColour(rez->grab().toImage(), qt::toQColor(label.backColor()), 10));
    QVERIFY(!widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled());
    click(view, w.cmdTest(TestButton::Next));
    QVERIFY(!pict->isVisible());
}

}  // namespace

// The tests share a pattern: put the services and the modal shower in place, queue steps in a
// Player, start it, and then open the window. The opening call runs the steps inside its event
// loop, and the checks after it look at what the run left behind.
class TestTestWindowView : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    test::WindowServices windowServices;

private Q_SLOTS:
    // The Qt screen is taken over here because the application object exists by now. The models
    // then lay themselves out for the screen the widgets really stand on, which the geometry
    // checks need.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        qt::useQtScreen();
    }
    // Besides resetting the shared state it checks that no testing window survived, since one left
    // behind would be the current window of the next test.
    void cleanup()
    {
        windowServices = test::WindowServices{};
        startup::station().reset();
        QVERIFY(ORB_Test::current() == nullptr);
    }

    // The manual clock stands still unless a step advances it, so the shown time is exact however
    // slowly the widgets work. The player's own timers are ordinary Qt timers and run in real
    // time.
    void aRunOnRealWidgets()
    {
        common::ManualClock clock(QDateTime(QDate(2006, 3, 5), QTime(9, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        Bank bank;
        setRegime(session);
        Player player(shower);

        player.add(QStringLiteral("open-answer item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // Full screen, no frame; the caption names the examinee and the test.
            QVERIFY(view.windowFlags() & Qt::FramelessWindowHint);
            // The window system may apply the full-screen size a little later, so the comparison
            // is repeated until it holds or times out. The checks after it rely on the final size.
            QTRY_COMPARE(view.geometry(), screen);
            QCOMPARE(view.windowTitle(), QStringLiteral("ОРБ Иванов И.. Механика (Физика)"));
            QCOMPARE(view.clientArea()->palette().color(QPalette::Window), qt::toQColor(w.backColor()));
            // The window manager's close request (Alt+F4) is ignored: the
            // run goes on in the same window.
            QCloseEvent closeRequest;
            // Has to be announced before the event is sent. Qt Test also fails the test if the
            // message does not come, so this checks that the refusal is logged.
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^ORB_Test: .* ignored")));
            QApplication::sendEvent(&view, &closeRequest);
            QVERIFY(w.isLoaded() && view.isVisible());
            QCOMPARE(shower.topForm(), &f);
            // The bottom bar along the bottom edge, its buttons as the model places them.
            auto *bar = widgetOf(view, w.pctDown());
            QVERIFY(bar);
            QCOMPARE(bar->geometry().bottom(), view.clientArea()->height() - 1);
            QCOMPARE(bar->width(), view.clientArea()->width());
            std::vector<const Control *> controls{&w.pctDown(), &w.lblTime(), &w.lblNumberTZ(),
                                                  &w.knopka(BarButton::Help), &w.knopka(BarButton::Calculator)};
            // The five command buttons are compared whether visible or not; "Rearrange", for
            // example, is hidden for an open answer, as the check below says outright.
            for (int i = 0; i < 5; ++i)
                controls.push_back(&w.cmdTest(TestButton(i)));
            controls.insert(controls.end(), {&w.surface().fraza(), &w.surface().area(), &w.surface().contentText(),
                                             &w.surface().answerPrompt(), &w.surface().answerBox()});
            followsModel(view, controls);
            QVERIFY(!widgetOf(view, w.cmdTest(TestButton::Rearrange))->isVisible());
            QVERIFY(widgetOf(view, w.cmdTest(TestButton::Interrupt))->isVisible());
            // The clock ticks through the model into the label.
            clock.advance(3000);
            QTRY_COMPARE(widgetOf<QLabel>(view, w.lblTime())->text(), QStringLiteral("00:00:03"));
            // The answer field has the focus; typing shows in the gap of the content.
            auto *answer = widgetOf<QLineEdit>(view, w.surface().answerBox());
            QVERIFY(answer);
            QTRY_COMPARE(QApplication::focusWidget(), answer);
            auto *content = widgetOf<QLabel>(view, w.surface().contentText());
            QCOMPARE(content->text(), QStringLiteral("Столица России – город  ... ."));
            // The two spaces at the end are meant: the box keeps them, the gap in the content
            // shows the word without them, and the answer is still judged right at the end of the
            // step.
            typeInto(answer, QStringLiteral("Москва  "));
            QCOMPARE(w.surface().answerBox().text(), QStringLiteral("Москва  "));
            QCOMPARE(content->text(), QStringLiteral("Столица России – город  Москва ."));
            QVERIFY(widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled());
            // Ctrl+Alt+F5 writes the error mark of the item beside the bank.
            QTest::keyClick(answer, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
            QFile mark(bank.dir.filePath(QStringLiteral("Physics-error-1")));
            QVERIFY(mark.open(QIODevice::ReadOnly));
            QVERIFY(mark.readAll().contains("=1;"));
            QCOMPARE(w.surface().answerBox().text(), QStringLiteral("Москва  "));
            judgeAndGoOn(f, view, QStringLiteral("Верный ответ"));
        });

        // Ticks the right option in two ways, by its text and by the box itself, and watches that
        // the widget and the model change together.
        player.add(QStringLiteral("choice item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            QCOMPARE(int(session.item.TypeTZ), 3);
            std::vector<const Control *> controls{&w.surface().fraza(), &w.surface().area(), &w.surface().contentText()};
            for (int i = 0; i < 3; ++i)
                controls.insert(controls.end(), {&w.surface().check(i), &w.surface().elementText(i)});
            // This item has three options. The fourth box is added so that followsModel also sees
            // that a box without an option has the visibility the model gives it.
            controls.push_back(&w.surface().check(3));
            followsModel(view, controls);
            // The item area in the item's background colour.
            auto *area = widgetOf(view, w.surface().area());
            // A point two pixels from the left edge and close to the bottom, where the bare
            // background is expected and not a control.
            QVERIFY(near(area->grab().toImage().pixelColor(2, area->height() - 3),
                         qt::toQColor(w.surface().area().backColor()), 3));
            // A click on an option's text ticks its box.
            const int seven = elementWith(w, QStringLiteral("7"), 3);
            QVERIFY(seven >= 0);
            auto *box = widgetOf<QCheckBox>(view, w.surface().check(seven));
            QVERIFY(!box->isChecked());
            // Read it as a condition: if the widget is enabled, the model has to say so too. Which
            // of the two states holds before the first tick is left open.
            QVERIFY(!widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled() ||
                    w.cmdTest(TestButton::Answer).enabled());
            click(view, w.surface().elementText(seven));
            QVERIFY(box->isChecked());
            QCOMPARE(w.surface().check(seven).value(), 1);
            // And a click on the box itself clears it, and again ticks it.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QVERIFY(!box->isChecked());
            // With the last tick gone there is no answer to judge, so "Готово" is disabled again.
            // The next click restores the answer for judgeAndGoOn.
            QVERIFY(!widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QCOMPARE(w.surface().check(seven).value(), 1);
            judgeAndGoOn(f, view, QStringLiteral("Верный ответ"));
        });

        player.add(QStringLiteral("ordering item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            QCOMPARE(int(session.item.TypeTZ), 11);
            std::vector<const Control *> controls;
            for (int i = 0; i < 3; ++i)
                controls.insert(controls.end(), {&w.surface().circleFrame(i), &w.surface().circle(i),
                                                 &w.surface().number(i), &w.surface().elementText(i)});
            followsModel(view, controls);
            const QStringList order{QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")};
            // Clicking the elements in ascending order numbers them 1, 2 and 3, which is the right
            // answer. The index i is where the element happens to stand, and n is its place in the
            // order.
            for (int n = 0; n < 3; ++n) {
                const int i = elementWith(w, order[n], 3);
                QVERIFY(i >= 0);
                auto *circ = widgetOf(view, w.surface().circle(i));
                // Looks for red before the click, so that the red border found afterwards is known
                // to come from the click.
                QVERIFY(!hasColour(circ->grab().toImage(), QColor(255, 0, 0), 60));
                click(view, w.surface().number(i));
                QCOMPARE(widgetOf<QLabel>(view, w.surface().number(i))->text(), QString::number(n + 1));
                // A numbered circle: a red border three pixels wide.
                const QImage shot = circ->grab().toImage();
                int red = 0;
                // Walks along the middle row from the left edge to the centre and so crosses the
                // border once. Two to four reddish pixels are accepted for a border of three,
                // because smoothing blends the pixels at its edges.
                for (int x = 0; x < shot.width() / 2; ++x)
                    red += near(shot.pixelColor(x, shot.height() / 2), QColor(255, 0, 0), 70) ? 1 : 0;
                QVERIFY2(red >= 2 && red <= 4, qPrintable(QString::number(red)));
                QCOMPARE(widgetOf<QLabel>(view, w.surface().number(i))->palette().color(QPalette::WindowText),
                         QColor(0, 128, 0));
            }
            QVERIFY(widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled());
            judgeAndGoOn(f, view, QStringLiteral("Верный ответ"));
        });

        // The six elements are the left column at 0 to 2 and the right column at 3 to 5. A pair is
        // made by clicking a number on the left and then the circle of its partner on the right.
        player.add(QStringLiteral("matching item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            QCOMPARE(int(session.item.TypeTZ), 21);
            std::vector<const Control *> controls;
            for (int i = 0; i < 6; ++i)
                controls.insert(controls.end(), {&w.surface().circleFrame(i), &w.surface().number(i),
                                                 &w.surface().elementText(i)});
            followsModel(view, controls);
            const QColor orange(255, 128, 0), green(0, 128, 0), lightGreen(192, 255, 192);
            // The left column is numbered: orange circles, their numbers in
            // black, which reads on orange (white would not).
            for (int i = 0; i < 3; ++i) {
                const QImage shot = widgetOf(view, w.surface().circleFrame(i))->grab().toImage();
                // The point lies in the middle of the circle's width, four pixels above its lower
                // edge, where the fill shows and the number does not reach.
                QVERIFY(near(shot.pixelColor(shot.width() / 2, shot.height() - 4), orange, 10));
                QVERIFY(hasColour(shot, QColor(0, 0, 0), 30));
            }
            const QStringList pairs{QStringLiteral("Франция"), QStringLiteral("Париж"), QStringLiteral("Италия"),
                                    QStringLiteral("Рим"), QStringLiteral("Испания"), QStringLiteral("Мадрид")};
            // Pair p stands at 2p and 2p + 1 in the list: for p = 1 these are "Италия" and "Рим".
            for (int p = 0; p < 3; ++p) {
                const int left = elementWith(w, pairs[2 * p], 6);
                const int right = elementWith(w, pairs[2 * p + 1], 6);
                // Also makes sure that the two words stand in different columns; otherwise the
                // second click would pick another number instead of making a pair.
                QVERIFY(left >= 0 && left < 3 && right >= 3);
                click(view, w.surface().number(left));
                // Picked: a green border on the orange circle.
                QVERIFY(hasColour(widgetOf(view, w.surface().circle(left))->grab().toImage(), green, 30));
                click(view, w.surface().number(right));
                // The caption is read from the model and not assumed, as the order of the left
                // column is not fixed by this test. The partner on the right has to show the same
                // number.
                const QString number = w.surface().number(left).caption();
                QCOMPARE(widgetOf<QLabel>(view, w.surface().number(right))->text(), number);
                const QImage given = widgetOf(view, w.surface().circle(right))->grab().toImage();
                // After the second click the partner is filled light green and the numbered circle
                // plain green. Both samples are taken off the centre, to stay clear of the digit.
                QVERIFY(near(given.pixelColor(given.width() / 2, given.height() - 6), lightGreen, 10));
                const QImage out = widgetOf(view, w.surface().circle(left))->grab().toImage();
                QVERIFY(near(out.pixelColor(out.width() / 2, out.height() / 2 + 6), green, 10));
            }
            QVERIFY(widgetOf(view, w.cmdTest(TestButton::Answer))->isEnabled());
            judgeAndGoOn(f, view, QStringLiteral("Верный ответ"));
        });

        player.add(QStringLiteral("result screen"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            // The results appear in the same window, so the window's name alone does not tell that
            // they are there. The step waits for the panel to become visible before it measures
            // anything.
            QTRY_VERIFY(w.pctRezultTesting().visible());
            QCOMPARE(view.windowTitle(), QStringLiteral("Орбита ORB"));
            auto *panel = widgetOf(view, w.pctRezultTesting());
            QVERIFY(panel && panel->isVisible());
            // Centred in the window below the caption strip, which says what
            // the window's caption says.
            auto *strip = widgetOf(view, w.captionStrip().strip());
            QVERIFY(strip && strip->isVisible());
            QCOMPARE(strip->geometry().top(), 0);
            QCOMPARE(strip->width(), view.clientArea()->width());
            QCOMPARE(widgetOf<QLabel>(view, w.captionStrip().label())->text(), QStringLiteral("Орбита ORB"));
            const int below = strip->geometry().bottom() + 1;
            // Turning twips into pixels and halving an odd size can each cost part of a pixel, so
            // the centre may be off by one.
            QVERIFY(std::abs(panel->geometry().center().x() - view.clientArea()->width() / 2) <= 1);
            QVERIFY(std::abs(panel->geometry().center().y() - (below + view.clientArea()->height()) / 2) <= 1);
            QVERIFY(!widgetOf(view, w.pctDown())->isVisible());
            QVERIFY(!widgetOf(view, w.surface().area())->isVisible());
            // Behind it the gradient from bright to dark blue and the shadowed title.
            auto *back = widgetOf(view, w.pctBackground());
            QVERIFY(back && back->isVisible());
            QCOMPARE(back->geometry(), QRect(0, below, view.clientArea()->width(), view.clientArea()->height() - below));
            const QImage bg = back->grab().toImage();
            // The samples are taken near the right edge, away from the title and the panel, three
            // pixels from the top and from the bottom.
            const QColor top = bg.pixelColor(bg.width() - 3, 3), bottom = bg.pixelColor(bg.width() - 3, bg.height() - 3);
            QVERIFY2(top.red() == 0 && top.green() == 0 && top.blue() >= 250, qPrintable(top.name()));
            QVERIFY2(bottom.red() == 0 && bottom.green() == 0 && bottom.blue() < 110, qPrintable(bottom.name()));
            // The title's red letters and their black shadow are looked for in the upper left
            // corner only, where the drawing starts.
            QVERIFY(hasColour(bg, QColor(255, 0, 0), 60, QRect(0, 0, 400, 60)));
            QVERIFY(hasColour(bg, QColor(0, 0, 0), 30, QRect(0, 0, 400, 60)));
            std::vector<const Control *> controls;
            // The labels are compared with the model whether or not this run shows them, so one
            // that should be hidden but has a visible widget is found too.
            for (int i = 0; i < engine::ItogiCount; ++i)
                controls.push_back(&w.itogi(Itogi(i)));
            for (int i = 0; i < 3; ++i)
                controls.insert(controls.end(), {&w.bar(Share(i)), &w.cmdResult(ResultButton(i))});
            controls.push_back(&w.imgBook());
            followsModel(view, controls);
            QCOMPARE(w.itogi(Itogi::Right).caption(), QStringLiteral("4"));
            QVERIFY(widgetOf(view, w.bar(Share::Right))->isVisible());
            QCOMPARE(widgetOf<QLabel>(view, w.share(Share::Right))->text(), QStringLiteral("100%"));
            QVERIFY(widgetOf(view, w.share(Share::Right))->isVisible());
            // QRect's bottom is the last pixel inside, so one more is the first pixel below, where
            // the bar has to begin without a gap.
            QCOMPARE(widgetOf(view, w.share(Share::Right))->geometry().bottom() + 1,
                     widgetOf(view, w.bar(Share::Right))->geometry().top());
            QVERIFY(hasColour(widgetOf(view, w.bar(Share::Right))->grab().toImage(),
                              qt::toQColor(w.bar(Share::Right).backColor()), 5));
            // Four right answers of four leave nothing for this bar. A share of zero hides the bar
            // instead of drawing it flat.
            QVERIFY(!widgetOf(view, w.bar(Share::Wrong))->isVisible());
            // Answered in time: no word of a time-out.
            QVERIFY(!widgetOf(view, w.timeUpLine())->isVisible());
            // Closes the window and with it ends the modal loop, so that RunTest below returns.
            click(view, w.cmdResult(ResultButton::Exit));
        });

        player.start();
        // Blocks until the window is closed; the steps run inside this call. It gives true when
        // the window was shown.
        const bool shown = engine::RunTest(session.run, [&] { presentation::ShowTestWindow(session, windowServices.given()); });
        QVERIFY(shown);
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
        QVERIFY(!player.stuck());
        // The count is taken from the run itself, after the window is gone, so it shows that the
        // four answers were stored and not just displayed.
        QCOMPARE(session.run.AnsweredCount, 4);
    }

    // What a screen reader is told of each item, read from the widgets'
    // accessibility interfaces as the bridge reads them: check boxes named
    // by their options, numbered circles as buttons named by their elements
    // and numbers, a matching item's picked number checked, the question on
    // the focused first answer control. Judging by Enter and going on by
    // Enter moves the focus straight to "Следующее" and to the next item's
    // first control: it never passes "Прервать".
    void aScreenReaderReadsEachItem()
    {
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        Bank bank;
        setRegime(session);
        Player player(shower);
        QStringList focusPath;
        // Records the object name of each widget that gets the focus, such as "CmdTest(4)", during
        // the whole run. A focus that leaves the application gives a null widget and is skipped.
        const auto recorder = connect(qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
            if (now)
                focusPath << now->objectName();
        });
        // A missing interface stops the program, since the callers use the pointer at once in the
        // middle of an expression.
        const auto told = [](qt::FormView &view, const Control &c) {
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(view.widgetOf(c));
            if (!i)
                qFatal("no accessibility interface for %s", qPrintable(c.displayName()));
            return i;
        };
        // Enter on the focused answer-done button judges; the focus is then
        // on "Следующее", and Enter goes on.
        const auto judgeByKeys = [&](ORB_Test &w, qt::FormView &view) {
            QWidget *done = widgetOf(view, w.cmdTest(TestButton::Answer));
            done->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), done);
            QTest::keyClick(done, Qt::Key_Return);
            QWidget *next = widgetOf(view, w.cmdTest(TestButton::Next));
            QTRY_COMPARE(QApplication::focusWidget(), next);
            QTest::keyClick(next, Qt::Key_Return);
        };
        // The description of the first answer control has to begin with the item's phrase, so a
        // reader that announces the focused control also tells the question. The phrase itself is
        // told as a heading.
        const auto questionOnFocus = [&](ORB_Test &w, qt::FormView &view, const Control &first) {
            QTRY_COMPARE(QApplication::focusWidget(), view.widgetOf(first));
            QCOMPARE(told(view, w.surface().fraza())->role(), QAccessible::Heading);
            const QString description = told(view, first)->text(QAccessible::Description);
            QVERIFY2(description.startsWith(w.surface().fraza().caption()), qPrintable(description));
        };

        player.add(QStringLiteral("open-answer item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            questionOnFocus(w, view, w.surface().answerBox());
            // The phrase and the content are joined by a full stop, and the gap is told with
            // single spaces, while the label on the screen has two before the dots.
            QCOMPARE(told(view, w.surface().answerBox())->text(QAccessible::Description),
                     QStringLiteral("Впишите ответ. Столица России – город ... ."));
            typeInto(widgetOf(view, w.surface().answerBox()), QStringLiteral("Москва"));
            judgeByKeys(w, view);
        });
        player.add(QStringLiteral("choice item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            questionOnFocus(w, view, w.surface().check(0));
            for (int i = 0; i < 3; ++i) {
                QAccessibleInterface *box = told(view, w.surface().check(i));
                QCOMPARE(box->role(), QAccessible::CheckBox);
                QCOMPARE(box->text(QAccessible::Name), w.surface().elementText(i).caption());
            }
            const int seven = elementWith(w, QStringLiteral("7"), 3);
            click(view, w.surface().check(seven));
            QVERIFY(told(view, w.surface().check(seven))->state().checked);
            judgeByKeys(w, view);
        });
        player.add(QStringLiteral("ordering item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            questionOnFocus(w, view, w.surface().circleFrame(0));
            const QStringList order{QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")};
            for (int n = 0; n < 3; ++n) {
                const int i = elementWith(w, order[n], 3);
                QAccessibleInterface *circle = told(view, w.surface().circleFrame(i));
                QCOMPARE(circle->role(), QAccessible::Button);
                // The circle and the number inside it are parts of one button, so they must not be
                // told as children of their own.
                QCOMPARE(circle->childCount(), 0);
                QCOMPARE(circle->text(QAccessible::Name), order[n] + QStringLiteral(", не выбран"));
                click(view, w.surface().number(i));
                // The interface is the one asked for before the click. Its name has to follow the
                // new number, changing from "не выбран" to "номер 1" for the first element.
                QCOMPARE(circle->text(QAccessible::Name), order[n] + QStringLiteral(", номер %1").arg(n + 1));
            }
            judgeByKeys(w, view);
        });
        player.add(QStringLiteral("matching item"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            questionOnFocus(w, view, w.surface().circleFrame(0));
            const int left = elementWith(w, QStringLiteral("Франция"), 6);
            const int right = elementWith(w, QStringLiteral("Париж"), 6);
            // The two interfaces are kept over the clicks below, so the checks see the same
            // objects change: the left one is checked while it is picked and loses that as soon as
            // its partner is given.
            QAccessibleInterface *number = told(view, w.surface().circleFrame(left));
            QAccessibleInterface *entry = told(view, w.surface().circleFrame(right));
            const QString n = w.surface().number(left).caption();
            QCOMPARE(number->text(QAccessible::Name), QStringLiteral("Франция, номер ") + n);
            QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Париж, не выбран"));
            QVERIFY(!number->state().checked);
            click(view, w.surface().number(left));
            QVERIFY(number->state().checked);
            click(view, w.surface().number(right));
            QVERIFY(!number->state().checked);
            QCOMPARE(number->text(QAccessible::Name), QStringLiteral("Франция, номер %1, в паре").arg(n));
            QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Париж, номер ") + n);
            // Completes the other two pairs without looking at their names, so that the item can
            // be judged and counts as the fourth right answer on the result screen.
            for (const auto &[l, r] : {std::pair{QStringLiteral("Италия"), QStringLiteral("Рим")},
                                       std::pair{QStringLiteral("Испания"), QStringLiteral("Мадрид")}}) {
                click(view, w.surface().number(elementWith(w, l, 6)));
                click(view, w.surface().number(elementWith(w, r, 6)));
            }
            judgeByKeys(w, view);
        });
        player.add(QStringLiteral("result screen"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            QTRY_VERIFY(w.pctRezultTesting().visible());
            // The summary has the focus and tells the results.
            QTRY_COMPARE(QApplication::focusWidget(), view.widgetOf(w.itogi(Itogi::TestName)));
            QVERIFY(told(view, w.itogi(Itogi::TestName))->text(QAccessible::Description)
                        .contains(QStringLiteral("Количество верных ответов: 4")));
            QCOMPARE(told(view, w.bar(Share::Right))->text(QAccessible::Name), QStringLiteral("Верные ответы: 100%"));
            // Each caption labels its value.
            const auto labels = told(view, w.itogi(Itogi::Right))->relations(QAccessible::Label);
            QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const auto &rel) {
                return rel.first->object() == view.widgetOf(w.itogi(Itogi::RightCaption));
            }));
            QCOMPARE(told(view, w.pctRezultTesting())->text(QAccessible::Name), QStringLiteral("Итоги тестирования"));
            click(view, w.cmdResult(ResultButton::Exit));
        });

        player.start();
        QVERIFY(engine::RunTest(session.run, [&] { presentation::ShowTestWindow(session, windowServices.given()); }));
        // The recorder writes to a local list but is tied to the test object, which lives on.
        // Without this the next test's focus changes would write to a list that no longer exists.
        disconnect(recorder);
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
        // The path holds the names in the order the focus took them, and the message joins them
        // with arrows, so a failure shows where the focus went astray.
        QVERIFY2(!focusPath.contains(QStringLiteral("CmdTest(4)")), qPrintable(focusPath.join(QStringLiteral(" → "))));
        QVERIFY2(!focusPath.contains(QStringLiteral("CmdTest(3)")), qPrintable(focusPath.join(QStringLiteral(" → "))));
    }

    // The interruption asks in a message box over the full-screen window;
    // Cancel leaves the run as it was.
    void interruptionAsksOverTheWindow()
    {
        common::ManualClock clock(QDateTime(QDate(2006, 3, 5), QTime(9, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        Bank bank;
        setRegime(session);
        Player player(shower);
        player.add(QStringLiteral("interrupt"), QStringLiteral("ORB_Test"), [&](Form &, qt::FormView &view) {
            // The click has to wait until this step has returned. It opens the message box and
            // comes back only when that closes, and while a step is running the player would not
            // play the box's step.
            player.later([&] { click(view, ORB_Test::refOf(TestButton::Interrupt)); });
        });
        player.add(QStringLiteral("the question"), QStringLiteral("MessageBox"), [&](Form &f, qt::FormView &view) {
            QCOMPARE(f.caption(), QStringLiteral("Тестирование"));
            QTRY_VERIFY(view.isActiveWindow());
            QVERIFY(!view.isFullScreen());
            // Asks the application which window lies at the box's centre. Getting the box itself
            // shows that the full-screen window does not cover it.
            auto *top = QApplication::topLevelAt(view.geometry().center());
            QCOMPARE(top, &view);
            // Escape goes to the widget with the focus, as from a keyboard, or to the view when
            // nothing in it has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Escape);
        });
        player.add(QStringLiteral("back in the run"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            QWidget *interrupt = widgetOf(view, w.cmdTest(TestButton::Interrupt));
            QVERIFY(interrupt->isEnabled());
            QVERIFY(!w.pctRezultTesting().visible());
            // The window has the keyboard again, the focus on the button.
            QTRY_VERIFY(view.isActiveWindow());
            QTRY_COMPARE(QApplication::focusWidget(), interrupt);
            // Ends the test without an answer and without a result screen, since the point was
            // that the run is still open.
            w.unload();
        });
        player.start();
        engine::RunTest(session.run, [&] { presentation::ShowTestWindow(session, windowServices.given()); });
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
    }

    // The whole test's time runs out while the help stands over the
    // window: the help closes and the result screen says so in white under
    // its heading, above the panel.
    void timeUpUnderTheHelp()
    {
        common::ManualClock clock(QDateTime(QDate(2006, 3, 5), QTime(9, 0)));
        common::ScopedClock useClock(clock);
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        Bank bank;
        setRegime(session);
        session.run.TimeMode = engine::TimeModeKind::WholeTest;
        // The limit is given in minutes, so the 60000 milliseconds passed in the help step use it
        // up exactly.
        session.run.TimeLimit = 1;
        // Assigned before given() is called for the window. The form lives in this function, and
        // showModal keeps the function from returning until the form is closed, here by the time
        // running out.
        windowServices.showHelp_ = [&] {
            Form help(QStringLiteral("ORB_Help"));
            help.move(0, 0, 6000, 3000);
            shower.showModal(help);
        };
        Player player(shower);
        player.add(QStringLiteral("help"), QStringLiteral("ORB_Test"), [&](Form &, qt::FormView &view) {
            // As with the interruption, the click runs after the step, so that the step for the
            // help can be played in the help's loop.
            player.later([&] { click(view, ORB_Test::refOf(BarButton::Help)); });
        });
        player.add(QStringLiteral("the minute passes"), QStringLiteral("ORB_Help"),
                   [&](Form &, qt::FormView &) { clock.advance(60000); });
        player.add(QStringLiteral("result screen"), QStringLiteral("ORB_Test"), [&](Form &f, qt::FormView &view) {
            ORB_Test &w = testWindow(f);
            // Needs no waiting: the player has seen that the testing window is on top, and the
            // panel has to be there by then.
            QVERIFY(w.pctRezultTesting().visible());
            auto *line = widgetOf<QLabel>(view, w.timeUpLine());
            QVERIFY(line && line->isVisible());
            QCOMPARE(line->text(), QStringLiteral("Время тестирования истекло."));
            QCOMPARE(line->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            QVERIFY(line->geometry().bottom() < widgetOf(view, w.pctRezultTesting())->geometry().top());
            // White letters on the gradient's blue: no dark ink, no light box.
            const QImage shot = view.grab(QRect(line->mapTo(&view, QPoint(0, 0)), line->size())).toImage();
            QVERIFY(hasColour(shot, QColor(255, 255, 255), 30));
            QVERIFY(!hasColour(shot, QColor(0, 0, 0), 30));
            // A point at the right end of the line, past the letters, has to show the gradient's
            // blue close to its bright top. A label with a background of its own would fail here.
            QVERIFY(near(shot.pixelColor(shot.width() - 2, shot.height() / 2), QColor(0, 0, 245), 12));
            click(view, w.cmdResult(ResultButton::Exit));
        });
        player.start();
        QVERIFY(engine::RunTest(session.run, [&] { presentation::ShowTestWindow(session, windowServices.given()); }));
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
        QVERIFY(!player.stuck());
    }

    // The level dialog: graphical options in white on their colours that
    // stay down when chosen, told as radio buttons, the top one ("Отлично")
    // with the focus, the marker beside the option clicked.
    void levelDialog()
    {
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        session = engine::TestingSession{};
        Player player(shower);
        player.add(QStringLiteral("choose a level"), QString(), [&](Form &f, qt::FormView &view) {
            // A cast to a reference throws if another window is on top, so no null check is needed
            // after it.
            auto &level = dynamic_cast<presentation::ORB_LeveL &>(f);
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            QVERIFY(std::abs(view.geometry().center().x() - screen.center().x()) <= 30);
            QTRY_COMPARE(QApplication::focusWidget(), view.widgetOf(level.option(presentation::ORB_LeveL::Excellent)));
            QCOMPARE(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::Dialog);
            QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name),
                     QStringLiteral("Выберите Ваш Уровень Знаний"));
            // Each level in its own colour, exactly, with a text that reads
            // on it: the white of the design where it does (dark red), black
            // on red and green.
            const QColor back[3] = {QColor(255, 0, 0), QColor(128, 0, 0), QColor(0, 192, 0)};
            const QColor ink[3] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0)};
            // For each option the palette, the painted face, the place and what a screen reader is
            // told are compared, so the model's colour has to arrive in the widget and on the
            // screen.
            for (int i = 0; i < 3; ++i) {
                auto *o = qobject_cast<QPushButton *>(view.widgetOf(level.option(i)));
                QVERIFY(o && o->isCheckable() && !o->isChecked());
                QCOMPARE(o->palette().color(QPalette::Button), back[i]);
                QCOMPARE(o->palette().color(QPalette::ButtonText), ink[i]);
                // The ratio decides the ink. On pure red, white reaches 1.05 / 0.2626, about 4.0,
                // and falls short of 4.5, while black reaches 0.2626 / 0.05, about 5.25.
                QVERIFY(qt::contrastRatio(ink[i], back[i]) >= 4.5);
                const QImage face = o->grab().toImage();
                // Sampled four pixels from the left edge, beside the caption, with some tolerance
                // for the way the style paints a button.
                QVERIFY(near(face.pixelColor(4, face.height() / 2), back[i], 8));
                QCOMPARE(o->geometry(), placeOf(level.option(i), *o));
                QAccessibleInterface *told = QAccessible::queryAccessibleInterface(o);
                QVERIFY(told);
                QCOMPARE(told->role(), QAccessible::RadioButton);
                QCOMPARE(told->text(QAccessible::Name), level.option(i).caption());
            }
            auto *good = qobject_cast<QPushButton *>(view.widgetOf(level.option(presentation::ORB_LeveL::Good)));
            QTest::mouseClick(good, Qt::LeftButton);
            // The second click on the same option is the point: an ordinary checkable button would
            // come up again, but a chosen level has to stay chosen.
            QTest::mouseClick(good, Qt::LeftButton);
            QVERIFY(good->isChecked());
            QVERIFY(QAccessible::queryAccessibleInterface(good)->state().checked);
            QWidget *marker = view.widgetOf(level.marker());
            QCOMPARE(marker->geometry(), placeOf(level.marker(), *marker));
            // The marker moves to the height of the chosen option and stands to the right of it,
            // with one pixel allowed for rounding.
            QVERIFY(std::abs(marker->geometry().center().y() - good->geometry().center().y()) <= 1);
            QVERIFY(marker->geometry().left() > good->geometry().right());
            click(view, level.command(presentation::ORB_LeveL::Next));
        });
        player.start();
        // Built after start() without harm, since the player's timers fire only when showModal
        // runs its loop.
        presentation::ORB_LeveL level(session.run);
        shower.showModal(level);
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
        QCOMPARE(session.run.CurrentLevel, 2);
    }

    // The conditions dialog: Enter in the hours box moves the focus to the
    // minutes box and back, as the model says.
    void conditionsDialog()
    {
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        session = engine::TestingSession{};
        QTemporaryDir dir;
        test::FixtureBank bank(dir.filePath(QStringLiteral("bank.db")), false);
        // Starts from the fixture's ready row and replaces some fields by their position in the
        // table, so a change in the order of the columns has to be followed here.
        QVariantList regim = test::regimRow();
        regim[5] = 4;
        regim[7] = 3;
        regim[8] = 3;
        regim[9] = 3;
        bank.insert(QStringLiteral("Regim"), regim);
        // The form reads the conditions from the row set of this query, which stays alive in this
        // function while the dialog is open.
        auto rows = bank.connection().query(QStringLiteral("SELECT * FROM Regim"));
        Player player(shower);
        player.add(QStringLiteral("conditions"), QString(), [&](Form &f, qt::FormView &view) {
            auto &info = dynamic_cast<presentation::ORB_Info &>(f);
            using presentation::ORB_Info;
            std::vector<const Control *> controls{&info.frame(ORB_Info::DurationFrame), &info.frame(ORB_Info::AidsFrame),
                                                  &info.label(ORB_Info::Explanation), &info.cmdDalee()};
            for (int i = 0; i < 4; ++i)
                controls.push_back(&info.checkShow(i));
            followsModel(view, controls);
            QCOMPARE(view.clientArea()->palette().color(QPalette::Window), QColor(0xA0, 0xDF, 0xFF));
            auto *limited = widgetOf<QCheckBox>(view, info.checkShow(ORB_Info::LimitedCheck));
            // The hours and minutes boxes depend on this tick; the checks below want the hours box
            // enabled and with the focus after it.
            QTest::mouseClick(limited, Qt::LeftButton, {}, QPoint(4, limited->height() / 2));
            auto *hours = qobject_cast<QLineEdit *>(view.widgetOf(info.timeBox(ORB_Info::HoursBox)));
            auto *minutes = qobject_cast<QLineEdit *>(view.widgetOf(info.timeBox(ORB_Info::MinutesBox)));
            QVERIFY(hours && minutes && hours->isEnabled());
            // A screen reader names each box by its unit, written after it
            // (the label on the minutes box's left is "час").
            QCOMPARE(QAccessible::queryAccessibleInterface(hours)->text(QAccessible::Name), QStringLiteral("Часы"));
            QCOMPARE(QAccessible::queryAccessibleInterface(minutes)->text(QAccessible::Name), QStringLiteral("Минуты"));
            QCOMPARE(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::Dialog);
            QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name),
                     QStringLiteral("Условия тестирования"));
            QTRY_COMPARE(QApplication::focusWidget(), hours);
            typeInto(hours, QStringLiteral("1"));
            // Enter accepts the value and passes the focus on at once, so the comparison below
            // needs no waiting.
            QTest::keyClick(hours, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), minutes);
            // More than an hour holds. Leaving the box with Enter brings 99 down to 59, which
            // shows in the widget and in the limit stored in the run.
            typeInto(minutes, QStringLiteral("99"));
            QTest::keyClick(minutes, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), hours);
            QCOMPARE(minutes->text(), QStringLiteral("59"));
            click(view, info.cmdDalee());
        });
        player.start();
        presentation::ShowConditionsForm(session.run, *rows);
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
        // One hour and 59 minutes: 1 * 60 + 59 = 119 minutes.
        QCOMPARE(session.run.TimeLimit, 119.0f);
        QCOMPARE(int(session.run.TimeMode), 2);
    }

    // The error window: white text in two lines on the title bar colour,
    // sized to it, "Далее" below it and pressed by Enter.
    void errorWindow()
    {
        HeadlessServices services;
        qt::QtModalShower shower;
        ScopedModalShower useShower(shower);
        Player player(shower);
        player.add(QStringLiteral("message 51"), QString(), [&](Form &f, qt::FormView &view) {
            auto &errs = dynamic_cast<items::ORB_ErrS &>(f);
            QCOMPARE(view.windowTitle(), QStringLiteral("Орбита ОРБ "));
            followsModel(view, {&errs.prichina(), &errs.ok()});
            auto *text = qobject_cast<QLabel *>(view.widgetOf(errs.prichina()));
            QCOMPARE(text->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            QVERIFY(text->geometry().bottom() < view.widgetOf(errs.ok())->geometry().top());
            QVERIFY(hasColour(text->grab().toImage(), QColor(255, 255, 255), 40));
            // One line break in the label's text means the two lines, and the text has to end
            // above the button, so the window has grown with it.
            QCOMPARE(text->text().count(QLatin1Char('\n')), 1);
            // Sent to the widget with the focus, which has to be the button or to pass Enter on to
            // it. If the window did not close, the player's time limit would end the test.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Return);
        });
        player.start();
        // Returns only when the window has been closed, so the check after it already knows
        // whether the step was played.
        items::ShowMessage(51);
        QVERIFY2(player.unplayed().isEmpty(), qPrintable(player.unplayed().join(QStringLiteral(", "))));
    }
};

// Unlike the tests of the models alone, these need a full widget application, which this macro
// creates before the first test runs.
QTEST_MAIN(TestTestWindowView)
#include "tst_test_window_view.moc"
