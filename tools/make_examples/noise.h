// Deterministic pseudo-random numbers and fractal value noise for the example images. Everything
// is derived from explicit seeds with integer hashing, so every build writes the same bytes.
#pragma once

#include <cstdint>

namespace examples {

// SplitMix64: small, fast and the same on every platform (std distributions are not).
class Random {
public:
    explicit Random(uint64_t seed) noexcept : m_state(seed) {}
    uint64_t Next() noexcept;
    // Uniform in [0, 1).
    double Unit() noexcept { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [low, high).
    double Between(double low, double high) noexcept { return low + (high - low) * Unit(); }
    // Uniform integer in [0, count); count > 0.
    uint32_t Below(uint32_t count) noexcept { return static_cast<uint32_t>(Next() % count); }

private:
    uint64_t m_state;
};

// A hash of a lattice point mapped to [0, 1).
double LatticeValue(int64_t x, int64_t y, uint64_t seed) noexcept;

// Smoothly interpolated value noise in [0, 1) at (x, y), lattice spacing 1.
double ValueNoise(double x, double y, uint64_t seed) noexcept;

// Sum of octaves of value noise (each twice the frequency and gain times the amplitude of the
// one before), normalised to [0, 1).
double FractalNoise(double x, double y, int octaves, double gain, uint64_t seed) noexcept;

}  // namespace examples
