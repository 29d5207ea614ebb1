#pragma once

// Deterministic per-object pseudo-random values from the TEA block cipher.

#include <kernwell/KernwellExport.h>

#include <array>
#include <cstdint>

/// Hashes made with 32 cycles of TEA (delta 0x9E3779B9, the sum advanced
/// before each cycle). The key is a caller's word followed by three fixed
/// words of the library; they are frozen: the values they give are saved in
/// effect in every project that uses a seeded behaviour.
class KW_EXPORT KWRandom {
public:
    static constexpr std::uint32_t K1 = 0x243F6A88u;
    static constexpr std::uint32_t K2 = 0x85A308D3u;
    static constexpr std::uint32_t K3 = 0x13198A2Eu;

    KWRandom() = delete;

    /// TEA with a whole key: the enciphered block (v0, v1).
    static std::array<std::uint32_t, 2> teaEncipher(const std::array<std::uint32_t, 4>& key, std::uint32_t v0,
                                                    std::uint32_t v1);
    /// The core: TEA with the key {k0, K1, K2, K3}; both words.
    static std::array<std::uint32_t, 2> tea32(std::uint32_t k0, std::uint32_t v0, std::uint32_t v1);
    /// The 32-bit hash of a block value under a key word: the two words of
    /// tea32(key, value, value) XORed.
    static std::uint32_t hashTEA(std::uint32_t key, std::uint32_t value);
    /// hashTEA as a number in [0, 1] (divided by 4294967295): per-object
    /// choices of the vortex behaviours.
    static double hashTEAUnit(std::uint32_t key, std::uint32_t value);
    /// The lattice form of the noise of the random behaviours: key word the
    /// lattice index n, block (octave, seed), the XOR taken as signed and
    /// divided by 2147483647, so in [−1.0000000005, 1].
    static double hashTEALattice(std::int32_t n, std::uint32_t octave, std::uint32_t seed);
    /// The lattice index of a noise coordinate y: y truncated toward zero in
    /// double precision and taken modulo 2^32 (so indices past 32 bits wrap
    /// instead of overflowing); a non-finite y gives 0. For |y| < 2^31 this
    /// is the ordinary truncation to a 32-bit integer. The next lattice
    /// point is the index + 1, modulo 2^32 as well.
    static std::uint32_t latticeIndex(double y);

    /// Smooth value noise in [−1, 1], the same for equal arguments on every
    /// thread. With x = frequency × position × 2 and xe = frequency × span ×
    /// 2, one lattice value per whole step of x (hashTEALattice of the step,
    /// octave and seed, held to [−1, 1]) is blended between step ⌊x⌋ and the
    /// next with the weight (1 − cos(π × fraction)) / 2.
    ///
    /// fixMode pins the ends to endValue: 0 (the start) and 2 (both) put it
    /// in place of the left value when ⌊x⌋ is 0 or x ≥ xe; 1 (the end) and 2
    /// put it in place of the right value in the last step (xe ≤ ⌈x⌉), whose
    /// blend then runs over xe − ⌊x⌋ instead of 1; 3 pins nothing. A
    /// non-finite x gives endValue.
    static double noise(double frequency, double position, std::uint32_t octave, std::uint32_t seed,
                        double endValue, std::uint32_t fixMode, double span = 1.0);
};

/// The 48-bit linear congruential generator of the classic drand48 family,
/// so seeded shuffles and random choices repeat exactly across platforms:
/// seeding sets X = seed * 65536 + 0x330E; each step X = X * 0x5DEECE66D +
/// 0xB modulo 2^48. next31 answers X >> 17 (as lrand48), nextUnit X / 2^48
/// (as drand48, in [0, 1)). Not thread-safe: one generator per use.
class KW_EXPORT KWRand48 {
public:
    static constexpr std::uint64_t kMultiplier = 0x5DEECE66Dull;
    static constexpr std::uint64_t kIncrement = 0xBull;
    static constexpr std::uint64_t kMask = (std::uint64_t(1) << 48) - 1;

    explicit KWRand48(std::uint32_t seed = 0) { setSeed(seed); }

    /// Restarts the sequence (as srand48 with the seed's 32 bits).
    void setSeed(std::uint32_t seed) { _x = ((std::uint64_t(seed) << 16) | 0x330Eu) & kMask; }
    /// The next value in [0, 2^31).
    std::uint32_t next31()
    {
        step();
        return static_cast<std::uint32_t>(_x >> 17);
    }
    /// The next value in [0, 1).
    double nextUnit()
    {
        step();
        return static_cast<double>(_x) / 281474976710656.0;
    }
    /// The 48-bit state.
    std::uint64_t state() const { return _x; }

private:
    void step() { _x = (_x * kMultiplier + kIncrement) & kMask; }
    std::uint64_t _x = 0;
};
