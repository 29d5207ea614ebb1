// The TEA hash: the published all-zero vector of the cipher, and vectors of
// the library key computed with an independent Python transcription of the
// cipher (32 cycles, delta 0x9E3779B9, key {k0, 0x243F6A88, 0x85A308D3,
// 0x13198A2E}).

#include <kernwell/KWRandom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

TEST(KWRandomTest, CipherMatchesThePublishedZeroVector)
{
    const auto words = KWRandom::teaEncipher({0, 0, 0, 0}, 0, 0);
    EXPECT_EQ(words[0], 0x41EA3A0Au);
    EXPECT_EQ(words[1], 0x94BAA940u);
}

TEST(KWRandomTest, CoreAndUnsignedShape)
{
    struct Case {
        std::uint32_t k0, v0, v1, w0, w1;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0x5AFB70A1u, 0xEA87D94Bu},
        {1, 2, 3, 0x049203EDu, 0x35679001u},
        {0xDEADBEEFu, 0x12345678u, 0x12345678u, 0x69733FF4u, 0xC30D2C1Cu},
        {0xFFFFFFFFu, 7, 0xFFFFFFFFu, 0xDDE5150Fu, 0x6BCBF9A8u},
    };
    for (const Case& c : cases) {
        const auto words = KWRandom::tea32(c.k0, c.v0, c.v1);
        EXPECT_EQ(words[0], c.w0) << c.k0;
        EXPECT_EQ(words[1], c.w1) << c.k0;
    }
    EXPECT_EQ(KWRandom::hashTEA(0xDEADBEEFu, 0x12345678u), 0xAA7E13E8u);
    EXPECT_DOUBLE_EQ(KWRandom::hashTEAUnit(0xDEADBEEFu, 0x12345678u), double(0xAA7E13E8u) / 4294967295.0);
    EXPECT_DOUBLE_EQ(KWRandom::hashTEAUnit(0, 0), double(0xB07CA9EAu) / 4294967295.0);
}

TEST(KWRandomTest, SignedLatticeShape)
{
    // k0 = −5 as a word, block (3, 42): XOR 0x387A8097, positive.
    EXPECT_NEAR(KWRandom::hashTEALattice(-5, 3, 42), 0.4412384738406346, 1e-15);
    // A negative XOR stays negative.
    const auto words = KWRandom::tea32(0, 0, 0);
    const double expected = double(static_cast<std::int32_t>(words[0] ^ words[1])) / 2147483647.0;
    EXPECT_LT(expected, 0.0);
    EXPECT_DOUBLE_EQ(KWRandom::hashTEALattice(0, 0, 0), expected);
}

TEST(KWRandom, latticeIndexTruncatesAndWraps)
{
    struct Case {
        double y;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0.0, 0u},
        {2.75, 2u},
        {-2.75, 0xFFFFFFFEu},           // −2 modulo 2^32
        {2147483647.5, 0x7FFFFFFFu},    // the largest positive 32-bit value is unchanged
        {2147483648.0, 0x80000000u},    // one past it wraps instead of overflowing
        {4294967296.0 + 5.5, 5u},       // 2^32 + 5
        {-4294967296.0 * 3 - 1, 0xFFFFFFFFu},
        {std::ldexp(1.0, 60) + std::ldexp(1.0, 33) + std::ldexp(1.0, 20), 1u << 20},  // far past 2^32
        {std::numeric_limits<double>::infinity(), 0u},
        {-std::numeric_limits<double>::infinity(), 0u},
        {std::numeric_limits<double>::quiet_NaN(), 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWRandom::latticeIndex(c.y), c.want) << c.y;
    // Below 2^31 it is the ordinary truncation.
    for (double y : {-12345.9, -1.0, 0.999, 77.0, 1e9 + 0.5})
        EXPECT_EQ(std::int32_t(KWRandom::latticeIndex(y)), std::int32_t(y)) << y;
    // The next lattice point wraps too.
    EXPECT_EQ(KWRandom::latticeIndex(4294967295.0) + 1u, 0u);
}

// The 48-bit generator repeats the C library's srand48 / lrand48 / drand48
// sequences exactly (glibc implements the same recurrence), for seeds at
// both ends of the 32-bit range.
TEST(KWRand48, FollowsTheCLibrarysSequences)
{
    for (std::uint32_t seed : {0u, 1u, 42u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        KWRand48 ints(seed);
        srand48(static_cast<long>(static_cast<std::int32_t>(seed)));
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(ints.next31(), static_cast<std::uint32_t>(lrand48())) << seed << " step " << i;
        KWRand48 units(seed);
        srand48(static_cast<long>(static_cast<std::int32_t>(seed)));
        for (int i = 0; i < 64; ++i) {
            const double u = units.nextUnit();
            ASSERT_EQ(u, drand48()) << seed << " step " << i;
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
    // The seeding rule itself: X = seed * 65536 + 0x330E.
    EXPECT_EQ(KWRand48(1).state(), 0x1330Eull);
}

// Value noise: lattice values at whole steps, the cosine blend between
// them, the pinned ends and the range.
TEST(KWRandomTest, NoiseBlendsLatticeValuesWithTheCosineWeight)
{
    const std::uint32_t seed = 217, octave = 2;
    auto lattice = [&](std::int32_t n) { return std::clamp(KWRandom::hashTEALattice(n, octave, seed), -1.0, 1.0); };
    struct Case {
        double frequency, position;
    };
    // x = frequency × position × 2.
    for (const Case c : {Case{0.5, 3.0}, Case{0.25, 5.0}, Case{1.0, 1.75}, Case{0.1, 0.0}, Case{2.0, 0.3}}) {
        const double x = c.frequency * c.position * 2.0;
        const double step = std::floor(x);
        const double w = (1.0 - std::cos(3.141592653589793 * (x - step))) / 2.0;
        const double left = lattice(static_cast<std::int32_t>(step));
        const double right = lattice(static_cast<std::int32_t>(step) + 1);
        EXPECT_NEAR(KWRandom::noise(c.frequency, c.position, octave, seed, 0.0, 3), left + (right - left) * w, 1e-15)
            << x;
    }
    // Whole steps give the lattice value itself; equal arguments equal values.
    EXPECT_DOUBLE_EQ(KWRandom::noise(0.5, 4.0, octave, seed, 0.0, 3), lattice(4));
    EXPECT_EQ(KWRandom::noise(0.3, 7.1, 1, 9, 0.0, 3), KWRandom::noise(0.3, 7.1, 1, 9, 0.0, 3));
}

TEST(KWRandomTest, NoisePinsTheEndsByFixMode)
{
    const double end = 0.25;
    // Fix start (0) and both (2): the first step starts at the end value.
    EXPECT_DOUBLE_EQ(KWRandom::noise(0.5, 0.0, 0, 3, end, 0, 10.0), end);
    EXPECT_DOUBLE_EQ(KWRandom::noise(0.5, 0.0, 0, 3, end, 2, 10.0), end);
    EXPECT_NE(KWRandom::noise(0.5, 0.0, 0, 3, end, 1, 10.0), end);
    // Fix end (1) and both (2): the value reaches the end value at the span.
    EXPECT_NEAR(KWRandom::noise(0.5, 2.5, 0, 3, end, 1, 2.5), end, 1e-12);
    EXPECT_NEAR(KWRandom::noise(0.5, 2.5, 0, 3, end, 2, 2.5), end, 1e-12);
    // None (3): lattice values at both ends.
    EXPECT_DOUBLE_EQ(KWRandom::noise(0.5, 0.0, 0, 3, end, 3, 10.0),
                     std::clamp(KWRandom::hashTEALattice(0, 0, 3), -1.0, 1.0));
}

TEST(KWRandomTest, NoiseStaysInRangeAndFinite)
{
    for (int i = 0; i < 2000; ++i) {
        const double v = KWRandom::noise(0.37 * (i % 7 + 1), i * 0.731, i % 10, 12345u + i, 0.0, i % 4, 3.0);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(KWRandom::noise(std::numeric_limits<double>::infinity(), 1.0, 0, 0, 0.5, 3), 0.5);
    EXPECT_EQ(KWRandom::noise(1.0, std::nan(""), 0, 0, 0.5, 3), 0.5);
}
