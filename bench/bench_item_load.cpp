// Loading an item for presentation: the TestZad row opened as the testing
// flow opens it, LoadItem (with the item's display options) and
// ShuffleAnswers, for a 20-option choice item and a 10-row matching item of
// a SQLite bank made with the bank tables of demo/schema.sql. The bank holds
// FILLER other items besides (choice, ordering and matching, with display
// options for every tenth), so that the unindexed answer tables have rows to
// pass over. Prints the median and the 90th percentile per item. This is
// the item share of the goal "from the click to the next item laid out
// under 2 ms at the median"; the layout comes on top.
//
//   bench_item_load [FILLER] [RUNS]      (defaults 1000 and 2000)
#include "bench_bank.h"
#include "common/random.h"
#include "db/database.h"
#include "demo/schema.h"
#include "items/current_item.h"
#include "items/item_loader.h"
#include "items/shuffle.h"
#include "startup/station_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orbita;
using namespace orbita::bench;

namespace {

struct Figures {
    double median = 0;
    double p90 = 0;
};

Figures measure(engine::TestingSession &session, int id, int runs)
{
    std::vector<double> us;
    us.reserve(size_t(runs));
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        loadAndShuffle(session, id);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 9 / 10)]};
}

}  // namespace

int main(int argc, char *argv[])
{
    // The testing session the measured runs play in.
    orbita::engine::TestingSession session;
    QCoreApplication app(argc, argv);
    const int filler = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bank.mdb"));
    bench::generateItemBank(path, filler);

    startup::station().AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
    startup::station().NtzCoded = 0;
    common::StdRandom random(20240305);
    common::ScopedRandom use(random);

    measure(session, ChoiceItem, 50);  // warm-up
    const Figures choice = measure(session, ChoiceItem, runs);
    const Figures matching = measure(session, MatchingItem, runs);
    std::printf("bank with %d other items, %d runs each\n", filler, runs);
    std::printf("choice item, 20 options:  median %.1f us, 90%% %.1f us\n", choice.median, choice.p90);
    std::printf("matching item, 10 rows:   median %.1f us, 90%% %.1f us\n", matching.median, matching.p90);
    std::printf("goal for the whole step with the layout: < 2000 us at the median\n");
    startup::station().AdoConNTZ.reset();
    return 0;
}
