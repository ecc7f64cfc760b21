#pragma once
// While a database call waits for a server (a statement's answer, a
// connection being made), the layer calls a process-wide wait hook about
// every WaitSliceMs, so that a program with a window keeps it alive: the
// station installs a hook that processes pending events other than user
// input, so that the window repaints and timers tick while no click or key
// starts anything new. A call answered within a slice never calls the hook.
//
// The hook runs inside the waiting call, on the thread that waits (the
// station's database calls are all on its main thread). What it lets run
// must not use the connection that waits: such a call fails at once with
// DbError err::Locked and leaves the waiting call unharmed; close() of that
// connection is put off until the wait ends; destroying it is not allowed.
// Calls on other connections are allowed and wait by the same rules, the
// hook then running nested. An exception from the hook ends the waiting
// call (its connection is dropped and made again at the next statement) and
// is thrown on.
//
// The layer itself knows nothing of event loops: it depends on QtCore only.

#include <functional>

namespace orbita::db {

// How often a waiting call looks at its socket and calls the hook.
inline constexpr int WaitSliceMs = 25;

using WaitHook = std::function<void()>;

// Installs `hook` (an empty one for none) and returns the hook it replaces.
WaitHook setWaitHook(WaitHook hook);
// Calls the installed hook, if any; the layer's waits do.
void callWaitHook();

// Installs a hook for its lifetime and then puts back the one before.
class ScopedWaitHook {
public:
    explicit ScopedWaitHook(WaitHook hook) : previous_(setWaitHook(std::move(hook))) {}
    ~ScopedWaitHook() { setWaitHook(std::move(previous_)); }
    ScopedWaitHook(const ScopedWaitHook &) = delete;
    ScopedWaitHook &operator=(const ScopedWaitHook &) = delete;

private:
    WaitHook previous_;
};

}  // namespace orbita::db
