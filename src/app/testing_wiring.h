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
// `progress` how far the start came.
engine::StartTestingSteps stationTestingSteps(StartProgress &progress);

// Writes the protocol file of the testing window now shown (the ImgBook
// hook); without a window, of an empty panel.
engine::ProtocolFile writeProtocolOfTestWindow();

// The wiring, for the lifetime of the object: it installs the testing
// window's hooks (identification before "Регистрация", results
// registration, the help, the review, the protocol file); as the main
// window's test starter it runs StartTesting with stationTestingSteps() in
// its session (an examinee it admitted whose testing window never showed is
// released: admission::ReleaseUnstartedRun; a data failure while the test
// starts is explained in the data-access message box and the main window
// stays open); as the login's
// observer it registers the outbox's runs when a system database opens and
// every KeptRunsIntervalMs while the station waits.
class ScopedTesting : public library::TestStarter, public startup::SystemDatabaseObserver {
public:
    ScopedTesting();
    ~ScopedTesting() override;
    ScopedTesting(const ScopedTesting &) = delete;
    ScopedTesting &operator=(const ScopedTesting &) = delete;

    // The station's testing session: one from run to run, so that the level
    // reached carries over and the last run's results stay readable.
    engine::TestingSession &session() { return session_; }

    void startTesting() override;
    void systemDatabaseOpened(db::Connection &systemDatabase) override;

private:
    engine::TestingSession session_;
    presentation::TestWindowHooks hooks_;
};

}  // namespace orbita::app
