/*
 * Joins the testing engine to the windows and services around it by filling in callbacks.
 * installTesting sets the testing window's hooks, the action for an opened system database and the
 * main window's entry, which runs the engine with stationTestingSteps. These are shared,
 * program-wide settings, so ScopedTesting saves them before installing and puts them back when it
 * is destroyed.
 */
#include "app/testing_wiring.h"

#include "admission/outbox.h"
#include "admission/registration.h"
#include "admission/st_forst.h"
#include "db/database.h"
#include "library/data_error.h"
#include "library/st_first_w.h"

#include "engine/orb_info.h"
#include "engine/orb_level.h"
#include "presentation/orb_test.h"
#include "review/orb_help.h"
#include "review/tp_print_tz.h"
#include "startup/based_window.h"

namespace orbita::app {

engine::StartTestingSteps stationTestingSteps()
{
    engine::StartTestingSteps steps;
    steps.chooseControlMode = [](const QString &formaControl) { admission::ChooseControlMode(formaControl); };
    steps.identifyExaminee = [] { return admission::IdentifyExaminee(); };
    steps.showConditionsForm = [](const db::Recordset &regim) { engine::ShowConditionsForm(regim); };
    steps.showLevelForm = [] { engine::ShowLevelForm(); };
    // The engine receives the opening of the window as a callback, so RunTest decides when it is
    // shown.
    steps.runTest = [] { engine::RunTest([] { presentation::ShowTestWindow(); }); };
    return steps;
}

engine::ProtocolFile writeProtocolOfTestWindow()
{
    const presentation::ORB_Test *window = presentation::ORB_Test::current();
    // current() may be null, in which case default captions are written.
    return engine::WriteProtocolFile(window ? window->resultCaptions() : engine::ResultPanelCaptions{});
}

std::function<void()> installTesting()
{
    // "Регистрация" on the result screen identifies the examinee first.
    presentation::testWindowHooks().identifyExaminee = [] { return admission::IdentifyExaminee(); };
    presentation::testWindowHooks().registerResults = [](const QString &duration,
                                                         const presentation::RegistrationRetry &retrying) {
        // Translates admission's outcome into the presentation's own type. NotRegistered leaves
        // the switch for the return below, which also serves any value outside the enum.
        switch (admission::RegisterResults(duration, retrying)) {
        case admission::RegistrationOutcome::Registered: return presentation::RegistrationResult::Registered;
        case admission::RegistrationOutcome::Kept: return presentation::RegistrationResult::Kept;
        case admission::RegistrationOutcome::NotRegistered: break;
        }
        return presentation::RegistrationResult::NotRegistered;
    };
    presentation::testWindowHooks().writeProtocolFile = [] { return writeProtocolOfTestWindow().name; };
    // The runs kept on the station are registered when their system
    // database is opened again.
    startup::systemDatabaseOpened() = [](db::Connection &systemDatabase) { admission::RegisterKeptRuns(systemDatabase); };
    // The help, the review and the protocol note of the testing window.
    presentation::TestWindowHooks &hooks = presentation::testWindowHooks();
    hooks.showHelp = [] { review::ShowAnswerRules(); };
    hooks.showReview = [] { review::ShowReview(); };
    hooks.showProtocolNote = [](const QString &heading, const QString &fileName) {
        const presentation::ORB_Test *window = presentation::ORB_Test::current();
        // Without a testing window the note gets an empty rectangle as its place.
        review::ShowProtocolNote(heading, fileName, window ? window->resultPanelPlace() : QRectF());
    };
    // The previous entry is returned so that a caller can restore it; the hooks set above are not
    // returned and must be saved beforehand, as ScopedTesting does.
    return library::setStartTesting([] {
        try {
            engine::StartTesting(stationTestingSteps());
        } catch (const db::DbError &e) {
            // The bank failed under the run (a missing table, a file gone):
            // the examinee is told, and the main window stays usable.
            library::logDataError(e);
            library::ShowDataError(e.number(), QString(), library::dataErrorDescription(e));
        }
    });
}

// previous_ must come last, because its initializer already overwrites the hooks the other two
// save. Members are initialized in the order the class declares them, not the order written here,
// so the declarations must keep previous_ at the end.
ScopedTesting::ScopedTesting()
    : hooks_(presentation::testWindowHooks()), opened_(startup::systemDatabaseOpened()), previous_(installTesting())
{
}

// Puts back what this object found, so nested objects must be destroyed in reverse order of
// creation.
ScopedTesting::~ScopedTesting()
{
    startup::systemDatabaseOpened() = opened_;
    library::setStartTesting(previous_);
    presentation::testWindowHooks() = hooks_;
}

}  // namespace orbita::app
