#pragma once
// Item banks for the engine tests: the bank tables filled with Regim,
// TreeTest and TestZad rows.

#include "../items/item_fixtures.h"
#include "engine/testing_session.h"
#include "engine/run_state.h"

#include <QTemporaryDir>

namespace orbita::test {

// A Regim row of test 1 with every column given: self-control allowed,
// random draw, no time limit, aids on, scoring method 1, no scale (A), pass
// grade 1, draw order kept, measure mera2.
inline QVariantList regimRow()
{
    return {1, 1, QStringLiteral("001"), 3, QStringLiteral("regime"), 1, 10.0, 2, 2, 2, QStringLiteral("111"),
            0, 0, 0, 1, QVariant(), 1, true, 0, 0, 0, false};
}

// A TestZad row: topic (id1, id2, id3), mera1, mera2, mera3; the decisive
// flag set on even ids.
inline QVariantList itemRow(int id, int id1, int id2, int id3, double mera1, double mera2, double mera3)
{
    QVariantList row = FixtureBank::testZad(id, 3);
    row[1] = id1;
    row[2] = id2;
    row[3] = id3;
    row[6] = id % 2 == 0;
    row[19] = mera1;
    row[20] = mera2;
    row[21] = mera3;
    return row;
}

inline QVariantList treeRow(int node, int idTest, int id1, int id2, int id3, const QVariant &count)
{
    return {node, idTest, id1, id2, id3, count, node};
}

}  // namespace orbita::test
