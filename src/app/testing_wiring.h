#pragma once
// The wiring of a test start: the steps StartTesting runs outside the
// engine (control mode, identification, conditions, knowledge level, the
// testing window) as the station runs them, given to the main window as its
// test starter and to the login window as its system database observer. The
// station and orbita-sim use the same wiring.

#include "engine/orb_testing.h"
#include "library/st_first_w.h"
#include "presentation/orb_test.h"
#include "startup/based_window.h"

#include <functional>

namespace orbita::db {
class Connection;
}

namespace orbita::app {

// How often the station tries the runs its outbox keeps while it waits in
// the library.
inline constexpr int KeptRunsIntervalMs = 60 * 1000;

// How far a test start came: an examinee admitted (hard control), the
// testing window shown.
struct StartProgress {
    bool admitted = false;
    bool windowShown = false;
};

// The steps of a test start with the station's windows; they note in
// `progress` how far the start came, and the testing window is given
// `services`.
engine::StartTestingSteps stationTestingSteps(StartProgress &progress,
                                              presentation::TestWindowServices &services);

// The wiring, for the lifetime of the object: the testing window's services
// (identification before "Регистрация", results registration, the run's
// journal, the help, the review, the protocol file); as the main
// window's test starter it runs StartTesting with stationTestingSteps() in
// its session (an examinee it admitted whose testing window never showed is
// released: admission::ReleaseUnstartedRun; a data failure while the test
// starts is explained in the data-access message box and the main window
// stays open); as the login's observer it registers the outbox's runs when
// a system database opens and every KeptRunsIntervalMs while the station
// waits.
class ScopedTesting : public library::TestStarter,
                      public startup::SystemDatabaseObserver,
                      public presentation::TestWindowServices {
public:
    ScopedTesting();
    ~ScopedTesting() override;
    ScopedTesting(const ScopedTesting &) = delete;
    ScopedTesting &operator=(const ScopedTesting &) = delete;

    // The station's testing session: one from run to run, so that the level
    // reached carries over and the last run's results stay readable.
    engine::TestingSession &session() { return session_; }

    // The services the testing windows of its runs are given: its own
    // unless another is set (one that adds to them and hands on to these).
    void setWindowServices(presentation::TestWindowServices &services) { services_ = &services; }

    void startTesting() override;
    void systemDatabaseOpened(db::Connection &systemDatabase) override;

    void showHelp(const engine::TestingSession &session) override;
    QString writeProtocolFile(const engine::ResultPanelCaptions &panel) override;
    void showProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel) override;
    void showReview(engine::TestingSession &session) override;
    bool identifyExaminee(engine::TestingSession &session) override;
    engine::RegistrationOutcome registerResults(const engine::TestingRun &run, const QString &duration,
                                                const engine::RetryNotice &retrying) override;
    void answerRecorded(const engine::TestingRun &run) override;

private:
    engine::TestingSession session_;
    presentation::TestWindowServices *services_;
};

}  // namespace orbita::app
