/*
 * Supplies draws in [0, 1) from a 64-bit engine or a fixed list, and scales them to whole numbers.
 * The default generator is built and seeded from the current clock when first asked for. Each
 * between() with valid bounds takes one draw, so a fixed list needs one value per call.
 */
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

double StdRandom::next()
{
    // The top 53 bits fit a double exactly, so the largest draw is 1 - 2^-53 and does not round up
    // to 1.
    return double(engine_() >> 11) * 0x1.0p-53;
}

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
