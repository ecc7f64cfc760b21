/*
 * Turns the station state into texts and bold flags for the two status bars without touching a
 * control; the window only displays them.
 */
#include "library/station_status.h"

namespace orbita::library {

StationStatus stationStatus(const startup::StationState &state)
{
    StationStatus status;
    status.library = {QStringLiteral(" ") + state.LibraryName, true};
    // NtzSource, not NtzName, decides whether a bank counts as open.
    if (!state.NtzSource.isEmpty())
        status.bankAndTest = {QStringLiteral("  ") + state.NtzName + QStringLiteral("-") + state.TestName, true};
    else
        status.bankAndTest = {QStringLiteral("  Тест не определен"), false};
    return status;
}

}  // namespace orbita::library
