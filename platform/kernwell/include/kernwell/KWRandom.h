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
};
