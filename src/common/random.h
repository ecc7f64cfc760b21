#pragma once
// The station's one random generator: uniform numbers in [0, 1). Every draw
// goes through Random::current(), so that tests can fix the draws.

#include "common/service.h"

#include <QList>

#include <cstdint>
#include <random>
#include <span>

namespace orbita::common {

class Random : public Service<Random> {
public:
    virtual ~Random();
    // The next number, uniform in [0, 1).
    virtual double next() = 0;
    // The next draws.size() numbers, the same as that many calls of next()
    // give, one after another. A long draw takes its numbers in blocks so
    // that the generator's own loop runs without a call per number.
    virtual void fill(std::span<double> draws);
    // Restarts the sequence from a seed: the same seed gives the same numbers.
    virtual void seed(std::uint64_t seed) = 0;
    // Seeds from the current clock (Clock::current()), as the station does once at start.
    void seedFromClock();

    // A whole number in [low, high] (low <= high), drawn as low + floor(next() * (high - low + 1)).
    int between(int low, int high);

    // Random::current() is a StdRandom seeded from the clock on first use,
    // unless a test installed another.
    static Random &fallback();
};

// A Mersenne Twister (64-bit), 53 bits per draw.
class StdRandom final : public Random {
public:
    explicit StdRandom(std::uint64_t seed = 5489u) : engine_(seed) {}
    double next() override { return double(engine_() >> 11) * 0x1.0p-53; }  // as fill() in random.cpp
    void fill(std::span<double> draws) override;
    void seed(std::uint64_t seed) override { engine_.seed(seed); }

private:
    std::mt19937_64 engine_;
};

// Plays a fixed list of draws in order (tests); a draw past the end of the
// list throws std::logic_error, so that a test notices a draw it did not
// expect. Every value must lie in [0, 1).
class FixedRandom final : public Random {
public:
    explicit FixedRandom(QList<double> draws);
    double next() override;
    // Starts the list again (the seed is not looked at).
    void seed(std::uint64_t) override { pos_ = 0; }
    qsizetype drawsTaken() const { return pos_; }
    qsizetype drawsLeft() const { return draws_.size() - pos_; }

private:
    QList<double> draws_;
    qsizetype pos_ = 0;
};

// Installs a generator for the lifetime of the object (tests).
using ScopedRandom = ScopedService<Random>;

}  // namespace orbita::common
