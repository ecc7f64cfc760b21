/*
 * Puts the judge's marker into words and colour on the session's verdict panel. Judging writes to
 * the run first, so the answer counts even when ShowAnswerResult keeps the panel untouched.
 */
#include "presentation/verdict.h"

namespace orbita::presentation {

void ShowVerdict(engine::VerdictPanel &panel, engine::ResultMarker marker)
{
    using engine::ResultMarker;
    if (marker == ResultMarker::Skipped) {
        panel.caption = QStringLiteral("ПРОПУЩЕН");
        panel.backColor = 0x00808000;  // QBColor 3, RGB(0, 128, 128)
    } else if (marker == ResultMarker::Right) {
        panel.caption = QStringLiteral("Верный ответ");
        panel.backColor = 0x00008000;  // QBColor 2, RGB(0, 128, 0)
    } else if (marker == ResultMarker::Wrong) {
        panel.caption = QStringLiteral("НЕверный ответ");
        // The colour's lowest byte is red and its third byte blue, the reverse of RGB's usual hex
        // spelling: 0x00000080 is dark red.
        panel.backColor = 0x00000080;  // QBColor 4, RGB(128, 0, 0)
    }
    panel.visible = true;
}

engine::ResultMarker JudgeAndShowVerdict(engine::TestingSession &session, const engine::GivenAnswer &answer)
{
    const engine::ResultMarker marker = engine::JudgeAnswer(session.item, session.run, answer);
    if (session.run.ShowAnswerResult)
        ShowVerdict(session.verdict, marker);
    return marker;
}

}  // namespace orbita::presentation
