#pragma once
// The test library tree of the main window (FillLibraryTree of St_FirstW):
// one node per item bank that has a test in today's schedule, with those
// tests as its children.
//
// The tree is built as a pure step from the system database and today's
// date; the main window renders the result into TrvBT and StBar(0).

#include "db/database.h"
#include "startup/station_state.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace orbita::library {

inline constexpr char BankNodeTag[] = "NTZ";
inline constexpr char TestNodeTag[] = "Test";
constexpr int BankNodeImage = 1;
constexpr int TestNodeImage = 2;

struct LibraryNode {
    QString text;
    // A bank node: RGBT.dbName, the bank's path. A test node: the test's id
    // in its bank, "key" and the 1-based position of its first entry in
    // today's schedule ("17key3"). Empty when another node has the key.
    QString key;
    QString tag;      // BankNodeTag or TestNodeTag
    int image = 0;    // BankNodeImage or TestNodeImage
    int parent = -1;  // number of the parent node; -1 for a bank node
};

struct LibraryTree {
    // Whether BSTLevel0 had a row; only then are the name and the status
    // text set (otherwise LibraryName and StBar(0) keep what they had).
    bool headerRead = false;
    QString libraryName;  // BSTLevel0 position 1
    QString statusText;   // simple-style text of StBar(0)
    // Nodes numbered from 0 in the order they are added: each bank node is
    // followed by its test nodes.
    std::vector<LibraryNode> nodes;
    // The distinct tests today's entries of grafik name.
    int scheduledTests = 0;
    // Why today's schedule could not be read (grafik, bibliotest or RGBT
    // missing, laid out otherwise, locked past the busy time-out, the server
    // gone); there are no nodes then. Not a schedule without tests.
    std::optional<db::DbError> scheduleError;

    // Fewer than 2 nodes of a schedule that was read: no test is scheduled
    // today, the window shows noTestsMessage() and closes.
    bool available() const { return nodes.size() >= 2; }
    // The node whose children are shown sorted by text: the first node.
    int sortedNode() const { return nodes.empty() ? -1 : 0; }
    // The children of a node (-1: the bank nodes) in the order the tree
    // shows them: the first node's children by text (ignoring case, in the
    // regional collation, equal texts in their order), the others as added.
    std::vector<int> children(int parent) const;
};

// Builds the tree of the day's schedule from a system database.
// A failure to read BSTLevel0 leaves as a DbError; a schedule that cannot be
// read (grafik, bibliotest, RGBT) is the tree's scheduleError; a bank row
// that cannot be read gets no node, and a schedule entry or a test that
// names no whole number is passed over.
LibraryTree buildLibraryTree(db::Connection &sysDb, const QDate &today);

// FillLibraryTree on the station state: builds the tree from SysDb for
// today's date (from the station's clock), sets LibraryName when BSTLevel0
// has a row, then empties NtzSource and NtzName (the open bank is forgotten,
// not closed). Throws DbError when there is no SysDb or BSTLevel0 cannot be
// read; the state is then left as it was.
LibraryTree FillLibraryTree(startup::StationState &state);
LibraryTree FillLibraryTree(startup::StationState &state, const QDate &today);

// The message when no test is scheduled: today's date in the short date
// format, " Тесты недоступны.", CR, "Обратитесь к администратору ОРБ.".
QString noTestsMessage(const QDate &today);

}  // namespace orbita::library
