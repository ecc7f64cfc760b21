// The injectable clock and random generator: manual time, timers falling
// due in order, fixed and seeded draws, and installing them process-wide.

#include "common/clock.h"
#include "common/random.h"

#include <QtTest>

#include <random>
#include <span>
#include <vector>

using namespace orbita::common;

class TestClockRandom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manualTimersFallDueInOrder()
    {
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)));
        QStringList ticks;
        const QDateTime start = clock.now();
        // Reads the clock inside the tick, which proves that the time is moved to each due moment
        // and not straight to the end of the advance.
        const auto at = [&] { return QString::number(start.msecsTo(clock.now())); };
        clock.startTimer(300, [&] { ticks << QStringLiteral("a@") + at(); });
        clock.startTimer(500, [&] { ticks << QStringLiteral("b@") + at(); });
        clock.advance(1500);
        // Equal moments go in the order the timers were started.
        QCOMPARE(ticks, QStringList({"a@300", "b@500", "a@600", "a@900", "b@1000", "a@1200", "a@1500", "b@1500"}));
        // 1500 ms give five ticks of the 300 ms timer and three of the 500 ms one. The start is
        // one second before midnight, so the last 500 ms fall on the next day.
        QCOMPARE(start.msecsTo(clock.now()), 1500);
        // Time of day and date run on past midnight.
        QCOMPARE(clock.today(), QDate(2024, 5, 2));
        QCOMPARE(clock.timeOfDay(), QTime(0, 0, 0, 500));
        // The next ticks are due at 1800 and 2000, and the nearer one counts.
        QCOMPARE(clock.msToNextTick(), 300);
        // The elapsed line runs on with it, without a jump at midnight.
        QCOMPARE(clock.elapsedMs(), 1500);
        // Whole seconds, with the rest cut off: 1500 ms give 1.
        QCOMPARE(clock.elapsedSeconds(), 1);
    }

    void ticksMayStartStopAndAdvance()
    {
        ManualClock clock;
        QStringList ticks;
        TimerId self = 0;
        int selfCount = 0;
        // The callback captures the id by reference because startTimer returns it only after the
        // callback has been made.
        self = clock.startTimer(100, [&] {
            ticks << QStringLiteral("self %1").arg(++selfCount);
            if (selfCount == 2) {
                clock.stopTimer(self);  // stops itself in its own tick
                clock.startTimer(250, [&] { ticks << QStringLiteral("late"); });
            }
        });
        // The second tick, at 200, stops this timer and starts one of 250 ms, due at 450. That is
        // still within the advance, so it ticks once; its next moment would be 700.
        clock.advance(500);
        QCOMPARE(ticks, QStringList({"self 1", "self 2", "late"}));
        // A tick that lets time pass itself (a modal window shown from a tick).
        ManualClock nested;
        QStringList order;
        bool once = true;
        nested.startTimer(1000, [&] {
            order << QStringLiteral("outer %1").arg(QTime(9, 0).msecsTo(nested.timeOfDay()));
            if (once) {
                // Cleared before the nested advance, since that advance runs this same callback
                // again and would otherwise nest without end.
                once = false;
                nested.advance(2500);
            }
        });
        nested.advance(1500);
        QCOMPARE(order, QStringList({"outer 1000", "outer 2000", "outer 3000"}));
        // The nested advance goes from 1000 to 3500 and takes the ticks at 2000 and 3000 with it.
        // The outer one was to end at 1500, which has passed by then, and it must not turn the
        // clock back.
        QCOMPARE(QTime(9, 0).msecsTo(nested.timeOfDay()), 3500);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, nested.advance(-1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, nested.startTimer(0, [] {}));
    }

    void settingTheTimeFiresNothing()
    {
        ManualClock clock;
        int ticks = 0;
        clock.startTimer(1000, [&] { ++ticks; });
        clock.advance(400);
        // A jump over the due moment neither fires the timer nor shortens its wait: 400 of 1000 ms
        // are used up, so 600 remain.
        clock.setNow(QDateTime(QDate(2006, 3, 6), QTime(12, 0)));
        QCOMPARE(ticks, 0);
        QCOMPARE(clock.now(), QDateTime(QDate(2006, 3, 6), QTime(12, 0)));
        clock.advance(600);
        QCOMPARE(ticks, 1);
        QCOMPARE(clock.timeOfDay(), QTime(12, 0, 0, 600));
        // Setting the time of day leaves the elapsed time alone.
        QCOMPARE(clock.elapsedMs(), 1000);
        SystemClock system;
        const std::int64_t before = system.elapsedMs();
        QTest::qWait(20);
        // Just a lower bound, as a busy machine may wait longer than asked.
        QVERIFY(system.elapsedMs() >= before + 20);
    }

    void installingAClock()
    {
        ManualClock manual;
        Clock &system = Clock::current();
        QVERIFY(dynamic_cast<SystemClock *>(&system));
        {
            ScopedClock use(manual);
            QCOMPARE(&Clock::current(), &manual);
            // A manual clock made without a start time begins on this day, at 9:00 as the nested
            // test above relies on.
            QCOMPARE(Clock::current().today(), QDate(2006, 3, 5));
        }
        QCOMPARE(&Clock::current(), &system);
    }

    void systemTimersTickInTheEventLoop()
    {
        SystemClock clock;
        int ticks = 0;
        const TimerId id = clock.startTimer(10, [&] { ++ticks; });
        // Runs the event loop while it waits, which the timer needs to tick; two ticks show that
        // it repeats.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 5000);
        clock.stopTimer(id);
        clock.stopTimer(id);  // twice is harmless
        const int stopped = ticks;
        // Long enough for several more ticks of 10 ms if the timer were still alive.
        QTest::qWait(50);
        QCOMPARE(ticks, stopped);
    }

    void fixedDraws()
    {
        FixedRandom r({0.0, 0.5, 0.999});
        QCOMPARE(r.next(), 0.0);
        QCOMPARE(r.between(1, 4), 3);  // 1 + floor(0.5 * 4)
        // 1 + floor(0.999 * 4) is 4, so the upper bound is included and not exceeded.
        QCOMPARE(r.between(1, 4), 4);
        QCOMPARE(r.drawsLeft(), 0);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, r.next());
        // Seeding sets the count of draws taken back to 0, even after the list has run out.
        r.seed(0);
        QCOMPARE(r.drawsTaken(), 0);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FixedRandom({1.0}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FixedRandom({-0.1}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, r.between(5, 4));
    }

    void seededDrawsRepeat()
    {
        StdRandom a(42), b(42), c(43);
        bool differs = false;
        for (int i = 0; i < 1000; ++i) {
            const double x = a.next();
            QVERIFY(x >= 0.0 && x < 1.0);
            QCOMPARE(b.next(), x);
            // Once a difference is found, the short circuit stops drawing from c; one is enough.
            differs = differs || c.next() != x;
        }
        QVERIFY(differs);
        // Both have made 1000 draws by now, so this checks that seeding works on a used generator
        // as well.
        a.seed(7);
        b.seed(7);
        QCOMPARE(a.next(), b.next());
    }

    // A block of draws holds the numbers single draws give, in order, and
    // leaves the generator where they leave it: block sizes about the
    // engine's 312 words of state. The seeded generator's numbers are those
    // of std::mt19937_64, on every processor.
    void blocksDrawWhatSingleDrawsDraw()
    {
        StdRandom blocks(20270102), single(20270102);
        std::mt19937_64 engine(20270102);
        std::vector<double> drawn(700);
        for (const size_t size : {0, 1, 311, 312, 313, 700}) {
            blocks.fill(std::span<double>(drawn.data(), size));
            for (size_t i = 0; i < size; ++i) {
                const double x = single.next();
                QCOMPARE(drawn[i], x);
                QCOMPARE(x, double(engine() >> 11) * 0x1.0p-53);
            }
        }
        QCOMPARE(blocks.next(), single.next());

        // Fixed draws come off the list; a block past its end fails.
        FixedRandom fixed({0.1, 0.2, 0.3});
        double two[2];
        fixed.fill(two);
        QCOMPARE(two[0], 0.1);
        QCOMPARE(two[1], 0.2);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, fixed.fill(two));
    }

    void installingAGenerator()
    {
        FixedRandom fixed({0.25});
        Random &before = Random::current();
        {
            ScopedRandom use(fixed);
            QCOMPARE(Random::current().next(), 0.25);
        }
        QCOMPARE(&Random::current(), &before);
        // The single fixed draw is spent, so this would throw if the fixed generator were still
        // installed.
        const double x = Random::current().next();
        QVERIFY(x >= 0.0 && x < 1.0);
    }
};

// Supplies an application object with an event loop but no GUI, which is what the system timers
// above need.
QTEST_GUILESS_MAIN(TestClockRandom)
#include "tst_clock_random.moc"
