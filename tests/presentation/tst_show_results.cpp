// The result screen of the testing window: the counts, times and verdicts
// on the result panel, the bar chart on its baseline, what ResultDisplay and
// an interruption show, registration in hard control, and the painted
// background behind the panel.

#include "../engine/engine_fixtures.h"
#include "engine/testing_session.h"
#include "window_services.h"
#include "common/clock.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "items/current_item.h"
#include "presentation/orb_test.h"
#include "forms/screen.h"
#include "startup/station_state.h"

#include <QSet>
#include <QtTest>

using namespace orbita;
using presentation::Itogi;
using presentation::ORB_Test;
using presentation::ResultButton;
using presentation::Share;
using presentation::TestTimer;

namespace {

// A run over RunList rows described by one character each: "V" right, "N"
// wrong, "S" skipped, "o" shown and not judged, "-" never shown.
void setRun(engine::TestingSession &session, const QString &rows, std::int16_t controlMode = 3, std::int16_t timeMode = 1,
            const QString &display = QStringLiteral("111"), std::int16_t selectionMode = 1)
{
    // Starts from a fresh session, so that nothing an earlier data row left in the run or in the
    // current item reaches the next one. A test that wants other names or settings changes them
    // after this call, as longTestName does with the station.
    session = engine::TestingSession{};
    engine::TestingRun &run = session.run;
    run.ControlMode = engine::ControlModeKind(controlMode);
    run.SelectionMode = engine::SelectionModeKind(selectionMode);
    run.ScoringMethod = engine::ScoringMethodKind::RightShare;
    run.TimeMode = engine::TimeModeKind(timeMode);
    run.ResultDisplay = display;
    QString scale = engine::GradeScaleA;
    engine::ParseGradeScale(session.run, scale);
    run.PassGradeIndex = 1;
    run.StartTime = QTime(9, 0, 0);
    // Ids run from 1 in row order. In "VSo-" the first item is shown, judged and done, the second
    // is shown and has a result but is not done, the third is shown with the result RunItem starts
    // with, and the fourth keeps all of RunItem's defaults.
    for (int i = 0; i < rows.size(); ++i) {
        engine::RunItem item;
        item.Id = i + 1;
        const QChar c = rows.at(i);
        if (c != QLatin1Char('-')) {
            item.Shown = 1;
            // A character other than "-" and "o" has to be one that markerFromText turns into a
            // marker, because its result is dereferenced at once. A new letter in the rows needs a
            // marker of that name first.
            if (c != QLatin1Char('o'))
                item.Result = *engine::markerFromText(QString(c));
            item.Done = c == QLatin1Char('V') || c == QLatin1Char('N');
        }
        run.RunList.push_back(item);
    }
    // The item starts with a kind in place, because panelTexts checks that the kind reads 0 once
    // the results are shown.
    session.item.TypeTZ = items::ItemKind::ChoiceText;
    // The station belongs to the whole process and not to the session, so cleanup() has to reset
    // it. The result panel joins the two names as "Механика(Физика)".
    startup::station().TestName = QStringLiteral("Механика");
    startup::station().NtzName = QStringLiteral("Физика");
}

// A loaded testing window, as RunTest readies it, at 09:12:34: the run
// started at 09:00:00, when the clock's elapsed time began.
struct Screen {
    // Members are built in this order and destroyed in reverse. The manual clock is therefore in
    // use before the window is constructed and still in use while the window is destroyed;
    // declaring the window first would construct it under another clock.
    common::ManualClock clock{QDateTime(QDate(2006, 3, 5), QTime(9, 0))};
    common::ScopedClock useClock{clock};
    ORB_Test window;

    explicit Screen(engine::TestingSession &session, presentation::TestWindowServices *services = nullptr)
        : window(session, services)
    {
        // 12 * 60 + 34 is 754 seconds, passed as 754000 milliseconds, which takes the clock from
        // 09:00:00 to 09:12:34. The step comes after the window is constructed and before it is
        // loaded, so that load() and ShowResults see the later time.
        clock.advance((12 * 60 + 34) * 1000);
        presentation::PrepareTestButtons(window);
        window.load();
    }
    forms::Label &itogi(Itogi l) { return window.itogi(l); }
    // Takes a plain index so that the tests can loop over the three bars; 0, 1 and 2 are the
    // right, wrong and unanswered shares, in the order of the "bars" column of counts_data.
    forms::Label &bar(int i) { return window.bar(Share(i)); }
};

}  // namespace

// A test here first describes a run with setRun, then builds a Screen, calls ShowResults and reads
// the models of the labels, bars and buttons. The order matters: the window works on the shared
// session, and the services are handed over when the Screen is built.
class TestShowResults : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    // Handed to the window through given(). A test that needs a callback of its own, as panelTexts
    // does for the registration, assigns it before it builds its Screen.
    test::WindowServices windowServices;

private Q_SLOTS:
    // The expected shares are written with a decimal comma, as in "33,4%", so the default locale
    // is fixed here and does not depend on the machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Qt Test calls this after each data row as well as after each plain test. It drops callbacks
    // that captured a test's local variables and the names put into the station, so that the next
    // row starts from defaults.
    void cleanup()
    {
        windowServices = test::WindowServices{};
        startup::station().reset();
    }

    // The shares are taken over the presented items, or over the whole test when the overall time
    // is limited, while the rating is taken over the whole test in both cases. An empty bar
    // caption stands for a hidden bar with a hidden share label.
    void counts_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("timeMode");
        QTest::addColumn<int>("selectionMode");
        QTest::addColumn<QStringList>("counts");    // LblItogi 16, 9, 11, 19, 17
        QTest::addColumn<QStringList>("bars");      // Lbl 0, 1, 2 captions; "" hidden
        QTest::addColumn<QString>("rating");

        // Ten items, all presented: 7 / 10 is 70%, 2 / 10 is 20% and 1 / 10 is 10%, and the rating
        // is the right share again, 70 of 100.
        QTest::newRow("7 right 2 wrong 1 skipped") << "VVVVVVVNNS" << 1 << 1
                                                   << QStringList{"10", "10", "7", "2", "1"}
                                                   << QStringList{"70%", "20%", "10%"} << "70 из 100";
        QTest::newRow("all right") << "VVVV" << 1 << 1 << QStringList{"4", "4", "4", "0", "0"}
                                   << QStringList{"100%", "", ""} << "100 из 100";
        QTest::newRow("all wrong") << "NNN" << 1 << 1 << QStringList{"3", "3", "0", "3", "0"}
                                   << QStringList{"", "100%", ""} << "0 из 100";
        // One third rounds to 33.3, and three of those make 99.9. The missing tenth goes to the
        // first share, 33.4 + 33.3 + 33.3 = 100, while the rating keeps two decimals and is not
        // adjusted.
        QTest::newRow("thirds round to one decimal") << "VNS" << 1 << 1 << QStringList{"3", "3", "1", "1", "1"}
                                                     << QStringList{"33,4%", "33,3%", "33,3%"} << "33,33 из 100";
        // The overall time ran out while the 7th item was shown: the 7th and
        // the three never shown count as without an answer.
        QTest::newRow("time limit, items never shown") << "VVVVVNo---" << 2 << 1
                                                       << QStringList{"10", "7", "5", "1", "4"}
                                                       << QStringList{"50%", "10%", "40%"} << "50 из 100";
        // Without a time limit the two items never shown stay out of the shares: 3 of 4 is 75% and
        // 1 of 4 is 25%, with nothing unanswered. The rating still counts them, 3 of 6, which
        // gives 50.
        QTest::newRow("no limit, items never shown") << "VVVN--" << 1 << 1 << QStringList{"6", "4", "3", "1", "0"}
                                                     << QStringList{"75%", "25%", ""} << "50 из 100";
        // Nothing was presented: no shares, no bars.
        QTest::newRow("nothing presented") << "---" << 1 << 1 << QStringList{"3", "0", "0", "0", "0"}
                                           << QStringList{"", "", ""} << "0 из 100";
    }
    // Runs one row through setRun, Screen and ShowResults and compares the captions as text, so
    // rounding, the decimal comma and the percent sign are checked together with the numbers.
    void counts()
    {
        QFETCH(QString, rows);
        QFETCH(int, timeMode);
        QFETCH(int, selectionMode);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, bars);
        QFETCH(QString, rating);

        setRun(session, rows, 3, std::int16_t(timeMode), QStringLiteral("111"), std::int16_t(selectionMode));
        Screen s(session, windowServices.given());
        s.window.ShowResults(false);

        // The order has to match the strings of the "counts" column, since both are read with the
        // same index k.
        const Itogi labels[5] = {Itogi::Items, Itogi::Presented, Itogi::Right, Itogi::Wrong, Itogi::Unanswered};
        for (int k = 0; k < 5; ++k)
            QCOMPARE(s.itogi(labels[k]).caption(), counts.at(k));
        // An empty expected caption means hidden for the bar and for its share label alike. The
        // caption and the position of a hidden label are not looked at.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(s.bar(i).visible(), !bars.at(i).isEmpty());
            // The share stands above its bar.
            const forms::Label &share = s.window.share(Share(i));
            QCOMPARE(share.visible(), !bars.at(i).isEmpty());
            if (!bars.at(i).isEmpty()) {
                QCOMPARE(share.caption(), bars.at(i));
                QCOMPARE(share.bottom(), s.bar(i).top());
                // The share label is wider than its bar on both sides, so that a text such as
                // "33,4%" has room above a narrow bar.
                QVERIFY(share.left() < s.bar(i).left() && share.right() > s.bar(i).right());
            }
        }
        QCOMPARE(s.itogi(Itogi::Rating).caption(), rating);
        // "Протокол" only when something was answered wrongly.
        QCOMPARE(s.window.cmdResult(ResultButton::Protocol).enabled(), counts.at(3) != QLatin1String("0"));
    }

    // A long test and bank name: a smaller font first, then cut with the
    // whole name in the tool tip; it never runs into the lines below.
    void longTestName_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << 1 << false;
        QTest::newRow("three lines, smaller") << 6 << false;
        QTest::newRow("far too long, cut") << 30 << true;
    }
    // Measures the caption that was really set, with the font that was really chosen and wrapped
    // at the label's width. The test thus holds whatever size or cut the window settles on, as
    // long as the text fits its label.
    void longTestName()
    {
        QFETCH(int, repeat);
        QFETCH(bool, cut);
        setRun(session, QStringLiteral("VN"));
        // The repeated text ends in a space, which trimmed() takes off; otherwise a space would
        // stand before the bracket of the bank's name in the expected text.
        startup::station().TestName = QStringLiteral("Механика жидкостей и газов ").repeated(repeat).trimmed();
        Screen s(session, windowServices.given());
        s.window.ShowResults(false);
        const forms::Label &name = s.itogi(Itogi::TestName);
        const QString whole = startup::station().TestName + QStringLiteral("(Физика)");
        const double needed = forms::TextMetrics::current().measure(name.caption(), name.font(), name.width()).height();
        QVERIFY(needed <= name.height());
        QVERIFY(name.bottom() <= s.itogi(Itogi::ItemsCaption).top());
        // Shrinking stops at 9 points. A name that still does not fit at that size is cut.
        QVERIFY(name.font().size >= 9);
        if (cut) {
            // The cut caption ends in one ellipsis character, U+2026. Without that last character
            // it must be the beginning of the whole name, so nothing is dropped from the middle.
            QVERIFY(name.caption().endsWith(QChar(0x2026)));
            QVERIFY(whole.startsWith(name.caption().chopped(1)));
            QCOMPARE(name.toolTip(), whole);
        } else {
            QCOMPARE(name.caption(), whole);
            QCOMPARE(name.toolTip(), QString());
        }
        // The size is pinned only for the single name, which stays at 12 points. For the longer
        // names the limits are the floor of 9 points and the fit checked above.
        QCOMPARE(name.font().size, repeat == 1 ? 12.0 : name.font().size);
    }

    // A bar's height is its percentage times its own width times 0.035, so a full 100% would be
    // 3.5 widths tall. Here the bars come to 2.45, 0.7 and 0.35 widths.
    void barsStandOnTheBaseline()
    {
        setRun(session, QStringLiteral("VVVVVVVNNS"));
        Screen s(session, windowServices.given());
        // The widths are read before ShowResults, so that the loop can tell that filling in the
        // results changes the heights and tops of the bars but not their widths.
        const double width[3] = {s.bar(0).width(), s.bar(1).width(), s.bar(2).width()};
        s.window.ShowResults(false);
        const forms::Button &registration = s.window.cmdResult(ResultButton::Register);
        // The baseline lies one button height above the "Регистрация" button. The bars grow
        // upwards from it, so top plus height is the same for the three of them.
        const double baseline = registration.top() - registration.height();
        const double values[3] = {70, 20, 10};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(s.bar(i).width(), width[i]);
            QCOMPARE(s.bar(i).height(), values[i] * width[i] * 0.035);
            QCOMPARE(s.bar(i).top() + s.bar(i).height(), baseline);
        }
    }

    // The digits of "display" switch the pass word, the grade and the rating, in that order. The
    // digits of "shown" are the visibility of the grade caption, the grade, the rating caption and
    // the registration button, so the two strings are not to be compared digit by digit.
    void resultDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<int>("controlMode");
        QTest::addColumn<QString>("passWord");  // LblItogi(21)
        QTest::addColumn<QString>("grade");     // LblItogi(13)
        QTest::addColumn<QString>("rating");    // LblItogi(20)
        QTest::addColumn<QString>("shown");     // visible: LblItogi 12, 13, 2 and "Регистрация"

        const QString broken = QStringLiteral("Тест прерван. Оценить результат невозможно.");
        // With 70 of 100 the grade is 4 and the pass word is "Зачет". Soft control, mode 2, adds
        // the registration button, which the self-control rows below do not have.
        QTest::newRow("all shown, soft control") << "111" << false << 2 << "Зачет" << "4 [ хорошо ]" << "70 из 100"
                                                 << "1111";
        QTest::newRow("pass word only") << "100" << false << 3 << "Зачет" << "" << "" << "1000";
        QTest::newRow("grade only") << "010" << false << 3 << "" << "4 [ хорошо ]" << "" << "0100";
        QTest::newRow("rating only") << "001" << false << 3 << "" << "" << "70 из 100" << "0010";
        // Hiding the results does not take the registration away: in soft control the button is
        // the one thing left visible, hence "0001".
        QTest::newRow("nothing shown") << "000" << false << 2 << "" << "" << "" << "0001";
        // An interruption is said in the grade label, whatever the display
        // hid; the captions whose values it cleared are hidden with them.
        QTest::newRow("interrupted, grade shown") << "010" << true << 2 << "" << broken << "" << "0100";
        // The same display and control mode as the first row, but interrupted: the pass word and
        // the rating are empty, and the registration button is gone too.
        QTest::newRow("interrupted, all shown") << "111" << true << 2 << "" << broken << "" << "0100";
        QTest::newRow("interrupted, pass word only") << "100" << true << 3 << "" << broken << "" << "0100";
        QTest::newRow("interrupted, nothing shown") << "000" << true << 2 << "" << broken << "" << "0100";
    }
    void resultDisplay()
    {
        QFETCH(QString, display);
        QFETCH(bool, interrupted);
        QFETCH(int, controlMode);
        QFETCH(QString, passWord);
        QFETCH(QString, grade);
        QFETCH(QString, rating);
        QFETCH(QString, shown);

        setRun(session, QStringLiteral("VVVVVVVNNS"), std::int16_t(controlMode), 1, display);
        Screen s(session, windowServices.given());
        s.window.ShowResults(interrupted);
        QCOMPARE(s.itogi(Itogi::PassWord).caption(), passWord);
        QCOMPARE(s.itogi(Itogi::Grade).caption(), grade);
        QCOMPARE(s.itogi(Itogi::Rating).caption(), rating);
        // QString::number turns each visibility flag into "0" or "1", so that one comparison
        // covers the four controls and a failure prints the whole pattern.
        const QString visible = QString::number(s.itogi(Itogi::GradeCaption).visible()) +
                                QString::number(s.itogi(Itogi::Grade).visible()) +
                                QString::number(s.itogi(Itogi::RatingCaption).visible()) +
                                QString::number(s.window.cmdResult(ResultButton::Register).visible());
        QCOMPARE(visible, shown);
        // The grade is computed whatever is shown.
        QCOMPARE(session.run.RunResult[1], QStringLiteral("4"));
    }

    void panelTexts_data()
    {
        QTest::addColumn<int>("controlMode");
        QTest::addColumn<QString>("mode");  // LblItogi(0)
        QTest::newRow("hard control") << 1 << " ";
        QTest::newRow("soft control") << 2 << " ";
        QTest::newRow("self-control") << 3 << "Самоконтроль";
    }
    // Goes through the fixed texts, the times and the layout of the panel, and then checks that
    // the rest of the testing window has been put away.
    void panelTexts()
    {
        QFETCH(int, controlMode);
        QFETCH(QString, mode);
        setRun(session, QStringLiteral("VN"), std::int16_t(controlMode));
        QStringList registered;
        // The lambda keeps a reference to the local list, so it must not be called after this
        // test; cleanup() replaces the services before the next row. It is assigned before the
        // Screen is built, which is when given() is called.
        windowServices.registerResults_ = [&](const QString &d, const engine::RetryNotice &) {
            registered << d;
            return engine::RegistrationOutcome::Registered;
        };
        Screen s(session, windowServices.given());
        s.window.ShowResults(false);

        QCOMPARE(s.window.caption(), QStringLiteral("Орбита ORB"));
        QCOMPARE(s.itogi(Itogi::ControlMode).caption(), mode);
        QCOMPARE(s.itogi(Itogi::Date).caption(), QStringLiteral("05.03.2006"));
        QCOMPARE(s.itogi(Itogi::Duration).caption(), QStringLiteral("00:12:34"));
        // One label holds both times, start first, parted by a carriage return. The caption beside
        // it has to wrap to the same two lines, which the measurements below check.
        QCOMPARE(s.itogi(Itogi::StartEnd).caption(), QStringLiteral("09:00:00\r09:12:34"));
        QCOMPARE(s.itogi(Itogi::TestName).caption(), QStringLiteral("Механика(Физика)"));
        QCOMPARE(s.itogi(Itogi::ItemsCaption).caption(), QStringLiteral("Всего заданий в тесте:"));
        QCOMPARE(s.itogi(Itogi::StartEndCaption).caption(), QStringLiteral("начало:      окончание:"));
        // The caption breaks after "начало:", so that each word stands on
        // the line of its time in LblItogi(7).
        const forms::TextMetrics &metrics = forms::TextMetrics::current();
        const forms::Label &caption = s.itogi(Itogi::StartEndCaption), &times = s.itogi(Itogi::StartEnd);
        QVERIFY(caption.wordWrap());
        QCOMPARE(caption.top(), times.top());
        QVERIFY(metrics.measure(QStringLiteral("окончание:"), caption.font()).width() < caption.width());
        // The caption, wrapped at its own width, is as tall as the two lines of times, so the
        // words and the times stay level with each other.
        QCOMPARE(metrics.measure(caption.caption(), caption.font(), caption.width()).height(),
                 metrics.measure(times.caption(), times.font()).height());
        QVERIFY(caption.right() < times.left());
        // The registration gets the duration as text. The list must hold exactly one entry in hard
        // control and none in the other modes, so a second registration would fail here too.
        QCOMPARE(registered, controlMode == 1 ? QStringList{QStringLiteral("00:12:34")} : QStringList{});
        QCOMPARE(int(session.item.TypeTZ), 0);

        // Only the panel is left: item area, bar and verdict hidden, no timer runs.
        auto &panel = s.window.pctRezultTesting();
        QVERIFY(panel.visible());
        // Centred in the room below the caption strip.
        const double stripBottom = s.window.captionStrip().bottom();
        QVERIFY(stripBottom > 0);
        QCOMPARE(panel.left(), std::trunc((s.window.scaleWidth() - panel.width()) / 2));
        // Half of the room left over is truncated to a whole unit, and the strip's height is added
        // afterwards. The expected value has to be computed in the same order to match.
        QCOMPARE(panel.top(), stripBottom + std::trunc((s.window.scaleHeight() - stripBottom - panel.height()) / 2));
        const std::vector<const forms::Control *> hidden{&s.window.pctDown(), &s.window.rezAnswerPict(),
                                                         &s.window.surface().area()};
        for (const forms::Control *c : hidden)
            QVERIFY2(!c->visible(), qPrintable(c->displayName()));
        QVERIFY(!s.window.surface().fraza().visible());
        QVERIFY(!s.window.timer(TestTimer::Verdict).enabled());
        QVERIFY(!s.window.timer(TestTimer::Clock).enabled());
        // Counts the timers on the manual clock, so it also covers timers other than the two asked
        // about by name above.
        QCOMPARE(s.clock.activeTimers(), 0);
    }

    void panelGrowsWithTheScreen_data()
    {
        QTest::addColumn<int>("pixelsWide");
        QTest::addColumn<int>("pixelsHigh");
        QTest::addColumn<bool>("grows");
        QTest::newRow("1024 x 768") << 1024 << 768 << false;
        QTest::newRow("1366 x 768") << 1366 << 768 << false;
        QTest::newRow("1920 x 1080") << 1920 << 1080 << true;
        QTest::newRow("3840 x 2160") << 3840 << 2160 << true;
    }
    // The result panel, its labels, bars and buttons and their fonts grow
    // with the screen by one factor: the layout stays the design's.
    void panelGrowsWithTheScreen()
    {
        QFETCH(int, pixelsWide);
        QFETCH(int, pixelsHigh);
        QFETCH(bool, grows);
        // The screen is a process-wide setting. It is remembered here and put back as soon as the
        // window has laid itself out.
        const forms::ScreenInfo before = forms::screen();
        forms::ScreenInfo big;
        // Model sizes are in twips, 15 to the pixel here: 1920 x 1080 pixels become 28800 x 16200.
        big.width = pixelsWide * 15.0;
        big.height = pixelsHigh * 15.0;
        forms::setScreen(big);
        setRun(session, QStringLiteral("VVN"));
        {
            Screen s(session, windowServices.given());
            s.window.ShowResults(false);
            // The window already has its size, so the old screen can return now. A failing check
            // below leaves the function at once, and a restore placed after the checks would then
            // be skipped and the later tests would run on the big screen.
            forms::setScreen(before);
            // The height decides on these screens: the room below the
            // caption strip over the design screen's 768 pixels.
            const double scale =
                grows ? (s.window.scaleHeight() - s.window.captionStrip().bottom()) / 11520 : 1.0;
            // For 1080 pixels the factor is at most 16200 / 11520, about 1.41, and the caption
            // strip takes a little off it; it still has to be above 1.3.
            QVERIFY(!grows || scale > 1.3);
            QCOMPARE(s.window.resultPanelScale(), scale);
            const auto &panel = s.window.pctRezultTesting();
            QCOMPARE(panel.width(), ORB_Test::PanelWidth * scale);
            QCOMPARE(panel.height(), ORB_Test::PanelHeight * scale);
            QVERIFY(panel.left() >= 0 && panel.right() <= s.window.scaleWidth());
            QVERIFY(panel.top() >= s.window.captionStrip().bottom() && panel.bottom() <= s.window.scaleHeight());
            // "Всего заданий в тесте:" stands at (240, 1440) of the design, Arial 10.
            const auto &caption = s.itogi(Itogi::ItemsCaption);
            QCOMPARE(caption.left(), 240 * scale);
            QCOMPARE(caption.top(), 1440 * scale);
            QCOMPARE(caption.font().size, 10 * scale);
            const auto &exit = s.window.cmdResult(ResultButton::Exit);
            QCOMPARE(exit.top(), 5880 * scale);
            QCOMPARE(exit.width(), 2250 * scale);
            QCOMPARE(exit.font().size, 8.25 * scale);
            // The bars still stand on their baseline above the buttons.
            const auto &right = s.bar(0);
            // The baseline of the design lies at 5880 - 450 = 5430, a button height above the
            // buttons, and is scaled by the same factor as the rest.
            QCOMPARE(right.bottom(), (5880 - 450) * scale);
        }
        forms::setScreen(before);
    }

    // Reads the recorded drawing operations of the background instead of pixels. Their order is
    // part of the check, since what is drawn later covers what was drawn before.
    void backgroundIsAGradientWithAShadowedTitle()
    {
        setRun(session, QStringLiteral("V"));
        Screen s(session, windowServices.given());
        s.window.ShowResults(false);
        const auto &back = s.window.pctBackground();
        QVERIFY(back.visible());
        // Below the caption strip, to the edges of the window.
        const double stripBottom = s.window.captionStrip().bottom();
        QCOMPARE(back.left(), 0.0);
        QCOMPARE(back.top(), stripBottom);
        QCOMPARE(back.width(), s.window.scaleWidth());
        QCOMPARE(back.height(), s.window.scaleHeight() - stripBottom);
        // Behind the panel in the stacking order.
        const auto &order = s.window.controls();
        QCOMPARE(order.front(), static_cast<const forms::Control *>(&back));

        const auto &ops = back.drawing();
        const double h = std::nearbyint(s.window.height());
        const double w = std::nearbyint(s.window.width());
        // A band starts 2 units below the one before it, and one more band covers the rest: a
        // height of 768 would give 768 / 2 + 1 = 385 bands.
        const int bands = int(h) / 2 + 1;
        // The bands, the shadow, the eight strokes of the title's outline, the title.
        QCOMPARE(int(ops.size()), bands + 1 + 8 + 1);
        QCOMPARE(ops.front().type, forms::DrawOp::FilledBox);
        QCOMPARE(ops.front().x1, -1.0);
        QCOMPARE(ops.front().y1, -1.0);
        QCOMPARE(ops.front().x2, w);
        QCOMPARE(ops.front().y2, 2.0);
        QCOMPARE(ops.front().color, forms::rgb(0, 0, 255));
        // The last band has index bands - 1. For an even height that is h / 2, so 410 / h times it
        // is 205 and the blue ends at 255 - 205 = 50, whatever the height.
        const forms::DrawOp &last = ops[size_t(bands - 1)];
        QCOMPARE(last.y1, double((bands - 1) * 2) - 1);
        QCOMPARE(last.color, forms::rgb(0, 0, int(std::nearbyint(255 - 410.0 / h * (bands - 1)))));
        // Blue darkens from band to band and never turns to another colour.
        for (int i = 1; i < bands; ++i) {
            // Neighbouring bands may round to the same blue, so equal values are accepted; only a
            // brighter band fails.
            QVERIFY(forms::blueOf(ops[size_t(i)].color) <= forms::blueOf(ops[size_t(i - 1)].color));
            QCOMPARE(forms::redOf(ops[size_t(i)].color) + forms::greenOf(ops[size_t(i)].color), 0);
        }

        const forms::DrawOp &shadow = ops[size_t(bands)];
        const forms::DrawOp &title = ops.back();
        QCOMPARE(shadow.type, forms::DrawOp::Text);
        QCOMPARE(shadow.text, QStringLiteral("Результаты тестирования"));
        QCOMPARE(shadow.x1, 10.0);
        QCOMPARE(shadow.y1, 10.0);
        QCOMPARE(shadow.color, forms::colors::Black);
        QCOMPARE(title.text, shadow.text);
        QCOMPARE(title.x1, 60.0);
        QCOMPARE(title.y1, 60.0);
        QCOMPARE(title.color, forms::rgb(255, 0, 0));
        QCOMPARE(title.font, s.window.font());
        // A dark outline around the light red letters, one stroke on each
        // side and corner, each darker than the blue it stands on.
        QSet<QPair<double, double>> offsets;
        for (int i = bands + 1; i < int(ops.size()) - 1; ++i) {
            const forms::DrawOp &stroke = ops[size_t(i)];
            QCOMPARE(stroke.type, forms::DrawOp::Text);
            QCOMPARE(stroke.text, title.text);
            QCOMPARE(stroke.font, title.font);
            QVERIFY(forms::redOf(stroke.color) + forms::greenOf(stroke.color) + forms::blueOf(stroke.color) < 64);
            offsets.insert({stroke.x1 - title.x1, stroke.y1 - title.y1});
        }
        QCOMPARE(offsets.size(), 8);
        QVERIFY(!offsets.contains({0.0, 0.0}));
    }
};

// The tests read the models and need no widgets, so a core application without a GUI is enough
// here.
QTEST_GUILESS_MAIN(TestShowResults)
#include "tst_show_results.moc"
