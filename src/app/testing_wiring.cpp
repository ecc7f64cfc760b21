#include "app/testing_wiring.h"

#include "admission/outbox.h"
#include "admission/registration.h"
#include "admission/st_forst.h"
#include "db/database.h"
#include "library/data_error.h"
#include "library/st_first_w.h"

#include "presentation/orb_info.h"
#include "presentation/orb_level.h"
#include "presentation/orb_test.h"
#include "review/orb_help.h"
#include "review/tp_print_tz.h"
#include "startup/based_window.h"
#include "startup/station_state.h"
#include "common/clock.h"

#include <QScopeGuard>

#include <utility>

namespace orbita::app {

namespace {

// The timer that registers the outbox's runs while the station is idle: it
// ticks on the clock it was started on, from a login until the next one.
struct KeptRunsTimer {
    common::Clock *clock = nullptr;
    common::TimerId id = 0;
};
KeptRunsTimer &keptRunsTimer()
{
    static KeptRunsTimer timer;
    return timer;
}

// Whether a test start (admission, the run, its results) is under way.
bool &testingUnderWay()
{
    static bool on = false;
    return on;
}

void stopKeptRunsTimer()
{
    KeptRunsTimer &t = keptRunsTimer();
    // A clock a test has removed since has taken its timers with it.
    if (t.id && t.clock == &common::Clock::current())
        t.clock->stopTimer(t.id);
    t = {};
}

void registerKeptRunsWhileIdle()
{
    auto &st = startup::station();
    if (!st.SysDb) {
        stopKeptRunsTimer();
        return;
    }
    if (testingUnderWay() || admission::RegistrationUnderWay())
        return;
    admission::RegisterKeptRuns(*st.SysDb);
}

void startKeptRunsTimer()
{
    stopKeptRunsTimer();
    common::Clock &clock = common::Clock::current();
    keptRunsTimer() = {&clock, clock.startTimer(KeptRunsIntervalMs, registerKeptRunsWhileIdle)};
}

}  // namespace

engine::StartTestingSteps stationTestingSteps(StartProgress &progress,
                                              presentation::TestWindowServices &services)
{
    engine::StartTestingSteps steps;
    steps.chooseControlMode = [](engine::TestingSession &session, const QString &formaControl) {
        admission::ChooseControlMode(session.run, formaControl);
    };
    steps.identifyExaminee = [&progress](engine::TestingSession &session) {
        progress.admitted = admission::IdentifyExaminee(session.run, admission::IdentifyFor::Testing);
        return progress.admitted;
    };
    steps.showConditionsForm = [](engine::TestingSession &session, const db::Recordset &regim) {
        presentation::ShowConditionsForm(session.run, regim);
    };
    steps.showLevelForm = [](engine::TestingSession &session) { presentation::ShowLevelForm(session.run); };
    steps.runTest = [&progress, &services](engine::TestingSession &session) {
        engine::RunTest(session.run, [&progress, &services, &session] {
            progress.windowShown = true;
            if (progress.admitted)
                admission::NoteRunBegun();
            presentation::ShowTestWindow(session, &services);
        });
    };
    return steps;
}

ScopedTesting::ScopedTesting() : services_(this) {}

void ScopedTesting::startTesting()
{
    const bool outer = std::exchange(testingUnderWay(), true);
    const auto done = qScopeGuard([outer] { testingUnderWay() = outer; });
    // Whoever this start admitted and whose run never began (the level
    // form cancelled, too few items, a failure on the way, whatever left)
    // is released, or his marker would keep him out all day.
    StartProgress progress;
    const auto releaseUnstarted = qScopeGuard([&progress] {
        if (progress.admitted && !progress.windowShown)
            admission::ReleaseUnstartedRun();
    });
    try {
        engine::StartTesting(session_, stationTestingSteps(progress, *services_));
    } catch (const db::DbError &e) {
        // The bank failed under the run (a missing table, a file gone):
        // the examinee is told, and the main window stays usable.
        library::logDataError(e);
        library::ShowDataError(e.number(), QString(), library::dataErrorDescription(e));
    }
}

void ScopedTesting::systemDatabaseOpened(db::Connection &systemDatabase)
{
    // The runs kept on the station are registered when their system
    // database is opened again, and every minute while the station waits.
    admission::RegisterKeptRuns(systemDatabase);
    startKeptRunsTimer();
}

ScopedTesting::~ScopedTesting() { stopKeptRunsTimer(); }

void ScopedTesting::showHelp(const engine::TestingSession &session)
{
    review::ShowAnswerRules(session.item.TypeTZ);
}

QString ScopedTesting::writeProtocolFile(const engine::ResultPanelCaptions &panel)
{
    return engine::WriteProtocolFile(panel, startup::station().examineeName()).name;
}

void ScopedTesting::showProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel)
{
    review::ShowProtocolNote(heading, fileName, resultPanel);
}

void ScopedTesting::showReview(engine::TestingSession &session) { review::ShowReview(session); }

bool ScopedTesting::identifyExaminee(engine::TestingSession &session)
{
    // "Регистрация" on the result screen identifies the examinee first.
    return admission::IdentifyExaminee(session.run, admission::IdentifyFor::Registration);
}

engine::RegistrationOutcome ScopedTesting::registerResults(const engine::TestingRun &run, const QString &duration,
                                                           const engine::RetryNotice &retrying)
{
    return admission::RegisterResults(run, duration, retrying);
}

void ScopedTesting::answerRecorded(const engine::TestingRun &run) { admission::RecordRunProgress(run); }

}  // namespace orbita::app
