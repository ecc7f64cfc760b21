#pragma once
// How the registration of a finished run ended, as registration
// (admission/registration.h) reports it and the result panel tells it, and
// the notice of each pause of its retry rule.

#include <functional>

namespace orbita::engine {

enum class RegistrationOutcome {
    Registered,     // written into the system database
    Kept,           // kept in the outbox, the examinee told
    NotRegistered,  // nothing to register (no system database or nobody identified), or the outbox failed too
};

// Told before each pause of the retry rule: the attempt that failed (from
// 1) and the pause in seconds.
using RetryNotice = std::function<void(int attempt, int seconds)>;

}  // namespace orbita::engine
