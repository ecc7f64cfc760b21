// The input hold of a run: what it holds when (begin, the calculator, the
// windows shown, the end), how it counts the focus lost (moments and length
// on the clock, once per loss, not in the calculator, not after the
// testing), the failure logged once a run; and the Qt hold on a platform
// without grabs: the run goes on, the failure logged once, the window
// manager's keys kept from the widgets while the hold is on.
#include "common/clock.h"
#include "forms/calculator.h"
#include "forms/input_hold.h"
#include "forms/qt/qt_input_hold.h"

#include <QtTest>

#include <QLineEdit>

using namespace orbita;
using forms::FocusLosses;
using forms::HeadlessCalculator;
using forms::HeadlessInputHold;

namespace {

// Collects the messages of a logging category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char *category) : category_(category)
    {
        self() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        self() = nullptr;
    }
    // The messages that contain the text.
    int count(const QString &text) const
    {
        return int(std::count_if(lines_.begin(), lines_.end(), [&](const QString &l) { return l.contains(text); }));
    }
    const QStringList &lines() const { return lines_; }

private:
    static LogCapture *&self()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *c = self();
        if (c && context.category && qstrcmp(context.category, c->category_) == 0)
            c->lines_ << message;
        else if (c && c->previous_)
            c->previous_(type, context, message);
    }
    const char *category_;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

}  // namespace

class TestInputHold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("orbita.kiosk.info=true")); }

    // Held from begin to end, each loss counted once with its length; the
    // hold takes the window back after each; a loss under way when the
    // testing ends ends there; losses after that are not counted.
    void countsLossesWhileHeld()
    {
        common::ManualClock clock;
        common::ScopedService<common::Clock> useClock(clock);
        HeadlessInputHold hold;
        QVERIFY(!hold.inRun());
        hold.begin(true);
        QVERIFY(hold.holding());
        QVERIFY(hold.grabbed());

        hold.loseFocus();
        clock.advance(1500);
        hold.loseFocus();  // told again: the same loss
        clock.advance(500);
        QCOMPARE(hold.losses(), (FocusLosses{1, 2000}));
        hold.regainFocus();
        clock.advance(10000);
        hold.loseFocus();
        clock.advance(700);
        QCOMPARE(hold.comebacks(), 3);
        QCOMPARE(hold.finishCounting(), (FocusLosses{2, 2700}));

        // The result screen: still held, nothing more counted.
        hold.loseFocus();
        clock.advance(5000);
        hold.regainFocus();
        QVERIFY(hold.grabbed());
        QCOMPARE(hold.comebacks(), 4);
        QCOMPARE(hold.finishCounting(), (FocusLosses{2, 2700}));
        hold.end();
        QVERIFY(!hold.inRun());
        QVERIFY(!hold.grabbed());
        hold.loseFocus();
        QCOMPARE(hold.losses(), (FocusLosses{2, 2700}));

        // The next run counts from zero.
        hold.begin(true);
        QCOMPARE(hold.losses(), FocusLosses{});
    }

    // grab=off: nothing held, the losses counted all the same, the window
    // not taken back.
    void grabOffStillCounts()
    {
        common::ManualClock clock;
        common::ScopedService<common::Clock> useClock(clock);
        HeadlessInputHold hold;
        hold.begin(false);
        QVERIFY(hold.inRun());
        QVERIFY(!hold.holding());
        hold.windowsChanged();
        hold.loseFocus();
        clock.advance(300);
        hold.regainFocus();
        QCOMPARE(hold.takes(), 0);
        QCOMPARE(hold.comebacks(), 0);
        QCOMPARE(hold.finishCounting(), (FocusLosses{1, 300}));
    }

    // The calculator has the keyboard and pointer while it runs: no loss is
    // counted meanwhile, and when it ends (quit, ended, or ended by the next
    // start) the run takes them back. After the run's end the calculator's
    // end tells the hold nothing.
    void calculatorGetsThemWhileItRuns()
    {
        common::ManualClock clock;
        common::ScopedService<common::Clock> useClock(clock);
        HeadlessInputHold hold;
        HeadlessCalculator calculator;
        hold.begin(true);

        hold.loseFocus();
        clock.advance(400);
        QVERIFY(calculator.start(QStringLiteral("/usr/bin/calc")));
        hold.releaseFor(calculator);  // a loss under way ends here
        QVERIFY(hold.released());
        QVERIFY(!hold.holding());
        QVERIFY(!hold.grabbed());
        hold.loseFocus();
        clock.advance(20000);
        QCOMPARE(hold.losses(), (FocusLosses{1, 400}));
        hold.windowsChanged();
        QVERIFY(!hold.grabbed());

        calculator.quit();
        QVERIFY(!hold.released());
        QVERIFY(hold.grabbed());
        QCOMPARE(hold.comebacks(), 2);  // after the first loss, and now

        // Started again: the start ends the one before, the hold takes them
        // back and gives them again.
        calculator.start(QStringLiteral("/usr/bin/calc"));
        hold.releaseFor(calculator);
        calculator.start(QStringLiteral("/usr/bin/calc"));
        QVERIFY(hold.grabbed());
        hold.releaseFor(calculator);
        QVERIFY(!hold.grabbed());

        hold.end();
        const int takes = hold.takes();
        calculator.end();
        QCOMPARE(hold.takes(), takes);
        QVERIFY(!hold.grabbed());
        QCOMPARE(hold.losses(), (FocusLosses{1, 400}));

        // Outside a run the calculator gets nothing released.
        calculator.start(QStringLiteral("/usr/bin/calc"));
        hold.releaseFor(calculator);
        QVERIFY(!hold.released());
    }

    // A window shown or closed moves the hold while it is on, and only then.
    void windowsChangedMovesTheHold()
    {
        HeadlessInputHold hold;
        hold.windowsChanged();
        QCOMPARE(hold.takes(), 0);
        hold.begin(true);
        hold.windowsChanged();
        hold.windowsChanged();
        QCOMPARE(hold.takes(), 3);
        hold.end();
        hold.windowsChanged();
        QCOMPARE(hold.takes(), 3);
    }

    // A hold that cannot be taken is logged once a run; each loss is
    // logged, and so are the run's losses when the testing ends.
    void loggedOnceARun()
    {
        common::ManualClock clock;
        common::ScopedService<common::Clock> useClock(clock);
        LogCapture log("orbita.kiosk");
        HeadlessInputHold hold;
        hold.begin(true);
        hold.failGrab(QStringLiteral("another program holds it"));
        hold.failGrab(QStringLiteral("another program holds it"));
        hold.loseFocus();
        clock.advance(1300);
        hold.regainFocus();
        hold.finishCounting();
        hold.end();
        hold.begin(true);
        hold.failGrab(QStringLiteral("another program holds it"));
        QCOMPARE(log.count(QStringLiteral("cannot be held for the run (another program holds it); the run goes on")), 2);
        QCOMPARE(log.count(QStringLiteral("the focus left the testing window during the run (loss 1)")), 1);
        QCOMPARE(log.count(QStringLiteral("the focus came back after 1.3 s")), 1);
        QCOMPARE(log.count(QStringLiteral("focus losses of the run: 1, 1.3 s in all")), 1);
    }

    // The keys of the window manager, and the station's own.
    void windowManagerKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("desktops");
        const int alt = Qt::AltModifier, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, none = 0;
        QTest::newRow("Alt+Tab") << int(Qt::Key_Tab) << alt << true;
        QTest::newRow("Alt+Shift+Tab") << int(Qt::Key_Backtab) << (alt | int(Qt::ShiftModifier)) << true;
        QTest::newRow("Alt+Esc") << int(Qt::Key_Escape) << alt << true;
        QTest::newRow("Super") << int(Qt::Key_Super_L) << none << true;
        QTest::newRow("Super+D") << int(Qt::Key_D) << meta << true;
        QTest::newRow("Ctrl+Alt+Right") << int(Qt::Key_Right) << (ctrl | alt) << true;
        QTest::newRow("Ctrl+Alt+Up") << int(Qt::Key_Up) << (ctrl | alt) << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << false;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << false;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << false;
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << alt << false;
        QTest::newRow("Ctrl+Alt+F5 (the error mark)") << int(Qt::Key_F5) << (ctrl | alt) << false;
        QTest::newRow("Alt+letter (a menu)") << int(Qt::Key_B) << alt << false;
        QTest::newRow("a letter") << int(Qt::Key_D) << none << false;
    }
    void windowManagerKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, desktops);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(forms::qt::isWindowManagerKey(event), desktops);
    }

    // A platform without grabs (offscreen here): the failure is logged once
    // a run and the run goes on; the window manager's keys reach no widget
    // while the hold is on, and every key does once it has ended.
    void qtHoldWithoutGrabs()
    {
        LogCapture log("orbita.kiosk");
        forms::qt::QtInputHold hold;
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        hold.begin(true);
        hold.windowsChanged();
        QVERIFY(hold.holding());
        QVERIFY(hold.holder() == nullptr);
        QTest::qWait(3 * forms::qt::QtInputHold::RetryMs);
        QCOMPARE(log.count(QStringLiteral("gives no keyboard grab")), 1);

        QTest::keyClick(&edit, Qt::Key_D, Qt::MetaModifier);
        QTest::keyClick(&edit, Qt::Key_A);
        QCOMPARE(edit.text(), QStringLiteral("a"));
        hold.end();
        QTest::keyClick(&edit, Qt::Key_D, Qt::MetaModifier);
        QCOMPARE(edit.text(), QStringLiteral("ad"));

        hold.begin(true);
        QCOMPARE(log.count(QStringLiteral("gives no keyboard grab")), 2);
        hold.end();
    }
};

QTEST_MAIN(TestInputHold)
#include "tst_input_hold.moc"
