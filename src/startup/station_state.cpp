/*
 * Holds the one process-wide login state and clears it in parts: after a login, after an examinee,
 * or whole.
 */
#include "startup/station_state.h"

namespace orbita::startup {

void StationState::endLogin()
{
    // close() is called only when a library name is set; the reset() below releases the connection
    // in either case.
    if (SysDb && !LibraryName.isEmpty())
        SysDb->close();
    SysDb.reset();
    NtzSource.clear();
    NtzName.clear();
    LibraryName.clear();
}

QString StationState::examineeName() const
{
    return CurrentFio.isEmpty() ? AnonymousExaminee : CurrentFio;
}

void StationState::forgetExaminee()
{
    CurrentIdST = 0;
    CurrentFio.clear();
}

void StationState::reset()
{
    *this = StationState();
}

bool StationState::invariantsHold() const
{
    // The rule is one-way: a bank still open without a source passes.
    if (!NtzSource.isEmpty() && !AdoConNTZ)
        return false;
    if (NtzCoded > 1)
        return false;
    if (IdTest <= 0 && !TestName.isEmpty())
        return false;
    return CurrentIdST >= 0;
}

StationState &station()
{
    static StationState state;
    return state;
}

}  // namespace orbita::startup
