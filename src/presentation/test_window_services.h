#pragma once
// What the testing window asks of the rest of the station: the windows it
// opens that belong to other parts (the answer rules, the protocol note,
// the review, identification) and the work behind its result screen (the
// protocol file, registration, the run's journal). The program's wiring
// (src/app/testing_wiring.cpp) gives one to each testing window, so that
// following a button leads from the window to the part that answers it; a
// window given none does nothing on those buttons.

#include "engine/registration_outcome.h"
#include "engine/result_panel.h"
#include "engine/testing_session.h"

#include <QRectF>
#include <QString>

namespace orbita::presentation {

class TestWindowServices {
public:
    virtual ~TestWindowServices();

    // Knopka(0): the answer rules of the session's current item (ORB_Help,
    // tag "help").
    virtual void showHelp(const engine::TestingSession &session) = 0;
    // ImgBook: writes the protocol file of the result panel's captions and
    // returns its name ("" when none was written).
    virtual QString writeProtocolFile(const engine::ResultPanelCaptions &panel) = 0;
    // ImgBook: ORB_Help with the tag "look", its heading and the file, over
    // the result panel's place on the screen (twips).
    virtual void showProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel) = 0;
    // "Протокол": the review of the session's wrong answers (TP_PrintTZ, tag
    // "PROTOKOL").
    virtual void showReview(engine::TestingSession &session) = 0;
    // "Регистрация": identification and the retake check; false refuses.
    virtual bool identifyExaminee(engine::TestingSession &session) = 0;
    // Registers the finished run; `duration` is the text of LblItogi(5).
    // Called by the result screen in hard control and by "Регистрация";
    // `retrying` is told of each pause of the retry rule.
    virtual engine::RegistrationOutcome registerResults(const engine::TestingRun &run, const QString &duration,
                                                        const engine::RetryNotice &retrying) = 0;
    // After each answer judged or item skipped: the run's journal follows.
    virtual void answerRecorded(const engine::TestingRun &run) = 0;
};

}  // namespace orbita::presentation
