#pragma once
// The state of the station as the main window's two status bars show it
// (ShowStationStatus of ST_forST): the library line StBar(0) and the bank and
// test line StBar(1), each the text of the bar's first panel and its bold state.

#include "startup/station_state.h"

#include <QString>

namespace orbita::library {

struct StatusLine {
    QString text;
    bool bold = false;
    bool operator==(const StatusLine &) const = default;
};

struct StationStatus {
    StatusLine library;      // StBar(0)
    StatusLine bankAndTest;  // StBar(1)
};

// The library line: a blank and LibraryName, bold. The bank and test line:
// with a bank open, two blanks, NtzName, "-" and TestName, bold; otherwise
// "  Тест не определен", not bold.
StationStatus stationStatus(const startup::StationState &state);

}  // namespace orbita::library
