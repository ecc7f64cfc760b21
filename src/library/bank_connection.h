#pragma once
// Opening the item bank of a chosen test and handing over to the testing
// engine (StartSelectedTest, OpenAdoConNTZ and CloseAdoConNTZ of St_FirstW),
// on the station state.

#include "startup/station_state.h"

#include <QString>

#include <functional>

namespace orbita::library {

// Reports a data-access failure: the window shows ShowDataError with the
// error number, the subject text (empty here) and the failure's description.
using DataErrorReport = std::function<void(int number, const QString &subject, const QString &description)>;

// The selected node of the library tree.
struct SelectedNode {
    QString tag;        // "Test" for a test node
    QString key;        // e.g. "17key3"
    QString text;       // the test's name
    QString parentKey;  // the bank node's key: the bank's path
};

struct TestLaunch {
    // StartTesting: runs admission, the test and its results; returns when
    // the run is over or abandoned. Empty: returns at once.
    std::function<void()> startTesting;
    DataErrorReport showDataError;
    // ShowStationStatus: refreshes the status bars from the station state.
    std::function<void()> showStationStatus;
};

// Whether a bank's text fields are coded: its stored path ends in a lower-case "q".
bool isCodedBankPath(const QString &bankPath);

// The test id at the start of a test node's key ("17key3" gives 17); 0 when
// the key does not begin with a number or the number does not fit.
int testIdOfKey(const QString &key);

// Closes the open bank (a closed or missing connection changes nothing) and
// sets NtzSource to "", IdNTZ and IdTest to 0.
void CloseAdoConNTZ(startup::StationState &state);

// Opens a bank read-only as AdoConNTZ after closing the previous one, sets
// NtzCoded from the path, reads IdNTZ and NtzName from the bank's first RGBT
// row and sets NtzSource. Returns the path, or "" on failure: the failure is
// reported, NtzSource and NtzName are emptied.
QString OpenAdoConNTZ(startup::StationState &state, const QString &bankPath, const DataErrorReport &report);

// Starts the test of the selected node: nothing unless its tag is "Test";
// opens its bank unless it is the open one, sets IdTest and TestName, calls
// startTesting when IdTest is above 0, then showStationStatus. A bank that
// does not open leaves NtzSource empty and IdTest and IdNTZ at 0. A node
// whose bank node has no key (its path was taken by another node) is
// treated as a bank that cannot be opened.
void StartSelectedTest(startup::StationState &state, const SelectedNode &node, const TestLaunch &launch);

}  // namespace orbita::library
