#include "common/random.h"

#include "common/clock.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace orbita::common {

namespace {

Random &defaultRandom()
{
    static StdRandom random = [] {
        StdRandom r;
        r.seed(std::uint64_t(Clock::current().now().toMSecsSinceEpoch()));
        return r;
    }();
    return random;
}

// A block of numbers as StdRandom::next() draws them, the engine's own loop
// inlined here; on a processor with AVX2 that loop runs in its wider
// registers, about four times as fast. The numbers are the same on every
// processor: the work is on integers, and a 53-bit whole number times 2^-53
// is exact as a double. (GCC only, and not in the sanitizer builds, which
// check the plain loop.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((flatten, target_clones("avx2", "default")))
#endif
void fillFrom(std::mt19937_64 &engine, std::span<double> draws)
{
    for (double &d : draws)
        d = double(engine() >> 11) * 0x1.0p-53;
}

}  // namespace

Random::~Random() = default;

void Random::seedFromClock()
{
    seed(std::uint64_t(Clock::current().now().toMSecsSinceEpoch()));
}

int Random::between(int low, int high)
{
    if (low > high)
        throw std::invalid_argument("between: low is above high");
    // Computed in double because high - low + 1 can overflow an int. For 1 to 6 a draw of 0.5
    // gives floor(3.0) = 3, hence 4.
    const double span = double(high) - double(low) + 1.0;
    const double r = std::floor(next() * span);
    return int(double(low) + std::min(r, span - 1.0));
}

Random &Random::fallback() { return defaultRandom(); }

void Random::fill(std::span<double> draws)
{
    for (double &d : draws)
        d = next();
}

void StdRandom::fill(std::span<double> draws) { fillFrom(engine_, draws); }

FixedRandom::FixedRandom(QList<double> draws) : draws_(std::move(draws))
{
    for (const double d : draws_) {
        // Written as a negation so that NaN is refused too.
        if (!(d >= 0.0 && d < 1.0))
            throw std::invalid_argument("a fixed draw must lie in [0, 1): " + std::to_string(d));
    }
}

double FixedRandom::next()
{
    if (pos_ >= draws_.size())
        throw std::logic_error("no fixed draw left (" + std::to_string(draws_.size()) + " were given)");
    return draws_[pos_++];
}

}  // namespace orbita::common
