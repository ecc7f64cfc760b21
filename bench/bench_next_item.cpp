// The next item from the bank to the screen: the TestZad row opened as the
// testing flow opens it, LoadItem (with the item's display options),
// ShuffleAnswers and LayoutItem on an item surface, for a 20-option choice
// item, a 10-row matching item and a 10-element ordering item of a SQLite
// bank made with the bank tables of demo/schema.sql. The bank holds FILLER
// other items besides (choice, ordering and matching, with display options
// for every tenth). Prints the median and the 95th percentile per item, for
// the whole step and for the layout alone. Goal: under 2 ms at the median.
//
// By default labels are measured with the fixed headless metrics; with
// --qt they are measured with the real font metrics (QFontMetricsF on an
// offscreen QGuiApplication), as in the station.
//
//   bench_next_item [FILLER] [RUNS] [--qt]      (defaults 1000 and 2000)
#include "bench_bank.h"
#include "engine/testing_session.h"
#include "common/random.h"
#include "db/database.h"
#include "demo/schema.h"
#include "forms/form.h"
#include "forms/qt/qt_screen.h"
#include "items/current_item.h"
#include "items/item_loader.h"
#include "items/shuffle.h"
#include "presentation/item_layout.h"
#include "presentation/item_surface.h"
#include "startup/station_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace orbita;
using namespace orbita::bench;

namespace {

// A full-screen window with the bottom bar and the item surface, loaded as
// the testing window is while it lays items out.
class Window : public forms::Form {
public:
    Window()
        : forms::Form(QStringLiteral("ORB_Test")), bar(add<forms::PictureBox>(QStringLiteral("PctDown"))),
          surface(*this, bar)
    {
        setBorderStyle(forms::BorderStyle::None);
        setClientSize(15360, 11520);
        bar.move(0, 10800, 15360, 720);
        load();
    }
    forms::PictureBox &bar;
    presentation::ItemSurface surface;
};

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figures(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)]};
}

void measure(engine::TestingSession &session, Window &w, int id, int runs, Figures &whole, Figures &layout)
{
    std::vector<double> all;
    std::vector<double> placing;
    all.reserve(size_t(runs));
    placing.reserve(size_t(runs));
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        loadAndShuffle(session, id);
        const qint64 loaded = t.nsecsElapsed();
        presentation::LayoutItem(w.surface, session);
        const qint64 done = t.nsecsElapsed();
        all.push_back(double(done) / 1000.0);
        placing.push_back(double(done - loaded) / 1000.0);
    }
    whole = figures(std::move(all));
    layout = figures(std::move(placing));
}

}  // namespace

int main(int argc, char *argv[])
{
    // The testing session the measured runs play in.
    orbita::engine::TestingSession session;
    bool qtMetrics = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--qt") == 0)
            qtMetrics = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int filler = numbers.size() > 0 ? std::max(0, numbers[0]) : 1000;
    const int runs = numbers.size() > 1 ? std::max(1, numbers[1]) : 2000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qtMetrics)
        forms::qt::useQtScreen();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bank.mdb"));
    bench::generateItemBank(path, filler);
    startup::station().AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
    startup::station().NtzCoded = 0;
    common::StdRandom random(20240305);
    common::ScopedRandom use(random);

    Window w;
    Figures whole, layout;
    measure(session, w, ChoiceItem, 50, whole, layout);  // warm-up
    std::printf("bank with %d other items, %d runs each, %s text metrics\n", filler, runs,
                qtMetrics ? "Qt" : "headless");
    std::printf("%-26s %22s %22s\n", "", "load+shuffle+layout", "layout alone");
    const struct {
        const char *name;
        int id;
    } cases[] = {{"choice item, 20 options", ChoiceItem},
                 {"matching item, 10 rows", MatchingItem},
                 {"ordering item, 10 elements", OrderingItem}};
    for (const auto &c : cases) {
        measure(session, w, c.id, runs, whole, layout);
        std::printf("%-26s median %6.1f us, 95%% %6.1f us   median %6.1f us, 95%% %6.1f us\n", c.name, whole.median,
                    whole.p95, layout.median, layout.p95);
    }
    std::printf("goal: < 2000 us at the median for the whole step\n");
    startup::station().AdoConNTZ.reset();
    return 0;
}
