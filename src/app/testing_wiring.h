#pragma once
// The wiring of a test start: the steps StartTesting runs outside the
// engine (control mode, identification, conditions, knowledge level, the
// testing window) as the station runs them, installed as the main window's
// engine entry. The station and orbita-sim install the same wiring.

#include "engine/orb_testing.h"
#include "presentation/orb_test.h"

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

// Installs StartTesting with stationTestingSteps() as the entry that the
// main window calls for the chosen test (an examinee it admitted whose
// testing window never showed is released: admission::ReleaseUnstartedRun), the testing window's hooks that
// exist (identification before "Регистрация", results registration) and
// the registration of the outbox's runs when a system database opens;
// returns the entry before. Every run goes into `session`, which must
// outlive the wiring. A data failure while the test starts is explained in
// the data-access message box and the main window stays open.
std::function<void()> installTesting(engine::TestingSession &session);

// Writes the protocol file of the testing window now shown (the ImgBook
// hook); without a window, of an empty panel.
engine::ProtocolFile writeProtocolOfTestWindow();

// Installs the wiring for the lifetime of the object.
class ScopedTesting {
public:
    ScopedTesting();
    ~ScopedTesting();
    ScopedTesting(const ScopedTesting &) = delete;
    ScopedTesting &operator=(const ScopedTesting &) = delete;

    // The station's testing session: one from run to run, so that the level
    // reached carries over and the last run's results stay readable.
    engine::TestingSession &session() { return session_; }

private:
    engine::TestingSession session_;
    presentation::TestWindowHooks hooks_;
    std::function<void(db::Connection &)> opened_;
    std::function<void()> previous_;
};

}  // namespace orbita::app
