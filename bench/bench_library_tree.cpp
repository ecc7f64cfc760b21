// FillLibraryTree of the main window on generated system databases, one line
// per size: BANKS item banks of 20 tests each, 2 of each bank's tests in
// the schedule of the day (20,000 entries at 10,000 banks), as many other
// tests the next day and as many entries spread over later days. Timed as
// the menu "Библиотека " runs it: the window's FillLibraryTree (the
// statements, the tree model) and the real tree control brought up to it
// (its Qt tree view filled, the first bank's tests sorted, every node expanded),
// then one pass of the event loop that lays the tree out and paints it.
// Two cases: the library read again on the same day (the control keeps its
// items) and a day with another schedule, by turns (the control is emptied
// and filled anew, as at the window's load). The tree model alone
// (buildLibraryTree) is timed too. Goals: under 300 ms at 100,000 banks,
// under 100 ms at 10,000, under 20 ms at 1,000.
//
//   bench_library_tree [--runs N] [BANKS...]   (default 1000 5000 10000, 15 runs)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "common/clock.h"
#include "db/database.h"
#include "demo/schema.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_screen.h"
#include "forms/services.h"
#include "library/library_tree.h"
#include "library/st_first_w.h"
#include "startup/station_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orbita;

namespace {

constexpr int TestsPerBank = 20;
constexpr int ScheduledPerBank = 2;
const QDate benchDay(2006, 3, 5);

void generate(const QString &path, int banks)
{
    auto c = db::Connection::open(path, db::OpenMode::Create);
    c->beginTransaction();
    for (const QString &statement : demo::schemaStatements(demo::DbKind::System))
        c->execute(statement);
    c->execute(QStringLiteral("INSERT INTO BSTLevel0 VALUES (1, ?, ?, 4, 'Ф', 'К', 'Г', 'ФИО')"),
               {QStringLiteral("Библиотека"), QStringLiteral("Университет")});
    // The rows are made by SQLite itself, so that 100,000 banks take seconds.
    c->execute(QStringLiteral("WITH RECURSIVE n(b) AS (SELECT 1 UNION ALL SELECT b + 1 FROM n WHERE b < ?) "
                              "INSERT INTO RGBT SELECT b, 'Банк ' || b, 'C:\\Banks\\Bank' || b || '.mdb' FROM n"),
               {banks});
    c->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                              "INSERT INTO bibliotest SELECT i + 1, i / ? + 1, i % ? + 1, "
                              "'Тест ' || (? - i % ?) || ' банка ' || (i / ? + 1) FROM n"),
               {banks * TestsPerBank, TestsPerBank, TestsPerBank, TestsPerBank, TestsPerBank, TestsPerBank});
    // Today's entries spread over the library, every tenth test; as many on
    // the following days.
    const int total = banks * TestsPerBank;
    const int today = banks * ScheduledPerBank;
    const QString entries = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
        "INSERT INTO grafik (field01, field02) SELECT %1, %2 FROM n");
    c->execute(entries.arg(QStringLiteral("?"), QStringLiteral("(i * 10) % ? + 1")), {today, benchDay, total});
    c->execute(entries.arg(QStringLiteral("?"), QStringLiteral("(i * 10 + 5) % ? + 1")),
               {today, benchDay.addDays(1), total});
    c->execute(entries.arg(QStringLiteral("date(?, '+' || (2 + i % 30) || ' days') || ' 00:00:00'"),
                           QStringLiteral("(i * 7) % ? + 1")),
               {today, benchDay.toString(Qt::ISODate), total});
    c->commit();
    c->close();
}

struct Figures {
    double median = 0, min = 0, max = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

void measure(int banks, int runs, common::ManualClock &clock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sys.mdb"));
    generate(path, banks);
    auto &st = startup::station();
    st.reset();
    st.SysDb = db::Connection::open(path, db::OpenMode::ReadWrite);

    std::vector<double> model;
    size_t nodes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const library::LibraryTree tree = library::buildLibraryTree(*st.SysDb, benchDay);
        model.push_back(elapsedMs(timer));
        nodes = tree.nodes.size();
    }

    std::vector<double> sameDay, otherDay;
    int shown = 0;
    {
        clock.setNow(QDateTime(benchDay, QTime(10, 0)));
        library::St_FirstW w;
        w.show();
        forms::qt::FormView view(w);
        view.present();
        if (!QTest::qWaitForWindowExposed(&view)) {
            std::fprintf(stderr, "bench_library_tree: the main window was not shown\n");
            std::exit(1);
        }
        auto *tree = qobject_cast<QTreeView *>(view.widgetOf(forms::ControlRef("TrvBT")));
        const auto fill = [&] {
            QElapsedTimer timer;
            timer.start();
            w.FillLibraryTree();
            view.sync();
            QCoreApplication::processEvents();
            return elapsedMs(timer);
        };
        for (int i = 0; i < runs; ++i)
            sameDay.push_back(fill());
        for (int i = 0; i < runs; ++i) {
            clock.setNow(QDateTime(benchDay.addDays((i + 1) % 2), QTime(10, 0)));
            otherDay.push_back(fill());
        }
        shown = tree ? tree->model()->rowCount() : 0;
        if (shown == 0 || !tree->isExpanded(tree->model()->index(0, 0))) {
            std::fprintf(stderr, "bench_library_tree: the tree control was not filled\n");
            std::exit(1);
        }
        w.unload();
    }
    st.reset();

    const Figures m = figures(model), same = figures(sameDay), other = figures(otherDay);
    std::printf("%6d banks, %6d tests, %6d entries a day: %6zu nodes, %5d banks shown | FillLibraryTree with the "
                "tree control: same day median %6.1f ms (max %6.1f), another day median %6.1f ms (max %6.1f) | "
                "tree model alone: median %6.1f ms\n",
                banks, banks * TestsPerBank, banks * ScheduledPerBank, nodes, shown, same.median, same.max,
                other.median, other.max, m.median);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    forms::qt::useQtScreen();
    forms::HeadlessServices services;
    common::ManualClock clock(QDateTime(benchDay, QTime(10, 0)));
    common::ScopedClock useClock(clock);

    int runs = 15;
    std::vector<int> sizes;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args[++i].toInt(&ok);
        } else {
            sizes.push_back(args[i].toInt(&ok));
            ok = ok && sizes.back() > 0;
        }
        if (!ok || runs < 1) {
            std::fprintf(stderr, "usage: bench_library_tree [--runs N] [BANKS...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {1000, 5000, 10000};
    std::printf("FillLibraryTree, %d runs per size (goals: < 20 ms at 1,000 banks, < 100 ms at 10,000, < 300 ms at "
                "100,000)\n",
                runs);
    for (int banks : sizes)
        measure(banks, runs, clock);
    return 0;
}
