#pragma once
// The verdict of an answer as the testing window shows it: the words and
// colour of the verdict panel RezAnswerPict/RezAnswer for the judge's
// marker. The engine judges and records; the window tells.

#include "engine/judge.h"
#include "engine/testing_session.h"

namespace orbita::presentation {

// Shows the verdict of one answer: Skipped, Right and Wrong set the caption
// and colour, NotJudged leaves them; the panel is made visible.
void ShowVerdict(engine::VerdictPanel &panel, engine::ResultMarker marker);

// Judges the answer to the session's current item into its run
// (engine::JudgeAnswer) and, when the run shows verdicts
// (ShowAnswerResult), sets the session's verdict panel. Returns the marker.
engine::ResultMarker JudgeAndShowVerdict(engine::TestingSession &session, const engine::GivenAnswer &answer);

}  // namespace orbita::presentation
