/*
 * Turns integer coordinates and a seed into repeatable numbers by hashing, and builds smooth noise
 * on top. FractalNoise sums calls to ValueNoise, which blends the four LatticeValue corners around
 * a point. Nothing is stored but the counter inside Random.
 */
#include "tools/make_examples/noise.h"

#include <cmath>

namespace examples {

namespace {

uint64_t Mix(uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Smooth(double t) noexcept { return t * t * (3.0 - 2.0 * t); }

}  // namespace

uint64_t Random::Next() noexcept
{
    m_state += 0x9E3779B97F4A7C15ull;
    return Mix(m_state);
}

double LatticeValue(int64_t x, int64_t y, uint64_t seed) noexcept
{
    // Each input has its own multiplier, so swapping x and y gives another key.
    const uint64_t key = Mix(seed * 0xD6E8FEB86659FD93ull ^ static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                             static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
    // The top 53 bits fill a double exactly; dividing by 2^53 keeps the result below 1.
    return static_cast<double>(key >> 11) * (1.0 / 9007199254740992.0);
}

double ValueNoise(double x, double y, uint64_t seed) noexcept
{
    // Floor, unlike a cast, rounds down below zero: x = -0.25 falls in cell -1 with fraction 0.75.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<int64_t>(fx);
    const auto iy = static_cast<int64_t>(fy);
    const double tx = Smooth(x - fx);
    const double ty = Smooth(y - fy);
    const double a = LatticeValue(ix, iy, seed);
    const double b = LatticeValue(ix + 1, iy, seed);
    const double c = LatticeValue(ix, iy + 1, seed);
    const double d = LatticeValue(ix + 1, iy + 1, seed);
    const double top = a + (b - a) * tx;
    const double bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double FractalNoise(double x, double y, int octaves, double gain, uint64_t seed) noexcept
{
    double sum = 0;
    double amplitude = 1;
    double total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        // Another seed per octave keeps the octaves from sharing lattice values, notably at the
        // origin, which doubling leaves in place.
        sum += amplitude * ValueNoise(x, y, seed + static_cast<uint64_t>(octave) * uint64_t{0x632BE59BD9B4E019});
        total += amplitude;
        amplitude *= gain;
        x *= 2.0;
        y *= 2.0;
    }
    // With three octaves and gain 0.5 the divisor is 1.75. octaves must be at least 1, or this is
    // 0/0.
    return sum / total;
}

}  // namespace examples
