#include <kernwell/KWRandom.h>

#include <algorithm>
#include <cmath>

std::array<std::uint32_t, 2> KWRandom::teaEncipher(const std::array<std::uint32_t, 4>& key, std::uint32_t v0,
                                                   std::uint32_t v1)
{
    constexpr std::uint32_t kDelta = 0x9E3779B9u;
    std::uint32_t sum = 0;
    for (int cycle = 0; cycle < 32; ++cycle) {
        sum += kDelta;
        v0 += ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
        v1 += ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
    }
    return {v0, v1};
}

std::array<std::uint32_t, 2> KWRandom::tea32(std::uint32_t k0, std::uint32_t v0, std::uint32_t v1)
{
    return teaEncipher({k0, K1, K2, K3}, v0, v1);
}

std::uint32_t KWRandom::hashTEA(std::uint32_t key, std::uint32_t value)
{
    const auto words = tea32(key, value, value);
    return words[0] ^ words[1];
}

double KWRandom::hashTEAUnit(std::uint32_t key, std::uint32_t value)
{
    return double(hashTEA(key, value)) / 4294967295.0;
}

double KWRandom::hashTEALattice(std::int32_t n, std::uint32_t octave, std::uint32_t seed)
{
    const auto words = tea32(static_cast<std::uint32_t>(n), octave, seed);
    return double(static_cast<std::int32_t>(words[0] ^ words[1])) / 2147483647.0;
}

std::uint32_t KWRandom::latticeIndex(double y)
{
    if (!std::isfinite(y))
        return 0;
    constexpr double kWrap = 4294967296.0;
    // fmod of an integral double is exact.
    double m = std::fmod(std::trunc(y), kWrap);
    if (m < 0)
        m += kWrap;
    return static_cast<std::uint32_t>(m);
}

double KWRandom::noise(double frequency, double position, std::uint32_t octave, std::uint32_t seed, double endValue,
                       std::uint32_t fixMode, double span)
{
    const double x = frequency * position * 2.0;
    const double xe = frequency * span * 2.0;
    if (!std::isfinite(x))
        return endValue;
    const double step = std::floor(x);
    const std::uint32_t index = latticeIndex(step);
    auto lattice = [&](std::uint32_t n) {
        return std::clamp(hashTEALattice(static_cast<std::int32_t>(n), octave, seed), -1.0, 1.0);
    };
    double left = lattice(index);
    double right = lattice(index + 1u);
    double fraction = x - step;
    const bool fixStart = fixMode == 0 || fixMode == 2;
    const bool fixEnd = fixMode == 1 || fixMode == 2;
    if (fixStart && (step == 0.0 || x >= xe))
        left = endValue;
    if (fixEnd && std::isfinite(xe) && xe <= std::ceil(x)) {
        right = endValue;
        const double length = xe - step;
        fraction = length > 0.0 ? std::clamp((x - step) / length, 0.0, 1.0) : 1.0;
    }
    const double weight = (1.0 - std::cos(3.141592653589793 * fraction)) / 2.0;
    return left + (right - left) * weight;
}
