// The review window TP_PrintTZ headless on the demo bank: the button bar,
// the navigation and its counter, the comment button, and rows that cannot
// be loaded (an item gone from the bank, answers that are no numbers or out
// of range), which leave the text before on the screen.
#include "review/tp_print_tz.h"
#include "engine/testing_session.h"

#include "../forms/window_harness.h"
#include "demo/generator.h"
#include "engine/run_state.h"
#include "forms/screen.h"
#include "items/current_item.h"
#include "startup/station_state.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using review::TP_PrintTZ;

namespace {

const QString Base = QStringLiteral("Орбита  ПРОСМОТР ЗАДАНИЙ С НЕВЕРНЫМИ ОТВЕТАМИ  ");

// Rows as a self-control run of the demo's overview test writes them.
const QVariantList TypedRow{QStringLiteral("1"), QString(), QString(), QStringLiteral("неверный ответ")};
const QVariantList ChoiceRow{QStringLiteral("7"), QStringLiteral("2#3#1#5#4#"), QString(), QStringLiteral("1#0#0#0#0#")};
const QVariantList OrderRow{QStringLiteral("15"), QStringLiteral("3#5#1#2#4#"), QString(), QStringLiteral("3#5#2#1#4#")};

struct Seen {
    QString caption;
    QString strip;  // what the caption strip shows
    bool previous = false, next = false, print = false;
    QString fraza;
    int row = -1;
    QString said;  // the window's last announcement
};

}  // namespace

class TestTpPrintTz : public QObject {
    Q_OBJECT

    engine::TestingSession session;
    QTemporaryDir dir_;
    demo::DemoFiles demo_;

    // Shows the review of rows with the tag "PROTOKOL", notes what is seen
    // after each of the clicks (0 previous, 1 next, 4 comment) and leaves.
    QList<Seen> review(const items::WrongAnswersTable &rows, const QList<int> &clicks, int *comments = nullptr)
    {
        QList<Seen> seen;
        Script script;
        const auto note = [&](Form &f) {
            auto &w = dynamic_cast<TP_PrintTZ &>(f);
            seen.append({w.caption(), w.captionStrip().label().caption(), w.command(TP_PrintTZ::Previous).enabled(),
                         w.command(TP_PrintTZ::Next).enabled(), w.command(TP_PrintTZ::Print).enabled(),
                         w.surface().items().fraza().caption(), w.currentRow(),
                         w.announcements().empty() ? QString() : w.announcements().back().text});
        };
        script.call(note);
        for (int c : clicks)
            script.click(ControlRef(QStringLiteral("CmdTest"), c)).call(note);
        script.click(ControlRef(QStringLiteral("CmdTest"), TP_PrintTZ::Exit));
        test::WindowHarness harness(script);
        TP_PrintTZ window(session, rows);
        window.setTag(presentation::ReviewTag);
        if (comments)
            window.showComment = [comments] { ++*comments; };
        harness.show(window);
        if (harness.driver->position() != script.size())
            qWarning("played only: %s", qPrintable(harness.played()));
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), QDate(2024, 3, 5));
        startup::station().AdoConNTZ = db::Connection::open(demo_.plainBank, db::OpenMode::ReadOnly);
        startup::station().NtzCoded = 0;
        session.run.ControlMode = engine::ControlModeKind::SelfControl;
    }
    void cleanupTestCase() { startup::station().AdoConNTZ.reset(); }

    void designAndButtonBar()
    {
        Script script;
        double screenWidth = 0;
        QList<double> lefts, widths;
        script.call([&](Form &f) {
            auto &w = dynamic_cast<TP_PrintTZ &>(f);
            screenWidth = w.width();
            for (int i = 0; i < TP_PrintTZ::Commands; ++i) {
                lefts << w.command(TP_PrintTZ::Command(i)).left();
                widths << w.command(TP_PrintTZ::Command(i)).width();
            }
            QVERIFY(w.command(TP_PrintTZ::Print).visible());
            QCOMPARE(w.command(TP_PrintTZ::Print).toolTip(), QStringLiteral("Печать изображения экрана"));
        });
        script.click(ControlRef(QStringLiteral("CmdTest"), TP_PrintTZ::Exit));
        test::WindowHarness harness(script);
        TP_PrintTZ window(session, {TypedRow});
        QCOMPARE(window.caption(), QStringLiteral("Орбита"));
        QCOMPARE(window.backColor(), Color(0x00CDCCAA));
        QVERIFY(!window.controlBox() && !window.movable() && !window.minButton() && !window.maxButton());
        window.setTag(presentation::ReviewTag);
        harness.show(window);
        QCOMPARE(screenWidth, screen().width);
        // Comment at the left edge, then the four buttons in equal slots.
        QCOMPARE(lefts[TP_PrintTZ::Comment], 0.0);
        const double w = widths[TP_PrintTZ::Comment];
        const double b = std::trunc(std::nearbyint(window.bottomBar().innerWidth() - w) / 4);
        for (int i = TP_PrintTZ::Previous; i <= TP_PrintTZ::Exit; ++i) {
            QCOMPARE(lefts[i], w + i * b);
            QCOMPARE(widths[i], b);
        }
    }

    void oneRow()
    {
        const QList<Seen> seen = review({TypedRow}, {});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].caption, Base + QStringLiteral("[ 1 из 1 ]"));
        QVERIFY(!seen[0].previous && !seen[0].next && !seen[0].print);
    }

    // Forward and back: one counter after the base caption, the buttons by
    // the row, "Печать" never enabled; each page's counter is announced (the
    // first comes with the window's own caption).
    void threeRows()
    {
        const QList<Seen> seen = review({TypedRow, ChoiceRow, OrderRow}, {1, 1, 0, 0, 1});
        const QList<int> rows{0, 1, 2, 1, 0, 1};
        QCOMPARE(seen.size(), rows.size());
        for (int k = 0; k < rows.size(); ++k) {
            const int row = rows[k];
            QCOMPARE(seen[k].row, row);
            QCOMPARE(seen[k].caption, Base + QStringLiteral("[ %1 из 3 ]").arg(row + 1));
            // The window has no caption bar: the strip shows the counter.
            QCOMPARE(seen[k].strip, seen[k].caption.simplified());
            QCOMPARE(seen[k].previous, row != 0);
            QCOMPARE(seen[k].next, row < 2);
            QVERIFY(!seen[k].print);
            QCOMPARE(seen[k].said, k == 0 ? QString() : QStringLiteral("Задание %1 из 3").arg(row + 1));
        }
    }

    // The window sets the counter from the row's position: it follows the
    // row and replaces the previous one; a row beyond the table leaves the
    // caption as it was.
    void caption()
    {
        QStringList captions;
        QString beyond;
        Script script;
        script.call([&](Form &f) {
            auto &w = dynamic_cast<TP_PrintTZ &>(f);
            for (int row : {0, 1, 2, 1, 0}) {
                w.KakDalee(row);
                captions << w.caption();
            }
            w.KakDalee(3);
            beyond = w.caption();
        });
        script.click(ControlRef(QStringLiteral("CmdTest"), TP_PrintTZ::Exit));
        test::WindowHarness harness(script);
        TP_PrintTZ window(session, {ChoiceRow, TypedRow, OrderRow});
        window.setTag(presentation::ReviewTag);
        harness.show(window);
        QCOMPARE(harness.driver->position(), script.size());
        const QList<int> rows{0, 1, 2, 1, 0};
        QCOMPARE(captions.size(), rows.size());
        for (int k = 0; k < rows.size(); ++k)
            QCOMPARE(captions[k], Base + QStringLiteral("[ %1 из 3 ]").arg(rows[k] + 1));
        QCOMPARE(beyond, Base + QStringLiteral("[ 1 из 3 ]"));
    }

    void commentButton()
    {
        int comments = 0;
        review({TypedRow}, {TP_PrintTZ::Comment, TP_PrintTZ::Comment}, &comments);
        QCOMPARE(comments, 2);
    }

    void rowsThatCannotBeLoaded_data()
    {
        QTest::addColumn<QVariantList>("bad");
        QTest::newRow("item gone") << QVariantList{QStringLiteral("999"), QString(), QString(), QStringLiteral("x")};
        QTest::newRow("no number") << QVariantList{QStringLiteral("7"), QStringLiteral("2#x#"), QString(), QStringLiteral("1#")};
        QTest::newRow("too many entries")
            << QVariantList{QStringLiteral("7"), QStringLiteral("1#2#3#4#5#6#7#8#"), QString(), QString()};
        QTest::newRow("position out of range")
            << QVariantList{QStringLiteral("15"), QStringLiteral("3#5#1#2#4#"), QString(), QStringLiteral("99999#")};
        QTest::newRow("empty row") << QVariantList{};
    }
    // The window stays on the text before; the counter and the buttons
    // move on; the next good row is drawn.
    void rowsThatCannotBeLoaded()
    {
        QFETCH(QVariantList, bad);
        const QList<Seen> seen = review({TypedRow, bad, OrderRow}, {1, 1});
        QCOMPARE(seen.size(), 3);
        QVERIFY(!seen[0].fraza.isEmpty());
        QCOMPARE(seen[1].caption, Base + QStringLiteral("[ 2 из 3 ]"));
        QCOMPARE(seen[1].said, QStringLiteral("Задание 2 из 3"));
        QCOMPARE(seen[1].fraza, seen[0].fraza);
        QVERIFY(seen[1].previous && seen[1].next);
        QCOMPARE(seen[2].caption, Base + QStringLiteral("[ 3 из 3 ]"));
        QVERIFY(seen[2].fraza != seen[0].fraza);
    }

    // Fewer answer entries than options: the missing ones are unmarked.
    void shortAnswerList()
    {
        const QVariantList row{QStringLiteral("7"), QStringLiteral("2#3#1#5#4#"), QString(), QStringLiteral("1#")};
        Script script;
        QList<int> values;
        int signs = 0;
        script.call([&](Form &f) {
            auto &w = dynamic_cast<TP_PrintTZ &>(f);
            for (int i = 0; i < 5; ++i)
                values << w.surface().items().check(i).value();
            signs = int(w.surface().signs().size());
        });
        script.click(ControlRef(QStringLiteral("CmdTest"), TP_PrintTZ::Exit));
        test::WindowHarness harness(script);
        TP_PrintTZ window(session, {row});
        window.setTag(presentation::ReviewTag);
        harness.show(window);
        QCOMPARE(values, (QList<int>{1, 0, 0, 0, 0}));
        QCOMPARE(signs, 5);
    }
};

QTEST_GUILESS_MAIN(TestTpPrintTz)
#include "tst_tp_print_tz.moc"
