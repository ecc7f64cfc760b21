#pragma once
// The process-wide instance of a service (the clock, the random generator,
// the way windows are shown, the desktop's dialogs): a program or a test
// installs one, everything else asks T::current().

namespace orbita::common {

// T derives from Service<T> and provides `static T &fallback()`: what
// current() answers while none is installed (a default instance, or a throw
// where the service has no default).
template <class T>
class Service {
public:
    static T &current()
    {
        T *service = slot();
        return service ? *service : T::fallback();
    }
    static bool installed() { return slot() != nullptr; }
    // Installs one (not owned; nullptr: none, the fallback again) and
    // returns the one installed before.
    static T *install(T *service)
    {
        T *previous = slot();
        slot() = service;
        return previous;
    }

private:
    static T *&slot()
    {
        static T *instance = nullptr;
        return instance;
    }
};

// Installs a service for the lifetime of the object (tests, a program's main).
template <class T>
class ScopedService {
public:
    explicit ScopedService(T &service) : previous_(T::install(&service)) {}
    ~ScopedService() { T::install(previous_); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;

private:
    T *previous_;
};

}  // namespace orbita::common
