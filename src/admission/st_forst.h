#pragma once
// ST_forST: admission before a testing run. The engine calls
// ChooseControlMode with the test's allowed modes and, in hard control,
// IdentifyExaminee; the result screen calls IdentifyExaminee before it
// registers the results of soft control.

#include "engine/run_state.h"

#include <QString>

namespace orbita::admission {

// Sets the run's ControlMode from the allowed-modes string (three
// characters "0"/"1": hard, soft, self-control). With exactly one mode
// allowed (the characters, read as digits, add up to 1) that mode is taken
// without a window; otherwise the control-mode window ST_frm01 offers the
// allowed modes (0 when the examinee cancels). A string that offers no mode
// closes the window at once and leaves ControlMode as it was.
void ChooseControlMode(engine::TestingRun &run, const QString &allowedModes);

// Identifies the examinee in the identification window ST_frm06, asks
// before a second attempt at the same test of the same bank today, and
// marks him as being in testing in the system database. True when testing
// or registration may go on with CurrentIdST and CurrentFio set; false when
// nobody was identified, the examinee declined the repeated attempt, or he
// could not be marked (another station admitted him first, his row is gone,
// the database failed: each said in a message), and CurrentIdST and
// CurrentFio are then cleared. The run's CurrentLevel is reset to 0.
//
// Before testing, the marker begins the run's journal in the outbox. Before
// a registration a marker that cannot be written because the database
// fails does not stop it: the run is then kept and registered without
// touching the marker (admittedRun() says which).
//
// The retake check waits out another station's lock (a maintenance lock on
// RTfirst, a busy or unreachable database) by the retry rule of
// registration: a failure IsRetryable() names is tried again after a random
// pause of 1 to 6 s (the windows stay alive meanwhile), at most
// RetakeCheckAttempts times in all and while the pauses and attempts stay
// within RetakeCheckWindowSeconds; what still fails then is told.
enum class IdentifyFor { Testing, Registration };
bool IdentifyExaminee(engine::TestingRun &run, IdentifyFor purpose = IdentifyFor::Testing);

// Releases the examinee that IdentifyExaminee(Testing) admitted when his
// run does not begin (no knowledge level chosen, too few items, a failure
// before the testing window): his in-testing marker is emptied, while it
// still holds the marker this admission wrote, in one committed
// transaction, and then the run's journal row is ended, so that he may
// start again today. A marker that cannot be emptied now is logged and its
// journal row kept (not begun), so that RegisterKeptRuns empties it when
// the system database is opened again and while the station waits
// (ReleaseUnstartedMarker); orbita-admin release can empty it too.
// admittedRun() is emptied. Never throws.
void ReleaseUnstartedRun();

// Notes in the journal of runs that the admitted run's testing window is
// shown: from now on a station that stops leaves the marker for staff. A
// failure is logged. Never throws.
void NoteRunBegun();

inline constexpr int RetakeCheckAttempts = 10;
inline constexpr int RetakeCheckWindowSeconds = 30;

}  // namespace orbita::admission
