#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A 128-bit identifier (class identifiers of factories, plug-ins, tools and
/// interface components): four unsigned 32-bit words w0..w3. All zero means
/// "no identifier". Identifiers compare word by word, w0 first.
///
/// Text form: "%08X-%04X-%04X-%04X-%04X%08X" of (w0, w1 >> 16, w1 & 0xFFFF,
/// w2 >> 16, w2 & 0xFFFF, w3), written in upper case and read in either case,
/// e.g. 03F65194-01B2-11D7-80C1-000393670732.
///
/// Other forms, as they appear in files and tables (not RFC 4122 order):
/// - 16 bytes: each word in little-endian order, w0 first;
/// - two 64-bit words: (w1 << 32 | w0, w3 << 32 | w2).
class KW_EXPORT KWUUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;
    using Words64 = std::array<std::uint64_t, 2>;

    constexpr KWUUID() = default;
    constexpr KWUUID(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2,
                     std::uint32_t word3)
        : w0(word0), w1(word1), w2(word2), w3(word3)
    {
    }
    /// Parses the text form; malformed text gives the null identifier. Use
    /// fromString where a malformed text must be told apart from null.
    explicit KWUUID(const KWString& text);

    /// The identifier written in the text form, or nothing when the text is
    /// not exactly that form (36 characters, hexadecimal digits in either
    /// case, dashes at positions 8, 13, 18 and 23). Never throws.
    static std::optional<KWUUID> fromString(std::string_view text);
    static std::optional<KWUUID> fromString(const KWString& text);
    static std::optional<KWUUID> fromString(const char* text);

    /// The text form, upper case.
    KWString getString() const;
    std::string getUTF8String() const;

    constexpr bool isNull() const { return (w0 | w1 | w2 | w3) == 0; }

    constexpr Bytes getBytes() const
    {
        Bytes bytes{};
        const std::uint32_t words[4] = {w0, w1, w2, w3};
        for (std::size_t i = 0; i < 16; ++i)
            bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
        return bytes;
    }

    static constexpr KWUUID fromBytes(const Bytes& bytes)
    {
        std::uint32_t words[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < 16; ++i)
            words[i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
        return KWUUID(words[0], words[1], words[2], words[3]);
    }

    constexpr Words64 getWords64() const
    {
        return {std::uint64_t(w1) << 32 | w0, std::uint64_t(w3) << 32 | w2};
    }

    static constexpr KWUUID fromWords64(std::uint64_t first, std::uint64_t second)
    {
        return KWUUID(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first >> 32),
                      static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(second >> 32));
    }

    /// A hash of all four words, for unordered containers.
    constexpr std::size_t hash() const
    {
        const Words64 halves = getWords64();
        return static_cast<std::size_t>(mix(halves[0] ^ mix(halves[1])));
    }

    friend constexpr bool operator==(const KWUUID& a, const KWUUID& b)
    {
        return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    }
    friend constexpr bool operator!=(const KWUUID& a, const KWUUID& b) { return !(a == b); }
    friend constexpr bool operator<(const KWUUID& a, const KWUUID& b)
    {
        if (a.w0 != b.w0)
            return a.w0 < b.w0;
        if (a.w1 != b.w1)
            return a.w1 < b.w1;
        if (a.w2 != b.w2)
            return a.w2 < b.w2;
        return a.w3 < b.w3;
    }

    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;
    std::uint32_t w2 = 0;
    std::uint32_t w3 = 0;

private:
    // The finaliser of splitmix64: spreads every input bit over the result.
    static constexpr std::uint64_t mix(std::uint64_t x)
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 31;
        return x;
    }
};

template <>
struct std::hash<KWUUID> {
    std::size_t operator()(const KWUUID& id) const noexcept { return id.hash(); }
};
